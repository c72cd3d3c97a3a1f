// The emulator: the boxes and their sockets on loopback, the services run
// on its one thread, the knobs tests turn, and the free loopback addresses
// and ports it picks.
#include "pboxemu/emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "atalk_node.h"
#include "box.h"
#include "reactor.h"
#include "toolbox/clock.h"
#include "toolbox/netconfig.h"

namespace pboxemu {

namespace {

// Each box port also gets a socket on this address, so one datagram to loopback broadcast reaches
// every box listening on that port.
constexpr UInt32 kLoopbackBroadcast = 0x7FFFFFFFu;  // 127.255.255.255
constexpr UInt16 kJcpPort = 19541;
// The port of boxes of the old version; AddBox picks it when desc.oldVersion is set.
constexpr UInt16 kJcpPortOld = 9;

std::string addrText(UInt32 a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
         "." + std::to_string(a & 255);
}

// Opens a non-blocking UDP socket bound to addr and port, both in host order, with port already
// mapped. On failure it closes the socket, fills error when one is given, and returns -1.
int udpSocket(UInt32 addr, UInt16 port, std::string* error) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // A search answered by many boxes at once arrives as a burst.
  int buf = 1 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(addr);
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (error) *error = "bind " + addrText(addr) + ":" + std::to_string(port) + ": " + std::strerror(errno);
    close(s);
    return -1;
  }
  return s;
}

}  // namespace

// The state of one emulator. mu guards every BoxState field: public methods take it, and each
// reactor callback takes it before touching a box. Boxes sit behind unique_ptr, so a BoxState*
// kept in a callback keeps pointing at the same box as the vector grows.
struct Emulator::Impl {
  mutable std::mutex mu;
  UInt32 base = 0;
  std::vector<std::unique_ptr<BoxState>> boxes;
  Reactor reactor;
  std::vector<std::unique_ptr<Service>> services;
  FtpServer ftp;
  HoldServer hold;
  bool started = false;

  BoxState& box(int i) { return *boxes.at(std::size_t(i)); }
  const BoxState& box(int i) const { return *boxes.at(std::size_t(i)); }
  template <class F>
  void each(int i, F f) {
    if (i < 0)
      for (auto& b : boxes) f(*b);
    else
      f(box(i));
  }
};

namespace {

// The JCP responder over UDP: one socket per box on its own address, and
// one per JCP port on the loopback broadcast address.
class JcpUdpService : public Service {
 public:
  explicit JcpUdpService(Emulator::Impl& emu) : emu_(emu) {}
  ~JcpUdpService() override { Close(); }

  // Opens each box's own socket, then one broadcast socket per distinct port named. A box that
  // answers the new search adds port 19541 even when it sits on 9, so boxes on 9 and 19541 get
  // broadcast sockets for both. On any failure it returns at once, and the destructor's Close
  // releases what was opened.
  bool Open(Reactor& reactor, std::string* error) override {
    reactor_ = &reactor;
    std::map<UInt16, bool> ports;
    for (auto& b : emu_.boxes) {
      b->sock = udpSocket(b->addr, tb::MapPort(b->port), error);
      if (b->sock < 0) return false;
      int fd = b->sock;
      BoxState* box = b.get();
      reactor.Watch(fd, [this, box] { fromBoxSocket(*box); });
      ports[b->port] = true;
      if (b->desc.answersNewSearch) ports[kJcpPort] = true;
    }
    for (auto& [port, _] : ports) {
      int s = udpSocket(kLoopbackBroadcast, tb::MapPort(port), error);
      if (s < 0) return false;
      broadcastSocks_.push_back(s);
      UInt16 named = port;
      reactor.Watch(s, [this, s, named] { fromBroadcastSocket(s, named); });
    }
    return true;
  }

  // Each socket is unwatched before it is closed. Box sockets return to -1, which send checks
  // before using them.
  void Close() override {
    for (auto& b : emu_.boxes)
      if (b->sock >= 0) {
        if (reactor_) reactor_->Unwatch(b->sock);
        close(b->sock);
        b->sock = -1;
      }
    for (int s : broadcastSocks_) {
      if (reactor_) reactor_->Unwatch(s);
      close(s);
    }
    broadcastSocks_.clear();
  }

 private:
  struct Datagram {
    std::vector<UInt8> bytes;
    UInt32 addr = 0;
    UInt16 port = 0;
    // Kept so a delayed reply is timed from arrival, not from when it is scheduled.
    UInt32 tick = 0;  // when it came: a late reply counts from here
  };

  // Reads one datagram into d. Returns false when none is waiting on the non-blocking socket, or
  // on error. A datagram longer than 4096 bytes is cut to that size by recvfrom.
  static bool receive(int s, Datagram& d) {
    d.bytes.resize(4096);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(s, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return false;
    d.bytes.resize(std::size_t(n));
    d.addr = ntohl(from.sin_addr.s_addr);
    d.port = ntohs(from.sin_port);
    d.tick = TickCount();
    return true;
  }

  // Drains the socket, so each readiness callback answers every queued datagram. The lock is taken
  // per datagram, not for the whole burst.
  void fromBoxSocket(BoxState& box) {
    Datagram d;
    while (receive(box.sock, d)) {
      std::lock_guard<std::mutex> lock(emu_.mu);
      answer(box, d, false);
    }
  }

  // A datagram on the broadcast socket for port is answered by every box on that port. On 19541 it
  // is also answered by each box that answers the new search. Each box replies through its own
  // socket, so from its own address.
  void fromBroadcastSocket(int s, UInt16 port) {
    Datagram d;
    while (receive(s, d)) {
      std::lock_guard<std::mutex> lock(emu_.mu);
      for (auto& b : emu_.boxes)
        if (b->port == port || (port == kJcpPort && b->desc.answersNewSearch)) answer(*b, d, true);
    }
  }

  // Builds the box's replies, lets its fault shape each one, and sends the results back to the
  // sender. A move requested by the datagram happens only after the replies are out, so the reply
  // to an address change still comes from the old address.
  void answer(BoxState& box, const Datagram& d, bool broadcast) {
    // The emulator never sends anywhere but loopback.
    if ((d.addr >> 24) != 127) return;
    std::vector<Reply> replies;
    HandleDatagram(box, d.bytes, d.addr, d.port, broadcast, replies);
    for (const Reply& r : replies) {
      std::vector<Outgoing> out;
      ApplyFault(box, r, d.bytes, out);
      for (Outgoing& o : out) {
        if (o.delay == 0) {
          send(box, o.bytes, d.addr, d.port);
        } else {
          BoxState* bp = &box;
          UInt32 addr = d.addr;
          UInt16 port = d.port;
          // The callback runs later on the reactor's thread, so it takes the lock itself and owns
          // its bytes by move.
          reactor_->At(d.tick + o.delay, [this, bp, bytes = std::move(o.bytes), addr, port] {
            std::lock_guard<std::mutex> lock(emu_.mu);
            send(*bp, bytes, addr, port);
          });
        }
      }
    }
    if (box.moveTo) move(box);
  }

  // Rebinds the box's socket to the new address. The move is dropped, leaving the box where it
  // was, when another box already has that address or the bind fails. moveTo is cleared first in
  // every case.
  void move(BoxState& box) {
    UInt32 to = box.moveTo;
    box.moveTo = 0;
    for (auto& b : emu_.boxes)
      if (b->addr == to) return;  // another box has it
    int s = udpSocket(to, tb::MapPort(box.port), nullptr);
    if (s < 0) return;
    reactor_->Unwatch(box.sock);
    close(box.sock);
    box.sock = s;
    box.addr = to;
    BoxState* bp = &box;
    reactor_->Watch(s, [this, bp] { fromBoxSocket(*bp); });
  }

  // replies counts only datagrams the system accepted. A box whose socket is closed drops the
  // reply without counting it.
  static void send(BoxState& box, const std::vector<UInt8>& bytes, UInt32 addr, UInt16 port) {
    if (box.sock < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(addr);
    if (sendto(box.sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
      ++box.replies;
  }

  Emulator::Impl& emu_;
  Reactor* reactor_ = nullptr;
  std::vector<int> broadcastSocks_;
};

}  // namespace

Emulator::Emulator(UInt32 baseAddr) : impl_(std::make_unique<Impl>()) {
  // A zero base is picked from the process id, so parallel test processes tend to use separate
  // loopback ranges.
  impl_->base = baseAddr ? baseAddr : PickBaseAddress();
}

Emulator::~Emulator() { Stop(); }

int Emulator::AddBox(const BoxSpec& desc) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto b = std::make_unique<BoxState>();
  b->index = int(impl_->boxes.size());
  b->desc = desc;
  b->addr = impl_->base + UInt32(b->index);
  b->port = desc.oldVersion ? kJcpPortOld : kJcpPort;
  b->machineType = desc.hasMachineType ? desc.machineType : ModelMachineType(desc.model);
  if (desc.hasMac) {
    b->mac = desc.mac;
  } else {
    b->mac = {0x00, 0x80, 0x92, UInt8(b->addr >> 16), UInt8(b->addr >> 8), UInt8(b->addr)};
  }
  // A box with noAddress reports 0 until a set gives it one; its socket is still bound to addr.
  b->reportedIp = desc.noAddress ? 0 : b->addr;
  b->printerState = desc.printer;
  b->hold = &impl_->hold;
  b->factory = ModelSettings(desc.model, b->addr, desc.ports);
  b->current = b->factory;
  b->portList = ModelPortList(desc.model, desc.ports);
  // A seed fixed per index makes each box's random fault choices repeat from run to run.
  b->rng.seed(0x5EED0000u + UInt32(b->index));
  impl_->boxes.push_back(std::move(b));
  return impl_->boxes.back()->index;
}

void Emulator::AddBoxes(int n, const BoxSpec& desc) {
  for (int i = 0; i < n; ++i) AddBox(desc);
}

// Checks the address range, then opens the JCP service, the AppleTalk service when any box wants
// it, and the FTP and hold servers. The reactor's thread starts last, after all sockets are
// watched. A call after a successful start returns true and does nothing.
bool Emulator::Start(std::string* error) {
  if (impl_->started) return true;
  // The last box, at base + n - 1, must stay within .1 to .254 of one /24. From base .10, 245
  // boxes end at .254 and a 246th is refused.
  if ((impl_->base >> 24) != 127 || (impl_->base & 0xFF) == 0 ||
      (impl_->base & 0xFF) + impl_->boxes.size() > 255) {
    if (error) *error = "the boxes' addresses must lie in one 127.x.y.1-254 range";
    return false;
  }
  auto jcp = std::make_unique<JcpUdpService>(*impl_);
  if (!jcp->Open(impl_->reactor, error)) return false;
  impl_->services.push_back(std::move(jcp));
  if (std::any_of(impl_->boxes.begin(), impl_->boxes.end(), [](auto& b) { return b->desc.appleTalk; })) {
    auto atalk = MakeAppleTalkService(impl_->mu, impl_->boxes);
    if (!atalk->Open(impl_->reactor, error)) return false;
    impl_->services.push_back(std::move(atalk));
  }
  std::vector<UInt32> addrs;
  for (auto& b : impl_->boxes) addrs.push_back(b->addr);
  if (!impl_->ftp.open(impl_->reactor, addrs, error)) {
    // Clearing the list destroys the services opened so far; the JCP service closes its sockets in
    // its destructor.
    impl_->services.clear();
    impl_->ftp.close();
    return false;
  }
  if (!impl_->hold.open(impl_->reactor, addrs, error)) {
    impl_->services.clear();
    impl_->ftp.close();
    impl_->hold.close();
    return false;
  }
  if (!impl_->reactor.Start(error)) {
    impl_->hold.close();
    impl_->ftp.close();
    impl_->services.clear();
    return false;
  }
  impl_->started = true;
  return true;
}

void Emulator::Stop() {
  // The reactor's thread is stopped before the services and servers close their sockets. The
  // destructor also calls this, whether or not Stop ran before.
  impl_->reactor.Stop();
  for (auto& s : impl_->services) s->Close();
  impl_->services.clear();
  impl_->ftp.close();
  impl_->hold.close();
  impl_->started = false;
}

bool Emulator::Settle(int realMs) { return impl_->reactor.Settle(realMs); }

UInt64 Emulator::Activity() const { return impl_->reactor.Activity(); }

FtpServer& Emulator::Ftp() { return impl_->ftp; }
HoldServer& Emulator::Hold() { return impl_->hold; }

int Emulator::BoxCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return int(impl_->boxes.size());
}

UInt32 Emulator::BoxAddress(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).addr;
}

UInt16 Emulator::BoxPort(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).port;
}

std::array<UInt8, 6> Emulator::BoxMac(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).mac;
}

std::array<UInt8, 16> Emulator::BoxMachineType(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).machineType;
}

void Emulator::SetFault(int box, const FaultSpec& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) {
    b.fault = fault;
    // Resetting the counters makes the new fault's skip and count start over.
    b.faultSeen = 0;
    b.faultHits = 0;
  });
}

void Emulator::ClearFaults() { SetFault(-1, FaultSpec{}); }

void Emulator::SetBusy(int box, int polls) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) { b.busy = polls; });
}

void Emulator::SetStatus(int box, UInt16 status) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) { b.desc.status = status; });
}

void Emulator::SetRestartTime(int box, UInt32 ticks) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) { b.restartTicks = ticks; });
}

void Emulator::SetBusyAfterSave(int box, int polls) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) { b.busyAfterSave = polls; });
}

void Emulator::SetPrinterState(int box, PrinterState state) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) {
    b.printerState = state;
    // Clearing hasPrinterStatus makes the monitor's replies follow the state again after an
    // earlier SetPrinterStatus.
    b.hasPrinterStatus = false;
  });
}

void Emulator::SetPrinterStatus(int box, const PrinterStatus& status) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) {
    b.printerStatus = status;
    b.hasPrinterStatus = true;
  });
}

void Emulator::SetNetDescription(int box, const NetDescription& net) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) {
    b.net = net;
    b.hasNet = true;
  });
}

void Emulator::SetStatusFault(int box, const StatusFaultSpec& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) { b.statusFault = fault; });
}

int Emulator::MonitorRequests(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).monitorRequests;
}

void Emulator::SetCommandReply(int box, const std::string& command, std::vector<UInt8> data) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) { b.customReplies[command] = data; });
}

std::vector<UInt8> Emulator::Image(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).current.image;
}

void Emulator::SetSettings(int box, const SettingsBlocks& blocks) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->each(box, [&](BoxState& b) {
    // factory is replaced too, not only current.
    b.factory = blocks;
    b.current = blocks;
  });
}

SettingsBlocks Emulator::Settings(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).current;
}

std::vector<UInt8> Emulator::LastSetData(int box, const std::string& command) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const auto& m = impl_->box(box).lastSetData;
  auto it = m.find(command);
  // An empty vector when that command was never set.
  return it == m.end() ? std::vector<UInt8>{} : it->second;
}

UInt32 Emulator::ReportedAddress(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).reportedIp;
}

UInt16 Emulator::BoxNetwork(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).atNetwork;
}

UInt8 Emulator::BoxNode(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).atNode;
}

UInt8 Emulator::BoxDdpSocket(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // 0 when the box has no AppleTalk node.
  return impl_->box(box).atNode ? kJcpDdpSocket : 0;
}

int Emulator::NbpLookups(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).nbpLookups;
}

int Emulator::Probes(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).probes;
}

int Emulator::Replies(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).replies;
}

int Emulator::Executed(int box, const std::string& command) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const auto& m = impl_->box(box).executed;
  auto it = m.find(command);
  return it == m.end() ? 0 : it->second;
}

std::vector<RequestRecord> Emulator::Requests(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).log;
}

// Resets the request log and the counters of every box; monitorRequests and the hold server's logs
// are left as they are.
void Emulator::ClearLog() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (auto& b : impl_->boxes) {
    b->log.clear();
    b->probes = 0;
    b->replies = 0;
    b->executed.clear();
    b->nbpLookups = 0;
  }
}

// Builds 127.x.y.1 from the process id, with x in 1..254 and y the id's low byte. Process 70000
// gives x = 1 + 273 % 254 = 20 and y = 112, so 127.20.112.1.
UInt32 PickBaseAddress() {
  UInt32 pid = UInt32(getpid());
  UInt32 x = 1 + (pid >> 8) % 254;
  UInt32 y = pid & 0xFF;
  return (127u << 24) | (x << 16) | (y << 8) | 1;
}

namespace {

constexpr UInt32 kPrivateFirst = 10000;
// Blocks of kPrivatePortCount ports between 10000 and 30000; slot s starts at 10000 + s ×
// kPrivatePortCount.
constexpr UInt32 kPrivateSlots = (30000 - kPrivateFirst) / kPrivatePortCount;

// True when nobody holds the port (UDP on the loopback broadcast address,
// where the emulator listens; TCP on every address).
bool portFree(UInt16 port, int type) {
  int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(type == SOCK_DGRAM ? kLoopbackBroadcast : INADDR_ANY);
  // The probe socket is closed at once, so the port is known free only at this moment.
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(s);
  return ok;
}

// The first port of this process's block: a slot locked through a file
// that every test process shares, held until the process ends (the lock
// goes with it, even on a crash), so no two processes ever get the same
// block; a slot whose ports someone outside the scheme holds is skipped.
UInt32 privateBlock() {
  // Computed once per process; every later call returns the same block.
  static const UInt32 first = [] {
    const std::string dir = "/tmp/vemo-test-ports-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    // Starting at a slot taken from the process id, and going round all the slots, spreads
    // parallel processes out before any lock is tried.
    const UInt32 start = UInt32(getpid()) % kPrivateSlots;
    for (UInt32 k = 0; k < kPrivateSlots; ++k) {
      const UInt32 slot = (start + k) % kPrivateSlots;
      const std::string lock = dir + "/" + std::to_string(slot);
      int fd = open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
      // A lock file that cannot be opened ends the search and falls through to the process-id
      // block below.
      if (fd < 0) break;
      // A slot locked by another process is skipped without waiting.
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        continue;
      }
      const UInt32 port = kPrivateFirst + slot * kPrivatePortCount;
      bool free = true;
      for (UInt32 i = 0; i < kPrivatePortCount && free; ++i)
        free = portFree(UInt16(port + i), SOCK_DGRAM) && portFree(UInt16(port + i), SOCK_STREAM);
      if (!free) {
        close(fd);
        continue;
      }
      return port;  // fd stays open: the lock lasts as long as the process
    }
    // No lock folder: the old way, from the process id.
    return kPrivateFirst + (UInt32(getpid()) % kPrivateSlots) * kPrivatePortCount;
  }();
  return first;
}

}  // namespace

UInt16 PrivatePort(int i) {
  // i is clamped into the block, so an index past its end gives the block's last port.
  return UInt16(privateBlock() + UInt32(std::clamp(i, 0, int(kPrivatePortCount) - 1)));
}

// One AppleTalk network number per slot, four apart: slot 0 gives 1 and slot 2 gives 9.
UInt16 PrivateAppleTalkNetwork() { return UInt16(1 + (privateBlock() - kPrivateFirst) / kPrivatePortCount * 4); }

std::string PrivatePortMap() {
  // Maps the old JCP port 9 to the block's first port and 19541 to its second, in the
  // "from:to,from:to" form TOOLBOX_PORTMAP takes.
  return std::to_string(kJcpPortOld) + ":" + std::to_string(PrivatePort(0)) + "," + std::to_string(kJcpPort) + ":" +
         std::to_string(PrivatePort(1));
}

}  // namespace pboxemu

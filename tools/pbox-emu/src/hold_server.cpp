// The boxes' held jobs: the folder and job model, the held-job protocol on
// port 2249 and the line-printer daemon on port 515, with their knobs and
// fault modes.
#include "pboxemu/hold_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "pboxemu/emulator.h"
#include "reactor.h"
#include "toolbox/clock.h"
#include "toolbox/iobuf.h"
#include "toolbox/netconfig.h"

namespace pboxemu {

namespace {

// Held-job protocol port; open passes it through tb::MapPort before binding, and HoldPortMap pairs
// it with PrivatePort(4).
constexpr UInt16 kVfmpPort = 2249;
constexpr UInt16 kLpdPort = 515;
// Cap on unparsed held-protocol input per connection; onReadable resets the connection once
// buffered bytes exceed 128 KiB. The line-printer path has no such cap.
constexpr std::size_t kMaxInput = 128 * 1024;
// Default body bytes per reply frame. SetFraming falls back to it when given zero.
constexpr std::size_t kDefaultFrameBody = 16380;

using Bytes = std::vector<UInt8>;

// Takes the address and port in host order and converts both to network order.
sockaddr_in inet(UInt32 addr, UInt16 port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(addr);
  return sa;
}

// Loops until all n bytes are out, retrying each send through tb::SocketRetry with POLLOUT and
// 2000. Returns false on an error or a zero-byte send, so the caller cannot tell how much got
// through.
bool sendAll(int fd, const UInt8* p, std::size_t n) {
  std::size_t off = 0;
  while (off < n) {
    tb::IoResult r = tb::SocketRetry(fd, POLLOUT, 2000, [&] { return send(fd, p + off, n - off, MSG_NOSIGNAL); });
    if (!r.ok() || r.n == 0) return false;
    off += std::size_t(r.n);
  }
  return true;
}

// A zero linger time makes close drop unsent data and send a TCP reset instead of a normal FIN.
void resetAndClose(int fd) {
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

// Big-endian, high byte first, as every length and tag in both held-protocol directions is.
void put16(Bytes& b, UInt16 v) {
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}
// Appends one record: 2-byte tag, 2-byte length, then the value. The length is cut to 16 bits, so
// callers must keep n at or below 0xFFFF.
void rec(Bytes& b, UInt16 tag, const void* v, std::size_t n) {
  put16(b, tag);
  put16(b, UInt16(n));
  const auto* p = static_cast<const UInt8*>(v);
  b.insert(b.end(), p, p + n);
}
void rec8(Bytes& b, UInt16 tag, UInt8 v) { rec(b, tag, &v, 1); }
void rec16(Bytes& b, UInt16 tag, UInt16 v) {
  UInt8 x[2] = {UInt8(v >> 8), UInt8(v)};
  rec(b, tag, x, 2);
}
void rec32(Bytes& b, UInt16 tag, UInt32 v) {
  UInt8 x[4] = {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
  rec(b, tag, x, 4);
}
// Clamps text to 0xFFFF bytes so the 16-bit length in rec stays true; longer names are truncated
// silently.
void recText(Bytes& b, UInt16 tag, const std::string& s) { rec(b, tag, s.data(), std::min<std::size_t>(s.size(), 0xFFFF)); }

// Reads four bytes big-endian; callers check the length is 4 first.
UInt32 get32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }

// A small 24-bit picture of one page: a frame and a band at the page's
// height, so that pages differ.
Bytes Thumbnail(UInt32 job, UInt16 page) {
  // Each BMP row is padded to a multiple of 4 bytes. With w = 24, a row is 72 bytes, already
  // aligned, so the padding loop below adds nothing.
  const int w = 24, h = 32, row = (w * 3 + 3) & ~3;
  Bytes b;
  auto le32 = [&](UInt32 v) {
    for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (8 * i)));
  };
  auto le16 = [&](UInt16 v) {
    b.push_back(UInt8(v));
    b.push_back(UInt8(v >> 8));
  };
  b.push_back('B');
  b.push_back('M');
  // File size is the two headers written here (14 + 40 = 54 bytes) plus the pixel rows.
  le32(UInt32(54 + row * h));
  le32(0);
  le32(54);
  le32(40);
  le32(UInt32(w));
  le32(UInt32(h));
  le16(1);
  le16(24);
  le32(0);
  le32(UInt32(row * h));
  le32(2835);
  le32(2835);
  le32(0);
  le32(0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // The band row depends on job and page. For job 0x1001 (4097) on page 0, (0 + 4097) % 32 =
      // 1; page 1 gives 4102 % 32 = 6.
      bool band = y == int((page * 5 + job) % UInt32(h));
      UInt8 v = edge || band ? 0 : 255;
      b.push_back(v);
      // Pixels are written in B, G, R order, so band pixels come out as 0, 200, 0 and frame pixels
      // as black.
      b.push_back(band ? 200 : v);
      b.push_back(v);
    }
    for (int p = w * 3; p < row; ++p) b.push_back(0);
  }
  return b;
}

// Content of a job with no data of its own, derived only from job id and offset so any byte can be
// checked. For job 0x1001, byte 0 is 0x01 and byte 1 is 0x08.
UInt8 PatternByte(UInt32 job, std::size_t i) { return UInt8((i * 7 + job) & 0xFF); }

}  // namespace

// All state sits behind mu. Public methods and reactor callbacks take the lock; the helpers below
// assume it is already held.
struct HoldServer::Impl {
  // One emulated box, indexed from 0 in the order of the addresses given to open.
  struct Box {
    UInt32 addr = 0;
    int vfmpFd = -1;
    int lpdFd = -1;
    std::vector<HeldFolder> folders;
    std::vector<HeldJob> jobs;
    // First id handed to a job added without one, either by AddJob or by a finished line-printer
    // job.
    UInt32 nextJob = 0x1001;
    // Change counter reported by request code 2. It is bumped on every edit to folders or jobs.
    UInt32 change = 1;
    // When set, a box checks folder ids on listing requests (see reply).
    bool newer = false;
    UInt32 filingDelay = 0;
    std::size_t frameBody = kDefaultFrameBody;
    // When nonzero, write sends replies in pieces of this many bytes with a short sleep between
    // them.
    std::size_t piece = 0;
    // Number of coming requests to answer with result 2 instead of a real reply.
    int notReady = 0;
    HoldFaultSpec fault;
    // faultSeen counts matching requests toward the spec's skip; faultHits counts faults actually
    // fired toward its count.
    int faultSeen = 0, faultHits = 0;
    LpdFaultSpec lpdFault;
    int lpdHits = 0;
    // Every held-protocol frame received, including ones answered with a fault or not answered at
    // all.
    std::vector<Bytes> requests;
    int connections = 0;
    std::vector<LprSession> lpr;
    // Set by vanish. From then on the box's listeners and connections are ignored, not closed.
    bool gone = false;
  };
  struct Conn {
    int box = 0;
    int fd = -1;
    // Chooses between the line-printer parser and the length-framed held protocol.
    bool lpd = false;
    Bytes input;
    // Once set, requests are still logged but never answered.
    bool silent = false;
    // Line-printer session.
    LprSession s;
    int phase = 0;  // 0 queue line, 1 subcommand line, 2 file bytes
    bool fileIsData = false;
    std::size_t fileLeft = 0;
    // Acks sent so far on this line-printer connection; the fault spec's step is matched against
    // it.
    int acks = 0;
    bool faulted = false;
    bool gotData = false, gotControl = false;
  };

  mutable std::mutex mu;
  bool enabled = false;
  bool lineprinter = true;
  Reactor* reactor = nullptr;
  std::map<int, Box> boxes;
  std::map<int, std::unique_ptr<Conn>> conns;
  int nextId = 1;

  // operator[] creates an empty Box on first use, so even const queries for an unknown index add
  // one.
  Box& box(int i) { return boxes[i]; }

  void closeConn(int id, bool reset = false) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    // The line-printer session is finished and logged before the connection goes, so a job
    // arriving in full is filed even if the client hangs up without more.
    if (c.lpd) finishLpr(c);
    if (c.fd >= 0) {
      reactor->Unwatch(c.fd);
      if (reset)
        resetAndClose(c.fd);
      else
        ::close(c.fd);
    }
    conns.erase(it);
  }

  // The box stops reading and answering on every connection and takes no
  // new ones; its sockets stay open until the server closes.
  void vanish(int boxIndex) {
    Box& b = box(boxIndex);
    if (b.gone) return;
    b.gone = true;
    // Unwatching without closing leaves the peers connected but unanswered, which is the point of
    // this fault.
    for (int fd : {b.vfmpFd, b.lpdFd})
      if (fd >= 0) reactor->Unwatch(fd);
    for (auto& [id, c] : conns)
      if (c->box == boxIndex && c->fd >= 0) reactor->Unwatch(c->fd);
  }

  void onListen(int boxIndex, bool lpd) {
    std::lock_guard<std::mutex> lock(mu);
    Box& b = box(boxIndex);
    if (b.gone) return;
    for (;;) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      // Accepts in a loop until the queue is empty, since the listener is non-blocking. Any error
      // other than EINTR or ECONNABORTED, including EAGAIN, ends the loop.
      int fd = accept4(lpd ? b.lpdFd : b.vfmpFd, reinterpret_cast<sockaddr*>(&peer), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<Conn>();
      c->box = boxIndex;
      c->fd = fd;
      c->lpd = lpd;
      int id = nextId++;
      if (lpd) {
        // Records the client's source port (through tb::UnmapPort) in the session log.
        c->s.sourcePort = tb::UnmapPort(ntohs(peer.sin_port));
        // A negative count means every connection is faulted; otherwise only the first count
        // connections after SetLpdFault are.
        if (b.lpdFault.mode != LpdFault::None && (b.lpdFault.count < 0 || b.lpdHits < b.lpdFault.count)) {
          b.lpdHits++;
          c->faulted = true;
          if (b.lpdFault.mode == LpdFault::SmallWindow) {
            int sz = int(b.lpdFault.bytes);
            // Shrinks the receive buffer so the sender sees a small window; onReadable also reads
            // slowly for these connections.
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &sz, sizeof sz);
          }
        }
      } else {
        // Only held-protocol connections are counted for Connections().
        b.connections++;
      }
      conns[id] = std::move(c);
      reactor->Watch(fd, [this, id] { onReadable(id); });
    }
  }

  void onReadable(int id) {
    std::lock_guard<std::mutex> lock(mu);
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = *it->second;
    Box& b = box(c.box);
    if (b.gone) return;
    bool slow = c.lpd && c.faulted && b.lpdFault.mode == LpdFault::SmallWindow;
    UInt8 buf[65536];
    // A small-window connection reads half the window per wakeup, at least 1 byte, and sleeps 1 ms
    // after each read.
    std::size_t want = slow ? std::max<std::size_t>(1, b.lpdFault.bytes / 2) : sizeof buf;
    ssize_t n = recv(c.fd, buf, want, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means the peer closed. Any error other than EAGAIN or EINTR also ends the connection.
    if (n <= 0) {
      closeConn(id);
      return;
    }
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (c.lpd) {
      // raw keeps every line-printer byte as received, while input is consumed by the parser.
      c.s.raw.insert(c.s.raw.end(), buf, buf + n);
      c.input.insert(c.input.end(), buf, buf + n);
      lprInput(id);
      return;
    }
    c.input.insert(c.input.end(), buf, buf + n);
    if (c.input.size() > kMaxInput) {
      closeConn(id, true);
      return;
    }
    while (c.input.size() >= 2) {
      // Each frame starts with a 2-byte length that does not count itself. Bytes 00 05 therefore
      // announce a 7-byte frame.
      std::size_t len = (std::size_t(c.input[0]) << 8 | c.input[1]) + 2;
      if (c.input.size() < len) break;
      Bytes frame(c.input.begin(), c.input.begin() + std::ptrdiff_t(len));
      c.input.erase(c.input.begin(), c.input.begin() + std::ptrdiff_t(len));
      // request may have closed the connection, leaving c dangling, so the loop stops at once.
      if (!request(id, frame)) return;  // the connection went
      // Rechecked because a reply may have closed the connection without request reporting it.
      if (conns.find(id) == conns.end()) return;
    }
  }

  // The records of one frame's body: tag -> value (the first of each tag).
  static std::map<UInt16, Bytes> records(const Bytes& frame) {
    std::map<UInt16, Bytes> out;
    // Request bodies start at byte 3, after the 2-byte length and the request code; requests carry
    // no result byte.
    std::size_t p = 3;
    while (p + 4 <= frame.size()) {
      UInt16 tag = UInt16(frame[p] << 8 | frame[p + 1]);
      std::size_t n = std::size_t(frame[p + 2] << 8 | frame[p + 3]);
      p += 4;
      // A record running past the frame's end stops parsing; records before it are kept.
      if (p + n > frame.size()) break;
      // emplace does not overwrite, so a repeated tag keeps its first value.
      out.emplace(tag, Bytes(frame.begin() + std::ptrdiff_t(p), frame.begin() + std::ptrdiff_t(p + n)));
      p += n;
    }
    return out;
  }

  // Job ids travel as 4 big-endian bytes. An empty or wrongly sized value, such as the empty one
  // operator[] inserts for an absent tag, finds nothing.
  HeldJob* findJob(Box& b, const Bytes& id) {
    if (id.size() != 4) return nullptr;
    UInt32 v = get32(id.data());
    for (HeldJob& j : b.jobs)
      if (j.id == v) return &j;
    return nullptr;
  }

  // The short job form used in listings. Unlike request 3, it has no page, paper or resolution
  // records.
  void jobRecords(Bytes& r, const HeldJob& j) {
    rec32(r, 0x0002, j.id);
    recText(r, 0x0003, j.name);
    recText(r, 0x0004, j.owner);
    rec8(r, 0x0005, j.byte05);
    UInt8 date[6] = {UInt8(j.year >> 8), UInt8(j.year), j.month, j.day, j.hour, j.minute};
    rec(r, 0x0006, date, 6);
    rec32(r, 0x0008, jobSize(j));
    rec8(r, 0x000F, j.language);
    rec8(r, 0x0010, j.system);
    rec32(r, 0x0028, j.folder);
  }

  // A listed size of zero falls back to the length of the job's own data.
  static UInt32 jobSize(const HeldJob& j) { return j.size ? j.size : UInt32(j.data.size()); }

  // Cuts the records into frames of the box's frame size (records may run
  // across frames), results 1 then 0.
  Bytes frames(Box& b, UInt8 code, const Bytes& body) {
    Bytes out;
    std::size_t at = 0;
    // do-while so an empty body still yields one frame, with length 2 and flag 0.
    do {
      // With the default 16380 and a 40000-byte body, frames carry 16380, 16380 and 7240 bytes,
      // flagged 1, 1 and 0.
      std::size_t n = std::min(b.frameBody, body.size() - at);
      bool last = at + n >= body.size();
      // The length counts the code and flag bytes after it.
      put16(out, UInt16(n + 2));
      out.push_back(code);
      out.push_back(last ? 0 : 1);
      out.insert(out.end(), body.begin() + std::ptrdiff_t(at), body.begin() + std::ptrdiff_t(at + n));
      at += n;
    } while (at < body.size());
    return out;
  }

  // A reply with no records: length 2, the request's code and a result byte.
  static Bytes echo(UInt8 code, UInt8 result) { return Bytes{0, 2, code, result}; }

  bool faultHits(Box& b, UInt8 code) {
    const HoldFaultSpec& f = b.fault;
    // A spec code of zero matches every request code.
    if (f.mode == HoldFault::None || (f.code && f.code != code)) return false;
    // Matching requests are counted even while skipped, so skip = 2 lets two pass before the first
    // fault.
    if (b.faultSeen++ < f.skip) return false;
    // A negative count lets the fault fire without limit.
    if (f.count >= 0 && b.faultHits >= f.count) return false;
    b.faultHits++;
    return true;
  }

  // Answers one request frame; false when the connection was closed.
  bool request(int id, const Bytes& frame) {
    Conn& c = *conns[id];
    Box& b = box(c.box);
    // Logged before any check, so short frames and requests on silent connections appear in
    // Requests().
    b.requests.push_back(frame);
    // A frame shorter than 3 bytes has no code and gets no answer.
    if (frame.size() < 3) return true;
    const UInt8 code = frame[2];
    if (c.silent) return true;
    if (faultHits(b, code)) {
      switch (b.fault.mode) {
        case HoldFault::Silent: c.silent = true; return true;
        case HoldFault::Result: return write(id, echo(code, b.fault.result));
        case HoldFault::Reset:
        case HoldFault::Close: {
          Bytes r = reply(b, code, frame);
          // Sends only the first fault.bytes bytes of the normal reply before hanging up; zero
          // sends nothing.
          std::size_t n = std::min<std::size_t>(b.fault.bytes, r.size());
          if (n) sendAll(c.fd, r.data(), n);
          closeConn(id, b.fault.mode == HoldFault::Reset);
          return false;
        }
        case HoldFault::Stall: {
          Bytes r = reply(b, code, frame);
          // A download stalls inside its real data, not the plain reply, when the job exists.
          if (code == 8)
            if (HeldJob* j = findJob(b, records(frame)[0x0002])) r = downloadReply(b, *j);
          sendAll(c.fd, r.data(), std::min<std::size_t>(b.fault.bytes, r.size()));
          c.silent = true;
          return true;
        }
        case HoldFault::Late: {
          Bytes r = reply(b, code, frame);
          if (code == 8)
            if (HeldJob* j = findJob(b, records(frame)[0x0002])) r = downloadReply(b, *j);
          // The reply is copied into the callback. The callback checks the connection and box are
          // still there when it fires.
          reactor->At(TickCount() + b.fault.ticks, [this, id, r = std::move(r)] {
            std::lock_guard<std::mutex> lock(mu);
            if (conns.count(id) && !box(conns[id]->box).gone) write(id, r);
          });
          return true;
        }
        // Returns false so onReadable stops touching the connection.
        case HoldFault::Gone: vanish(c.box); return false;
        case HoldFault::None: break;
      }
    }
    // Fires after the fault check, so a matching fault still takes precedence over not-ready
    // answers.
    if (b.notReady > 0) {
      b.notReady--;
      return write(id, echo(code, 2));
    }
    if (code == 8) {
      auto r = records(frame);
      // Downloads bypass reply so the cached reference is written without a copy.
      if (HeldJob* j = findJob(b, r[0x0002])) return write(id, downloadReply(b, *j));
    }
    return write(id, reply(b, code, frame));
  }

  // The reply of a download: built once per job and frame size for a job
  // of the pattern (so a benchmark times the transfer, not the building),
  // afresh for a job with its own data.
  struct DownloadCache {
    UInt32 id = 0;
    std::size_t total = 0, chunk = 0;
    bool valid = false;
    Bytes out;
  } dl;
  const Bytes& downloadReply(Box& b, const HeldJob& jb) {
    const HeldJob* j = &jb;
    // A job with its own data sends that data, whatever size it is listed with.
    const std::size_t total = j->data.empty() ? jobSize(*j) : j->data.size();
    // Each download frame holds one 0x0083 record, whose 4-byte header is taken from the frame
    // budget. At the default 16380 this gives min(16380, 16376) − 4 = 16372 data bytes per frame.
    const std::size_t chunk = std::min<std::size_t>(b.frameBody, 16376) - 4;
    // The cache is reused only for pattern jobs whose id, size and chunk all match.
    if (j->data.empty() && dl.valid && dl.id == j->id && dl.total == total && dl.chunk == chunk) return dl.out;
    // A data job leaves the cache marked invalid, since its bytes may change.
    dl.valid = j->data.empty();
    dl.id = j->id, dl.total = total, dl.chunk = chunk;
    Bytes& out = dl.out;
    out.clear();
    // Reserves 8 bytes of framing per frame: 2 length, code, flag, and the 4-byte record header.
    out.reserve(total + (total / chunk + 1) * 8);
    std::size_t at = 0;
    do {
      std::size_t n = std::min(chunk, total - at);
      // Frame length counts code, flag and the record header besides the data.
      put16(out, UInt16(n + 6));
      out.push_back(8);
      out.push_back(at + n >= total ? 0 : 1);
      put16(out, 0x0083);
      put16(out, UInt16(n));
      std::size_t base = out.size();
      out.resize(base + n);
      UInt8* d = out.data() + base;
      if (j->data.empty())
        for (std::size_t i = 0; i < n; ++i) d[i] = PatternByte(j->id, at + i);
      else
        std::memcpy(d, j->data.data() + at, n);
      at += n;
    } while (at < total);
    return out;
  }

  Bytes reply(Box& b, UInt8 code, const Bytes& frame) {
    auto r = records(frame);
    Bytes body;
    // Only listing kind 2 on codes 1 and 2 is checked. An unknown or missing folder id, read as 0,
    // gets result 255.
    if ((code == 1 || code == 2) && b.newer && r.count(0x0081) && r[0x0081] == Bytes{2}) {
      // A newer box knows a folder by its id only.
      const UInt32 folder = r.count(0x0028) && r[0x0028].size() == 4 ? get32(r[0x0028].data()) : 0;
      if (std::none_of(b.folders.begin(), b.folders.end(), [&](const HeldFolder& f) { return f.id == folder; }))
        return echo(code, 255);
    }
    switch (code) {
      case 1: {
        // Kind 3 lists folders, kind 1 listed jobs, kind 2 unlisted jobs. Any other kind, or none,
        // gets 255.
        UInt8 kind = r.count(0x0081) && !r[0x0081].empty() ? r[0x0081][0] : 0;
        if (kind == 3) {
          for (const HeldFolder& f : b.folders) {
            rec32(body, 0x0028, f.id);
            recText(body, 0x0029, f.name);
            rec8(body, 0x002A, f.attr2A);
            rec16(body, 0x002B, f.attr2B);
            rec8(body, 0x000F, f.language);
            rec8(body, 0x0010, f.system);
            // An empty 0x0032 record ends each folder's entry.
            rec(body, 0x0032, nullptr, 0);
          }
        } else if (kind == 1 || kind == 2) {
          UInt32 folder = r.count(0x0028) && r[0x0028].size() == 4 ? get32(r[0x0028].data()) : 0;
          for (const HeldJob& j : b.jobs) {
            // Kind 1 takes jobs with listed set, kind 2 those without. A line-printer job with a
            // filing delay moves from kind 1 to kind 2 when the delay ends.
            if ((kind == 1) != j.listed) continue;
            // Only a newer box filters jobs by folder; an older one returns every unlisted job.
            if (kind == 2 && b.newer && j.folder != folder) continue;
            jobRecords(body, j);
            rec(body, 0x0032, nullptr, 0);
          }
        } else {
          return echo(code, 255);
        }
        return frames(b, code, body);
      }
      case 2: {
        // Reports the change counter, so a client can tell whether to list again.
        rec32(body, 0x0080, b.change);
        return frames(b, code, body);
      }
      case 3: {
        HeldJob* j = findJob(b, r[0x0002]);
        // 254 marks a job id that matches no job.
        if (!j) return echo(code, 254);
        rec32(body, 0x0002, j->id);
        recText(body, 0x0003, j->name);
        recText(body, 0x0004, j->owner);
        rec8(body, 0x0005, j->byte05);
        UInt8 date[6] = {UInt8(j->year >> 8), UInt8(j->year), j->month, j->day, j->hour, j->minute};
        rec(body, 0x0006, date, 6);
        rec16(body, 0x0007, j->pages);
        rec32(body, 0x0008, jobSize(*j));
        rec16(body, 0x0009, j->paper);
        rec16(body, 0x000A, j->resolution);
        rec16(body, 0x000B, 0x0102);
        rec16(body, 0x000C, 0x0304);
        rec8(body, 0x000D, 5);
        rec8(body, 0x000E, j->thumbnails ? 1 : 0);
        rec32(body, 0x0028, j->folder);
        return frames(b, code, body);
      }
      case 4: {
        HeldJob* j = findJob(b, r[0x0002]);
        if (!j) return echo(code, 254);
        // Erases by index from the pointer into the vector.
        b.jobs.erase(b.jobs.begin() + (j - b.jobs.data()));
        b.change++;
        return echo(code, 0);
      }
      case 5: {
        HeldJob* j = findJob(b, r[0x0002]);
        if (!j) return echo(code, 254);
        // Name and owner are always replaced, so a request without 0x0003 or 0x0004 empties them.
        j->name.assign(r[0x0003].begin(), r[0x0003].end());
        j->owner.assign(r[0x0004].begin(), r[0x0004].end());
        // Language and system change only when a 1-byte value is given.
        if (r[0x000F].size() == 1) j->language = r[0x000F][0];
        if (r[0x0010].size() == 1) j->system = r[0x0010][0];
        b.change++;
        return echo(code, 0);
      }
      case 6: return findJob(b, r[0x0002]) ? echo(code, 0) : echo(code, 254);
      case 8: {
        HeldJob* j = findJob(b, r[0x0002]);
        if (!j) return echo(code, 254);
        return downloadReply(b, *j);
      }
      case 17: {
        HeldJob* j = findJob(b, r[0x0002]);
        if (!j) return echo(code, 254);
        // The page number is big-endian in 0x0088; a missing or odd-sized value selects page 0.
        UInt16 page = r[0x0088].size() == 2 ? UInt16(r[0x0088][0] << 8 | r[0x0088][1]) : 0;
        Bytes pic = Thumbnail(j->id, page);
        // One thumbnail record per frame, as the client reads the first only.
        Bytes out;
        // The picture is sent in 1000-byte pieces, each in its own frame flagged 1, with a
        // separate empty frame flagged 0 at the end.
        for (std::size_t at = 0; at < pic.size(); at += 1000) {
          std::size_t n = std::min<std::size_t>(1000, pic.size() - at);
          put16(out, UInt16(n + 6));
          out.push_back(17);
          out.push_back(1);
          put16(out, 0x0089);
          put16(out, UInt16(n));
          out.insert(out.end(), pic.begin() + std::ptrdiff_t(at), pic.begin() + std::ptrdiff_t(at + n));
        }
        Bytes end = echo(17, 0);
        out.insert(out.end(), end.begin(), end.end());
        return out;
      }
      case 18: {
        // Folder ids must be 4 bytes; otherwise 0 is looked up, and 254 is returned if no folder
        // has it.
        UInt32 id = r[0x0028].size() == 4 ? get32(r[0x0028].data()) : 0;
        for (HeldFolder& f : b.folders)
          if (f.id == id) {
            f.name.assign(r[0x0029].begin(), r[0x0029].end());
            if (r[0x000F].size() == 1) f.language = r[0x000F][0];
            if (r[0x0010].size() == 1) f.system = r[0x0010][0];
            b.change++;
            return echo(code, 0);
          }
        return echo(code, 254);
      }
      case 19: {
        HeldJob* j = findJob(b, r[0x0002]);
        // The target folder id is not checked against the box's folders.
        if (!j || r[0x002C].size() != 4) return echo(code, 254);
        j->folder = get32(r[0x002C].data());
        b.change++;
        return echo(code, 0);
      }
      default: return echo(code, 255);
    }
  }

  bool write(int id, const Bytes& out) {
    Conn& c = *conns[id];
    Box& b = box(c.box);
    // Returns sendAll's result, so false means a send failed, not that the connection was closed.
    if (!b.piece) return sendAll(c.fd, out.data(), out.size());
    for (std::size_t at = 0; at < out.size(); at += b.piece) {
      if (!sendAll(c.fd, out.data() + at, std::min(b.piece, out.size() - at))) return false;
      // A 300 µs sleep after each piece, so the client sees replies arrive in parts.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
  }

  // --- line-printer daemon ---

  void ack(int id, Conn& c) {
    Box& b = box(c.box);
    // Acks are numbered from 1 in the order sent on the connection.
    int step = ++c.acks;
    UInt8 v = 0;
    if (c.faulted && step == b.lpdFault.step) {
      switch (b.lpdFault.mode) {
        // Nothing is sent, and the client is left waiting for the ack.
        case LpdFault::NoAck: return;
        case LpdFault::LateAck:
          // The zero byte is sent later if the connection and box still exist then.
          reactor->At(TickCount() + b.lpdFault.ticks, [this, id] {
            std::lock_guard<std::mutex> lock(mu);
            auto it = conns.find(id);
            UInt8 zero = 0;
            if (it != conns.end() && !box(it->second->box).gone) sendAll(it->second->fd, &zero, 1);
          });
          return;
        // The odd value is sent below; lprInput closes the connection right after this ack.
        case LpdFault::NonZeroAck: v = b.lpdFault.value; break;
        case LpdFault::HangUpAtAck: closeConn(id, true); return;
        default: break;
      }
    }
    sendAll(c.fd, &v, 1);
    if (c.faulted && step == b.lpdFault.step && b.lpdFault.mode == LpdFault::TrailingBytes) {
      // fault.bytes extra zero bytes follow the ack.
      const Bytes more(b.lpdFault.bytes, 0);
      sendAll(c.fd, more.data(), more.size());
    }
  }

  static bool queueIndex(const std::string& q, std::size_t folders, std::size_t& n) {
    // Accepts "hold_" plus one to three digits. With three folders, "hold_2" gives n = 2, while
    // "hold_0" and "hold_4" fail.
    if (q.rfind("hold_", 0) != 0 || q.size() == 5 || q.size() > 8) return false;
    n = 0;
    for (char ch : q.substr(5)) {
      if (ch < '0' || ch > '9') return false;
      n = n * 10 + std::size_t(ch - '0');
    }
    return n >= 1 && n <= folders;
  }

  void lprInput(int id) {
    Conn& c = *conns[id];
    Box& b = box(c.box);
    for (;;) {
      // Phase 2 copies up to fileLeft bytes into the current file, then expects a single 0 byte
      // ending it.
      if (c.phase == 2) {
        std::size_t take = std::min(c.fileLeft, c.input.size());
        if (take) {
          if (c.fileIsData) {
            // The cut fires when stored data plus this piece would reach fault.bytes, before the
            // piece is stored.
            const bool cut = c.faulted && c.s.data.size() + take >= b.lpdFault.bytes;
            if (cut && (b.lpdFault.mode == LpdFault::CloseMid || b.lpdFault.mode == LpdFault::ResetMid)) {
              closeConn(id, b.lpdFault.mode == LpdFault::ResetMid);
              return;
            }
            if (cut && b.lpdFault.mode == LpdFault::Gone) {
              vanish(c.box);
              return;
            }
            c.s.data.insert(c.s.data.end(), c.input.begin(), c.input.begin() + std::ptrdiff_t(take));
          } else {
            c.s.control.append(c.input.begin(), c.input.begin() + std::ptrdiff_t(take));
          }
          c.input.erase(c.input.begin(), c.input.begin() + std::ptrdiff_t(take));
          c.fileLeft -= take;
        }
        // Waits for more input while the file or its ending byte is still missing.
        if (c.fileLeft || c.input.empty()) return;
        UInt8 end = c.input.front();
        c.input.erase(c.input.begin());
        // Any ending byte other than 0 drops the connection without an ack.
        if (end != 0) {
          closeConn(id);
          return;
        }
        (c.fileIsData ? c.gotData : c.gotControl) = true;
        c.phase = 1;
        ack(id, c);
        if (conns.find(id) == conns.end()) return;
        continue;
      }
      auto lf = std::find(c.input.begin(), c.input.end(), UInt8('\n'));
      if (lf == c.input.end()) {
        // A line-printer line longer than 1024 bytes without a newline ends the connection.
        if (c.input.size() > 1024) closeConn(id);
        return;
      }
      std::string line(c.input.begin(), lf);
      c.input.erase(c.input.begin(), lf + 1);
      if (line.empty()) {
        closeConn(id);
        return;
      }
      // The first byte of each line is the command; the rest is its argument.
      UInt8 op = UInt8(line[0]);
      std::string rest = line.substr(1);
      if (c.phase == 0) {
        std::size_t n = 0;
        c.s.queue = rest;
        // Only command 2 with a valid hold queue name is accepted; anything else gets a 1 byte and
        // is closed.
        if (op != 2 || !queueIndex(rest, b.folders.size(), n)) {
          UInt8 no = 1;
          sendAll(c.fd, &no, 1);
          closeConn(id);
          return;
        }
        c.phase = 1;
        ack(id, c);
        if (conns.find(id) == conns.end()) return;
        // After a non-zero ack the emulator hangs up instead of going on.
        if (c.faulted && b.lpdFault.mode == LpdFault::NonZeroAck && c.acks == b.lpdFault.step) {
          closeConn(id);
          return;
        }
        continue;
      }
      // "count SP name" of a file to come.
      std::size_t sp = rest.find(' ');
      // Subcommand 2 announces the control file and 3 the data file; each needs a count before a
      // space and a name after it.
      if ((op != 2 && op != 3) || sp == std::string::npos || sp == 0) {
        UInt8 no = 1;
        sendAll(c.fd, &no, 1);
        closeConn(id);
        return;
      }
      // A count that is not a number parses as 0, giving an empty file that still needs its ending
      // byte.
      c.fileLeft = std::strtoull(rest.substr(0, sp).c_str(), nullptr, 10);
      c.fileIsData = op == 3;
      (c.fileIsData ? c.s.dataName : c.s.controlName) = rest.substr(sp + 1);
      c.phase = 2;
      ack(id, c);
      if (conns.find(id) == conns.end()) return;
      if (c.faulted && b.lpdFault.mode == LpdFault::NonZeroAck && c.acks == b.lpdFault.step) {
        closeConn(id);
        return;
      }
    }
  }

  // Returns the rest of the first control line starting with key, or an empty string when none
  // does.
  static std::string controlLine(const std::string& control, char key) {
    std::size_t at = 0;
    while (at < control.size()) {
      std::size_t e = control.find('\n', at);
      if (e == std::string::npos) e = control.size();
      if (control[at] == key) return control.substr(at + 1, e - at - 1);
      at = e + 1;
    }
    return {};
  }

  void finishLpr(Conn& c) {
    Box& b = box(c.box);
    // A job is filed only when both a data file and a control file ended properly; every session
    // is logged either way.
    c.s.complete = c.gotData && c.gotControl;
    if (c.s.complete) {
      std::size_t n = 0;
      // The queue was validated in phase 0, so n is the folder's 1-based position.
      queueIndex(c.s.queue, b.folders.size(), n);
      std::vector<HeldFolder> sorted = b.folders;
      // Queue numbers count folders sorted by name, not in the order they were added.
      std::sort(sorted.begin(), sorted.end(), [](auto& x, auto& y) { return x.name < y.name; });
      HeldJob j;
      j.id = b.nextJob++;
      j.folder = n ? sorted[n - 1].id : 0;
      j.name = controlLine(c.s.control, 'N');
      j.owner = controlLine(c.s.control, 'P');
      j.data = c.s.data;
      // With a filing delay the job first shows as listed, then drops out of that list when the
      // delay ends.
      j.listed = b.filingDelay != 0;
      b.jobs.push_back(std::move(j));
      b.change++;
      if (b.filingDelay) {
        UInt32 jobId = b.jobs.back().id;
        int boxIndex = c.box;
        reactor->At(TickCount() + b.filingDelay, [this, boxIndex, jobId] {
          std::lock_guard<std::mutex> lock(mu);
          Box& bx = box(boxIndex);
          for (HeldJob& job : bx.jobs)
            if (job.id == jobId) job.listed = false;
          bx.change++;
        });
      }
    }
    // Each session is logged after its job, if any, has been filed.
    b.lpr.push_back(std::move(c.s));
  }
};

HoldServer::HoldServer() : impl_(std::make_unique<Impl>()) {}
HoldServer::~HoldServer() { close(); }

// Must come before open; otherwise open binds nothing.
void HoldServer::Enable(bool lineprinter) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->enabled = true;
  impl_->lineprinter = lineprinter;
}

bool HoldServer::Enabled() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->enabled;
}

void HoldServer::AddFolder(int box, const HeldFolder& folder) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->box(box).folders.push_back(folder);
  impl_->box(box).change++;
}

UInt32 HoldServer::AddJob(int box, HeldJob job) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto& b = impl_->box(box);
  // An id of zero takes the box's next id; an explicit id is kept as given.
  if (!job.id) job.id = b.nextJob++;
  UInt32 id = job.id;
  b.jobs.push_back(std::move(job));
  b.change++;
  return id;
}

std::vector<HeldFolder> HoldServer::Folders(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).folders;
}

std::vector<HeldJob> HoldServer::Jobs(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).jobs;
}

std::optional<UInt64> HoldServer::HeldBytes(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // find rather than box() so the query adds no empty box.
  const auto found = impl_->boxes.find(box);
  // No answer for a disabled server, an unknown box, or a box with neither folders nor jobs.
  if (!impl_->enabled || found == impl_->boxes.end() || (found->second.folders.empty() && found->second.jobs.empty()))
    return std::nullopt;
  UInt64 bytes = 0;
  for (const HeldJob& j : found->second.jobs) bytes += Impl::jobSize(j);
  return bytes;
}

void HoldServer::SetNewer(int box, bool newer) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->box(box).newer = newer;
}

void HoldServer::Touch(int box) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->box(box).change++;
}

void HoldServer::SetFilingDelay(int box, UInt32 ticks) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->box(box).filingDelay = ticks;
}

void HoldServer::SetFraming(int box, std::size_t frameBody, std::size_t piece) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Zero selects the default. The cap of 65533 keeps body plus code and flag within the 16-bit
  // frame length.
  impl_->box(box).frameBody = frameBody ? std::min<std::size_t>(frameBody, 65533) : kDefaultFrameBody;
  impl_->box(box).piece = piece;
}

void HoldServer::SetNotReady(int box, int n) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->box(box).notReady = n;
}

void HoldServer::SetFault(int box, const HoldFaultSpec& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto& b = impl_->box(box);
  b.fault = fault;
  // Resetting both counters makes skip and count apply from this call on.
  b.faultSeen = b.faultHits = 0;
}

void HoldServer::SetLpdFault(int box, const LpdFaultSpec& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->box(box).lpdFault = fault;
  // Restarts the count of faulted line-printer connections.
  impl_->box(box).lpdHits = 0;
}

std::vector<std::vector<UInt8>> HoldServer::Requests(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).requests;
}

int HoldServer::Connections(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).connections;
}

std::vector<LprSession> HoldServer::LprSessions(int box) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->box(box).lpr;
}

// Clears the logs only; jobs, folders and fault settings stay.
void HoldServer::ClearLog() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (auto& [i, b] : impl_->boxes) {
    b.requests.clear();
    b.connections = 0;
    b.lpr.clear();
  }
}

bool HoldServer::open(Reactor& reactor, const std::vector<UInt32>& boxAddrs, std::string* error) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // A disabled server reports success without binding anything.
  if (!impl_->enabled) return true;
  impl_->reactor = &reactor;
  for (std::size_t i = 0; i < boxAddrs.size(); ++i) {
    Impl::Box& b = impl_->box(int(i));
    b.addr = boxAddrs[i];
    // The held-protocol listener is opened first, then the line-printer one unless it was turned
    // off in Enable.
    for (bool lpd : {false, true}) {
      if (lpd && !impl_->lineprinter) continue;
      UInt16 port = tb::MapPort(lpd ? kLpdPort : kVfmpPort);
      int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      int one = 1;
      setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in sa = inet(b.addr, port);
      // On failure the error names the service, the mapped port and errno's text.
      if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(s, 16) != 0) {
        if (error) *error = std::string(lpd ? "lpd" : "vfmp") + " port " + std::to_string(port) + ": " + std::strerror(errno);
        if (s >= 0) ::close(s);
        return false;
      }
      (lpd ? b.lpdFd : b.vfmpFd) = s;
      int index = int(i);
      // Each listener wakes onListen with its box index and which service it serves.
      reactor.Watch(s, [this, index, lpd] { impl_->onListen(index, lpd); });
    }
  }
  return true;
}

// Closes sockets directly without finishLpr, so line-printer sessions still open are not filed or
// logged.
void HoldServer::close() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  for (auto& [id, c] : impl_->conns)
    if (c->fd >= 0) ::close(c->fd);
  impl_->conns.clear();
  for (auto& [i, b] : impl_->boxes) {
    if (b.vfmpFd >= 0) ::close(b.vfmpFd);
    if (b.lpdFd >= 0) ::close(b.lpdFd);
    b.vfmpFd = b.lpdFd = -1;
  }
  impl_->reactor = nullptr;
}

// Builds "2249:a,515:b", with a and b from PrivatePort(4) and PrivatePort(5).
std::string HoldPortMap() {
  return std::to_string(kVfmpPort) + ":" + std::to_string(PrivatePort(4)) + "," + std::to_string(kLpdPort) + ":" +
         std::to_string(PrivatePort(5));
}

}  // namespace pboxemu

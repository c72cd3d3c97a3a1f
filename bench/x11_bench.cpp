// What the suite's windowed programs cost on an X display, measured from
// outside them so that any build of the suite can be measured alike (the
// build folder is an argument):
//   - memory: each windowed program (VEMO-ADMIN, the status monitor, the
//     held-job manager, upcaster, the installer and the disc menu) started
//     alone on an Xvfb of 1024x768, 1920x1080 and 3840x2160 (openbox
//     managing it when installed), left to settle once its main window
//     shows, and its peak resident size (VmHWM) read; median and spread
//     over the runs;
//   - X traffic: the held-job manager's main window dragged by its title
//     bar, by X input from another client (xdotool, straight to the X
//     server), in a number of pointer steps. The program reaches the X
//     server through a relay of this program's, which counts the bytes and
//     the requests the program sends (it follows the requests' own lengths,
//     the connection set-up first), each step read once the program has
//     gone quiet after it.
// Runs alternate: every run takes the sizes in another order and the
// programs the other way round. Last round's figures are printed beside,
// with the load average. An emulated box answers on loopback.
//
//   x11_bench [runs] [drag-steps] [settle-seconds] [build-folder]
//
// runs: default 3; drag-steps: default 20; settle-seconds: after the main
// window shows, default 3; build-folder: the one holding suite/ and disc/,
// default this build's.
//
// Figures with the build of 13 Dec 2026 (each program one X window over
// the whole work area), 3 runs of 20 drag steps, openbox, a machine shared
// with other work (load average 18-21 on 8 cores); peak MB of 2^20 bytes,
// median (every run within 0.2 MB of it):
//                     1024x768   1920x1080   3840x2160
//   VEMO-ADMIN            23.1        37.8       109.1
//   VEMO-MONITOR          22.8        37.5       108.8
//   VemoHoldManager       23.1        37.9       109.3
//   upcaster              21.8        36.5       107.9
//   installer             25.0        39.8       111.1
//   disc menu             26.0        40.8       112.2
// A drag step of the held-job window: 2189.4 kB (of 1000 bytes) in 11
// requests, at every size and every step; 2690.9 kB at the drop.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "pboxemu/emulator.h"
#include "pboxemu/hold_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
  const char* name;
  const char* exe;    // under the build folder
  const char* title;  // its main window's
};
const Program kPrograms[] = {
    {"VEMO-ADMIN", "suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "VEMO-ADMIN [ User Mode ]"},
    {"VEMO-MONITOR", "suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", "Status Monitor"},
    {"VemoHoldManager", "suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "VemoHoldManager"},
    {"upcaster", "suite/upcaster.app/Contents/MacOS/upcaster", "upcaster"},
    {"installer", "disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", "VEMOPLEX Installer"},
    {"disc menu", "disc/setup.app/Contents/MacOS/setup", "VEMOPLEX"},
};
constexpr int kCount = int(sizeof kPrograms / sizeof kPrograms[0]);
constexpr int kHold = 2;

struct DeskSize {
  int width, height;
  const char* last;  // last round's idle peak, MB
};
const DeskSize kSizes[] = {{1024, 768, "21-25"}, {1920, 1080, "37-40"}, {3840, 2160, "110-113"}};
constexpr int kSizeCount = 3;

bool waitUntil(const std::function<bool()>& cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (!cond()) {
    if (Clock::now() > end) return false;
    usleep(20000);
  }
  return true;
}

void stop(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  int status = 0;
  if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

// Peak resident size of a running process, kB (-1 when unreadable).
long peakKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Counts the requests in what an X client sends: the connection set-up
// (12 bytes, then the authorization's name and data, each padded to 4),
// then requests of 4-byte units, the length in the header's third and
// fourth bytes, or, when that is 0 (BIG-REQUESTS), in the four after.
class RequestCounter {
 public:
  // The requests found in these bytes, which follow the ones fed before.
  std::uint64_t Feed(const unsigned char* p, std::size_t n) {
    std::uint64_t found = 0;
    while (n > 0 && !broken_) {
      if (skip_ > 0) {
        const std::size_t k = std::size_t(std::min<std::uint64_t>(skip_, n));
        skip_ -= k;
        p += k;
        n -= k;
        continue;
      }
      head_[have_++] = *p++;
      --n;
      if (!setUp_) {
        if (have_ < 12) continue;
        msb_ = head_[0] == 'B';
        skip_ = pad4(u16(6)) + pad4(u16(8));
        setUp_ = true;
        have_ = 0;
        continue;
      }
      if (have_ < 4) continue;
      std::uint64_t units = u16(2), headLength = 4;
      if (units == 0) {
        if (have_ < 8) continue;
        units = u32(4);
        headLength = 8;
      }
      if (units * 4 < headLength) {
        broken_ = true;  // not a request: count no further
        break;
      }
      skip_ = units * 4 - headLength;
      have_ = 0;
      ++found;
    }
    return found;
  }
  bool broken() const { return broken_; }

 private:
  static std::uint64_t pad4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }
  std::uint64_t u16(int at) const { return msb_ ? (head_[at] << 8 | head_[at + 1]) : (head_[at + 1] << 8 | head_[at]); }
  std::uint64_t u32(int at) const {
    return msb_ ? (std::uint64_t(u16(at)) << 16 | u16(at + 2)) : (std::uint64_t(u16(at + 2)) << 16 | u16(at));
  }
  std::array<unsigned char, 12> head_{};
  std::size_t have_ = 0;
  std::uint64_t skip_ = 0;
  bool setUp_ = false, msb_ = false, broken_ = false;
};

struct Traffic {
  std::uint64_t bytes = 0, requests = 0, received = 0;
};

// A display of its own (":N", claimed with the lock file X servers claim a
// number with, listening on the abstract socket Xlib tries first) whose
// clients are relayed to a local X server, what they send counted.
class XRelay {
 public:
  explicit XRelay(int serverNumber) : server_("/tmp/.X11-unix/X" + std::to_string(serverNumber)) {
    for (int n = 400; n < 500 && listen_ < 0; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0) continue;
      char text[16];
      const int len = std::snprintf(text, sizeof text, "%10d\n", int(getpid()));
      const bool written = write(fd, text, std::size_t(len)) == len;
      close(fd);
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a = abstractAddress("/tmp/.X11-unix/X" + std::to_string(n));
      if (written && s >= 0 &&
          bind(s, reinterpret_cast<sockaddr*>(&a),
               socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(a.sun_path + 1))) == 0 &&
          listen(s, 8) == 0) {
        listen_ = s;
        number_ = n;
        lock_ = lock;
      } else {
        if (s >= 0) close(s);
        unlink(lock.c_str());
      }
    }
    if (listen_ >= 0) accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~XRelay() {
    stopping_ = true;
    if (listen_ >= 0) shutdown(listen_, SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : pumps_) t.join();
    for (int fd : fds_) close(fd);
    if (listen_ >= 0) close(listen_);
    if (!lock_.empty()) unlink(lock_.c_str());
  }
  XRelay(const XRelay&) = delete;
  XRelay& operator=(const XRelay&) = delete;

  bool ok() const { return listen_ >= 0; }
  std::string display() const { return ":" + std::to_string(number_); }
  Traffic traffic() const { return Traffic{bytes_.load(), requests_.load(), received_.load()}; }
  bool parsed() const { return !broken_.load(); }

 private:
  static sockaddr_un abstractAddress(const std::string& name) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), std::min(name.size(), sizeof a.sun_path - 2));
    return a;
  }

  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server_.c_str());
      if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) close(server);
        close(client);
        continue;
      }
      std::lock_guard<std::mutex> hold(mutex_);
      fds_.push_back(client);
      fds_.push_back(server);
      pumps_.emplace_back([this, client, server] { pump(client, server, true); });
      pumps_.emplace_back([this, client, server] { pump(server, client, false); });
    }
  }

  // Copies one direction of a connection until it ends.
  void pump(int from, int to, bool fromClient) {
    RequestCounter counter;
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
      const ssize_t n = read(from, buf.data(), buf.size());
      if (n <= 0) break;
      if (fromClient) {
        requests_ += counter.Feed(buf.data(), std::size_t(n));
        bytes_ += std::uint64_t(n);
        if (counter.broken()) broken_ = true;
      } else {
        received_ += std::uint64_t(n);
      }
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(to, buf.data() + done, std::size_t(n - done));
        if (w <= 0) return;
        done += w;
      }
    }
    shutdown(to, SHUT_WR);
  }

  std::string server_, lock_;
  int listen_ = -1, number_ = -1;
  std::atomic<bool> stopping_{false}, broken_{false};
  std::atomic<std::uint64_t> bytes_{0}, requests_{0}, received_{0};
  std::thread accepter_;
  std::mutex mutex_;
  std::vector<int> fds_;
  std::vector<std::thread> pumps_;
};

struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// An Xvfb of one size with openbox (when installed), ended with the
// object, and a connection of this program's to it.
class Desktop {
 public:
  Desktop(const DeskSize& size, const fs::path& dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(size.width) + "x" + std::to_string(size.height) + "x24";
    xvfb_ = bench::SpawnArgs({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                             {}, "/dev/null");
    close(fds[1]);
    char num[32] = {0};
    const bool told = xvfb_ > 0 && read(fds[0], num, sizeof num - 1) > 0;
    close(fds[0]);
    if (!told) return;
    number_ = std::atoi(num);
    d_ = XOpenDisplay(display().c_str());
    if (!d_) return;
    root_ = DefaultRootWindow(d_);
    if (std::system("command -v openbox >/dev/null") == 0) {
      const std::string home = (dir / ("wm-" + std::to_string(number_))).string();
      fs::create_directories(home);
      wm_ = bench::SpawnArgs({"openbox", "--sm-disable"}, {"DISPLAY=" + display(), "HOME=" + home}, "/dev/null");
      managed_ = waitUntil([&] { return !property(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }, 20);
    }
  }
  ~Desktop() {
    if (d_) XCloseDisplay(d_);
    stop(wm_, SIGTERM);
    stop(xvfb_, SIGTERM);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool ready() const { return d_ != nullptr; }
  bool managed() const { return managed_; }
  int number() const { return number_; }
  std::string display() const { return ":" + std::to_string(number_); }

  std::vector<long> property(Window w, const char* name, Atom type) const {
    Atom actual;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 256, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data) XFree(data);
    return out;
  }
  std::string title(Window w) const {
    XTextProperty tp{};
    std::string out;
    if (XGetTextProperty(d_, w, &tp, XInternAtom(d_, "_NET_WM_NAME", False)) && tp.value)
      out.assign(reinterpret_cast<char*>(tp.value), tp.nitems);
    if (tp.value) XFree(tp.value);
    return out;
  }

  // A viewable window of the process (its _NET_WM_PID) with this title,
  // at any depth below the window manager's frames (0: none).
  Window windowOf(long pid, const std::string& name, Window parent = 0) const {
    if (!parent) parent = root_;
    Window r, up, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d_, parent, &r, &up, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      const auto p = property(kids[i], "_NET_WM_PID", XA_CARDINAL);
      XWindowAttributes a;
      if (p.size() == 1 && p[0] == pid && XGetWindowAttributes(d_, kids[i], &a) && a.map_state == IsViewable &&
          title(kids[i]) == name)
        found = kids[i];
      else if (parent == root_)
        found = windowOf(pid, name, kids[i]);
    }
    if (kids) XFree(kids);
    return found;
  }

  // The main window's frame on the screen: where a program shows its
  // windows inside one X window, the front one it lists; otherwise the X
  // window itself.
  Area frame(Window w) const {
    const auto v = property(w, "_VEMO_TOOLBOX_AREA", XA_CARDINAL);
    if (v.size() >= 4) return Area{int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
    Window r, child;
    int x, y, ox = 0, oy = 0;
    unsigned width = 0, height = 0, border, depth;
    if (!XGetGeometry(d_, w, &r, &x, &y, &width, &height, &border, &depth)) return {};
    XTranslateCoordinates(d_, w, root_, 0, 0, &ox, &oy, &child);
    return Area{ox, oy, ox + int(width), oy + int(height)};
  }

 private:
  pid_t xvfb_ = -1, wm_ = -1;
  int number_ = -1;
  Display* d_ = nullptr;
  Window root_ = 0;
  bool managed_ = false;
};

// Runs xdotool with these words against the X server itself.
bool xdotool(const Desktop& desk, const std::string& words) {
  return std::system(("DISPLAY=" + desk.display() + " xdotool " + words + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits until the program has sent nothing for quietMs, having sent
// something first unless nothing came within a second; what it sent.
Traffic settle(const XRelay& relay, Traffic from, int quietMs = 150) {
  Traffic now = relay.traffic(), seen = now;
  auto still = Clock::now();
  const auto started = still, end = still + std::chrono::seconds(5);
  while (Clock::now() < end) {
    usleep(10000);
    now = relay.traffic();
    if (now.bytes != seen.bytes) {
      seen = now;
      still = Clock::now();
    } else if (Clock::now() - still > std::chrono::milliseconds(quietMs) &&
               (now.bytes != from.bytes || Clock::now() - started > std::chrono::seconds(1))) {
      break;
    }
  }
  return Traffic{now.bytes - from.bytes, now.requests - from.requests, now.received - from.received};
}

// Whether the relay counts a client's requests as the client numbers them:
// a connection of this program's through it puts an image large enough to
// take BIG-REQUESTS' long header, then waits for the server to have
// handled everything it sent.
bool relayCounts(const XRelay& relay) {
  const Traffic before = relay.traffic();
  Display* d = XOpenDisplay(relay.display().c_str());
  if (!d) return false;
  const int width = 640, height = 480;
  std::vector<char> pixels(std::size_t(width) * height * 4, 0x55);
  XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))),
                             ZPixmap, 0, pixels.data(), width, height, 32, 0);
  const Pixmap pm = XCreatePixmap(d, DefaultRootWindow(d), width, height, unsigned(DefaultDepth(d, DefaultScreen(d))));
  XPutImage(d, pm, DefaultGC(d, DefaultScreen(d)), img, 0, 0, 0, 0, width, height);
  XFreePixmap(d, pm);
  XSync(d, False);
  // Counted before they are passed on: all are in once the reply came.
  const bool same = relay.parsed() && relay.traffic().requests - before.requests == NextRequest(d) - 1;
  img->data = nullptr;  // the vector's
  XDestroyImage(img);
  XCloseDisplay(d);
  return same;
}

struct DragFigures {
  std::vector<double> stepBytes, stepRequests;
  double dropBytes = 0;
  std::string fault;  // empty when the drag went as asked
};

// The held-job manager's main window dragged by its title bar through the
// relay, in steps of 8 by 4 pixels.
DragFigures drag(const Desktop& desk, const fs::path& exe, std::vector<std::string> env, int steps, double settleS) {
  DragFigures out;
  XRelay relay(desk.number());
  if (!relay.ok()) {
    out.fault = "no display number free for the relay";
    return out;
  }
  if (!relayCounts(relay)) {
    out.fault = "the relay miscounts a client's requests";
    return out;
  }
  env.push_back("DISPLAY=" + relay.display());
  const pid_t pid = bench::SpawnArgs({exe.string()}, env, "/dev/null");
  Window win = 0;
  if (!waitUntil([&] { return (win = desk.windowOf(pid, kPrograms[kHold].title)) != 0; }, 60)) {
    out.fault = "its main window did not show";
    stop(pid, SIGKILL);
    return out;
  }
  usleep(useconds_t(settleS * 1e6));
  const Area f = desk.frame(win);
  if (f.empty()) {
    out.fault = "its main window has no frame to drag";
    stop(pid, SIGKILL);
    return out;
  }
  const int gx = (f.left + f.right) / 2, gy = f.top + 10, dx = 8, dy = 4;
  // A click first, so that the drag is not the one that brings the window
  // forward.
  xdotool(desk, "mousemove " + std::to_string(gx) + " " + std::to_string(gy) + " click 1");
  settle(relay, relay.traffic());
  xdotool(desk, "mousedown 1");
  settle(relay, relay.traffic());
  for (int s = 1; s <= steps; ++s) {
    const Traffic before = relay.traffic();
    xdotool(desk, "mousemove " + std::to_string(gx + dx * s) + " " + std::to_string(gy + dy * s));
    const Traffic t = settle(relay, before);
    out.stepBytes.push_back(double(t.bytes));
    out.stepRequests.push_back(double(t.requests));
  }
  const Traffic before = relay.traffic();
  xdotool(desk, "mouseup 1");
  out.dropBytes = double(settle(relay, before).bytes);
  const Area moved = desk.frame(win);
  if (moved.left - f.left != dx * steps || moved.top - f.top != dy * steps)
    out.fault = "the window went by " + std::to_string(moved.left - f.left) + "," + std::to_string(moved.top - f.top) +
                ", not " + std::to_string(dx * steps) + "," + std::to_string(dy * steps);
  if (!relay.parsed()) out.fault += " (the requests could not be followed: their count is short)";
  stop(pid, SIGKILL);
  return out;
}

std::string megabytes(const std::vector<double>& runs) {
  if (runs.empty()) return "-";
  const bench::Stats s = bench::StatsOf(runs);
  char b[64];
  std::snprintf(b, sizeof b, "%6.1f (%.1f-%.1f)", s.median, s.min, s.max);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Args args(argc, argv, "[runs] [drag-steps] [settle-seconds] [build-folder]");
  const int runs = int(args.Number(1, 3, 1, 100));
  const int steps = int(args.Number(2, 20, 1, 60));
  const double settleS = args.Real(3, 3, 0, 120);
  const fs::path build = args.Text(4, fs::path(VEMO_SUITE_DEFAULT).parent_path().string());
  args.End(4);
  // A window may go between finding it and asking after it (a program's
  // window closing as the tree is walked): the answer is then empty.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (const Program& p : kPrograms)
    if (!fs::exists(build / p.exe)) args.Usage("no " + (build / p.exe).string());
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
    std::printf("Xvfb or xdotool is missing (scripts/install-deps installs them): nothing was measured\n");
    return 2;
  }
  char tmpl[] = "/tmp/x11-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::printf("no temporary folder: nothing was measured\n");
    return 2;
  }
  const fs::path home = tmpl;

  pboxemu::Emulator emu;
  emu.AddBoxes(1);
  std::string err;
  if (!emu.Start(&err)) {
    std::fprintf(stderr, "emulator: %s\n", err.c_str());
    return 1;
  }
  std::vector<std::unique_ptr<Desktop>> desks;
  for (const DeskSize& s : kSizes) {
    desks.push_back(std::make_unique<Desktop>(s, home));
    if (!desks.back()->ready()) {
      std::printf("an Xvfb of %dx%d could not be started: nothing was measured\n", s.width, s.height);
      return 2;
    }
  }
  std::printf("the programs of %s, %d runs, %d drag steps, %.0f s to settle, %s; load average %s\n",
              build.string().c_str(), runs, steps, settleS,
              desks[0]->managed() ? "openbox managing the desktop" : "no window manager", bench::LoadAverage().c_str());
  std::fflush(stdout);

  // peak[size][program]: MB per run; stepBytes/stepRequests[size]: every
  // step of every run.
  std::vector<std::vector<std::vector<double>>> peak(kSizeCount, std::vector<std::vector<double>>(kCount));
  std::vector<std::vector<double>> stepBytes(kSizeCount), stepRequests(kSizeCount), drops(kSizeCount);
  int failures = 0, serial = 0;
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < kSizeCount; ++k) {
      const int z = (r + k) % kSizeCount;
      const Desktop& desk = *desks[std::size_t(z)];
      std::printf("run %d, %dx%d: load average %s\n", r + 1, kSizes[z].width, kSizes[z].height,
                  bench::LoadAverage().c_str());
      for (int q = 0; q <= kCount; ++q) {
        // The drag last, or first every other run.
        const bool dragNow = r % 2 ? q == 0 : q == kCount;
        const int p = dragNow ? kHold : r % 2 ? kCount - q : q;
        // Each its own settings and run folders: no program sees another's
        // preferences or places.
        const fs::path own = home / std::to_string(++serial);
        fs::create_directories(own / "run");
        fs::permissions(own / "run", fs::perms::owner_all);
        const std::vector<std::string> env{
            "TOOLBOX_HEADLESS=",
            "TOOLBOX_LANG=en",
            "TOOLBOX_NET=loopback",
            "TOOLBOX_PORTMAP=" + pboxemu::PrivatePortMap() + "," + pboxemu::HoldPortMap(),
            "HOME=" + own.string(),
            "XDG_CONFIG_HOME=" + (own / "config").string(),
            "XDG_RUNTIME_DIR=" + (own / "run").string(),
        };
        if (dragNow) {
          const DragFigures d = drag(desk, build / kPrograms[kHold].exe, env, steps, settleS);
          if (!d.fault.empty()) {
            std::printf("  drag: %s; the run does not count\n", d.fault.c_str());
            ++failures;
            continue;
          }
          double bytes = 0, requests = 0;
          for (std::size_t s = 0; s < d.stepBytes.size(); ++s) {
            bytes += d.stepBytes[s];
            requests += d.stepRequests[s];
          }
          std::printf("  drag of the held-job window: %.1f kB in %.1f requests a step, %.1f kB at the drop\n",
                      bytes / steps / 1000, requests / steps, d.dropBytes / 1000);
          stepBytes[std::size_t(z)].insert(stepBytes[std::size_t(z)].end(), d.stepBytes.begin(), d.stepBytes.end());
          stepRequests[std::size_t(z)].insert(stepRequests[std::size_t(z)].end(), d.stepRequests.begin(),
                                              d.stepRequests.end());
          drops[std::size_t(z)].push_back(d.dropBytes);
          continue;
        }
        std::vector<std::string> direct = env;
        direct.push_back("DISPLAY=" + desk.display());
        const pid_t pid = bench::SpawnArgs({(build / kPrograms[p].exe).string()}, direct, "/dev/null");
        const bool shown = waitUntil([&] { return desk.windowOf(pid, kPrograms[p].title) != 0; }, 60);
        if (shown) usleep(useconds_t(settleS * 1e6));
        const long kb = peakKb(pid);
        stop(pid, SIGKILL);
        if (!shown || kb < 0) {
          std::printf("  %-16s %s; the run does not count\n", kPrograms[p].name,
                      shown ? "ended before it was measured" : "showed no main window");
          ++failures;
          continue;
        }
        peak[std::size_t(z)][std::size_t(p)].push_back(double(kb) / 1024);
        std::printf("  %-16s peak %.1f MB\n", kPrograms[p].name, double(kb) / 1024);
      }
      std::fflush(stdout);
    }
  }

  std::printf("\npeak resident size of the idle program, MB of 2^20 bytes: median (min-max) over the runs\n");
  std::printf("%-16s", "");
  for (const DeskSize& s : kSizes)
    std::printf(" %21s", (std::to_string(s.width) + "x" + std::to_string(s.height)).c_str());
  std::printf("\n");
  for (int p = 0; p < kCount; ++p) {
    std::printf("%-16s", kPrograms[p].name);
    for (int z = 0; z < kSizeCount; ++z) std::printf(" %21s", megabytes(peak[std::size_t(z)][std::size_t(p)]).c_str());
    std::printf("\n");
  }
  std::printf("%-16s", "last round");
  for (const DeskSize& s : kSizes) std::printf(" %21s", s.last);
  std::printf("\n%-16s %21s %21s %21s\n", "aim", "", "", "at most 60");
  std::printf(
      "\nX traffic of a drag step of the held-job window, the program to the server, kB of 1000 bytes (%d steps"
      " a run)\n",
      steps);
  for (int z = 0; z < kSizeCount; ++z) {
    const bench::Stats b = bench::StatsOf(stepBytes[std::size_t(z)]);
    const bench::Stats q = bench::StatsOf(stepRequests[std::size_t(z)]);
    std::printf("%4dx%-4d  median %.1f kB (%.1f-%.1f) in %.0f requests (%.0f-%.0f) a step; drop %.1f kB\n",
                kSizes[z].width, kSizes[z].height, b.median / 1000, b.min / 1000, b.max / 1000, q.median, q.min, q.max,
                bench::StatsOf(drops[std::size_t(z)]).median / 1000);
  }
  std::printf("last round 2190 kB in 10 requests a step; aim at most 100 kB a step\n");
  std::printf("load average at the end: %s\n", bench::LoadAverage().c_str());
  if (failures) std::printf("%d runs did not count\n", failures);
  desks.clear();
  emu.Stop();
  fs::remove_all(home);
  return failures ? 1 : 0;
}

// What the suite's windowed programs cost on an X display, measured from
// outside them, so that any build of the suite (the build folder is an
// argument) is measured alike:
//   - memory: each windowed program (VEMO-ADMIN, the status monitor, the
//     held-job manager, upcaster, the installer, the disc menu) started
//     alone on an Xvfb of 1024x768, 1920x1080 and 3840x2160 (openbox
//     managing it when installed), left to settle once its main window
//     shows, its peak resident size (VmHWM) read; median and spread over
//     the runs;
//   - X traffic: the held-job manager's main window dragged by its title
//     bar in pointer steps, by X input from another client (xdotool). The
//     program reaches the X server through a relay of this program's that
//     counts the bytes and requests it sends (following the requests' own
//     lengths, the connection set-up first), each step read once the
//     program has gone quiet after it.
// Every run takes the sizes in another order and the programs the other
// way round. Last round's figures and the load average are printed
// beside. An emulated box answers on loopback.
//
//   x11_bench [runs] [drag-steps] [settle-seconds] [build-folder]
//
// runs: default 3; drag-steps: default 20; settle-seconds: after the main
// window shows, default 3; build-folder: the one holding suite/ and disc/,
// default this build's.
//
// Figures with the build of 13 Dec 2026 (each window an X window of its
// own), 1 run of 10 drag steps, 2 s to settle, openbox, a shared machine
// (load average 21-27 on 8 cores); peak MB of 2^20 bytes:
//                     1024x768   1920x1080   3840x2160
//   VEMO-ADMIN            15.8        15.9        16.2
//   VEMO-MONITOR          14.7        14.7        14.9
//   VemoHoldManager       16.8        16.7        16.9
//   upcaster              13.5        13.5        13.9
//   installer             17.4        17.5        17.7
//   disc menu             20.2        20.3        20.4
// A drag step of the held-job window: median 4.0 kB (of 1000 bytes, 3.8-8.6)
// in 3 requests (3-9), at every size; 3.8 kB at the drop.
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "pboxemu/emulator.h"
#include "pboxemu/hold_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
  const char *name, *exe, *title;  // exe under the build folder; title its main window's
};
const Program kPrograms[] = {
    {"VEMO-ADMIN", "suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "VEMO-ADMIN [ User Mode ]"},
    {"VEMO-MONITOR", "suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", "Status Monitor"},
    {"VemoHoldManager", "suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "VemoHoldManager"},
    {"upcaster", "suite/upcaster.app/Contents/MacOS/upcaster", "upcaster"},
    {"installer", "disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", "VEMOPLEX Installer"},
    {"disc menu", "disc/setup.app/Contents/MacOS/setup", "VEMOPLEX"},
};
constexpr int kCount = 6, kHold = 2, kSizeCount = 3;
struct DeskSize {
  int width, height;
  const char* last;  // last round's idle peak, MB
};
const DeskSize kSizes[kSizeCount] = {{1024, 768, "13.5-20.2"}, {1920, 1080, "13.5-20.3"}, {3840, 2160, "13.9-20.4"}};

template <class Cond>
bool waitUntil(Cond cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (; !cond(); usleep(20000))
    if (Clock::now() > end) return false;
  return true;
}

void stop(pid_t pid, int sig) {
  if (pid <= 0 || kill(pid, sig) != 0) return;
  if (!waitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 10)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
struct RequestCounter {
  std::array<unsigned char, 12> head{};
  std::size_t have = 0;
  std::uint64_t skip = 0;
  bool setUp = false, msb = false, broken = false;

  std::uint64_t u16(int at) const { return msb ? (head[at] << 8 | head[at + 1]) : (head[at + 1] << 8 | head[at]); }
  static std::uint64_t pad4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }
  // The requests found in these bytes, which follow the ones fed before.
  std::uint64_t feed(const unsigned char* p, std::size_t n) {
    std::uint64_t found = 0;
    while (n > 0 && !broken) {
      const std::size_t k = std::size_t(std::min<std::uint64_t>(skip, n));
      if (k > 0) {
        skip -= k, p += k, n -= k;
        continue;
      }
      head[have++] = *p++, --n;
      if (!setUp) {
        if (have < 12) continue;
        msb = head[0] == 'B';
        skip = pad4(u16(6)) + pad4(u16(8)), setUp = true, have = 0;
        continue;
      }
      const bool big = have >= 4 && u16(2) == 0;  // BIG-REQUESTS: the length in the next four
      if (have < (big ? 8u : 4u)) continue;
      const std::uint64_t units = big ? (msb ? u16(4) << 16 | u16(6) : u16(6) << 16 | u16(4)) : u16(2);
      broken = units * 4 < have;  // not a request: count no further
      if (!broken) skip = units * 4 - have, have = 0, ++found;
    }
    return found;
  }
};

struct Traffic {
  std::uint64_t bytes = 0, requests = 0;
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
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
      sockaddr_un a{AF_UNIX, {}};
      std::memcpy(a.sun_path + 1, name.data(), name.size());  // abstract: a leading NUL
      if (written && s >= 0 &&
          bind(s, reinterpret_cast<sockaddr*>(&a), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0 &&
          listen(s, 8) == 0) {
        listen_ = s, number_ = n, lock_ = lock;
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
    for (int fd : fds_) shutdown(fd, SHUT_RDWR);
    for (std::thread& t : pumps_) t.join();
    for (int fd : fds_) close(fd);
    if (listen_ >= 0) close(listen_);
    if (!lock_.empty()) unlink(lock_.c_str());
  }

  bool ok() const { return listen_ >= 0; }
  std::string display() const { return ":" + std::to_string(number_); }
  Traffic traffic() const { return Traffic{bytes_.load(), requests_.load()}; }
  bool parsed() const { return !broken_.load(); }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a{AF_UNIX, {}};
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server_.c_str());
      if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) close(server);
        close(client);
        continue;
      }
      // Only this thread adds, and the destructor reads once it has ended.
      fds_.insert(fds_.end(), {client, server});
      pumps_.emplace_back([this, client, server] { pump(client, server, true); });
      pumps_.emplace_back([this, client, server] { pump(server, client, false); });
    }
  }

  // Copies one direction of a connection until it ends.
  void pump(int from, int to, bool fromClient) {
    RequestCounter counter;
    std::vector<unsigned char> buf(1 << 16);
    for (ssize_t n; (n = read(from, buf.data(), buf.size())) > 0;) {
      if (fromClient) {
        requests_ += counter.feed(buf.data(), std::size_t(n));
        bytes_ += std::uint64_t(n);
        if (counter.broken) broken_ = true;
      }
      for (ssize_t done = 0, w; done < n; done += w)
        if ((w = write(to, buf.data() + done, std::size_t(n - done))) <= 0) return;
    }
    shutdown(to, SHUT_WR);
  }

  std::string server_, lock_;
  int listen_ = -1, number_ = -1;
  std::atomic<bool> stopping_{false}, broken_{false};
  std::atomic<std::uint64_t> bytes_{0}, requests_{0};
  std::thread accepter_;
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
    xvfb_ = bench::StartXvfb(std::to_string(size.width) + "x" + std::to_string(size.height) + "x24", &number_);
    if (number_ < 0 || !(d_ = XOpenDisplay(display().c_str()))) return;
    root_ = DefaultRootWindow(d_);
    if (std::system("command -v openbox >/dev/null") == 0) {
      const fs::path home = dir / ("wm-" + std::to_string(number_));
      fs::create_directories(home);
      wm_ =
          bench::SpawnArgs({"openbox", "--sm-disable"}, {"DISPLAY=" + display(), "HOME=" + home.string()}, "/dev/null");
      managed_ = waitUntil([&] { return !property(root_, "_NET_SUPPORTING_WM_CHECK").empty(); }, 20);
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

  // A property of the window as Xlib holds it (32-bit items as longs),
  // empty when it has none.
  std::string property(Window w, const char* name) const {
    Atom type;
    int format = 0;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 256, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data)
      out.assign(reinterpret_cast<char*>(data), n * (format == 32 ? sizeof(long) : std::size_t(format / 8)));
    if (data) XFree(data);
    return out;
  }

  // A viewable window of the process (its _NET_WM_PID) with this title,
  // at any depth below the window manager's frames (0: none).
  Window windowOf(long pid, const std::string& name, Window parent = 0) const {
    if (!parent) parent = root_;
    Window r, up, *kids = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(d_, parent, &r, &up, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (property(kids[i], "_NET_WM_PID") == std::string(reinterpret_cast<const char*>(&pid), sizeof pid) &&
          XGetWindowAttributes(d_, kids[i], &a) && a.map_state == IsViewable &&
          property(kids[i], "_NET_WM_NAME") == name)
        found = kids[i];
      else if (parent == root_)
        found = windowOf(pid, name, kids[i]);
    }
    if (kids) XFree(kids);
    return found;
  }

  // Where the window is on the screen.
  Area frame(Window w) const {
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
  const auto started = Clock::now(), end = started + std::chrono::seconds(5);
  for (auto still = started; Clock::now() < end;) {
    usleep(10000);
    now = relay.traffic();
    if (now.bytes != seen.bytes)
      seen = now, still = Clock::now();
    else if (Clock::now() - still > std::chrono::milliseconds(quietMs) &&
             (now.bytes != from.bytes || Clock::now() - started > std::chrono::seconds(1)))
      break;
  }
  return Traffic{now.bytes - from.bytes, now.requests - from.requests};
}

// Whether the relay counts a client's requests as the client numbers them:
// a connection of this program's through it puts an image large enough to
// take BIG-REQUESTS' long header, then waits for the server to have
// handled everything it sent.
bool relayCounts(const XRelay& relay) {
  const Traffic before = relay.traffic();
  Display* d = XOpenDisplay(relay.display().c_str());
  if (!d) return false;
  const int width = 640, height = 480, depth = DefaultDepth(d, DefaultScreen(d));
  std::vector<char> pixels(std::size_t(width) * height * 4, 0x55);
  XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(depth), ZPixmap, 0, pixels.data(), width,
                             height, 32, 0);
  const Pixmap pm = XCreatePixmap(d, DefaultRootWindow(d), width, height, unsigned(depth));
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
  if (!relay.ok()) return {{}, {}, 0, "no display number free for the relay"};
  if (!relayCounts(relay)) return {{}, {}, 0, "the relay miscounts a client's requests"};
  env.push_back("DISPLAY=" + relay.display());
  const pid_t pid = bench::SpawnArgs({exe.string()}, env, "/dev/null");
  const auto fail = [&](const char* why) {
    stop(pid, SIGKILL);
    return DragFigures{{}, {}, 0, why};
  };
  Window win = 0;
  if (!waitUntil([&] { return (win = desk.windowOf(pid, kPrograms[kHold].title)) != 0; }, 60))
    return fail("its main window did not show");
  usleep(useconds_t(settleS * 1e6));
  const Area f = desk.frame(win);
  if (f.empty()) return fail("its main window has no frame to drag");
  const int gx = (f.left + f.right) / 2, gy = f.top + 10, dx = 8, dy = 4;
  const auto at = [](int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); };
  // A click first, so that the drag is not the one that brings the window
  // forward.
  for (const std::string& first : {at(gx, gy) + " click 1", std::string("mousedown 1")}) {
    xdotool(desk, first);
    settle(relay, relay.traffic());
  }
  for (int s = 1; s <= steps; ++s) {
    const Traffic before = relay.traffic();
    xdotool(desk, at(gx + dx * s, gy + dy * s));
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
  const auto nothing = [](const std::string& why) {
    std::printf("%s: nothing was measured\n", why.c_str());
    return 2;
  };
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    return nothing("Xvfb or xdotool is missing (scripts/install-deps installs them)");
  char tmpl[] = "/tmp/x11-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return nothing("no temporary folder");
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
    if (!desks.back()->ready())
      return nothing("an Xvfb of " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                     " could not be started");
  }
  std::printf("the programs of %s, %d runs, %d drag steps, %.0f s to settle, %s; load average %s\n",
              build.string().c_str(), runs, steps, settleS,
              desks[0]->managed() ? "openbox managing the desktop" : "no window manager", bench::LoadAverage().c_str());
  std::fflush(stdout);

  // MB per run of each size and program; every step of every run.
  std::vector<double> peak[kSizeCount][kCount], stepBytes[kSizeCount], stepRequests[kSizeCount], drops[kSizeCount];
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
        std::vector<std::string> env{"TOOLBOX_HEADLESS=",
                                     "TOOLBOX_LANG=en",
                                     "TOOLBOX_NET=loopback",
                                     "TOOLBOX_PORTMAP=" + pboxemu::PrivatePortMap() + "," + pboxemu::HoldPortMap(),
                                     "HOME=" + own.string(),
                                     "XDG_CONFIG_HOME=" + (own / "config").string(),
                                     "XDG_RUNTIME_DIR=" + (own / "run").string()};
        if (dragNow) {
          const DragFigures d = drag(desk, build / kPrograms[kHold].exe, env, steps, settleS);
          if (!d.fault.empty()) {
            std::printf("  drag: %s; the run does not count\n", d.fault.c_str());
            ++failures;
            continue;
          }
          double bytes = 0, requests = 0;
          for (std::size_t s = 0; s < d.stepBytes.size(); ++s) bytes += d.stepBytes[s], requests += d.stepRequests[s];
          std::printf("  drag of the held-job window: %.1f kB in %.1f requests a step, %.1f kB at the drop\n",
                      bytes / steps / 1000, requests / steps, d.dropBytes / 1000);
          stepBytes[z].insert(stepBytes[z].end(), d.stepBytes.begin(), d.stepBytes.end());
          stepRequests[z].insert(stepRequests[z].end(), d.stepRequests.begin(), d.stepRequests.end());
          drops[z].push_back(d.dropBytes);
          continue;
        }
        env.push_back("DISPLAY=" + desk.display());
        const pid_t pid = bench::SpawnArgs({(build / kPrograms[p].exe).string()}, env, "/dev/null");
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
        peak[z][p].push_back(double(kb) / 1024);
        std::printf("  %-16s peak %.1f MB\n", kPrograms[p].name, peak[z][p].back());
      }
      std::fflush(stdout);
    }
  }

  std::printf("\npeak resident size of the idle program, MB of 2^20 bytes: median (min-max) over the runs\n%-16s", "");
  for (const DeskSize& s : kSizes)
    std::printf(" %21s", (std::to_string(s.width) + "x" + std::to_string(s.height)).c_str());
  for (int p = 0; p < kCount; ++p) {
    std::printf("\n%-16s", kPrograms[p].name);
    for (int z = 0; z < kSizeCount; ++z) std::printf(" %21s", megabytes(peak[z][p]).c_str());
  }
  std::printf("\n%-16s", "last round");
  for (const DeskSize& s : kSizes) std::printf(" %21s", s.last);
  std::printf("\n%-16s %21s %21s %21s\n", "aim", "", "", "at most 60");
  std::printf(
      "\nX traffic of a drag step of the held-job window, the program to the server, kB of 1000 bytes (%d steps"
      " a run)\n",
      steps);
  for (int z = 0; z < kSizeCount; ++z) {
    const bench::Stats b = bench::StatsOf(stepBytes[z]), q = bench::StatsOf(stepRequests[z]);
    std::printf("%4dx%-4d  median %.1f kB (%.1f-%.1f) in %.0f requests (%.0f-%.0f) a step; drop %.1f kB\n",
                kSizes[z].width, kSizes[z].height, b.median / 1000, b.min / 1000, b.max / 1000, q.median, q.min, q.max,
                bench::StatsOf(drops[z]).median / 1000);
  }
  std::printf("last round 4.0 kB in 3 requests a step; aim at most 100 kB a step\n");
  std::printf("load average at the end: %s\n", bench::LoadAverage().c_str());
  if (failures) std::printf("%d runs did not count\n", failures);
  desks.clear();
  emu.Stop();
  fs::remove_all(home);
  return failures ? 1 : 0;
}

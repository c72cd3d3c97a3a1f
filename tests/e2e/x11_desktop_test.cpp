// The suite's programs on a real desktop (Xvfb with the openbox window
// manager, larger than the programs' old fixed screen), used by X input
// alone (xdotool, through the XTest extension); what they do is read back
// from the X server only: its screen, the windows' geometry, properties and
// shapes, who holds the pointer, and the clipboard through xclip, another X
// client. Three programs started one after another stand apart; the
// held-job manager among them finds an emulated box while it stands in the
// background; the monitor's window goes round the desktop, its dialog
// opening where the program puts it with no program moving; the held-job
// manager started again keeps the place it saved. Then each other
// windowed program alone has its main window dragged round the desktop.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pboxemu/emulator.h"
#include "pboxemu/hold_server.h"
#include "test_support.h"

#ifdef TB_HAVE_X11
#include "toolbox/clock.h"
#include "toolbox/quickdraw.h"

// X11 calls its cursor and region types as the toolbox does.
#define Cursor XCursor
#define Region XRegion
#include <X11/extensions/shape.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Cursor
#undef Region

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;

const fs::path kBuild = std::getenv("VEMO_BUILD_DIR") ? std::getenv("VEMO_BUILD_DIR") : ".";
constexpr unsigned long kDesktop = 0x305070;  // the root window's colour here
// The frames' title bars, active and inactive.
constexpr unsigned long kActiveTitle = 0xD6D6D6, kInactiveTitle = 0xEEEEEE;
constexpr unsigned long kThumb = 0x8C8C96;    // a scroll bar's thumb
constexpr unsigned long kMenu = 0xFAFAFA;     // the ground of a menu pulled down
constexpr unsigned long kBorder = 0x404040;   // the line round a window's frame
constexpr unsigned long kOutline = 0x202020;  // the dots of a drag outline
constexpr int kBar = 20;                      // the menu bar's height, and a title bar's

// The windowed programs: where the build puts them and their main window's
// title; the executable's name is the program's.
struct Program {
  const char* exe;
  const char* title;
  std::string name() const { return fs::path(exe).filename().string(); }
};
const Program kAdmin{"suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "VEMO-ADMIN [ User Mode ]"};
const Program kMonitor{"suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", "Status Monitor"};
const Program kHold{"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "VemoHoldManager"};
const Program kUpcaster{"suite/upcaster.app/Contents/MacOS/upcaster", "upcaster"};
const Program kInstaller{"disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", "VEMOPLEX Installer"};
const Program kDiscMenu{"disc/setup.app/Contents/MacOS/setup", "VEMOPLEX"};

// Polls cond until it holds or the time is up (generous: sanitizer builds
// on a loaded machine start slowly).
bool waitUntil(const std::function<bool()>& cond, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(20000);
  }
  return true;
}

// A command's standard output and whether it ended well.
bool run(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string text;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  if (out) *out = text;
  return pclose(p) == 0;
}

struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  int midX() const { return (left + right) / 2; }
  int midY() const { return (top + bottom) / 2; }
  bool within(const Area& o) const { return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom; }
  bool apart(const Area& o) const { return right <= o.left || o.right <= left || bottom <= o.top || o.bottom <= top; }
  bool has(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  Area at(int x, int y) const { return Area{x, y, x + width(), y + height()}; }
  bool operator==(const Area&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Area& a) {
  return o << a.left << "," << a.top << " to " << a.right << "," << a.bottom;
}

// xdotool's words that move the pointer to a point of the desktop.
std::string pointer(int x, int y) { return " mousemove " + std::to_string(x) + " " + std::to_string(y); }

// An X server of its own with a window manager, ended with the object. The
// window manager leaves the keyboard where it is when a program starts, as
// desktops that keep a new program from taking it while the person types
// elsewhere do; its configuration is written in dir.
class Desktop {
 public:
  // wm: openbox, or icewm with its task bar.
  Desktop(const fs::path& dir, const std::string& wm = "openbox") {
    xvfb_ = testsupport::StartXvfb("1600x960x24", &name_);
    if (xvfb_ <= 0) return;
    display_.emplace("DISPLAY", name_.c_str());
    d_ = XOpenDisplay(name_.c_str());
    if (!d_) return;
    // A window looked at may go meanwhile (a menu put away, the input
    // method's windows). Xlib's own handler would end this process at once,
    // leaving its X server and programs holding ctest's output open until
    // ctest's timeout.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    root_ = DefaultRootWindow(d_);
    XSetWindowBackground(d_, root_, kDesktop);
    XClearWindow(d_, root_);
    XFlush(d_);
    std::vector<std::string> command{"/usr/bin/env", "openbox", "--sm-disable"};
    if (wm == "icewm") {
      fs::create_directories(dir / ".icewm");
      testsupport::WriteFile(dir / ".icewm/preferences", "FocusOnMap=0\nFocusOnMapTransient=0\nShowTaskBar=1\n");
      command = {"/usr/bin/env", "HOME=" + dir.string(), "ICEWM_PRIVCFG=" + (dir / ".icewm").string(), "icewm"};
    }
    std::string rc = testsupport::ReadFile("/etc/xdg/openbox/rc.xml");
    if (const auto at = rc.find("<focusNew>yes</focusNew>"); wm == "openbox" && at != std::string::npos) {
      rc.replace(at, std::strlen("<focusNew>yes</focusNew>"), "<focusNew>no</focusNew>");
      testsupport::WriteFile(dir / "openbox.xml", rc);
      command.insert(command.end(), {"--config-file", (dir / "openbox.xml").string()});
    }
    wm_ = testsupport::SpawnProgram(command);
    const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    ready_ = waitUntil([&] { return property(root_, check, XA_WINDOW).size() == 1 && !workArea().empty(); });
  }
  ~Desktop() {
    for (int pid : programs_) stop(pid, SIGKILL);
    if (d_) XCloseDisplay(d_);
    stop(wm_);
    stop(xvfb_);
  }
  bool ready() const { return ready_; }
  Display* d() const { return d_; }

  // Starts a program of the build with this desktop; with win, waits for
  // its main window there (0 when none shows).
  int start(const Program& p, Window* win = nullptr) {
    const int pid = testsupport::SpawnProgram({(kBuild / p.exe).string()});
    if (pid > 0) programs_.push_back(pid);
    if (win && !waitUntil([&] { return (*win = windowOf(pid, p.title)); })) *win = 0;
    return pid;
  }
  // Ends one the test is done with.
  void end(int pid) {
    forget(pid);
    stop(pid, SIGKILL);
  }
  // Waits for one to end by itself: its exit status, or -1 (it is ended
  // with the desktop).
  int ended(int pid) {
    int status = -1;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20)) return -1;
    forget(pid);
    return status;
  }

  Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

  std::vector<long> property(Window w, Atom name, Atom type, long most = 64) const {
    Atom actual;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(d_, w, name, 0, most, False, type, &actual, &format, &n, &after, &data) == Success && data &&
        format == 32)
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    if (data) XFree(data);
    return out;
  }

  // The name the window manager shows (the front window's title).
  std::string title(Window w) const {
    XTextProperty tp{};
    std::string out;
    if (XGetTextProperty(d_, w, &tp, atom("_NET_WM_NAME")) && tp.value)
      out.assign(reinterpret_cast<char*>(tp.value), tp.nitems);
    if (tp.value) XFree(tp.value);
    return out;
  }
  // Whether a program's front window has the title.
  bool titled(long pid, const std::string& name, int seconds = 60) const {
    return waitUntil([&] { return title(frontOf(pid)) == name; }, seconds);
  }

  // The process of a window (0: none, or not a program's).
  long pidOf(Window w) const {
    const auto p = w > 1 ? property(w, atom("_NET_WM_PID"), XA_CARDINAL) : std::vector<long>{};
    return p.size() == 1 ? p[0] : 0;
  }

  // The viewable windows of a process (its _NET_WM_PID), at any depth
  // below the window manager's frames, top to bottom; managed: those the
  // window manager lists (its windows and dialogs), else the rest (its
  // menu bar, a menu, an outline).
  std::vector<Window> windowsOf(long pid, bool managed = true) const {
    std::vector<Window> out;
    if (managed) {
      const auto list = property(root_, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        XWindowAttributes a;
        if (pidOf(Window(*it)) == pid && XGetWindowAttributes(d_, Window(*it), &a) && a.map_state == IsViewable)
          out.push_back(Window(*it));
      }
      return out;
    }
    Window r, up, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, root_, &r, &up, &kids, &n)) return out;
    for (unsigned i = n; i-- > 0;) {
      XWindowAttributes a;
      if (pidOf(kids[i]) == pid && XGetWindowAttributes(d_, kids[i], &a) && a.map_state == IsViewable &&
          a.override_redirect)
        out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return out;
  }
  // The one of its windows titled so (0: none).
  Window windowOf(long pid, const std::string& name) const {
    for (Window w : windowsOf(pid))
      if (title(w) == name) return w;
    return 0;
  }
  // Its front window (0: none).
  Window frontOf(long pid) const {
    const auto all = windowsOf(pid);
    return all.empty() ? 0 : all.front();
  }

  // The sizes of the icons a window gives the task bar, each listed only
  // when at least a quarter of it is drawn (not transparent).
  std::vector<long> iconSizes(Window w) const {
    const auto v = property(w, atom("_NET_WM_ICON"), XA_CARDINAL, 1 << 16);
    std::vector<long> sizes;
    for (std::size_t i = 0; i + 2 <= v.size() && v[i] > 0 && v[i] == v[i + 1];) {
      const std::size_t n = std::size_t(v[i] * v[i]);
      if (i + 2 + n > v.size()) break;
      const auto drawn = std::count_if(v.begin() + long(i) + 2, v.begin() + long(i + 2 + n),
                                       [](long px) { return (px >> 24 & 0xFF) > 0x80; });
      if (4 * std::size_t(drawn) >= n) sizes.push_back(v[i]);
      i += 2 + n;
    }
    return sizes;
  }
  // Whether a window asks for the person: the urgency hint and the state
  // the window manager keeps for the task bar.
  bool asksAttention(Window w) const {
    XWMHints* h = XGetWMHints(d_, w);
    const bool urgent = h && (h->flags & XUrgencyHint);
    if (h) XFree(h);
    const auto state = property(w, atom("_NET_WM_STATE"), XA_ATOM);
    return urgent && std::count(state.begin(), state.end(), long(atom("_NET_WM_STATE_DEMANDS_ATTENTION"))) == 1;
  }

  // Where a window's top-left stands on the desktop.
  std::pair<int, int> origin(Window w) const {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child);
    return {x, y};
  }

  // The frames of the windows a program shows, front to back: each an X
  // window of its frame's size.
  std::vector<Area> frames(long pid) const {
    std::vector<Area> out;
    for (Window w : windowsOf(pid)) out.push_back(geometry(w));
    return out;
  }
  // The front window's frame (empty when none shows).
  Area front(long pid) const {
    const auto f = frames(pid);
    return f.empty() ? Area{} : f[0];
  }

  // Where the window stands and how large it is, on the desktop.
  Area geometry(Window w) const {
    Window r;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (!XGetGeometry(d_, w, &r, &x, &y, &width, &height, &border, &depth)) return {};
    const auto [ox, oy] = origin(w);
    return Area{ox, oy, ox + int(width), oy + int(height)};
  }

  // The window manager's work area of the current desktop.
  Area workArea() const {
    const auto v = property(root_, atom("_NET_WORKAREA"), XA_CARDINAL);
    if (v.size() < 4) return {};
    return Area{int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
  }

  // Asks the window manager to put a window in a state, as a pager does.
  void askState(Window w, const char* state) const {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom("_NET_WM_STATE");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // add
    ev.xclient.data.l[1] = long(atom(state));
    ev.xclient.data.l[3] = 2;
    XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d_);
  }

  Window focus() const {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d_, &f, &revert);
    return f;
  }

  // What of the desktop a program shows: its windows, its menu bar and
  // a menu pulled down.
  std::vector<Area> pieces(long pid) const {
    std::vector<Area> out = frames(pid);
    for (Window w : windowsOf(pid, false)) out.push_back(geometry(w));
    return out;
  }
  // Whether the program shows its menu bar at the work area's top-left.
  bool barShown(long pid) const {
    const Area work = workArea();
    const auto p = windowsOf(pid, false);
    return std::any_of(p.begin(), p.end(), [&](Window w) {
      const Area a = geometry(w);
      return a.left == work.left && a.top == work.top && a.height() == kBar;
    });
  }

  // Writes the screen as PNG (for a person looking into a failure).
  void save(const fs::path& file) const {
    const Area all{0, 0, DisplayWidth(d_, DefaultScreen(d_)), DisplayHeight(d_, DefaultScreen(d_))};
    std::vector<UInt32> px;
    for (unsigned long p : pixels(all)) px.push_back(tb::PackPixel(UInt8(p >> 16), UInt8(p >> 8), UInt8(p)));
    if (!px.empty()) tb::WritePNG(file.c_str(), px.data(), SInt32(all.width()) * 4, all.width(), all.height());
  }

  // The pixels of an area of the screen, row by row.
  std::vector<unsigned long> pixels(const Area& a) const {
    std::vector<unsigned long> out;
    if (a.empty()) return out;
    XImage* img =
        XGetImage(d_, root_, a.left, a.top, unsigned(a.right - a.left), unsigned(a.bottom - a.top), AllPlanes, ZPixmap);
    for (int y = 0; img && y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) out.push_back(XGetPixel(img, x, y));
    if (img) XDestroyImage(img);
    return out;
  }

  // Whether a client holds the pointer: this one cannot take it.
  bool pointerHeld() const {
    const int taken =
        XGrabPointer(d_, root_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (taken == GrabSuccess) XUngrabPointer(d_, CurrentTime);
    XSync(d_, False);
    return taken == AlreadyGrabbed;
  }

 private:
  void forget(int pid) { programs_.erase(std::remove(programs_.begin(), programs_.end(), pid), programs_.end()); }
  // Ends a process of ours: the programs at once (one may be asking
  // whether to quit), the server and the window manager when asked to.
  static void stop(int pid, int sig = SIGTERM) {
    if (pid <= 0) return;
    kill(pid, sig);
    int status = 0;
    if (!waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  int xvfb_ = -1, wm_ = -1;
  std::vector<int> programs_;
  std::string name_;
  std::optional<ScopedEnv> display_;
  ScopedEnv live_{"TOOLBOX_HEADLESS", "0"};
  Display* d_ = nullptr;
  Window root_ = 0;
  bool ready_ = false;
};

// Pixels of a colour inside areas of the screen (each pixel once).
int count(XImage* img, const std::vector<Area>& in, unsigned long colour) {
  Area all{img->width, img->height, 0, 0};
  for (const Area& a : in)
    all = Area{std::min(all.left, a.left), std::min(all.top, a.top), std::max(all.right, a.right),
               std::max(all.bottom, a.bottom)};
  int n = 0;
  for (int y = std::max(all.top, 0); y < std::min(all.bottom, img->height); ++y)
    for (int x = std::max(all.left, 0); x < std::min(all.right, img->width); ++x)
      n += XGetPixel(img, x, y) == colour &&
           std::any_of(in.begin(), in.end(), [&](const Area& a) { return a.has(x, y); });
  return n;
}

// Whether an area lies on the screen and every pixel of its four sides
// is as wanted.
bool sides(XImage* img, const Area& a, const std::function<bool(int, int)>& wanted) {
  if (a.empty() || a.left < 0 || a.top < 0 || a.right > img->width || a.bottom > img->height) return false;
  for (int x = a.left; x < a.right; ++x)
    if (!wanted(x, a.top) || !wanted(x, a.bottom - 1)) return false;
  for (int y = a.top; y < a.bottom; ++y)
    if (!wanted(a.left, y) || !wanted(a.right - 1, y)) return false;
  return true;
}

// A window's frame as the screen shows it: its title bar; empty unless
// every pixel of the line round it is there.
std::vector<unsigned long> frameLook(XImage* img, const Area& f) {
  std::vector<unsigned long> px;
  if (!sides(img, f, [&](int x, int y) { return XGetPixel(img, x, y) == kBorder; })) return px;
  for (int y = f.top + 1; y <= f.top + kBar; ++y)
    for (int x = f.left + 1; x < f.right - 1; ++x) px.push_back(XGetPixel(img, x, y));
  return px;
}

// Whether a drag outline stands whole at a place: every dot of its four
// sides (the dots fall where the screen's coordinates add up to an even
// number; the screen's top-left stands at sx, sy).
bool outlineAt(XImage* img, const Area& o, int sx, int sy) {
  return sides(img, o, [&](int x, int y) { return ((x - sx + y - sy) & 1) != 0 || XGetPixel(img, x, y) == kOutline; });
}

// The screen now, freed with the object.
struct Shot {
  explicit Shot(const Desktop& desk)
      : img(XGetImage(desk.d(), DefaultRootWindow(desk.d()), 0, 0, DisplayWidth(desk.d(), DefaultScreen(desk.d())),
                      DisplayHeight(desk.d(), DefaultScreen(desk.d())), AllPlanes, ZPixmap)) {}
  ~Shot() {
    if (img) XDestroyImage(img);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  XImage* img;
};

// Whether a window's frame stands whole on the screen now.
bool whole(const Desktop& desk, const Area& f) {
  const Shot now(desk);
  return now.img && !frameLook(now.img, f).empty();
}

// Drags a program's front window (its frame f) by its title bar until the
// frame's top-left stands at (x, y); the outline must follow whole and the
// window stand there whole, its frame looking as look (as it looked at
// its first drop when look is empty or not given). Tells what went wrong,
// if anything, and keeps f where the window went.
std::string dragTo(const Desktop& desk, long pid, Area& f, int x, int y, std::vector<unsigned long>* look = nullptr) {
  std::vector<unsigned long> first;
  if (!look) look = &first;
  const Area to = f.at(x, y);
  const int gx = f.left + f.width() / 2, gy = f.top + kBar / 2;
  run("xdotool" + pointer(gx, gy) + " mousedown 1");
  for (int step = 1; step <= 4; ++step)
    run("xdotool" + pointer(gx + (x - f.left) * step / 4, gy + (y - f.top) * step / 4));
  const bool outline = waitUntil([&] {
    const Shot now(desk);
    return now.img && outlineAt(now.img, to, to.left, to.top);
  });
  run("xdotool mouseup 1");
  if (!outline) return "the outline did not stand whole at " + std::to_string(x) + "," + std::to_string(y);
  const bool there = waitUntil([&] {
    const Shot now(desk);
    const auto seen = now.img ? frameLook(now.img, to) : std::vector<unsigned long>{};
    // The first look taken is one of an active title bar, drawn whole.
    if (look->empty() && 2 * std::count(seen.begin(), seen.end(), kActiveTitle) > long(to.width()) * kBar) *look = seen;
    return desk.front(pid) == to && !seen.empty() && seen == *look;
  });
  if (!there) {
    std::ostringstream why;
    why << "the window dropped at " << x << "," << y << " stands at " << desk.front(pid) << ", or not whole";
    return why.str();
  }
  f = to;
  return "";
}

// Drags a program's front window (its frame f) round the desktop as
// dragTo does: to every corner and the middle of every edge, the frame
// against the edge (the top one below the menu bar); atEdge runs at the
// middle of each edge.
std::string roundTheDesktop(const Desktop& desk, long pid, Area& f, const std::function<void()>& atEdge = {}) {
  const Area work = desk.workArea();
  const int l = work.left, c = (work.left + work.right - f.width()) / 2, r = work.right - f.width();
  const int t = work.top + kBar, m = (work.top + kBar + work.bottom - f.height()) / 2, b = work.bottom - f.height();
  const std::pair<int, int> places[] = {{l, t}, {c, t}, {r, t}, {r, m}, {r, b}, {c, b}, {l, b}, {l, m}};
  std::vector<unsigned long> look;
  for (int i = 0; i < 8 && !::testing::Test::HasFatalFailure(); ++i) {
    if (std::string fault = dragTo(desk, pid, f, places[i].first, places[i].second, &look); !fault.empty())
      return fault;
    if (i % 2 && atEdge) atEdge();
  }
  return "";
}

// A desktop, and a home, settings and a language of the test's own for
// the programs. VEMO_X11_SHOTS=folder keeps the screen as it was at the
// end, named for the test.
struct World {
  explicit World(const std::string& wm) : desk{dir.path(), wm} {}
  testsupport::TempDir dir;
  ScopedEnv home{"HOME", dir.path().c_str()};
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").c_str()};
  ScopedEnv lang{"TOOLBOX_LANG", "en"};
  Desktop desk;
  ~World() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    if (const char* to = std::getenv("VEMO_X11_SHOTS"); to && desk.ready()) desk.save(fs::path(to) / (name + ".png"));
  }
};

// Adds to the emulator a box that holds jobs, in one hold folder.
void addHoldingBox(pboxemu::Emulator& emu) {
  pboxemu::BoxSpec spec;
  spec.hasMachineType = true;
  std::memcpy(spec.machineType.data(), "VEMOPLEX[C]", 11);
  spec.machineType[15] = 0x23;
  emu.AddBox(spec);
  emu.Hold().Enable();
  emu.Hold().AddFolder(0, {1, "1_Design", 0, 0});
}

// Gives a program the keyboard through the window manager, as a person
// choosing it in the task bar does, until it shows its menu bar.
bool bringForward(const Desktop& desk, long pid, Window win) {
  int tries = 0;
  return waitUntil([&] {
    if (tries++ % 25 == 0) run("xdotool windowactivate " + std::to_string(win));
    return desk.barShown(pid);
  });
}

}  // namespace

// A desktop of the test's own as world.desk (desk for short), or the test
// skipped where the desktop's tools are missing.
#define START_A_DESKTOP_UNDER(wm)                                                                             \
  if (!run(std::string("command -v Xvfb && command -v xdotool && command -v xclip && command -v ") + (wm)))   \
    GTEST_SKIP() << "Xvfb, " << (wm) << ", xdotool or xclip is missing (scripts/install-deps installs them)"; \
  World world{wm};                                                                                            \
  Desktop& desk = world.desk;                                                                                 \
  ASSERT_TRUE(desk.ready()) << "no X server with a window manager"
#define START_A_DESKTOP() START_A_DESKTOP_UNDER("openbox")

// The tests that run under each window manager.
// Asked as a pager or the window manager's keys ask, the window takes
// neither fullscreen, nor maximised, nor another size.
void keepsItsSize(const Desktop& desk, long pid, Window win, const Area& area) {
  for (const char* ask : {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "size"}) {
    if (std::string(ask) == "size")
      run("xdotool windowsize " + std::to_string(win) + " 900 700");
    else
      desk.askState(win, ask);
    usleep(300000);
    EXPECT_TRUE(waitUntil([&] { return desk.front(pid) == area; }, 10)) << ask << ": " << desk.front(pid);
  }
}

class UnderEach : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(X11Desktops, UnderEach, ::testing::Values("openbox", "icewm"));

TEST(X11Display, ProgramsStandApartStayOnTheDesktopAndAreUsedByXInputAlone) {
  START_A_DESKTOP();
  // A box that holds jobs, whose answers to a search wait for this test's
  // clock: the held-job manager finds it when the test says so.
  const ScopedEnv ports("TOOLBOX_PORTMAP", (pboxemu::PrivatePortMap() + "," + pboxemu::HoldPortMap()).c_str());
  struct VirtualClock {
    VirtualClock() { tb::UseVirtualClock(true); }
    ~VirtualClock() { tb::UseVirtualClock(false); }
  } clock;
  pboxemu::Emulator emu;
  addHoldingBox(emu);
  constexpr UInt32 kAnswerLate = 60;
  pboxemu::FaultSpec late;
  late.mode = pboxemu::Fault::Late;
  late.ticks = kAnswerLate;
  late.command = false;
  emu.SetFault(0, late);
  std::string err;
  ASSERT_TRUE(emu.Start(&err)) << err;
  const Area work = desk.workArea();

  struct Started {
    const Program& program;
    int pid = -1;
    Window win = 0;
    Area area{};  // its main window's frame
  };
  // Each starts once the one before stands.
  Started programs[] = {{kAdmin}, {kHold}, {kMonitor}};
  Started &admin = programs[0], &hold = programs[1], &monitor = programs[2];
  // The program shows its windows on the desktop.
  auto current = [&](const Started& p) { return !desk.frames(p.pid).empty(); };
  // Each stands on the desktop named for the window manager: its class,
  // its process, the front window's title, its screen the desktop's work
  // area, and nothing offered that it does not do (maximise, fullscreen, a
  // move of the screen: its windows move on it); its window clear of those
  // started before or with it.
  auto standing = [&](Started& p) {
    SCOPED_TRACE(p.program.name());
    p.pid = desk.start(p.program, &p.win);
    ASSERT_TRUE(p.win) << "no window titled " << p.program.title;
    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(desk.d(), p.win, &cls));
    EXPECT_STREQ(cls.res_class, p.program.name().c_str());
    XFree(cls.res_name);
    XFree(cls.res_class);
    std::vector<long> actions;
    ASSERT_TRUE(waitUntil([&] {
      actions = desk.property(p.win, desk.atom("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM);
      return !actions.empty();
    }));
    for (const char* never : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE",
                              "_NET_WM_ACTION_SHADE", "_NET_WM_ACTION_STICK"})
      EXPECT_EQ(std::count(actions.begin(), actions.end(), long(desk.atom(never))), 0) << never;
    EXPECT_NE(std::count(actions.begin(), actions.end(), long(desk.atom("_NET_WM_ACTION_MINIMIZE"))), 0);
    ASSERT_TRUE(waitUntil([&] { return current(p); })) << "it shows no window";
    p.area = desk.front(p.pid);
    // Asked as a pager or the window manager's keys ask, the window takes
    // neither fullscreen, nor maximised, nor another size (openbox offers
    // fullscreen to every normal window: the program gives it back).
    keepsItsSize(desk, p.pid, p.win, p.area);
    EXPECT_TRUE(p.area.within(work)) << p.area;
    for (const Started& other : programs) {
      if (&other != &p && other.win) {
        EXPECT_TRUE(p.area.apart(other.area)) << p.area << " over " << other.program.name() << " at " << other.area;
      }
    }
  };
  for (Started* p : {&admin, &hold}) {
    standing(*p);
    if (HasFatalFailure()) return;
  }

  // How a program's windows look: active (1), inactive (0), or neither
  // yet (-1).
  auto titles = [&](const Started& p) {
    const Shot now(desk);
    const int on = now.img ? count(now.img, desk.frames(p.pid), kActiveTitle) : 0;
    const int off = now.img ? count(now.img, desk.frames(p.pid), kInactiveTitle) : 0;
    return on > 2000 && off < 500 ? 1 : on < 500 && off > 2000 ? 0 : -1;
  };
  const int ox = work.left, oy = work.top;
  // Places on the administration program's screen (its menu bar's titles,
  // the items of a menu pulled down) as the desktop has them.
  auto at = [&](int x, int y) { return pointer(ox + x, oy + y); };
  // Below the bar's Setup title: a menu pulled down there, or not.
  auto menuShown = [&] { return desk.pixels(Area{ox + 300, oy + 30, ox + 301, oy + 31}) == std::vector{kMenu}; };

  // Only the program that has the keyboard shows its menu bar, at the top
  // of the desktop; between the programs' windows the desktop shows.
  run("xdotool windowactivate " + std::to_string(admin.win));
  EXPECT_TRUE(waitUntil([&] { return desk.barShown(admin.pid) && !desk.barShown(hold.pid); }))
      << "the bar of the program in front is not the one shown";
  {
    const Area &a = admin.area, &b = hold.area;
    const int gx = a.right <= b.left ? (a.right + b.left) / 2 : b.right <= a.left ? (b.right + a.left) / 2 : -1;
    const int gy = a.bottom <= b.top ? (a.bottom + b.top) / 2 : b.bottom <= a.top ? (b.bottom + a.top) / 2 : -1;
    const int x = gx >= 0 ? gx : std::max(a.left, b.left) + 30, y = gy >= 0 ? gy : std::max(a.top, b.top) + 30;
    EXPECT_TRUE(waitUntil([&] {
      return desk.pixels(Area{x, y, x + 1, y + 1}) == std::vector{kDesktop};
    })) << "no desktop between the programs";
  }

  // The held-job manager, started in the background (the window manager
  // leaves the keyboard where it is), finds its box while the person works
  // in the administration program: it shows the box in its device pop-up
  // but does not open the pop-up by itself there, so the person's mouse
  // stays theirs and a click on the program they use reaches it. Brought
  // forward, the held-job manager opens the pop-up, and the box chosen
  // there by the keyboard is asked for its held jobs.
  // How much of a menu pulled down the held-job manager shows.
  auto holdMenu = [&] {
    const Shot now(desk);
    return now.img ? count(now.img, desk.pieces(hold.pid), kMenu) : 0;
  };
  ASSERT_TRUE(waitUntil([&] { return desk.pidOf(desk.focus()) == admin.pid && titles(hold) == 0; }));
  // The pop-up would open by itself 1.5 s (by the program's own clock)
  // after the search began: the box answers once both programs' searches
  // have been quiet for longer than that.
  std::size_t heard = 0;
  auto lastHeard = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitUntil([&] {
    const auto now = std::chrono::steady_clock::now();
    std::set<UInt16> searchers;
    const auto requests = emu.Requests(0);
    for (const pboxemu::RequestRecord& r : requests)
      if (r.kind == pboxemu::RequestRecord::Probe) searchers.insert(r.fromPort);
    if (requests.size() != heard) {
      heard = requests.size();
      lastHeard = now;
    }
    return searchers.size() >= 2 && now - lastHeard > std::chrono::milliseconds(1600);
  })) << "the programs did not search";
  const std::vector<unsigned long> searching = desk.pixels(hold.area);
  const int menuBefore = holdMenu();
  tb::AdvanceTicks(kAnswerLate + 1);
  ASSERT_TRUE(waitUntil([&] { return desk.pixels(hold.area) != searching; })) << "the box found did not show";
  EXPECT_LT(holdMenu(), menuBefore + 300) << "the held-job manager opened its pop-up in the background";
  EXPECT_FALSE(desk.pointerHeld()) << "the held-job manager in the background holds the desktop's mouse";
  run("xdotool" + at(268, 8) + " click 1");
  EXPECT_TRUE(waitUntil(menuShown)) << "a click on the front program's menu did not reach it";
  run("xdotool key Escape");
  EXPECT_TRUE(waitUntil([&] { return !menuShown(); }));
  run("xdotool windowactivate " + std::to_string(hold.win));
  EXPECT_TRUE(waitUntil([&] { return holdMenu() > menuBefore + 1000; }))
      << "brought forward, the held-job manager did not open its device pop-up";
  run("xdotool key Down Return");
  EXPECT_TRUE(waitUntil([&] { return !emu.Hold().Requests(0).empty(); }))
      << "the box chosen from the pop-up was not asked for its held jobs";

  // The keyboard given to one program by the window manager brings it
  // forward whole with its menu bar, and leaves the other's windows
  // looking inactive, and back again.
  for (const Started* p : {&hold, &admin}) {
    const Started& other = p == &hold ? admin : hold;
    run("xdotool windowactivate " + std::to_string(p->win));
    EXPECT_TRUE(waitUntil([&] {
      return titles(*p) == 1 && titles(other) == 0 && desk.barShown(p->pid) && !desk.barShown(other.pid) &&
             whole(desk, p->area);
    })) << p->program.name()
        << " given the keyboard: its window whole and active, its bar shown, the other's window inactive";
  }

  // In the administration program (now in front): a menu opened by a
  // click closes at a click beside it, which reaches no other program;
  // one chosen by two clicks opens the search settings, whose address field takes a text
  // typed and hands it to another client, and takes one another client
  // copied; the list of addresses it fills scrolls under the wheel.
  run("xdotool" + at(268, 8) + " click 1");
  EXPECT_TRUE(waitUntil(menuShown)) << "a click on a menu's title did not open it";
  run("xdotool" + pointer(hold.area.midX(), hold.area.midY()) + " click 1");
  EXPECT_TRUE(waitUntil([&] { return !menuShown(); })) << "a click beside the open menu did not close it";
  EXPECT_EQ(titles(hold), 0) << "the click that closed the menu reached the other program";
  run("xdotool" + at(268, 8) + " click 1");
  run("xdotool" + at(310, 65) + " click 1");
  ASSERT_TRUE(desk.titled(admin.pid, "Search Settings")) << "Setup > Search Settings... did not open by two clicks";
  // Points of the dialog's content, centred on the desktop.
  Area settings = desk.front(admin.pid);
  EXPECT_EQ(settings.midX(), work.midX()) << settings;
  auto in = [&](int x, int y) { return pointer(settings.left + 1 + x, settings.top + 1 + kBar + y); };
  auto clipboard = [&](const std::string& want) {
    return waitUntil([&] {
      std::string got;
      return desk.pidOf(XGetSelectionOwner(desk.d(), desk.atom("CLIPBOARD"))) == admin.pid &&
             run("timeout 5 xclip -o -selection clipboard", &got) && got == want;
    });
  };
  run("xdotool" + in(112, 102) + " click 1 type 10.9.8.7");
  run("xdotool key ctrl+a ctrl+c");
  EXPECT_TRUE(clipboard("10.9.8.7")) << "a text copied from the field did not reach another client";
  run("printf 127.0.0.42 | xclip -i -selection clipboard >/dev/null 2>&1");
  run("xdotool key ctrl+a ctrl+v ctrl+a ctrl+c");
  EXPECT_TRUE(clipboard("127.0.0.42")) << "a text another client copied was not pasted";
  for (int i = 1; i <= 12; ++i) {
    run("xdotool key ctrl+a type 10.0.0." + std::to_string(i));
    run("xdotool" + in(254, 104) + " click 1");
  }
  // The list's scroll thumb: where it starts in the bar (-1: none yet).
  auto thumbTop = [&] {
    const auto bar =
        desk.pixels(Area{settings.left + 183, settings.top + 137, settings.left + 184, settings.top + 237});
    const auto it = std::find(bar.begin(), bar.end(), kThumb);
    return it == bar.end() ? -1 : int(it - bar.begin());
  };
  int start = -1;
  ASSERT_TRUE(waitUntil([&] { return (start = thumbTop()) >= 0; })) << "the addresses did not fill the list";
  run("xdotool" + in(112, 171) + " click 5 click 5");
  EXPECT_TRUE(waitUntil([&] { return thumbTop() > start; }, 20)) << "the wheel did not scroll the list";
  // Behind the program that has the keyboard too (the dialog moved clear
  // of it), without taking the keyboard.
  ASSERT_EQ(dragTo(desk, admin.pid, settings, work.right - settings.width(), work.top + kBar), "");
  run("xdotool windowactivate " + std::to_string(hold.win));
  ASSERT_TRUE(waitUntil([&] { return titles(admin) == 0; }));
  // An inactive bar shows no thumb: the rows show the scroll.
  const auto rows = [&] {
    return desk.pixels(Area{settings.left + 30, settings.top + 140, settings.left + 170, settings.top + 230});
  };
  const auto before = rows();
  run("xdotool" + in(112, 171) + " click 4 click 4");
  EXPECT_TRUE(waitUntil([&] { return rows() != before; }, 20)) << "the wheel did not scroll a list behind";
  EXPECT_EQ(desk.pidOf(desk.focus()), hold.pid) << "the wheel brought the program forward";
  ASSERT_TRUE(bringForward(desk, admin.pid, admin.win));
  run("xdotool key Escape");
  ASSERT_TRUE(desk.titled(admin.pid, kAdmin.title)) << "Escape did not close the search settings";
  // A click beside the administration program's windows, though on its
  // screen, reaches the program there.
  run("xdotool" + pointer(hold.area.midX(), hold.area.bottom - 5) + " click 1");
  EXPECT_TRUE(waitUntil([&] { return titles(hold) == 1 && titles(admin) == 0; }))
      << "a click on the held-job manager's window did not reach it";
  ASSERT_TRUE(bringForward(desk, admin.pid, admin.win));

  // The third program, started while the administration program has the
  // keyboard, stands clear of the other two; from its first look on, the
  // program that has the keyboard looks active and only that one.
  standing(monitor);
  if (HasFatalFailure()) return;
  auto lookFollowsKeyboard = [&] {
    return waitUntil([&] {
      const Window focus = desk.focus();
      return std::all_of(std::begin(programs), std::end(programs),
                         [&](const Started& p) { return titles(p) == (desk.pidOf(focus) == p.pid ? 1 : 0); });
    });
  };
  EXPECT_TRUE(lookFollowsKeyboard()) << "the look of the programs does not follow the keyboard";
  for (const Started& p : programs) EXPECT_TRUE(current(p)) << p.program.name();
  EXPECT_EQ(desk.iconSizes(monitor.win), (std::vector<long>{16, 32, 48})) << "the monitor's icon";

  // The monitor's status window dragged round the desktop, outline and
  // window whole all the way; at each edge its Options dialog opens
  // centred on the desktop, whole, and no program moves: neither its
  // window, nor any program's screen, nor the other programs' windows.
  ASSERT_TRUE(bringForward(desk, monitor.pid, monitor.win));
  ASSERT_TRUE(waitUntil([&] { return titles(monitor) == 1; }));
  Area status = desk.front(monitor.pid);
  const std::string fault = roundTheDesktop(desk, monitor.pid, status, [&] {
    SCOPED_TRACE(::testing::Message() << "the status window at " << status);
    const std::vector<Area> others[] = {desk.frames(admin.pid), desk.frames(hold.pid)};
    run("xdotool" + pointer(status.left + 71, status.top + 1 + kBar + 314) + " click 1");
    ASSERT_TRUE(desk.titled(monitor.pid, "Options")) << "the monitor's Options did not open";
    Area options;
    EXPECT_TRUE(waitUntil([&] {
      const auto f = desk.frames(monitor.pid);
      options = f.size() == 2 && f[1] == status ? f[0] : Area{};
      return whole(desk, options);
    })) << "the dialog is not whole, or the window behind it moved: "
        << desk.front(monitor.pid);
    EXPECT_EQ(options.midX(), work.midX()) << options;
    EXPECT_EQ(desk.frames(admin.pid), others[0]);
    EXPECT_EQ(desk.frames(hold.pid), others[1]);
    run("xdotool key Escape");
    ASSERT_TRUE(desk.titled(monitor.pid, kMonitor.title));
    EXPECT_EQ(desk.frames(monitor.pid), std::vector{status}) << "the program moved when the dialog closed";
  });
  ASSERT_EQ(fault, "");
  // Back where it stood, clear of the others.
  ASSERT_EQ(dragTo(desk, monitor.pid, status, monitor.area.left, monitor.area.top), "");

  // Minimised, a program takes no place on the desktop; back, it does.
  run("xdotool windowminimize " + std::to_string(monitor.win));
  EXPECT_TRUE(waitUntil([&] { return desk.frames(monitor.pid).empty(); }))
      << "a minimised program still says what it shows";
  run("xdotool windowactivate " + std::to_string(monitor.win));
  EXPECT_TRUE(waitUntil([&] { return current(monitor); })) << "back on the desktop, it does not say so";
  for (const Started& p : programs) EXPECT_TRUE(current(p)) << p.program.name();
  EXPECT_TRUE(lookFollowsKeyboard()) << "back on the desktop, the look of the programs does not follow the keyboard";

  // The held-job manager quit by the keyboard saves its window's place;
  // started again while the administration program's window stands
  // there, it opens at that place all the same: only a window without a
  // saved place opens clear of the others.
  ASSERT_TRUE(bringForward(desk, hold.pid, hold.win));
  run("xdotool key ctrl+q");
  ASSERT_EQ(desk.ended(hold.pid), 0) << "the held-job manager did not quit";
  ASSERT_TRUE(bringForward(desk, admin.pid, admin.win));
  Area over = admin.area;
  ASSERT_EQ(dragTo(desk, admin.pid, over, std::clamp(hold.area.left, work.left, work.right - over.width()),
                   std::clamp(hold.area.top, work.top + kBar, work.bottom - over.height())),
            "");
  ASSERT_FALSE(over.apart(hold.area)) << over;
  hold.pid = desk.start(kHold, &hold.win);
  ASSERT_TRUE(hold.win);
  EXPECT_TRUE(waitUntil([&] { return desk.front(hold.pid) == hold.area; }))
      << "the saved place " << hold.area << " was left for " << desk.front(hold.pid);
  ASSERT_TRUE(bringForward(desk, hold.pid, hold.win));
  EXPECT_TRUE(waitUntil([&] { return whole(desk, hold.area); })) << "brought forward, it is not whole there";
}

// The administration program asked by the system to quit while another
// program has the keyboard: its question comes in front of that program
// with the keyboard, where a key answers it, and the program ends.
TEST_P(UnderEach, AQuitQuestionComesInFrontOfTheProgramInUse) {
  START_A_DESKTOP_UNDER(GetParam());
  Window adminWin = 0, inUse = 0;
  const int admin = desk.start(kAdmin, &adminWin);
  ASSERT_TRUE(adminWin);
  desk.start(kUpcaster, &inUse);
  ASSERT_TRUE(inUse);
  run("xdotool windowactivate " + std::to_string(inUse));
  ASSERT_TRUE(waitUntil([&] { return desk.focus() == inUse; }));

  // Where a program stands among the window manager's windows, bottom to
  // top (-1: not there).
  const auto stacking = [&](Window w) {
    const auto list = desk.property(DefaultRootWindow(desk.d()), desk.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    const auto at = std::find(list.begin(), list.end(), long(w));
    return at == list.end() ? -1 : int(at - list.begin());
  };
  ASSERT_GE(stacking(adminWin), 0);
  ASSERT_LT(stacking(adminWin), stacking(inUse));
  kill(admin, SIGTERM);
  EXPECT_TRUE(desk.titled(admin, "VEMO-ADMIN", 20)) << "no question";
  EXPECT_TRUE(waitUntil([&] { return desk.pidOf(desk.focus()) == admin; }, 10)) << "the question has not the keyboard";
  EXPECT_GT(stacking(desk.frontOf(admin)), stacking(inUse)) << "the question stands behind the program in use";
  run("xdotool key Return");
  const int status = desk.ended(admin);
  EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the answer did not reach the question, or the program failed: " << status;
}

// The monitor goes round the desktop in the first test.
TEST_P(UnderEach, EveryProgramsWindowGoesWholeToEveryEdgeAndCornerOfTheDesktop) {
  START_A_DESKTOP_UNDER(GetParam());
  const Area work = desk.workArea();
  for (const Program* p : {&kAdmin, &kHold, &kUpcaster, &kInstaller, &kDiscMenu}) {
    SCOPED_TRACE(p->title);
    Window win = 0;
    const int pid = desk.start(*p, &win);
    ASSERT_TRUE(win);
    EXPECT_EQ(desk.iconSizes(win), (std::vector<long>{16, 32, 48})) << "the program's icon is not the desktop's";
    ASSERT_TRUE(bringForward(desk, pid, win));
    Area f;
    ASSERT_TRUE(waitUntil([&] {
      f = desk.front(pid);
      const Shot now(desk);
      return now.img && count(now.img, {f}, kActiveTitle) > 2000;
    }));
    ASSERT_EQ(roundTheDesktop(desk, pid, f), "");
    if (p == &kDiscMenu) {
      // The disc menu's first button lights under the pointer and goes out
      // once the pointer leaves for the desktop.
      const Area button{f.left + 230, f.top + 140, f.left + 410, f.top + 170};
      const auto unlit = desk.pixels(button);
      run("xdotool" + pointer(f.left + 320, f.top + 155));
      EXPECT_TRUE(waitUntil([&] { return desk.pixels(button) != unlit; })) << "the button did not light";
      run("xdotool" + pointer(work.right - 20, work.top + kBar + 20));
      EXPECT_TRUE(waitUntil([&] { return desk.pixels(button) == unlit; }))
          << "the button stayed lit once the pointer left the program";
    }
    desk.end(pid);
  }
}

// The administration program held in a synchronous read of a box gone
// silent still answers the desktop: the person gives the keyboard to
// another program meanwhile, and only that one's menu bar shows, the
// waiting program's window looking inactive; the failure's alert, opened
// behind, asks for attention until the person comes to it.
TEST(X11Display, AProgramWaitingOnASilentBoxAnswersTheDesktopAndItsAlertAsksForAttention) {
  START_A_DESKTOP();
  const ScopedEnv ports("TOOLBOX_PORTMAP", pboxemu::PrivatePortMap().c_str());
  pboxemu::Emulator emu;
  emu.AddBox(pboxemu::BoxSpec{});
  pboxemu::FaultSpec silent;
  silent.mode = pboxemu::Fault::Silent;
  silent.search = false;
  silent.onlyCommand = "GET CONTEXT";
  emu.SetFault(0, silent);
  std::string err;
  ASSERT_TRUE(emu.Start(&err)) << err;
  Window other = 0, admin = 0;
  const int otherPid = desk.start(kUpcaster, &other);
  ASSERT_TRUE(other);
  int adminPid = -1;
  // The program selects the box found and asks for its settings.
  testsupport::WriteFile(world.dir.path() / "tour.txt",
                         "wait-window \"VEMO-ADMIN [ User Mode ]\" 60000\nwait-text PBOX-1\n"
                         "click-window \"VEMO-ADMIN [ User Mode ]\" 200 69\nwait 5\nmenu 132 1\nsleep 60000\n");
  {
    const ScopedEnv script("TOOLBOX_SCRIPT", (world.dir.path() / "tour.txt").c_str());
    adminPid = desk.start(kAdmin, &admin);
  }
  ASSERT_TRUE(admin);
  ASSERT_TRUE(bringForward(desk, adminPid, admin));
  ASSERT_TRUE(waitUntil([&] {
    for (const pboxemu::RequestRecord& r : emu.Requests(0))
      if (r.kind == pboxemu::RequestRecord::Command && r.command == "GET CONTEXT") return true;
    return false;
  })) << "the settings were not asked for";
  run("xdotool windowactivate " + std::to_string(other));
  const auto activeTitle = [&](int pid) {
    const Shot now(desk);
    return now.img ? count(now.img, desk.frames(pid), kActiveTitle) : 0;
  };
  // Whether any of the program's windows asks for attention.
  const auto asks = [&] {
    const auto all = desk.windowsOf(adminPid);
    return std::any_of(all.begin(), all.end(), [&](Window w) { return desk.asksAttention(w); });
  };
  EXPECT_TRUE(
      waitUntil([&] { return desk.barShown(otherPid) && !desk.barShown(adminPid) && activeTitle(adminPid) < 500; }, 4))
      << "the waiting program kept its menu bar or its active look";
  EXPECT_FALSE(asks()) << "attention asked before the alert";
  EXPECT_TRUE(waitUntil(asks, 30)) << "the alert behind did not ask for attention";
  EXPECT_EQ(desk.pidOf(desk.focus()), otherPid) << "the alert took the keyboard";
  run("xdotool windowactivate " + std::to_string(admin));
  EXPECT_TRUE(waitUntil([&] { return desk.pidOf(desk.focus()) == adminPid && !asks(); }, 10))
      << "the request for attention stayed once the person came";
}

// Japanese typed through the desktop's input method (uim's XIM bridge with
// the Anthy engine, in a Japanese locale made for the test when the system
// has none), by X input alone: romaji composed and committed into the
// held-job manager's rename field reach the box in Shift_JIS, and the
// Command key, Return and Escape work as before around the composition.
TEST(X11Display, JapaneseTypedThroughTheInputMethodReachesTheBoxInItsEncoding) {
  if (!run("command -v uim-xim && command -v localedef && test -e /usr/share/i18n/locales/ja_JP"))
    GTEST_SKIP() << "uim-xim or the locale sources are missing (scripts/install-deps installs them)";
  START_A_DESKTOP();
  const fs::path locales = world.dir.path() / "locale";
  fs::create_directories(locales);
  if (!run("locale -a | grep -qix 'ja_JP.utf-\\?8'"))
    run("localedef -i ja_JP -f UTF-8 " + (locales / "ja_JP.UTF-8").string() + " >/dev/null 2>&1");
  const ScopedEnv locpath("LOCPATH", locales.c_str()), lang("LANG", "ja_JP.UTF-8"), im("XMODIFIERS", "@im=uim"),
      language("TOOLBOX_LANG", "ja"),
      ports("TOOLBOX_PORTMAP", (pboxemu::PrivatePortMap() + "," + pboxemu::HoldPortMap()).c_str());
  testsupport::WriteFile(world.dir.path() / ".uim", "(define default-im-name 'anthy)\n");
  const int uim = testsupport::SpawnProgram({"/usr/bin/env", "uim-xim", "--engine=anthy"});
  ASSERT_GT(uim, 0);
  struct Ender {
    int pid;
    ~Ender() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } ender{uim};
  ASSERT_TRUE(waitUntil([&] {
    return !desk.property(DefaultRootWindow(desk.d()), desk.atom("XIM_SERVERS"), XA_ATOM).empty();
  })) << "the input method did not start";

  pboxemu::Emulator emu;
  addHoldingBox(emu);
  pboxemu::HeldJob job;
  job.folder = 1;
  job.name = "plan.txt";
  job.owner = "alice";
  emu.Hold().AddJob(0, job);
  std::string err;
  ASSERT_TRUE(emu.Start(&err)) << err;
  // The program chooses the box and opens the rename of its job; the
  // person types. Once the file named gate is there, it opens the rename
  // again. Each step waits for what it needs, however slow the machine.
  const fs::path gate = world.dir.path() / "gate";
  const std::string openRename =
      "click-window VemoHoldManager 80 273\nwait-item VemoHoldManager 22 30000\nclick-item VemoHoldManager 22\n";
  testsupport::WriteFile(world.dir.path() / "tour.txt",
                         "wait-item VemoHoldManager 3 30000\npopup-item VemoHoldManager 3 1\n"
                         "click-window VemoHoldManager 195 48\nwait-text plan.txt\n" +
                             openRename + "wait-file " + gate.string() + " 120000\n" + openRename);
  const ScopedEnv script("TOOLBOX_SCRIPT", (world.dir.path() / "tour.txt").c_str());
  Window win = 0;
  const int pid = desk.start(kHold, &win);
  ASSERT_TRUE(win);
  ASSERT_TRUE(bringForward(desk, pid, win));
  ASSERT_TRUE(waitUntil([&] { return desk.title(desk.frontOf(pid)) != kHold.title; })) << "the rename did not open";
  const std::string renameTitle = desk.title(desk.frontOf(pid));
  // What the keys did once the program has taken them.
  const auto settled = [] { usleep(700000); };
  // Command-A selects the name; Shift-space turns the input method on and
  // Return commits the composition (the kana as typed); with nothing
  // composed, Return sends the rename.
  run("xdotool key ctrl+a shift+space");
  run("xdotool type --delay 60 nihongo");
  run("xdotool key Return");
  settled();
  ASSERT_EQ(desk.title(desk.frontOf(pid)), renameTitle)
      << "the Return that committed the composition reached the dialog";
  run("xdotool key Return");
  const std::string kana = "\x82\xc9\x82\xd9\x82\xf1\x82\xb2";  // にほんご in Shift_JIS
  const auto named = [&] {
    const auto jobs = emu.Hold().Jobs(0);
    return jobs.size() == 1 && jobs[0].name == kana;
  };
  EXPECT_TRUE(waitUntil(named, 30)) << "the box did not get the name in Shift_JIS";
  EXPECT_TRUE(desk.titled(pid, kHold.title, 10)) << "Return did not send the rename";
  // Opened again: Escape drops a composition, and with nothing composed
  // closes the rename unsent.
  testsupport::WriteFile(gate, "");
  ASSERT_TRUE(desk.titled(pid, renameTitle, 30)) << "the rename did not open again";
  run("xdotool type --delay 60 ka");
  run("xdotool key Escape");
  settled();
  EXPECT_EQ(desk.title(desk.frontOf(pid)), renameTitle) << "the Escape that dropped the composition reached the dialog";
  run("xdotool key Escape");
  EXPECT_TRUE(desk.titled(pid, kHold.title, 10)) << "Escape did not close the rename";
  EXPECT_TRUE(named()) << "the rename closed by Escape renamed";
  desk.end(pid);
}

// Under each window manager, the suite's windows live among other programs'
// windows as theirs do: another program's window opens where it opens
// without the suite (unless a suite window stands there); each program's
// window refuses fullscreen, maximised and another size; each program comes
// forward by a click on its window, by the task bar (the window manager's
// activation, as a task bar asks) and by Alt+Tab; a panel added after the
// start leaves every window inside the new work area, the bar at its top;
// a dialog, a menu and a pop-up opened at the screen's edges stand whole.
TEST_P(UnderEach, TheSuitesWindowsLiveAmongOtherProgramsWindows) {
  START_A_DESKTOP_UNDER(GetParam());
  if (!run("command -v xmessage")) GTEST_SKIP() << "xmessage is missing (scripts/install-deps installs x11-utils)";
  // A box the held-job manager finds once the emulator starts.
  const ScopedEnv ports("TOOLBOX_PORTMAP", (pboxemu::PrivatePortMap() + "," + pboxemu::HoldPortMap()).c_str());
  pboxemu::Emulator emu;
  std::string err;
  // Another program's window: where the window manager puts it.
  const auto another = [&] {
    const int pid = testsupport::SpawnProgram({"/usr/bin/env", "xmessage", "-title", "another", "another program"});
    Area at;
    std::string id;
    if (run("timeout 30 xdotool search --sync --name '^another$' | head -1", &id) &&
        id.find_first_of("0123456789") == 0) {
      usleep(500000);  // placed, the window manager moves it no more
      at = desk.geometry(Window(std::stoul(id)));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return at;
  };
  const Area before = another();
  ASSERT_FALSE(before.empty());
  struct Started {
    const Program& program;
    int pid = -1;
    Window win = 0;
  } programs[] = {{kAdmin}, {kHold}, {kMonitor}};
  std::vector<Area> suite;
  for (Started& p : programs) {
    SCOPED_TRACE(p.program.name());
    p.pid = desk.start(p.program, &p.win);
    ASSERT_TRUE(p.win);
    ASSERT_TRUE(bringForward(desk, p.pid, p.win));
    const Area area = desk.front(p.pid);
    keepsItsSize(desk, p.pid, p.win, area);
    suite.push_back(area);
  }
  const Area after = another();
  const bool free = std::all_of(suite.begin(), suite.end(), [&](const Area& a) { return a.apart(before); });
  EXPECT_TRUE(free ? after == before
                   : std::all_of(suite.begin(), suite.end(), [&](const Area& a) { return a.apart(after); }))
      << "another program's window opened at " << after << ", without the suite at " << before;

  // A point of a program's window no other window covers.
  const auto clear = [&](const Started& p) {
    const Area f = desk.front(p.pid);
    for (int y = f.top + kBar / 2; y < f.bottom; y += 25)
      for (int x = f.left + 30; x < f.right; x += 25)
        if (std::none_of(std::begin(programs), std::end(programs),
                         [&](const Started& o) { return &o != &p && desk.front(o.pid).has(x, y); }))
          return std::pair{x, y};
    return std::pair{-1, -1};
  };
  const auto inFront = [&](const Started& p) {
    return waitUntil([&] { return desk.pidOf(desk.focus()) == p.pid && desk.barShown(p.pid); }, 20);
  };
  for (const Started& p : programs) {
    SCOPED_TRACE(p.program.name());
    const Started& other = &p == &programs[0] ? programs[1] : programs[0];
    ASSERT_TRUE(bringForward(desk, other.pid, other.win)) << "the task bar did not bring it forward";
    const auto [x, y] = clear(p);
    ASSERT_GE(x, 0) << "covered whole";
    run("xdotool" + pointer(x, y) + " click 1");
    EXPECT_TRUE(inFront(p)) << "a click on its window did not bring it forward";
  }
  // Alt+Tab (Alt held while Tab goes down) gives the keyboard to the
  // program used before the monitor, the window manager naming its window
  // active and its window standing above the others'; again, back.
  const Window root = DefaultRootWindow(desk.d());
  for (const Started* p : {&programs[0], &programs[2]}) {
    SCOPED_TRACE(p->program.name());
    run("xdotool keydown alt sleep 0.2 key Tab sleep 0.3 keyup alt");
    EXPECT_TRUE(inFront(*p) && waitUntil([&] {
                  const auto active = desk.property(root, desk.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
                  const auto stack = desk.property(root, desk.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
                  const auto top = std::find_if(stack.rbegin(), stack.rend(), [&](long w) {
                    return std::any_of(std::begin(programs), std::end(programs),
                                       [&](const Started& o) { return desk.pidOf(w) == o.pid; });
                  });
                  return active.size() == 1 && desk.pidOf(active[0]) == p->pid && top != stack.rend() &&
                         desk.pidOf(*top) == p->pid;
                }))
        << "Alt+Tab did not bring it forward";
  }

  // A panel of the test's own comes at the top: the windows stay inside
  // the work area that is left, the bar at its top.
  const Area work = desk.workArea();
  XSetWindowAttributes attrs{};
  attrs.background_pixel = 0x808080;
  const Window panel = XCreateWindow(desk.d(), DefaultRootWindow(desk.d()), 0, 0,
                                     unsigned(DisplayWidth(desk.d(), DefaultScreen(desk.d()))), 60, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWBackPixel, &attrs);
  const long dock = long(desk.atom("_NET_WM_WINDOW_TYPE_DOCK"));
  XChangeProperty(desk.d(), panel, desk.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  const long strut[12] = {0, 0, 60, 0, 0, 0, 0, 0, 0, DisplayWidth(desk.d(), DefaultScreen(desk.d())) - 1, 0, 0};
  XChangeProperty(desk.d(), panel, desk.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  XChangeProperty(desk.d(), panel, desk.atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  XSizeHints place{};
  place.flags = USPosition;
  XSetWMNormalHints(desk.d(), panel, &place);
  XMapWindow(desk.d(), panel);
  XFlush(desk.d());
  ASSERT_TRUE(waitUntil([&] { return desk.workArea().top == 60; }, 20)) << "the panel took no room: " << work;
  const Area inside = desk.workArea();
  EXPECT_TRUE(waitUntil([&] {
    return std::all_of(std::begin(programs), std::end(programs), [&](const Started& p) {
      const auto frames = desk.frames(p.pid);
      return !frames.empty() &&
             std::all_of(frames.begin(), frames.end(), [&](const Area& f) { return f.within(inside); });
    });
  })) << "a window stayed outside the work area "
      << inside;
  const Started& admin = programs[0];
  ASSERT_TRUE(bringForward(desk, admin.pid, admin.win)) << "no bar at the new work area's top";

  // Its window in the work area's bottom-right corner: a menu pulled down
  // from the bar at the top edge, then a dialog, stand whole.
  Area f = desk.front(admin.pid);
  ASSERT_EQ(dragTo(desk, admin.pid, f, inside.right - f.width(), inside.bottom - f.height()), "");
  const auto at = [&](int x, int y) { return pointer(inside.left + x, inside.top + y); };
  // Whether a program shows a menu (an X window other than its bar)
  // whole inside the work area.
  Area menu;
  const auto menuWhole = [&](long pid) {
    return waitUntil([&] {
      menu = {};
      for (Window w : desk.windowsOf(pid, false))
        if (const Area a = desk.geometry(w); a.top != inside.top) menu = a;
      const auto px = desk.pixels(Area{menu.left + 1, menu.top + 1, menu.right - 4, menu.top + 4});  // less the shadow
      return !menu.empty() && menu.within(inside) && std::count(px.begin(), px.end(), kMenu) > long(px.size()) / 2;
    });
  };
  run("xdotool" + at(268, 8) + " click 1");
  EXPECT_TRUE(menuWhole(admin.pid)) << "the menu at " << menu;
  run("xdotool" + at(310, 65) + " click 1");
  ASSERT_TRUE(desk.titled(admin.pid, "Search Settings")) << "Setup > Search Settings... did not open";
  EXPECT_TRUE(waitUntil([&] { return whole(desk, desk.front(admin.pid)); })) << desk.front(admin.pid);
  run("xdotool key Escape");
  EXPECT_TRUE(desk.titled(admin.pid, kAdmin.title));
  // The held-job manager's window in that corner too: Browse finds a box,
  // and the device pop-up the program then opens stands whole.
  addHoldingBox(emu);
  ASSERT_TRUE(emu.Start(&err)) << err;
  const Started& hold = programs[1];
  ASSERT_TRUE(bringForward(desk, hold.pid, hold.win));
  f = desk.front(hold.pid);
  ASSERT_EQ(dragTo(desk, hold.pid, f, inside.right - f.width(), inside.bottom - f.height()), "");
  run("xdotool" + pointer(f.left + 1 + 510, f.top + 1 + kBar + 18) + " click 1");
  EXPECT_TRUE(menuWhole(hold.pid)) << "the device pop-up at " << menu;
  XDestroyWindow(desk.d(), panel);
  XFlush(desk.d());
}

#else
TEST(X11Display, NeedsTheToolboxBuiltWithX11) { GTEST_SKIP() << "the toolbox was built without X11"; }
#endif

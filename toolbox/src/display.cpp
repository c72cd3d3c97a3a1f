// The screen's framebuffer and its backend: headless, or the X11 desktop,
// where each window, the menu bar and a menu pulled down stands as an X
// window of its own, and the X server's mouse and keys turn into events.
#include "toolbox/display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "display_backend.h"
#include "screen_internal.h"
#include "toolbox/clock.h"
#include "toolbox/menus.h"
#include "toolbox/windows.h"

namespace {

struct DisplayState {
  bool inited = false;
  bool headless = true;
  short width = 1024;
  short height = 768;
  // Headless, the screen programs and tests look at; on a desktop only
  // asked for by a screenshot, so its pages are not touched until then.
  UInt32* fb = nullptr;
  CGrafPtr port = nullptr;
  std::unique_ptr<tb::detail::DisplayBackend> backend;
  UInt64 presented = 0;
  std::string shotAtExit;
  bool presenting = false;
  // When the last frame went out, and when one drawn since is due (0: none
  // is waiting).
  UInt64 lastFrame = 0;
  UInt64 frameDue = 0;
  // When the program last looked for input, the cursor it asked for, and
  // whether the busy cursor stands in for it.
  UInt64 lastIdle = 0;
  int cursor = 0;
  bool busy = false;
};

// A screen shows a frame per refresh: what is drawn within one refresh goes
// out together at its end, not piece by piece, so that a program answering
// the network between two drawings does not wait for each to be sent.
constexpr UInt64 kFrameMicros = 16000;
// A program that has not looked for input for this long is busy.
constexpr UInt64 kBusyMicros = 500000;

DisplayState& ds() {
  static DisplayState& s = *new DisplayState;
  return s;
}

// The screen's size is asked of QuickDraw before any window is made.
const bool gScreenHooked = (tb::SetScreenHook(&tb::InitDisplay), true);

// True when text names a size the screen can take.
bool parseSize(const char* text, short* w, short* h) {
  if (!text || !*text) return false;
  int a = 0, b = 0;
  if (std::sscanf(text, "%dx%d", &a, &b) != 2 || a < 320 || b < 240 || a > 8192 || b > 8192) return false;
  *w = short(a);
  *h = short(b);
  return true;
}

// Changes with everything the screen shows; the menu bar shows only while
// the program is in front.
UInt64 sceneVersion() {
  return 0x9E3779B97F4A7C15ull + tb::detail::WindowsVersion() * 1000003u + tb::detail::MenusVersion() * 31 +
         tb::detail::ApplicationSuspended();
}

std::string programName() {
  const char* name = program_invocation_short_name;
  return name && *name ? name : "toolbox";
}

// The desktop names the program by its front window, else by its own name.
std::string frontTitle() {
  if (WindowRef front = FrontWindow()) {
    Str255 title;
    GetWTitle(front, title);
    if (title[0]) return pstr::str(title);
  }
  return programName();
}

Rect wholeScreen() { return Rect{0, 0, ds().height, ds().width}; }

void composite(const Rect& clip = wholeScreen()) {
  auto& d = ds();
  tb::detail::CompositeWindows(d.fb, d.width, d.width, d.height, clip);
  tb::detail::CompositeMenus(d.fb, d.width, d.width, d.height);
}

void paintSurface(const tb::detail::Surface& s, UInt32* buffer, int stride) {
  using Kind = tb::detail::Surface::Kind;
  if (s.kind == Kind::kMenuBar || s.kind == Kind::kMenu)
    tb::detail::PaintMenuSurface(s, buffer, stride);
  else if (s.kind != Kind::kOutline)
    tb::detail::PaintWindowSurface(s, buffer, stride);
}

// Immediately: the frame goes out even within a refresh that already
// showed one.
void present(bool immediately = false) {
  auto& d = ds();
  if (!d.backend || d.presenting) return;
  UInt64 v = sceneVersion();
  if (v == d.presented) {
    d.frameDue = 0;
    return;
  }
  const UInt64 now = tb::MonotonicMicros();
  if (!immediately && now < d.lastFrame + kFrameMicros) {
    d.frameDue = d.lastFrame + kFrameMicros;
    return;
  }
  d.lastFrame = now;
  d.frameDue = 0;
  d.presenting = true;  // drawing frames must not come back here
  // Each window, the menu bar (only while the program is in front: the
  // desktop has a single bar, the one of the program in use), a menu
  // pulled down and a drag outline stand on the desktop as windows of
  // their own, front to back: the menu, the outline, the bar, the windows.
  std::vector<tb::detail::Surface> windows, surfaces;
  tb::detail::WindowsSurfaces(&windows);
  tb::detail::MenusSurfaces(&surfaces, !tb::detail::ApplicationSuspended());
  const bool outline = !windows.empty() && windows.front().kind == tb::detail::Surface::Kind::kOutline;
  if (outline) surfaces.insert(surfaces.begin() + (tb::detail::MenuOpen() ? 1 : 0), windows.front());
  surfaces.insert(surfaces.end(), windows.begin() + (outline ? 1 : 0), windows.end());
  // An untitled window (an alert) goes by the program's name on the
  // desktop's task bar.
  for (tb::detail::Surface& s : surfaces)
    if (s.title.empty()) s.title = programName();
  // The menu's state first: a menu pulled down holds the pointer before it
  // shows.
  d.backend->holdPointer(tb::detail::MenuOpen());
  d.backend->present(surfaces, paintSurface);
  d.backend->setTitle(frontTitle());
  d.presented = sceneVersion();
  d.presenting = false;
}

// At exit: the screenshot asked for, then the windows go, while QuickDraw's
// tables and the fonts (made before this was registered, so torn down after
// it) still work.
void atExit() {
  auto& d = ds();
  if (!d.shotAtExit.empty() && tb::SaveScreenPNG(d.shotAtExit.c_str()) != noErr)
    std::fprintf(stderr, "toolbox: cannot write the screenshot %s\n", d.shotAtExit.c_str());
  tb::DisposeAllWindows();
}

}  // namespace

void tb::InitDisplay() {
  auto& d = ds();
  if (d.inited) return;
  d.inited = true;
  const bool sized = parseSize(std::getenv("TOOLBOX_SCREEN"), &d.width, &d.height);
  const char* headless = std::getenv("TOOLBOX_HEADLESS");
  const char* display = std::getenv("DISPLAY");
  const bool wantHeadless = (headless && *headless && std::string(headless) != "0") || !display || !*display;
  if (!wantHeadless) {
    // On a desktop the screen is the desktop's (its work area), so that a
    // window goes wherever the person can see it.
    std::string why;
    d.backend = tb::detail::MakeX11Backend(&d.width, &d.height, sized, &why);
    if (!d.backend) std::fprintf(stderr, "toolbox: no X11 display (%s); running headless\n", why.c_str());
  }
  d.headless = !d.backend;
  const std::size_t pixels = std::size_t(d.width) * d.height;
  d.fb = static_cast<UInt32*>(std::calloc(pixels, sizeof(UInt32)));
  if (!d.fb) std::abort();
  if (d.headless) std::fill(d.fb, d.fb + pixels, tb::PackPixel(0x6E, 0x7F, 0x96));
  d.port = tb::NewPortOverBuffer(d.fb, SInt32(d.width) * 4, d.width, d.height);
  tb::SetScreenPort(d.port);
  tb::SetFlushHook([](CGrafPtr) { tb::FlushDisplay(); });

  if (const char* shot = std::getenv("TOOLBOX_SCREENSHOT"); shot && *shot) d.shotAtExit = shot;
  DisposeRgn(NewRgn());
  tb::detail::InitFonts();
  std::atexit(atExit);
}

bool tb::DisplayIsHeadless() {
  InitDisplay();
  return ds().headless;
}

short tb::ScreenWidth() {
  InitDisplay();
  return ds().width;
}
short tb::ScreenHeight() {
  InitDisplay();
  return ds().height;
}
Rect tb::ScreenBounds() {
  InitDisplay();
  return Rect{0, 0, ds().height, ds().width};
}

CGrafPtr tb::CompositeScreen() {
  InitDisplay();
  composite();
  return ds().port;
}

UInt32 tb::ScreenPixel(int h, int v) {
  InitDisplay();
  if (h < 0 || v < 0 || h >= ds().width || v >= ds().height) return 0;
  return ds().fb[std::size_t(v) * ds().width + h];
}

OSErr tb::SaveScreenPNG(const char* path) {
  if (!path) return paramErr;
  InitDisplay();
  composite();
  return tb::WritePNG(path, ds().fb, SInt32(ds().width) * 4, ds().width, ds().height);
}

void tb::FlushDisplay() {
  if (!ds().inited) return;
  // A program's own flush asks for its drawing to be seen now (a button's
  // flash, a progress shown before a long piece of work): no refresh waits.
  present(true);
}

// ---------------------------------------------------------------------------

void tb::detail::DisplayIdle() {
  InitDisplay();
  auto& d = ds();
  if (!d.backend) return;
  d.lastIdle = tb::MonotonicMicros();
  if (d.busy) {
    d.busy = false;
    d.backend->setCursor(d.cursor);
  }
  d.backend->poll();
  present();
}

void tb::detail::DisplayAnswer() {
  auto& d = ds();
  if (!d.backend || tb::detail::InEventWait()) return;
  if (!d.busy && tb::MonotonicMicros() - d.lastIdle > kBusyMicros) {
    d.busy = true;
    d.backend->setCursor(4);
  }
  present(true);
}

SInt64 tb::detail::MicrosToDisplayFrame() {
  const auto& d = ds();
  if (!d.frameDue) return -1;
  const UInt64 now = tb::MonotonicMicros();
  return d.frameDue > now ? SInt64(d.frameDue - now) : 0;
}

void tb::detail::DisplayFrameIfDue() {
  if (ds().frameDue && tb::MonotonicMicros() >= ds().frameDue) present();
}

bool tb::detail::DisplayHasLiveInput() { return ds().backend && ds().backend->live(); }

void tb::detail::DisplayBeep() {
  if (ds().backend) ds().backend->beep();
}

void tb::detail::BringProgramForward() {
  if (ds().backend) ds().backend->comeForward();
}

void tb::detail::DisplaySetCursor(int kind) {
  ds().cursor = kind;
  if (ds().backend && !ds().busy) ds().backend->setCursor(kind);
}

void tb::detail::DisplayAskAttention() {
  if (ds().backend) ds().backend->askAttention(true);
}

void tb::detail::DisplayPlaceCaret(Point global) {
  if (ds().backend) ds().backend->placeCaret(global);
}

void tb::detail::DisplayOwnClipboard() {
  if (ds().backend) ds().backend->ownClipboard();
}

tb::detail::DisplayBackend::Clipboard tb::detail::DisplayClipboardText(std::string* text) {
  if (!ds().backend) return DisplayBackend::Clipboard::kLocal;
  return ds().backend->clipboardText(text);
}

Point tb::detail::DisplayPlaceClear(const Rect& frame, const Rect& area, bool kept) {
  if (!ds().backend) return Point{0, 0};
  return ds().backend->placeClear(frame, area, kept);
}

Point tb::detail::PlaceClear(const Rect& frame, const std::vector<Rect>& taken, const Rect& area, short gap) {
  auto areaOf = [](const Rect& a, const Rect& b) {
    const long w = std::min<long>(a.right, b.right) - std::max<long>(a.left, b.left);
    const long h = std::min<long>(a.bottom, b.bottom) - std::max<long>(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
  };
  // The best places lie where the frame stands, against an edge of the
  // area or beside what is taken, on any of its sides.
  std::vector<long> xs{0, long(area.left) - frame.left, long(area.right) - frame.right};
  std::vector<long> ys{0, long(area.top) - frame.top, long(area.bottom) - frame.bottom};
  for (const Rect& t : taken) {
    xs.push_back(long(t.right) + gap - frame.left);
    xs.push_back(long(t.left) - gap - frame.right);
    ys.push_back(long(t.bottom) + gap - frame.top);
    ys.push_back(long(t.top) - gap - frame.bottom);
  }
  const long size = long(frame.right - frame.left) * (frame.bottom - frame.top);
  // What falls outside the area cannot be reached at all, what covers
  // another program can be raised: the first counts before the second,
  // and both before the way the window goes from where its program put it.
  using Rank = std::tuple<long, long, long, long, long>;
  std::optional<Rank> best;
  for (long dy : ys) {
    for (long dx : xs) {
      if (std::abs(dx) > 16000 || std::abs(dy) > 16000) continue;
      const Rect r{SInt16(frame.top + dy), SInt16(frame.left + dx), SInt16(frame.bottom + dy),
                   SInt16(frame.right + dx)};
      const long out = size - areaOf(r, area);
      long over = 0;
      for (const Rect& t : taken)
        over +=
            areaOf(r, Rect{SInt16(t.top - gap), SInt16(t.left - gap), SInt16(t.bottom + gap), SInt16(t.right + gap)});
      const Rank rank{out, over, std::abs(dx) + std::abs(dy), frame.top + dy, frame.left + dx};
      if (!best || rank < *best) best = rank;
    }
  }
  if (!best) return Point{0, 0};
  return Point{SInt16(std::get<3>(*best) - frame.top), SInt16(std::get<4>(*best) - frame.left)};
}

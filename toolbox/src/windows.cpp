// Window Manager: the window list in front-to-back order, each window's
// port, pixels and frame, its parts found, dragged, grown and zoomed, the
// update regions, and the screen composed from the windows.
#include "toolbox/windows.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <vector>

#include "controls_internal.h"
#include "display_backend.h"
#include "screen_internal.h"
#include "toolbox/clock.h"
#include "toolbox/display.h"
#include "toolbox/drawntext.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"

#if __has_include("toolbox/resources.h")
#include "toolbox/resources.h"
#define TB_HAVE_RESOURCES 1
#endif

// The record behind every WindowRef handed out here. The content's place is kept as a global
// origin plus a size; the structure, title bar and boxes are all computed from that place and
// procID rather than stored.
struct WindowRecord {
  // An offscreen buffer exactly width by height, made in NewCWindow and resized by SizeWindow; its
  // owner is set to this record so GetWindowFromPort can find the window again.
  CGrafPtr port = nullptr;
  short procID = documentProc;
  bool goAway = false;
  bool visible = false;
  bool hilited = false;
  bool collapsed = false;
  bool zoomed = false;  // in the standard (zoomed-out) state
  // Set between BeginUpdate and EndUpdate; NextUpdateEvent skips the window meanwhile, so one
  // update is not reported twice.
  bool inUpdate = false;
  // Until SetWindowStandardState is called, GetWindowStandardState computes defaultStdState afresh
  // each time.
  bool stdStateSet = false;
  short kind = kApplicationWindowKind;
  long refCon = 0;
  Str255 title{};
  RGBColor content{0xFFFF, 0xFFFF, 0xFFFF};
  Point origin{0, 0};  // global top-left of the content
  short width = 0;
  short height = 0;
  RgnHandle updateRgn = nullptr;  // buffer coordinates (0, 0 = top-left pixel)
  // Holds the port's visible region while an update is under way, so EndUpdate can put it back.
  RgnHandle savedVis = nullptr;
  Rect stdState{};
  // Starts as the content rectangle at creation; ZoomWindow overwrites it only when zooming out
  // from the user state.
  Rect userState{};
  // The frame, drawn once per change of its look and copied at every
  // composite.
  CGrafPtr framePort = nullptr;
  // True until renderFrame has drawn framePort for the current look; ensureFrame clears it after
  // drawing.
  bool frameDirty = true;
  // The part drawn as pressed while trackBoxPart follows the mouse; 0 when none is.
  WindowPartCode pressed = 0;
  // Starts at 1 and only grows, through markFrame; WindowsVersion and the surface versions read
  // it.
  UInt64 frameVersion = 1;
  // Tells the compositor a new window from one that stood at the same
  // address before it.
  UInt64 serial = 0;
  // Makes firstShow act once in a window's life, even for windows it does not place.
  bool everShown = false;
  bool placeKept = false;  // its program restored a place it had saved
};

namespace {

// Title bar height, box size and grow box size in pixels; kTitleBar and kGrowBox are also what
// GetThemeMetric reports.
constexpr short kTitleBar = 20;
constexpr short kBoxSize = 12;
constexpr short kGrowBox = 15;

// An activate or deactivate waiting for NextActivateEvent; the deque hands them out in the order
// reconsiderFront and HideWindow queued them.
struct PendingActivate {
  WindowRecord* window;
  bool active;
};

// The last press on a title bar that moved nothing: a second press there
// soon after is the second click of a double-click.
struct TitleClick {
  // Cleared when that window is disposed, when a drag moves a window, or when the double-click is
  // used.
  WindowRecord* window = nullptr;
  UInt32 releasedAt = 0;
  Point where{};
};

// All Window Manager state; windows holds every window, hidden ones included, and its order is the
// only stacking order there is.
struct WMState {
  std::vector<WindowRecord*> windows;  // front to back
  TitleClick titleClick;
  // The window that was last told it is active, or null; reconsiderFront compares it with the
  // front window to decide what to queue.
  WindowRecord* active = nullptr;
  std::deque<PendingActivate> activates;
  // Bumped by any change of order, visibility, place or size, so WindowsVersion changes too.
  UInt64 orderVersion = 1;
  // When set, outline is a rectangle in global coordinates that CompositeWindows and
  // WindowsSurfaces draw over the windows.
  bool haveOutline = false;
  Rect outline{};
  bool suspended = false;  // another program of the desktop has the keyboard
};

// Allocated once and never freed, so no static destructor runs for it and windows can still be
// disposed during exit.
WMState& wm() {
  static WMState& s = *new WMState;
  return s;
}

// Every public entry point checks its WindowRef here first; a pointer not in the list makes the
// call do nothing or return an error or zero.
bool isWindow(WindowRef w) {
  if (!w) return false;
  auto& v = wm().windows;
  return std::find(v.begin(), v.end(), w) != v.end();
}

// --- frame geometry --------------------------------------------------------

bool hasTitleBar(const WindowRecord* w) {
  // The three box procs have no title bar; every other procID, including unknown ones, gets one.
  switch (w->procID) {
    case dBoxProc:
    case plainDBox:
    case altDBoxProc:
      return false;
    default:
      return true;
  }
}
// A document window has a title bar and is not a movable modal dialog; such windows are the only
// collapsible ones and the ones firstShow places.
bool isDocument(const WindowRecord* w) { return hasTitleBar(w) && w->procID != movableDBoxProc; }
bool hasGrow(const WindowRecord* w) { return w->procID == documentProc || w->procID == zoomDocProc; }
bool hasZoom(const WindowRecord* w) { return w->procID == zoomDocProc || w->procID == zoomNoGrow; }
bool hasCollapse(const WindowRecord* w) { return isDocument(w); }

// dBoxProc gets a three-pixel double border and altDBoxProc a two-pixel shadow on its right and
// bottom; all others get a one-pixel border and no shadow.
short borderOf(const WindowRecord* w) { return w->procID == dBoxProc ? 3 : 1; }
short shadowOf(const WindowRecord* w) { return w->procID == altDBoxProc ? 2 : 0; }
short titleOf(const WindowRecord* w) { return hasTitleBar(w) ? kTitleBar : 0; }

// Global coordinates. For origin (v 100, h 50), width 200 and height 150 this is top 100, left 50,
// bottom 250, right 250.
Rect contentRect(const WindowRecord* w) {
  return Rect{w->origin.v, w->origin.h, SInt16(w->origin.v + w->height),
              SInt16(w->origin.h + w->width)};
}

// The content grown by the border on every side, by the title bar above, and by the shadow on the
// right and bottom. For the documentProc window above: b 1, t 20, s 0, giving top 79, left 49,
// bottom 251, right 251.
Rect structureRect(const WindowRecord* w) {
  Rect c = contentRect(w);
  short b = borderOf(w), s = shadowOf(w), t = titleOf(w);
  // A collapsed window keeps only its title bar and border; the content's height drops out of the
  // structure.
  if (w->collapsed) c.bottom = c.top;
  return Rect{SInt16(c.top - b - t), SInt16(c.left - b), SInt16(c.bottom + b + s),
              SInt16(c.right + b + s)};
}

// The band inside the border above the content, without the shadow; for the example above that is
// top 80, left 50, bottom 100, right 250.
Rect titleBarRect(const WindowRecord* w) {
  Rect s = structureRect(w);
  short b = borderOf(w);
  return Rect{SInt16(s.top + b), SInt16(s.left + b), SInt16(s.top + b + titleOf(w)),
              SInt16(s.right - b - shadowOf(w))};
}

Rect boxAt(const Rect& title, short left) {
  // Centres the box vertically in the bar: (20 - 12) / 2 puts its top 4 pixels below the bar's
  // top.
  short top = SInt16(title.top + (kTitleBar - kBoxSize) / 2);
  return Rect{top, left, SInt16(top + kBoxSize), SInt16(left + kBoxSize)};
}
Rect closeBoxRect(const WindowRecord* w) {
  Rect t = titleBarRect(w);
  return boxAt(t, SInt16(t.left + 8));
}
Rect collapseBoxRect(const WindowRecord* w) {
  Rect t = titleBarRect(w);
  // The collapse box sits 8 pixels in from the bar's right end, so with the bar's right at 250 it
  // spans 230 to 242.
  return boxAt(t, SInt16(t.right - 8 - kBoxSize));
}
Rect zoomBoxRect(const WindowRecord* w) {
  Rect t = titleBarRect(w);
  // With a collapse box the zoom box stands 6 pixels to its left: right edge 250 - 8 - 12 - 6 =
  // 224, left edge 212.
  short right = hasCollapse(w) ? SInt16(t.right - 8 - kBoxSize - 6) : SInt16(t.right - 8);
  return boxAt(t, SInt16(right - kBoxSize));
}
// The bottom-right 15 by 15 pixels of the content, shared with the program's drawing; FindWindow
// reports inGrow there only for windows that can grow.
Rect growBoxRect(const WindowRecord* w) {
  Rect c = contentRect(w);
  return Rect{SInt16(c.bottom - kGrowBox), SInt16(c.right - kGrowBox), c.bottom, c.right};
}

// Half-open: a point on the right or bottom edge is outside.
bool inRect(Point p, const Rect& r) {
  return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right;
}

// --- ports -------------------------------------------------------------------

void fillBuffer(WindowRecord* w, const Rect& bufferRect) {
  // bufferRect is in buffer coordinates and is moved by the port bounds into local ones before
  // erasing; the port and its back colour are restored afterwards.
  tb::PortSaver save;
  SetPort(w->port);
  Rect pr;
  GetPortBounds(w->port, &pr);
  Rect r = bufferRect;
  OffsetRect(&r, pr.left, pr.top);
  RGBColor oldBack;
  GetBackColor(&oldBack);
  RGBBackColor(&w->content);
  EraseRect(&r);
  RGBBackColor(&oldBack);
}

// The frame's version tells the compositor (the window's part of the
// screen is put together again).
void markFrame(WindowRecord* w) {
  // Makes the next composite draw the frame again and tells the compositor that the window's look
  // changed.
  w->frameDirty = true;
  ++w->frameVersion;
}

// The order's version tells the compositor to look at what changed place.
void orderChanged() { ++wm().orderVersion; }

// A drag outline over the screen (its place tells the compositor), or none.
void showOutline(const Rect& r) {
  wm().haveOutline = true;
  wm().outline = r;
}
void hideOutline() { wm().haveOutline = false; }

// Activation follows the frontmost visible window: the old one is told it
// is deactivated, the new one that it is activated.
// While the program is in the background no window is active.
void reconsiderFront() {
  // The deactivation of the old window is queued before the activation of the new one, so the
  // program sees them in that order.
  WindowRecord* front = wm().suspended ? nullptr : FrontWindow();
  if (front == wm().active) return;
  if (wm().active) {
    wm().active->hilited = false;
    markFrame(wm().active);
    wm().activates.push_back({wm().active, false});
  }
  if (front) {
    front->hilited = true;
    markFrame(front);
    wm().activates.push_back({front, true});
  }
  wm().active = front;
}

// Replaces whatever the update region held with the whole buffer.
void invalidateAll(WindowRecord* w) {
  SetRectRgn(w->updateRgn, 0, 0, w->width, w->height);
}

// The window is taken out first, so it never appears twice. kFirstWindowOfClass puts it in front,
// a null or unknown behind puts it last, and any other window puts it directly behind that one.
void placeBehind(WindowRecord* w, WindowRef behind) {
  auto& v = wm().windows;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  if (behind == kFirstWindowOfClass) {
    v.insert(v.begin(), w);
  } else if (!behind || !isWindow(behind)) {
    v.push_back(w);
  } else {
    v.insert(std::find(v.begin(), v.end(), behind) + 1, w);
  }
  orderChanged();
}

// A document window (one with a title bar that is no modal dialog's)
// shown for the first time opens clear of the windows other programs show
// on the desktop, as near as it can to where its program put it: programs
// started one after another would otherwise open their windows over one
// another. Dialogs and alerts stay where their programs put them, and so
// does a window whose place is the person's (tb::KeepWindowPlace): it is
// only told to the other programs.
void firstShow(WindowRecord* w) {
  // everShown is set before the kind check, so dialogs are also never placed on a later show.
  if (w->everShown) return;
  w->everShown = true;
  if (!isDocument(w)) return;
  const Rect area{SInt16(GetMBarHeight()), 0, tb::ScreenHeight(), tb::ScreenWidth()};
  // Gets back an offset that clears the other programs' windows within the area below the menu
  // bar; the window moves only when the offset is not zero, and placeKept is passed through.
  const Point by = tb::detail::DisplayPlaceClear(structureRect(w), area, w->placeKept);
  if (by.h || by.v) MoveWindow(w, SInt16(w->origin.h + by.h), SInt16(w->origin.v + by.v), false);
}

// An alert or a modal dialog that opens while the person uses another
// program waits for them: the desktop is asked to show it.
void askIfAway(const WindowRecord* w) {
  // Only while another program has the keyboard, and only for the three modal dialog procs.
  if (wm().suspended && (w->procID == dBoxProc || w->procID == movableDBoxProc || w->procID == altDBoxProc))
    tb::detail::DisplayAskAttention();
}

// The standard state fills the screen with a 3-pixel margin, its top low enough for the frame and
// title bar to clear the menu bar: with a 20-pixel menu bar a document window gets top 20 + 1 + 20
// + 2 = 43.
Rect defaultStdState(const WindowRecord* w) {
  Rect s = tb::ScreenBounds();
  short top = SInt16(GetMBarHeight() + borderOf(w) + titleOf(w) + 2);
  return Rect{top, SInt16(s.left + 3), SInt16(s.bottom - 3), SInt16(s.right - 3)};
}

// --- frame drawing -----------------------------------------------------------

RGBColor rgb(UInt8 r, UInt8 g, UInt8 b) { return RGBColor{UInt16(r * 257), UInt16(g * 257), UInt16(b * 257)}; }

void paint(const Rect& r, const RGBColor& c) {
  RGBForeColor(&c);
  PaintRect(&r);
}
void frame(const Rect& r, const RGBColor& c) {
  RGBForeColor(&c);
  FrameRect(&r);
}

// Pressed boxes are dark with a white mark, others light with a dark mark; the zoom box gets an
// inner frame, the collapse box two horizontal lines, and the close box no mark.
void drawBox(const Rect& r, WindowPartCode part, bool pressed) {
  paint(r, pressed ? rgb(0x60, 0x60, 0x60) : rgb(0xF4, 0xF4, 0xF4));
  frame(r, rgb(0x50, 0x50, 0x50));
  RGBColor mark = pressed ? rgb(0xFF, 0xFF, 0xFF) : rgb(0x50, 0x50, 0x50);
  RGBForeColor(&mark);
  if (part == inZoomOut) {
    Rect in = Rect{SInt16(r.top + 3), SInt16(r.left + 3), SInt16(r.bottom - 5), SInt16(r.right - 5)};
    FrameRect(&in);
  } else if (part == inCollapseBox) {
    MoveTo(SInt16(r.left + 3), SInt16(r.top + 5));
    LineTo(SInt16(r.right - 4), SInt16(r.top + 5));
    MoveTo(SInt16(r.left + 3), SInt16(r.top + 6));
    LineTo(SInt16(r.right - 4), SInt16(r.top + 6));
  }
}

// Draws the frame into the window's frame buffer, in coordinates where the
// structure's top-left is (0, 0).
void renderFrame(WindowRecord* w) {
  // The frame port is the size of the whole structure, shadow included, and is made or resized to
  // match before drawing; the content area inside it is overdrawn by the window's own port at
  // composite time.
  Rect s = structureRect(w);
  short sw = SInt16(s.right - s.left), sh = SInt16(s.bottom - s.top);
  if (!w->framePort) {
    w->framePort = tb::NewPort(sw, sh);
  } else if (tb::PortWidth(w->framePort) != sw || tb::PortHeight(w->framePort) != sh) {
    tb::ResizePort(w->framePort, sw, sh);
  }
  tb::PortSaver save;
  SetPort(w->framePort);
  PenNormal();
  // Moves global rectangles so that the structure's top-left becomes (0, 0) in the frame port.
  const short dh = SInt16(-s.left), dv = SInt16(-s.top);
  auto local = [&](Rect r) {
    OffsetRect(&r, dh, dv);
    return r;
  };
  const short b = borderOf(w), sd = shadowOf(w);
  Rect all{0, 0, sh, sw};
  Rect body{0, 0, SInt16(sh - sd), SInt16(sw - sd)};
  // The whole port is painted white first, so the two corners the offset shadow leaves uncovered
  // are white.
  if (sd) {
    paint(all, rgb(0xFF, 0xFF, 0xFF));
    Rect shadow = body;
    OffsetRect(&shadow, sd, sd);
    paint(shadow, rgb(0x30, 0x30, 0x30));
  }
  paint(body, rgb(0xFF, 0xFF, 0xFF));
  frame(body, rgb(0x40, 0x40, 0x40));
  // The double border of dBoxProc: dark, light, dark, one pixel each.
  if (b == 3) {
    Rect inner = body;
    InsetRect(&inner, 1, 1);
    frame(inner, rgb(0xE0, 0xE0, 0xE0));
    InsetRect(&inner, 1, 1);
    frame(inner, rgb(0x40, 0x40, 0x40));
  }
  // Frames without a title bar end here, so the box and title steps below only see windows that
  // have one.
  if (!hasTitleBar(w)) return;

  Rect t = local(titleBarRect(w));
  paint(t, w->hilited ? rgb(0xD6, 0xD6, 0xD6) : rgb(0xEE, 0xEE, 0xEE));
  RGBColor line = rgb(0xA0, 0xA0, 0xA0);
  RGBForeColor(&line);
  MoveTo(t.left, SInt16(t.bottom - 1));
  LineTo(SInt16(t.right - 1), SInt16(t.bottom - 1));

  short textLeft = SInt16(t.left + 8), textRight = SInt16(t.right - 8);
  // Boxes are drawn only on the hilited window; an inactive one keeps the same room free, so its
  // title does not shift when it is activated.
  if (w->hilited) {
    if (w->goAway) {
      Rect r = local(closeBoxRect(w));
      drawBox(r, inGoAway, w->pressed == inGoAway);
      textLeft = SInt16(r.right + 8);
    }
    if (hasCollapse(w)) {
      Rect r = local(collapseBoxRect(w));
      drawBox(r, inCollapseBox, w->pressed == inCollapseBox);
      textRight = SInt16(r.left - 8);
    }
    if (hasZoom(w)) {
      Rect r = local(zoomBoxRect(w));
      drawBox(r, inZoomOut, w->pressed == inZoomOut || w->pressed == inZoomIn);
      textRight = SInt16(r.left - 8);
    }
  } else {
    if (w->goAway) textLeft = SInt16(t.left + 8 + kBoxSize + 8);
    if (hasCollapse(w)) textRight = SInt16(t.right - 8 - kBoxSize - 8);
    // zoomBoxRect is in global coordinates; adding dh puts its left edge in frame coordinates like
    // textRight.
    if (hasZoom(w)) textRight = SInt16(zoomBoxRect(w).left + dh - 8);
  }
  // The title is centred in the bar, cut to the room between the boxes.
  if (w->title[0] && textRight > textLeft) {
    TextFont(systemFont);
    TextSize(12);
    TextFace(normal);
    Str255 text;
    pstr::copy(text, sizeof text, w->title);
    TruncString(SInt16(textRight - textLeft), text, truncEnd);
    short width = StringWidth(text);
    short centre = SInt16((t.left + t.right) / 2);
    // Centres the title when it fits between textLeft and textRight, otherwise pushes it right of
    // textLeft; the max keeps the range valid when the title is wider than the room. With textLeft
    // 28, textRight 272, centre 150 and width 100 the title starts at 100.
    short left = SInt16(std::clamp<int>(centre - width / 2, textLeft, std::max<int>(textLeft, textRight - width)));
    FontInfo fi;
    GetFontInfo(&fi);
    // Places the baseline so the text's ascent and descent sit centred in the bar's height minus
    // its bottom line.
    short base = SInt16(t.top + (kTitleBar - 1 + fi.ascent - fi.descent) / 2);
    RGBColor ink = w->hilited ? rgb(0, 0, 0) : rgb(0x90, 0x90, 0x90);
    RGBForeColor(&ink);
    MoveTo(left, base);
    // Marks the text drawn while this scope lasts as a window title.
    tb::DrawnTextScope tag(tb::TextSource::kWindowTitle);
    DrawString(text);
  }
  RGBColor black = rgb(0, 0, 0);
  RGBForeColor(&black);
}

// Draws the frame only when it is out of date or has not been made; every compositing path calls
// this before copying framePort.
void ensureFrame(WindowRecord* w) {
  if (w->frameDirty || !w->framePort) {
    renderFrame(w);
    w->frameDirty = false;
  }
}

// Draws every other pixel, by the parity of x + y, along the rectangle's edges, so the outline
// shows dotted; pixels outside the framebuffer are skipped.
void drawOutline(UInt32* fb, int stride, int fw, int fh, const Rect& r) {
  const UInt32 ink = tb::PackPixel(0x20, 0x20, 0x20);
  auto put = [&](int x, int y) {
    if (x >= 0 && y >= 0 && x < fw && y < fh && ((x + y) & 1) == 0) fb[std::size_t(y) * stride + x] = ink;
  };
  for (int x = r.left; x < r.right; ++x) {
    put(x, r.top);
    put(x, r.bottom - 1);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    put(r.left, y);
    put(r.right - 1, y);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The Event Manager's side

bool tb::detail::NextActivateEvent(EventRecord* ev, bool remove) {
  // With remove false the event is only looked at and stays queued for the next call.
  auto& q = wm().activates;
  if (q.empty()) return false;
  PendingActivate a = q.front();
  if (remove) q.pop_front();
  // Activated again, a window the toolbox dimmed behind a modal window
  // looks active again, whatever the program does with the event.
  if (remove && a.active) tb::detail::UndimAfterModal(a.window);
  ev->what = activateEvt;
  // The event's message carries the window's address, as for update events.
  ev->message = reinterpret_cast<unsigned long>(a.window);
  ev->when = TickCount();
  ev->where = GlobalMouse();
  // The activeFlag bit of the current modifiers is replaced by whether this is an activation or a
  // deactivation.
  ev->modifiers = EventModifiers((GetCurrentKeyModifiers() & ~activeFlag) | (a.active ? activeFlag : 0));
  return true;
}

bool tb::detail::NextUpdateEvent(EventRecord* ev) {
  // Windows are tried front to back, so the frontmost window with a pending update gets the event
  // first.
  for (WindowRecord* w : wm().windows) {
    if (!w->visible || w->collapsed || w->inUpdate || EmptyRgn(w->updateRgn)) continue;
    Rect box;
    GetRegionBounds(w->updateRgn, &box);
    Rect all{0, 0, w->height, w->width};
    Rect hit;
    // An update region lying wholly outside the buffer is emptied, so it cannot keep the window
    // from being passed over on later calls.
    if (!SectRect(&box, &all, &hit)) {
      SetEmptyRgn(w->updateRgn);
      continue;
    }
    ev->what = updateEvt;
    ev->message = reinterpret_cast<unsigned long>(w);
    ev->when = TickCount();
    ev->where = GlobalMouse();
    ev->modifiers = GetCurrentKeyModifiers();
    return true;
  }
  return false;
}

Point tb::detail::GlobalToCurrentLocal(Point global) {
  GlobalToLocal(&global);
  return global;
}

// Mixes the order version with each visible window's frame version, pixel version and origin, and
// with the outline's edges, into one number the compositor can compare with the last one it saw.
// The origin is packed as h in the high 16 bits and v in the low.
UInt64 tb::detail::WindowsVersion() {
  UInt64 v = wm().orderVersion * 1000003u;
  for (WindowRecord* w : wm().windows) {
    if (!w->visible) continue;
    v = v * 31 + w->frameVersion;
    v = v * 31 + tb::PortPixelsVersion(w->port);
    v = v * 31 + (UInt64(UInt16(w->origin.h)) << 16 | UInt16(w->origin.v));
  }
  if (wm().haveOutline) {
    v = v * 31 + UInt64(UInt16(wm().outline.left)) * 7 + UInt16(wm().outline.top) * 11 +
        UInt16(wm().outline.right) * 13 + UInt16(wm().outline.bottom) * 17;
  }
  return v;
}

// Copies 32-bit pixels from port into fb with the port's top-left at (x, y), limited to maxW by
// maxH of the port and clipped to the framebuffer and clip. With x at -10 the copy starts at
// framebuffer column 0 and port column 10.
void tb::detail::BlitPort(UInt32* fb, int stride, int fw, int fh, CGrafPtr port, int x, int y, int maxW, int maxH,
                          const Rect& clip) {
  PixMapHandle pm = GetPortPixMap(port);
  if (!pm || !*pm) return;
  const char* base = (**pm).baseAddr;
  const SInt32 rowBytes = (**pm).rowBytes;
  const int w = std::min<int>(tb::PortWidth(port), maxW);
  const int h = std::min<int>(tb::PortHeight(port), maxH);
  const int left = std::max({x, 0, int(clip.left)}), top = std::max({y, 0, int(clip.top)});
  const int right = std::min({x + w, fw, int(clip.right)}), bottom = std::min({y + h, fh, int(clip.bottom)});
  if (right <= left || bottom <= top || !base) return;
  for (int row = top; row < bottom; ++row) {
    std::memcpy(fb + std::size_t(row) * stride + left,
                base + std::size_t(row - y) * rowBytes + std::size_t(left - x) * 4, std::size_t(right - left) * 4);
  }
}

void tb::detail::CompositeWindows(UInt32* fb, int stride, int fw, int fh, const Rect& clip) {
  // The desktop colour is laid over the clip area first; the windows are then copied over it.
  const UInt32 desk = tb::PackPixel(0x6E, 0x7F, 0x96);
  const int left = std::max(0, int(clip.left)), right = std::min(fw, int(clip.right));
  for (int y = std::max(0, int(clip.top)); y < std::min(fh, int(clip.bottom)) && left < right; ++y)
    std::fill(fb + std::size_t(y) * stride + left, fb + std::size_t(y) * stride + right, desk);
  auto& v = wm().windows;
  // Back to front, so each window overwrites what lies behind it; the outline comes last, above
  // all windows.
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    WindowRecord* w = *it;
    if (!w->visible) continue;
    ensureFrame(w);
    Rect s = structureRect(w);
    tb::detail::BlitPort(fb, stride, fw, fh, w->framePort, s.left, s.top, s.right - s.left, s.bottom - s.top, clip);
    // A collapsed window shows only its frame; its content port is not copied.
    if (!w->collapsed)
      tb::detail::BlitPort(fb, stride, fw, fh, w->port, w->origin.h, w->origin.v, w->width, w->height, clip);
  }
  if (wm().haveOutline) drawOutline(fb, stride, fw, fh, wm().outline);
}

// Describes each visible window as a separate surface, front to back, plus the drag outline when
// there is one.
void tb::detail::WindowsSurfaces(std::vector<Surface>* out) {
  if (wm().haveOutline) {
    const Rect& r = wm().outline;
    const short w = SInt16(r.right - r.left), h = SInt16(r.bottom - r.top);
    Surface s{kOutlineSurface, Surface::Kind::kOutline, r};
    // The outline surface is four one-pixel strips along the inside of its rectangle, in
    // coordinates relative to its top-left.
    s.shape = {Rect{0, 0, 1, w}, Rect{SInt16(h - 1), 0, h, w}, Rect{0, 0, h, 1}, Rect{0, SInt16(w - 1), h, w}};
    out->push_back(std::move(s));
  }
  // A dialog belongs to the document window nearest behind it.
  const auto ownerOf = [](std::vector<WindowRecord*>::const_iterator at) -> UInt64 {
    for (auto it = at + 1; it != wm().windows.end(); ++it)
      if ((*it)->visible && isDocument(*it)) return (*it)->serial;
    return 0;
  };
  for (auto it = wm().windows.cbegin(); it != wm().windows.cend(); ++it) {
    WindowRecord* w = *it;
    if (!w->visible) continue;
    Surface s{w->serial, isDocument(w) ? Surface::Kind::kDocument : Surface::Kind::kDialog, structureRect(w)};
    if (!isDocument(w)) s.owner = ownerOf(it);
    // The version changes with the frame, the content pixels or the collapsed state.
    s.version = w->frameVersion * 1000003u + tb::PortPixelsVersion(w->port) * 31 + w->collapsed;
    s.title = pstr::str(w->title);
    out->push_back(std::move(s));
  }
}

void tb::detail::PaintWindowSurface(const Surface& s, UInt32* buffer, int stride) {
  // buffer covers exactly the surface's frame, so the structure and content are copied at their
  // offsets from that frame's top-left.
  const int fw = s.frame.right - s.frame.left, fh = s.frame.bottom - s.frame.top;
  for (WindowRecord* w : wm().windows) {
    if (w->serial != s.id || !w->visible) continue;
    ensureFrame(w);
    const Rect f = structureRect(w);
    tb::detail::BlitPort(buffer, stride, fw, fh, w->framePort, f.left - s.frame.left, f.top - s.frame.top,
                         f.right - f.left, f.bottom - f.top);
    if (!w->collapsed)
      tb::detail::BlitPort(buffer, stride, fw, fh, w->port, w->origin.h - s.frame.left, w->origin.v - s.frame.top,
                           w->width, w->height);
    return;
  }
}

// topLeft is the new top-left of the structure; the content origin keeps its offset from it. With
// structure left 49, content left 50 and topLeft.h 200 the content moves to 201.
void tb::detail::FollowDesktopMove(UInt64 id, Point topLeft) {
  for (WindowRecord* w : wm().windows) {
    if (w->serial != id) continue;
    const Rect f = structureRect(w);
    MoveWindow(w, SInt16(w->origin.h + topLeft.h - f.left), SInt16(w->origin.v + topLeft.v - f.top), false);
    return;
  }
}

// Brings the chosen visible window to the front, unless it is already in front or the front window
// is not a document window.
void tb::detail::DesktopChoseWindow(UInt64 id) {
  WindowRecord* front = FrontWindow();
  if (!front || front->serial == id) return;
  // Behind a modal dialog nothing comes forward: the dialog stays in front.
  if (!isDocument(front)) return;
  for (WindowRecord* w : wm().windows)
    if (w->serial == id && w->visible) SelectWindow(w);
}

bool tb::detail::ApplicationSuspended() { return wm().suspended; }

// Does nothing when the state is unchanged; otherwise activation is reconsidered, which
// deactivates the front window on suspension and activates it again on resumption.
void tb::detail::SetApplicationActive(bool active) {
  if (wm().suspended == !active) return;
  wm().suspended = !active;
  reconsiderFront();
}

// ---------------------------------------------------------------------------
// Making windows

WindowRef NewCWindow(void*, const Rect* bounds, ConstStr255Param title, Boolean visible, short procID,
                     WindowRef behind, Boolean goAwayFlag, long refCon) {
  // The storage argument is not used; every window is allocated here.
  if (!bounds) return nullptr;
  tb::InitDisplay();
  auto* w = new WindowRecord;
  static UInt64 serials = 0;
  // Serials start at 1 and are never reused, so a window made at a freed window's address still
  // gets a new one.
  w->serial = ++serials;
  w->procID = procID;
  // A window without a title bar never gets a close box, whatever the flag says.
  w->goAway = goAwayFlag && hasTitleBar(w);
  w->refCon = refCon;
  pstr::copy(w->title, sizeof w->title, title);
  w->origin = Point{bounds->top, bounds->left};
  // An empty or inverted bounds rectangle still gives a window of at least 1 by 1 pixel.
  w->width = SInt16(std::max(1, bounds->right - bounds->left));
  w->height = SInt16(std::max(1, bounds->bottom - bounds->top));
  w->port = tb::NewPort(w->width, w->height);
  if (!w->port) {
    delete w;
    return nullptr;
  }
  tb::SetPortOwner(w->port, w);
  tb::SetPortGlobalOrigin(w->port, w->origin);
  w->updateRgn = NewRgn();
  w->savedVis = NewRgn();
  w->userState = contentRect(w);
  // The content starts in its content colour, white unless changed, and is all invalid, so the
  // first update event covers the whole window.
  fillBuffer(w, Rect{0, 0, w->height, w->width});
  // The content is invalid until the program first draws it.
  invalidateAll(w);
  placeBehind(w, behind);
  if (visible) {
    // Placement happens while the window is still hidden; visible is set before reconsiderFront so
    // it can become the front window.
    firstShow(w);
    w->visible = true;
    askIfAway(w);
    reconsiderFront();
  }
  // Leaves the new window's port as the current port.
  SetPort(w->port);
  return w;
}

WindowRef NewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                    short procID, WindowRef behind, Boolean goAwayFlag, long refCon) {
  return NewCWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

WindowRef GetNewCWindow(short windowID, void* storage, WindowRef behind) {
#ifdef TB_HAVE_RESOURCES
  // Reads a big-endian 'WIND' resource; 19 bytes is everything up to and including the title's
  // length byte.
  Handle h = GetResource('WIND', windowID);
  if (!h || !*h) return nullptr;
  const Size size = GetHandleSize(h);
  // bounds (8), procID (2), visible (2), goAway (2), refCon (4), title
  // (length-prefixed), then an optional position code.
  if (size < 19) return nullptr;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  Rect bounds{SInt16(be::get16(p)), SInt16(be::get16(p + 2)), SInt16(be::get16(p + 4)),
              SInt16(be::get16(p + 6))};
  short procID = SInt16(be::get16(p + 8));
  bool visible = be::get16(p + 10) != 0;
  bool goAway = be::get16(p + 12) != 0;
  long refCon = SInt32(be::get32(p + 14));
  Str255 title;
  // The title length is cut to the bytes that remain, so a short resource cannot make the copy
  // read past it.
  std::size_t len = std::min<std::size_t>(p[18], std::size_t(size - 19));
  title[0] = UInt8(len);
  std::memcpy(title + 1, p + 19, len);
  std::size_t posAt = 19 + len;
  // The position code starts at an even offset after the title.
  if (posAt % 2) ++posAt;
  if (std::size_t(size) >= posAt + 2) {
    const UInt16 pos = be::get16(p + posAt);
    const Rect screen = tb::ScreenBounds();
    const short w = SInt16(bounds.right - bounds.left), hgt = SInt16(bounds.bottom - bounds.top);
    const short top = SInt16(GetMBarHeight() + kTitleBar + 1);
    const short avail = SInt16(screen.bottom - top);
    // Both positions centre the window horizontally: on a screen 1024 wide a 400-wide window gets
    // left 312.
    short left = SInt16((screen.right - w) / 2), newTop = bounds.top;
    if (pos == 0x280A) newTop = SInt16(top + (avail - hgt) / 2);        // centred on the screen
    else if (pos == 0x300A) newTop = SInt16(top + (avail - hgt) / 3);   // alert position
    if (pos == 0x280A || pos == 0x300A) {
      // Keeps the window below the menu bar and title bar height and not left of the screen's
      // edge; the size is kept, only the place changes.
      bounds = Rect{std::max(newTop, top), std::max<short>(left, 0), 0, 0};
      bounds.bottom = SInt16(bounds.top + hgt);
      bounds.right = SInt16(bounds.left + w);
    }
  }
  return NewCWindow(storage, &bounds, title, visible, procID, behind, goAway, refCon);
#else
  (void)windowID;
  (void)storage;
  (void)behind;
  return nullptr;
#endif
}

WindowRef GetNewWindow(short windowID, void* storage, WindowRef behind) {
  return GetNewCWindow(windowID, storage, behind);
}

namespace {
// Hooks run in the order they were added, on every DisposeWindow call for a known window.
std::vector<tb::WindowDisposeHook>& disposeHooks() {
  // Never destroyed: windows are disposed at exit, after static destructors
  // of tables made later than the exit handler have already run.
  static auto& hooks = *new std::vector<tb::WindowDisposeHook>;
  return hooks;
}
}  // namespace

void tb::AddWindowDisposeHook(WindowDisposeHook hook) {
  auto& v = disposeHooks();
  // A null hook or one already present is ignored.
  if (hook && std::find(v.begin(), v.end(), hook) == v.end()) v.push_back(hook);
}

void DisposeWindow(WindowRef w) {
  if (!isWindow(w)) return;
  // The hooks run while the window is still whole; one of them may dispose the window itself,
  // which the next check catches.
  for (tb::WindowDisposeHook hook : disposeHooks()) hook(w);
  if (!isWindow(w)) return;
  auto& v = wm().windows;
  v.erase(std::remove(v.begin(), v.end(), w), v.end());
  auto& q = wm().activates;
  // Activate events still queued for the window are dropped, so none carries a freed pointer.
  q.erase(std::remove_if(q.begin(), q.end(), [&](const PendingActivate& a) { return a.window == w; }),
          q.end());
  // A disposed window is not told it was deactivated.
  if (wm().active == w) wm().active = nullptr;
  if (wm().titleClick.window == w) wm().titleClick = TitleClick{};
  // The window's ports and regions are freed with it; after this point w must not be read.
  tb::DisposePort(w->port);
  if (w->framePort) tb::DisposePort(w->framePort);
  DisposeRgn(w->updateRgn);
  DisposeRgn(w->savedVis);
  delete w;
  orderChanged();
  // The window behind becomes active if the disposed one was in front.
  reconsiderFront();
}

void CloseWindow(WindowRef w) { DisposeWindow(w); }

// ---------------------------------------------------------------------------
// Order and visibility

WindowRef FrontWindow() {
  // Hidden windows are passed over, so this is the frontmost visible window, or null.
  for (WindowRecord* w : wm().windows)
    if (w->visible) return w;
  return nullptr;
}

WindowRef FrontNonFloatingWindow() { return FrontWindow(); }

// The first window in the list, visible or not.
WindowRef GetWindowList() { return wm().windows.empty() ? nullptr : wm().windows.front(); }

WindowRef GetNextWindow(WindowRef w) {
  auto& v = wm().windows;
  auto it = std::find(v.begin(), v.end(), w);
  if (it == v.end() || ++it == v.end()) return nullptr;
  return *it;
}

void ShowWindow(WindowRef w) {
  // A window already visible is left alone, so showing it again neither redraws nor reorders it.
  if (!isWindow(w) || w->visible) return;
  firstShow(w);
  w->visible = true;
  askIfAway(w);
  // A window shown again is drawn anew, as the platform always asked.
  invalidateAll(w);
  orderChanged();
  reconsiderFront();
}

void HideWindow(WindowRef w) {
  if (!isWindow(w) || !w->visible) return;
  w->visible = false;
  orderChanged();
  // The deactivation is queued here and active cleared, so reconsiderFront only has to activate
  // the new front window.
  if (wm().active == w) {
    w->hilited = false;
    markFrame(w);
    wm().activates.push_back({w, false});
    wm().active = nullptr;
  }
  reconsiderFront();
}

void ShowHide(WindowRef w, Boolean showFlag) {
  if (showFlag)
    ShowWindow(w);
  else
    HideWindow(w);
}

Boolean IsWindowVisible(WindowRef w) { return isWindow(w) && w->visible; }
Boolean IsValidWindowPtr(WindowRef w) { return isWindow(w); }

// Moves the window to the very front, even if hidden, and makes it active when it is visible.
void SelectWindow(WindowRef w) {
  if (!isWindow(w)) return;
  placeBehind(w, kFirstWindowOfClass);
  reconsiderFront();
}

void BringToFront(WindowRef w) { SelectWindow(w); }

void SendBehind(WindowRef w, WindowRef behind) {
  // A window sent behind itself stays where it is.
  if (!isWindow(w) || w == behind) return;
  placeBehind(w, behind);
  reconsiderFront();
}

void HiliteWindow(WindowRef w, Boolean fHilite) {
  // Only the look changes; no activate event is queued and the active window stays the one it was.
  if (!isWindow(w) || w->hilited == bool(fHilite)) return;
  w->hilited = fHilite;
  markFrame(w);
}

Boolean IsWindowHilited(WindowRef w) { return isWindow(w) && w->hilited; }

OSStatus CollapseWindow(WindowRef w, Boolean collapse) {
  if (!isWindow(w)) return paramErr;
  // Windows that are not document windows cannot collapse and get this error.
  if (!hasCollapse(w)) return -5600;  // errWindowDoesNotHaveProxy: not collapsable
  if (w->collapsed == bool(collapse)) return noErr;
  w->collapsed = collapse;
  // Expanding again makes the whole content invalid, so the program redraws it.
  if (!collapse) invalidateAll(w);
  markFrame(w);
  return noErr;
}

Boolean IsWindowCollapsed(WindowRef w) { return isWindow(w) && w->collapsed; }
Boolean IsWindowCollapsable(WindowRef w) { return isWindow(w) && hasCollapse(w); }

// ---------------------------------------------------------------------------
// Geometry

void MoveWindow(WindowRef w, short h, short v, Boolean front) {
  if (!isWindow(w)) return;
  // The port's global origin follows the window, so local and global conversions in its port stay
  // right; a call with the same place only brings the window forward when asked.
  if (w->origin.h != h || w->origin.v != v) {
    w->origin = Point{v, h};
    tb::SetPortGlobalOrigin(w->port, w->origin);
    orderChanged();
  }
  if (front) SelectWindow(w);
}

// Width and height are kept at 1 or more. Growing 200 by 150 to 300 by 150 fills buffer rectangle
// {0, 200, 150, 300} and, with fUpdate, adds it to the update region.
void SizeWindow(WindowRef w, short width, short height, Boolean fUpdate) {
  if (!isWindow(w)) return;
  width = std::max<short>(width, 1);
  height = std::max<short>(height, 1);
  // An unchanged size does nothing at all, not even a frame redraw.
  if (width == w->width && height == w->height) return;
  const short oldW = w->width, oldH = w->height;
  tb::ResizePort(w->port, width, height);
  w->width = width;
  w->height = height;
  // What the window gained is painted in its content colour and, when
  // asked, redrawn by the program.
  if (width > oldW) fillBuffer(w, Rect{0, oldW, height, width});
  if (height > oldH) fillBuffer(w, Rect{oldH, 0, height, width});
  if (fUpdate) {
    tb::OwnedRgn add;
    if (width > oldW) {
      SetRectRgn(add, oldW, 0, width, height);
      UnionRgn(w->updateRgn, add, w->updateRgn);
    }
    if (height > oldH) {
      SetRectRgn(add, 0, oldH, width, height);
      UnionRgn(w->updateRgn, add, w->updateRgn);
    }
  }
  markFrame(w);
  orderChanged();
}

Rect* GetWindowPortBounds(WindowRef w, Rect* bounds) {
  if (!bounds) return nullptr;
  if (!isWindow(w)) {
    *bounds = Rect{0, 0, 0, 0};
    return bounds;
  }
  // Reports the port bounds, which are local coordinates of the content, not its global place.
  return GetPortBounds(w->port, bounds);
}

OSStatus GetWindowBounds(WindowRef w, WindowRegionCode code, Rect* r) {
  if (!isWindow(w) || !r) return paramErr;
  switch (code) {
    case kWindowStructureRgn:
      *r = structureRect(w);
      return noErr;
    case kWindowContentRgn:
      *r = contentRect(w);
      return noErr;
    case kWindowTitleBarRgn:
    case kWindowDragRgn:
      // Parts the window lacks give paramErr rather than an empty rectangle.
      if (!hasTitleBar(w)) return paramErr;
      *r = titleBarRect(w);
      return noErr;
    case kWindowCloseBoxRgn:
      if (!w->goAway) return paramErr;
      *r = closeBoxRect(w);
      return noErr;
    case kWindowZoomBoxRgn:
      if (!hasZoom(w)) return paramErr;
      *r = zoomBoxRect(w);
      return noErr;
    case kWindowCollapseBoxRgn:
      if (!hasCollapse(w)) return paramErr;
      *r = collapseBoxRect(w);
      return noErr;
    case kWindowGrowRgn:
      if (!hasGrow(w)) return paramErr;
      *r = growBoxRect(w);
      return noErr;
    default:
      return paramErr;
  }
}

OSStatus SetWindowBounds(WindowRef w, WindowRegionCode code, const Rect* r) {
  if (!isWindow(w) || !r) return paramErr;
  Rect c = *r;
  // A structure rectangle is turned into a content rectangle by taking off the frame on each side:
  // {79, 49, 251, 251} for a documentProc window gives {100, 50, 250, 250}.
  if (code == kWindowStructureRgn) {
    Rect s = structureRect(w), cr = contentRect(w);
    c.top = SInt16(c.top + (cr.top - s.top));
    c.left = SInt16(c.left + (cr.left - s.left));
    c.bottom = SInt16(c.bottom - (s.bottom - cr.bottom));
    c.right = SInt16(c.right - (s.right - cr.right));
  } else if (code != kWindowContentRgn) {
    return paramErr;
  }
  // The window is moved first and then resized, with the gained area added to the update region.
  MoveWindow(w, c.left, c.top, false);
  SizeWindow(w, SInt16(c.right - c.left), SInt16(c.bottom - c.top), true);
  return noErr;
}

Rect* GetWindowStandardState(WindowRef w, Rect* rect) {
  if (!rect) return nullptr;
  if (!isWindow(w)) {
    *rect = Rect{0, 0, 0, 0};
    return rect;
  }
  *rect = w->stdStateSet ? w->stdState : defaultStdState(w);
  return rect;
}

void SetWindowStandardState(WindowRef w, const Rect* rect) {
  if (!isWindow(w) || !rect) return;
  w->stdState = *rect;
  w->stdStateSet = true;
}

Rect* GetWindowUserState(WindowRef w, Rect* rect) {
  if (!rect) return nullptr;
  *rect = isWindow(w) ? w->userState : Rect{0, 0, 0, 0};
  return rect;
}

void SetWindowUserState(WindowRef w, const Rect* rect) {
  if (isWindow(w) && rect) w->userState = *rect;
}

// The content in global coordinates, less the menu bar and the structure of every visible window
// in front, then moved into the port's local coordinates; the region is empty for hidden or
// collapsed windows.
RgnHandle GetWindowVisibleRegion(WindowRef w, RgnHandle rgn) {
  if (!rgn) return rgn;
  SetEmptyRgn(rgn);
  if (!isWindow(w) || !w->visible || w->collapsed) return rgn;
  Rect c = contentRect(w);
  RectRgn(rgn, &c);
  tb::OwnedRgn cover;
  Rect bar{0, 0, SInt16(GetMBarHeight()), tb::ScreenWidth()};
  RectRgn(cover, &bar);
  DiffRgn(rgn, cover, rgn);
  for (WindowRecord* o : wm().windows) {
    // Only windows in front of w can cover it, so the scan stops at w.
    if (o == w) break;
    if (!o->visible) continue;
    Rect s = structureRect(o);
    RectRgn(cover, &s);
    DiffRgn(rgn, cover, rgn);
  }
  Rect pr;
  GetPortBounds(w->port, &pr);
  OffsetRgn(rgn, SInt16(pr.left - w->origin.h), SInt16(pr.top - w->origin.v));
  return rgn;
}

// ---------------------------------------------------------------------------
// Titles, reference values, kinds, colours, ports

void SetWTitle(WindowRef w, ConstStr255Param title) {
  if (!isWindow(w)) return;
  pstr::copy(w->title, sizeof w->title, title);
  // A new title redraws the frame but changes nothing else.
  markFrame(w);
}

void GetWTitle(WindowRef w, Str255 title) {
  if (!title) return;
  if (!isWindow(w)) {
    title[0] = 0;
    return;
  }
  pstr::copy(title, sizeof(Str255), w->title);
}

OSStatus SetWindowTitleWithCFString(WindowRef w, CFStringRef title) {
  if (!isWindow(w) || !tb::IsCFString(title)) return paramErr;
  // The title is stored as a Pascal string in UTF-8.
  CFStringGetPascalString(title, w->title, sizeof w->title, kCFStringEncodingUTF8);
  markFrame(w);
  return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef w, CFStringRef* title) {
  if (!title) return paramErr;
  *title = nullptr;
  if (!isWindow(w)) return paramErr;
  *title = tb::NewCFString(pstr::str(w->title));
  return noErr;
}

void SetWRefCon(WindowRef w, long data) {
  if (isWindow(w)) w->refCon = data;
}
long GetWRefCon(WindowRef w) { return isWindow(w) ? w->refCon : 0; }
short GetWindowKind(WindowRef w) { return isWindow(w) ? w->kind : 0; }
void SetWindowKind(WindowRef w, short kind) {
  if (isWindow(w)) w->kind = kind;
}

OSStatus SetWindowContentColor(WindowRef w, const RGBColor* color) {
  if (!isWindow(w) || !color) return paramErr;
  // Only content gained later is painted in the new colour; the present pixels stay.
  w->content = *color;
  return noErr;
}

OSStatus GetWindowContentColor(WindowRef w, RGBColor* color) {
  if (!isWindow(w) || !color) return paramErr;
  *color = w->content;
  return noErr;
}

CGrafPtr GetWindowPort(WindowRef w) { return isWindow(w) ? w->port : nullptr; }

WindowRef GetWindowFromPort(CGrafPtr port) {
  if (!port || !IsValidPort(port)) return nullptr;
  // The owner recorded in the port is accepted only if it is still a window in the list.
  auto* w = static_cast<WindowRecord*>(tb::GetPortOwner(port));
  return isWindow(w) ? w : nullptr;
}

void SetPortWindowPort(WindowRef w) {
  if (isWindow(w)) SetPort(w->port);
}

OSStatus GetThemeMetric(ThemeMetric metric, SInt32* value) {
  if (!value) return paramErr;
  switch (metric) {
    case kThemeMetricScrollBarWidth:
      *value = 16;
      return noErr;
    case kThemeMetricSmallScrollBarWidth:
      *value = 11;
      return noErr;
    case kThemeMetricResizeControlHeight:
      *value = kGrowBox;
      return noErr;
    case kThemeMetricTitleBarHeight:
      *value = kTitleBar;
      return noErr;
    default:
      return paramErr;
  }
}

// ---------------------------------------------------------------------------
// Hit testing and tracking

WindowPartCode FindWindow(Point pt, WindowRef* window) {
  if (window) *window = nullptr;
  tb::InitDisplay();
  const Rect screen = tb::ScreenBounds();
  // The menu bar row is checked before any window, so a window under the menu bar cannot be hit
  // there.
  if (pt.v >= screen.top && pt.v < screen.top + GetMBarHeight() && pt.h >= screen.left &&
      pt.h < screen.right)
    return inMenuBar;
  // Windows are tried front to back and the first structure that contains the point decides.
  for (WindowRecord* w : wm().windows) {
    if (!w->visible) continue;
    Rect s = structureRect(w);
    if (!inRect(pt, s)) continue;
    // A collapsed window has no content, so its whole structure counts as frame.
    if (!w->collapsed && inRect(pt, contentRect(w))) {
      if (window) *window = w;
      return hasGrow(w) && inRect(pt, growBoxRect(w)) ? inGrow : inContent;
    }
    // Over the frame of a window without a title bar the result is inDesk, and *window stays null.
    if (!hasTitleBar(w)) return inDesk;  // the frame of a plain box does nothing
    if (window) *window = w;
    // Boxes are hit only on the hilited window, matching renderFrame, which draws them only there;
    // anywhere else on the frame is inDrag.
    if (inRect(pt, titleBarRect(w)) && w->hilited) {
      if (w->goAway && inRect(pt, closeBoxRect(w))) return inGoAway;
      // Reports the zoom direction from the current state: inZoomIn when zoomed out to the
      // standard state.
      if (hasZoom(w) && inRect(pt, zoomBoxRect(w))) return w->zoomed ? inZoomIn : inZoomOut;
      if (hasCollapse(w) && inRect(pt, collapseBoxRect(w))) return inCollapseBox;
    }
    return inDrag;
  }
  return inDesk;
}

namespace {

// Follows the mouse while the button is held; step gets each position.
// Returns the position at the release.
template <typename Step>
Point trackMouse(Point start, Step step) {
  // Polls the mouse in a loop until the button comes up; step runs only when the position changed,
  // and once more at the release even if it did not.
  Point p = start;
  while (StillDown()) {
    Point now = tb::detail::GlobalMouse();
    if (now.h != p.h || now.v != p.v) {
      p = now;
      step(p);
    }
  }
  WaitMouseUp();
  p = tb::detail::GlobalMouse();
  step(p);
  return p;
}

// The box shows pressed only while the mouse is over it; the result says whether the release
// happened inside.
Boolean trackBoxPart(WindowRecord* w, Point pt, WindowPartCode part, const Rect& box) {
  bool inside = inRect(pt, box);
  w->pressed = inside ? part : 0;
  markFrame(w);
  trackMouse(pt, [&](Point p) {
    bool now = inRect(p, box);
    if (now != inside) {
      inside = now;
      w->pressed = inside ? part : 0;
      markFrame(w);
      // Lets the display show the changed box while the mouse is still down.
      tb::detail::DisplayIdle();
    }
  });
  w->pressed = 0;
  markFrame(w);
  // A quit request ends the press as released outside the box.
  return inside && !tb::QuitRequested();
}

}  // namespace

namespace {

bool secondClickOnTitle(WindowRecord* w, Point pt) {
  const TitleClick& last = wm().titleClick;
  // A second press counts when it falls on the same window within the double-click time and within
  // 4 pixels of the first press.
  return last.window == w && TickCount() - last.releasedAt <= GetDblTime() && std::abs(pt.h - last.where.h) <= 4 &&
         std::abs(pt.v - last.where.v) <= 4;
}

}  // namespace

// Follows the mouse with an outline of the structure and moves the window only at the release, by
// how far the clamped mouse moved.
void DragWindow(WindowRef w, Point startPt, const Rect* boundsRect) {
  if (!isWindow(w)) return;
  // A double-click on the title bar of a window collapsed to it brings the
  // window back whole, as its collapse box does.
  if (w->collapsed && secondClickOnTitle(w, startPt)) {
    wm().titleClick = TitleClick{};
    WaitMouseUp();
    CollapseWindow(w, false);
    // With the command key down the window is left where it stands in the order.
    if (!(GetCurrentKeyModifiers() & cmdKey)) SelectWindow(w);
    return;
  }
  Rect limit = boundsRect ? *boundsRect : tb::ScreenBounds();
  // The mouse stays a little inside the limits, and never above the menu
  // bar, so the title bar can always be reached again.
  InsetRect(&limit, 4, 4);
  limit.top = std::max<SInt16>(limit.top, SInt16(GetMBarHeight() + 4));
  // Limits that the inset leaves empty fall back to the whole screen.
  if (limit.bottom <= limit.top || limit.right <= limit.left) limit = tb::ScreenBounds();
  auto clampPt = [&](Point p) {
    p.h = std::clamp<SInt16>(p.h, limit.left, SInt16(limit.right - 1));
    p.v = std::clamp<SInt16>(p.v, limit.top, SInt16(limit.bottom - 1));
    return p;
  };
  const Point start = clampPt(startPt);
  const Rect s0 = structureRect(w);
  Point last = start;
  showOutline(s0);
  trackMouse(start, [&](Point p) {
    last = clampPt(p);
    Rect r = s0;
    OffsetRect(&r, SInt16(last.h - start.h), SInt16(last.v - start.v));
    showOutline(r);
  });
  hideOutline();
  // A quit request ends the drag where it began.
  if (tb::QuitRequested()) last = start;
  short dh = SInt16(last.h - start.h), dv = SInt16(last.v - start.v);
  // Whatever the limits, the title bar does not go under the menu bar.
  if (s0.top + dv < GetMBarHeight()) dv = SInt16(std::min<int>(0, GetMBarHeight() - s0.top));
  if (dh || dv) MoveWindow(w, SInt16(w->origin.h + dh), SInt16(w->origin.v + dv), false);
  // Only a press that moved nothing is remembered as a possible first click of a double-click.
  wm().titleClick = dh || dv ? TitleClick{} : TitleClick{w, TickCount(), startPt};
  if (!(GetCurrentKeyModifiers() & cmdKey)) SelectWindow(w);
}

// Drags an outline of theRgn's bounds and returns the offset with dv in the high 16 bits and dh in
// the low: dv 5 and dh -3 give 0x0005FFFD. The value 0x80008000 comes back when theRgn is null or
// its bounds cannot be read, on a quit request, or on a release outside slopRect.
long DragGrayRgn(RgnHandle theRgn, Point startPt, const Rect* limitRect, const Rect* slopRect, short axis,
                 DragGrayRgnUPP actionProc) {
  Rect bounds;
  if (!theRgn || !GetRegionBounds(theRgn, &bounds)) return long(0x80008000);
  // Work in global coordinates, where the outline is drawn over the screen.
  Point origin{0, 0};
  // Converting (0, 0) gives the current port's global origin, used to move local rectangles and
  // points into global coordinates.
  LocalToGlobal(&origin);
  auto toGlobal = [&](Rect r) {
    OffsetRect(&r, origin.h, origin.v);
    return r;
  };
  const Rect limit = limitRect ? toGlobal(*limitRect) : tb::ScreenBounds();
  const Point start{SInt16(startPt.v + origin.v), SInt16(startPt.h + origin.h)};
  const Rect outline0 = toGlobal(bounds);
  short dh = 0, dv = 0;
  auto offsetFor = [&](Point p) {
    // An empty limit rectangle leaves that axis unclamped.
    if (limit.right > limit.left) p.h = std::clamp<SInt16>(p.h, limit.left, SInt16(limit.right - 1));
    if (limit.bottom > limit.top) p.v = std::clamp<SInt16>(p.v, limit.top, SInt16(limit.bottom - 1));
    // hAxisOnly keeps the vertical offset at 0 and vAxisOnly the horizontal one.
    dh = axis == vAxisOnly ? 0 : SInt16(p.h - start.h);
    dv = axis == hAxisOnly ? 0 : SInt16(p.v - start.v);
  };
  showOutline(outline0);
  Point last = trackMouse(start, [&](Point p) {
    offsetFor(p);
    Rect r = outline0;
    OffsetRect(&r, dh, dv);
    showOutline(r);
    if (actionProc) actionProc();
  });
  hideOutline();
  // A quit request ends the drag as a release outside the slop would.
  if (tb::QuitRequested() || (slopRect && !inRect(last, toGlobal(*slopRect)))) return long(0x80008000);
  return long((UInt32(UInt16(dv)) << 16) | UInt16(dh));
}

Boolean TrackGoAway(WindowRef w, Point pt) {
  // Windows without a close box never report a close.
  if (!isWindow(w) || !w->goAway) return false;
  return trackBoxPart(w, pt, inGoAway, closeBoxRect(w));
}

Boolean TrackBox(WindowRef w, Point pt, WindowPartCode part) {
  if (!isWindow(w)) return false;
  // A part the window does not have, or any other part code, gives false without tracking.
  if (part == inCollapseBox && hasCollapse(w)) return trackBoxPart(w, pt, part, collapseBoxRect(w));
  if ((part == inZoomIn || part == inZoomOut) && hasZoom(w))
    return trackBoxPart(w, pt, part, zoomBoxRect(w));
  return false;
}

// Packs the new height in the high 16 bits and the width in the low; 0 means the size did not
// change.
long GrowWindow(WindowRef w, Point startPt, const Rect* sizeRect) {
  Rect r;
  if (!ResizeWindow(w, startPt, sizeRect, &r)) return 0;
  return (long(r.bottom - r.top) << 16) | long(r.right - r.left);
}

// Only tracks: the window keeps its size, and the caller applies newContentRect. limits gives the
// minimum width and height in left and top and the maximum in right and bottom; without it they
// are 64 and the screen's right and bottom.
Boolean ResizeWindow(WindowRef w, Point startPt, const Rect* limits, Rect* newContentRect) {
  if (!isWindow(w)) return false;
  const Rect screen = tb::ScreenBounds();
  const short minW = limits ? std::max<short>(limits->left, 1) : 64;
  const short minH = limits ? std::max<short>(limits->top, 1) : 64;
  const short maxW = limits ? std::max<short>(limits->right, minW) : screen.right;
  const short maxH = limits ? std::max<short>(limits->bottom, minH) : screen.bottom;
  short nw = w->width, nh = w->height;
  const short b = borderOf(w), t = titleOf(w);
  auto outlineFor = [&] {
    // The outline covers border, title bar and content at the new size, without any shadow.
    showOutline(Rect{SInt16(w->origin.v - b - t), SInt16(w->origin.h - b), SInt16(w->origin.v + nh + b),
                     SInt16(w->origin.h + nw + b)});
  };
  outlineFor();
  trackMouse(startPt, [&](Point p) {
    // The size follows the mouse's movement from the start: a 200-wide window dragged 30 pixels
    // right becomes 230, held between the minimum and maximum.
    nw = SInt16(std::clamp<int>(w->width + (p.h - startPt.h), minW, maxW));
    nh = SInt16(std::clamp<int>(w->height + (p.v - startPt.v), minH, maxH));
    outlineFor();
  });
  hideOutline();
  if (newContentRect)
    *newContentRect = Rect{w->origin.v, w->origin.h, SInt16(w->origin.v + nh), SInt16(w->origin.h + nw)};
  return nw != w->width || nh != w->height;
}

void ZoomWindow(WindowRef w, WindowPartCode part, Boolean front) {
  if (!isWindow(w)) return;
  Rect target;
  if (part == inZoomOut) {
    // The user state is saved only when zooming out from it, so zooming out twice does not store
    // the standard state as the user's.
    if (!w->zoomed) w->userState = contentRect(w);
    GetWindowStandardState(w, &target);
    w->zoomed = true;
  } else if (part == inZoomIn) {
    target = w->userState;
    w->zoomed = false;
  } else {
    return;
  }
  // An empty target leaves the window's place and size as they are.
  if (target.right <= target.left || target.bottom <= target.top) return;
  MoveWindow(w, target.left, target.top, false);
  SizeWindow(w, SInt16(target.right - target.left), SInt16(target.bottom - target.top), false);
  // The whole content is repainted in its content colour and made invalid, so the program redraws
  // everything after a zoom.
  fillBuffer(w, Rect{0, 0, w->height, w->width});
  invalidateAll(w);
  markFrame(w);
  if (front) SelectWindow(w);
}

// Draws into the content's bottom-right corner in local coordinates; the diagonal lines appear
// only on the hilited window, and the pen state is restored afterwards.
void DrawGrowIcon(WindowRef w) {
  if (!isWindow(w) || !hasGrow(w)) return;
  tb::PortSaver save;
  SetPort(w->port);
  Rect pr;
  GetPortBounds(w->port, &pr);
  Rect box{SInt16(pr.top + w->height - kGrowBox), SInt16(pr.left + w->width - kGrowBox),
           SInt16(pr.top + w->height), SInt16(pr.left + w->width)};
  PenState ps;
  GetPenState(&ps);
  PenNormal();
  paint(box, rgb(0xEE, 0xEE, 0xEE));
  frame(box, rgb(0x80, 0x80, 0x80));
  if (w->hilited) {
    RGBColor ink = rgb(0x70, 0x70, 0x70);
    RGBForeColor(&ink);
    // Three diagonals, at 4, 7 and 10 pixels from the corner.
    for (int i = 4; i <= 10; i += 3) {
      MoveTo(SInt16(box.right - 3), SInt16(box.bottom - i));
      LineTo(SInt16(box.right - i), SInt16(box.bottom - 3));
    }
  }
  RGBColor black = rgb(0, 0, 0);
  RGBForeColor(&black);
  SetPenState(&ps);
}

// Nothing here handles clicks meant for other programs, so the answer is always false.
Boolean SystemClick(const EventRecord*, WindowRef) { return false; }

// ---------------------------------------------------------------------------
// Update regions

namespace {

// Local rectangle -> buffer rectangle.
Rect toBuffer(WindowRecord* w, Rect r) {
  // Local coordinates are offset from buffer ones by the port bounds' top-left.
  Rect pr;
  GetPortBounds(w->port, &pr);
  OffsetRect(&r, SInt16(-pr.left), SInt16(-pr.top));
  return r;
}

// Adds to (add) or takes from the window's update region a rectangle or a
// region in the window's local coordinates (the update region is kept in
// buffer coordinates).
OSStatus changeUpdate(WindowRef w, const Rect* rect, RgnHandle region, bool add) {
  // A rectangle, when given, is used and any region ignored; both are in local coordinates and are
  // moved into buffer coordinates before changing updateRgn.
  if (!isWindow(w) || (!rect && !region)) return paramErr;
  tb::OwnedRgn area;
  if (rect) {
    Rect r = toBuffer(w, *rect);
    RectRgn(area, &r);
  } else {
    Rect pr;
    GetPortBounds(w->port, &pr);
    CopyRgn(region, area);
    OffsetRgn(area, SInt16(-pr.left), SInt16(-pr.top));
  }
  if (add)
    UnionRgn(w->updateRgn, area, w->updateRgn);
  else
    DiffRgn(w->updateRgn, area, w->updateRgn);
  return noErr;
}

}  // namespace

OSStatus InvalWindowRect(WindowRef w, const Rect* bounds) { return changeUpdate(w, bounds, nullptr, true); }
OSStatus InvalWindowRgn(WindowRef w, RgnHandle region) { return changeUpdate(w, nullptr, region, true); }
OSStatus ValidWindowRect(WindowRef w, const Rect* bounds) { return changeUpdate(w, bounds, nullptr, false); }
OSStatus ValidWindowRgn(WindowRef w, RgnHandle region) { return changeUpdate(w, nullptr, region, false); }

void BeginUpdate(WindowRef w) {
  // A second BeginUpdate before EndUpdate is ignored, so savedVis still holds the original visible
  // region.
  if (!isWindow(w) || w->inUpdate) return;
  GetPortVisibleRegion(w->port, w->savedVis);
  Rect pr;
  GetPortBounds(w->port, &pr);
  tb::OwnedRgn vis;
  CopyRgn(w->updateRgn, vis);
  OffsetRgn(vis, pr.left, pr.top);
  // Drawing during the update is clipped to what was invalid and also visible.
  SectRgn(vis, w->savedVis, vis);
  SetPortVisibleRegion(w->port, vis);
  // The update region is cleared at the start, so anything invalidated while drawing starts a
  // fresh update.
  SetEmptyRgn(w->updateRgn);
  w->inUpdate = true;
}

void EndUpdate(WindowRef w) {
  if (!isWindow(w) || !w->inUpdate) return;
  // Restores the visible region saved by BeginUpdate; without a BeginUpdate first this does
  // nothing.
  SetPortVisibleRegion(w->port, w->savedVis);
  w->inUpdate = false;
}

Boolean IsWindowUpdatePending(WindowRef w) { return isWindow(w) && !EmptyRgn(w->updateRgn); }

// ---------------------------------------------------------------------------

WindowRef tb::FindWindowByTitle(std::string_view title) {
  // The frontmost window with that exact title, hidden windows included, or null.
  for (WindowRecord* w : wm().windows)
    if (pstr::view(w->title) == title) return w;
  return nullptr;
}

// Writes the whole structure, frame and content, as it would be composited, into a buffer whose
// rows are exactly one structure wide.
OSErr tb::SaveWindowPNG(WindowRef w, const char* path) {
  if (!isWindow(w) || !path) return paramErr;
  ensureFrame(w);
  Rect s = structureRect(w);
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  std::vector<UInt32> pixels(std::size_t(sw) * sh);
  tb::detail::BlitPort(pixels.data(), sw, sw, sh, w->framePort, 0, 0, sw, sh);
  if (!w->collapsed)
    tb::detail::BlitPort(pixels.data(), sw, sw, sh, w->port, w->origin.h - s.left, w->origin.v - s.top, w->width,
                         w->height);
  return tb::WritePNG(path, pixels.data(), sw * 4, sw, sh);
}

short tb::TitleBarHeight(WindowRef w) { return isWindow(w) ? titleOf(w) : 0; }

void tb::DisposeAllWindows() {
  while (!wm().windows.empty()) DisposeWindow(wm().windows.front());
  wm().activates.clear();
  wm().active = nullptr;
}

int tb::WindowCount() { return int(wm().windows.size()); }

void tb::KeepWindowPlace(WindowRef w) {
  // placeKept is read only when the window is first shown, so it must be set before that to change
  // where the window opens.
  if (isWindow(w)) w->placeKept = true;
}

// Control Manager: the control records of each window in their embedding
// tree, their plain look drawn with QuickDraw, scroll-bar and pop-up
// geometry, activation and hiliting, and the tracking of a click on each
// kind of control.
#include "toolbox/controls.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>

#include "controls_internal.h"
#include "drawntext_internal.h"
#include "toolbox/gestalt.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

namespace {

// kRoot also stands for an unrecognised procID in kindOf, which makes NewControl refuse the
// control.
enum class Kind { kRoot, kButton, kCheckBox, kRadio, kScrollBar, kPopup, kProgress, kSeparator, kUserPane,
                  kPicture, kIcon };

}  // namespace

// One record per control plus one hidden root per window; a ControlRef is a pointer to it, checked
// against the registry's live set before each use, and freed only in destroy.
struct ControlRecord {
  WindowRef window = nullptr;
  ControlRecord* parent = nullptr;
  std::vector<ControlRecord*> children;
  Kind kind = Kind::kRoot;
  SInt16 procID = 0;
  Rect bounds{0, 0, 0, 0};
  Str255 title{};
  // For a check box value may reach the mixed value 2 even when max is lower; see upperLimit.
  SInt32 value = 0;
  SInt32 min = 0;
  SInt32 max = 0;
  SInt32 viewSize = 0;
  // Holds the pressed part code, or kControlInactivePart when the control itself is deactivated,
  // so activity and hiliting share this one field.
  UInt8 hilite = 0;
  bool visible = true;
  bool enabled = true;
  bool useWindowFont = false;
  bool ownInk = false;  // the title's own colour (SetControlFontStyle)
  RGBColor ink{};
  // Cleared for pictures and icons made with an odd procID; trackParts then returns the hit part
  // without following the mouse.
  bool tracks = true;  // pictures and icons of the no-track kinds answer at once
  long refCon = 0;
  ControlActionUPP action = nullptr;
  // pop-up menu button
  MenuRef menu = nullptr;
  // Set when this control loaded or created its menu; such menus are counted in
  // Registry::menuUsers and disposed by releaseMenu when the count reaches zero.
  bool ownsMenu = false;
  // Comes from the max argument of NewControl; it widens the title area to the left of the pop-up
  // box.
  SInt16 labelWidth = 0;
  // icon
  CIconHandle icon = nullptr;
  // user pane
  UInt32 features = 0;
  ControlUserPaneDrawUPP drawProc = nullptr;
  ControlUserPaneHitTestUPP hitProc = nullptr;
  ControlUserPaneTrackingUPP trackProc = nullptr;
  ControlUserPaneActivateUPP activateProc = nullptr;
  ControlUserPaneFocusUPP focusProc = nullptr;
};

namespace {

// Per-window state: the hidden root that every control of the window hangs from, and the control
// holding the keyboard focus.
struct WindowControls {
  ControlRecord* root = nullptr;
  ControlRecord* focus = nullptr;
  // The root was deactivated by the toolbox, behind a modal window whose
  // loop kept the deactivation from the program.
  bool dimmedBehindModal = false;
};

struct Registry {
  // Every record created and not yet destroyed; each public entry point checks a ControlRef
  // against it, so a disposed ref yields defaults instead of being dereferenced.
  std::unordered_set<ControlRecord*> live;
  std::map<WindowRef, WindowControls> windows;
  // Owned pop-up menus and how many live pop-ups use each.
  std::map<MenuRef, int> menuUsers;
};

// Allocated once and leaked on purpose (see the comment below), so windows disposed during static
// destruction still find the registry.
Registry& reg() {
  // Never destroyed, for the windows disposed at exit (see dialogs.cpp).
  static Registry& r = *new Registry;
  return r;
}

bool live(ControlRef c) { return c && reg().live.count(c); }
// A window counts as alive while it still has a port; drawing and root creation are skipped for
// one without.
bool windowAlive(WindowRef w) { return w && GetWindowPort(w) != nullptr; }

// --- geometry helpers --------------------------------------------------------

short width(const Rect& r) { return short(r.right - r.left); }
short height(const Rect& r) { return short(r.bottom - r.top); }
// Half-open test: a point on the right or bottom edge is outside, matching QuickDraw's rectangle
// convention.
bool inside(Point p, const Rect& r) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }
Rect rect(int top, int left, int bottom, int right) {
  return Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
}

// --- the look ---------------------------------------------------------------------

RGBColor rgb(UInt8 r, UInt8 g, UInt8 b) { return RGBColor{UInt16(r * 257), UInt16(g * 257), UInt16(b * 257)}; }
const RGBColor kInk = rgb(0x20, 0x20, 0x20);
const RGBColor kDimInk = rgb(0xA0, 0xA0, 0xA0);
const RGBColor kFrame = rgb(0x60, 0x60, 0x60);
const RGBColor kDimFrame = rgb(0xB8, 0xB8, 0xB8);
const RGBColor kFace = rgb(0xF2, 0xF2, 0xF2);
const RGBColor kWhite = rgb(0xFF, 0xFF, 0xFF);
const RGBColor kPressedFace = rgb(0x3A, 0x6E, 0xC8);
const RGBColor kBoxPressed = rgb(0xC8, 0xC8, 0xD0);
const RGBColor kTrack = rgb(0xE4, 0xE4, 0xE4);
const RGBColor kThumb = rgb(0x8C, 0x8C, 0x96);
const RGBColor kThumbPressed = rgb(0x5A, 0x5A, 0x66);
const RGBColor kArrowPressed = rgb(0xB0, 0xB0, 0xB8);
const RGBColor kProgressFill = rgb(0x3A, 0x6E, 0xC8);

// The scroll bar keeps both arrows together at its far end; this many
// pixels of its length belong to them, the rest is the thumb's track.
// Systems from 10.7 on have bars without arrows, and the programs measure
// the bars by the version Gestalt reports, so the look follows it.
constexpr int kArrowsLength = 33;
constexpr int kEndArrow = 16;
// Neither the thumb nor a proportional thumb is ever shorter than this; a track shorter than it
// gets no thumb at all.
constexpr int kMinThumb = 16;

void paint(const Rect& r, const RGBColor& c) {
  RGBForeColor(&c);
  PaintRect(&r);
}
void frame(const Rect& r, const RGBColor& c) {
  RGBForeColor(&c);
  FrameRect(&r);
}

// Saves the current port and the window port's drawing state, makes the
// window's port current, and puts everything back when it goes.
class DrawScope {
 public:
  // saved_ is declared first, so it records the caller's port before SetPort changes it; with no
  // port, nothing is saved and ok() returns false.
  explicit DrawScope(WindowRef w) {
    port_ = GetWindowPort(w);
    if (!port_) return;
    SetPort(port_);
    GetPenState(&pen_);
    GetForeColor(&fg_);
    GetBackColor(&bg_);
    font_ = GetPortTextFont(port_);
    face_ = GetPortTextFace(port_);
    size_ = GetPortTextSize(port_);
    mode_ = GetPortTextMode(port_);
    GetClip(clip_);
    // Controls are drawn with a normal pen whatever the program left in the port; the destructor
    // puts its pen back.
    PenNormal();
  }
  // Members are destroyed after this body, so saved_ restores the caller's port last, after the
  // window port's state has been put back.
  ~DrawScope() {
    if (port_) {
      SetPort(port_);
      SetPenState(&pen_);
      RGBForeColor(&fg_);
      RGBBackColor(&bg_);
      TextFont(font_);
      TextFace(face_);
      TextSize(size_);
      TextMode(mode_);
      SetClip(clip_);
    }
  }
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;
  bool ok() const { return port_ != nullptr; }
  // The window's own font, as it was when the scope began.
  short font() const { return font_; }
  Style face() const { return face_; }
  short size() const { return size_; }

 private:
  tb::PortSaver saved_;  // the caller's port, current again after the rest is put back
  CGrafPtr port_ = nullptr;
  PenState pen_{};
  RGBColor fg_{}, bg_{};
  short font_ = 0, size_ = 0, mode_ = 0;
  Style face_ = 0;
  tb::OwnedRgn clip_;
};

bool ownActive(const ControlRecord* c) { return c->hilite != kControlInactivePart; }

// Walks up to and including the root, so deactivating the root (as DimBehindModal does) dims every
// control in the window.
bool effectiveActive(const ControlRecord* c) {
  for (; c; c = c->parent)
    if (!ownActive(c)) return false;
  return true;
}

bool effectiveEnabled(const ControlRecord* c) {
  for (; c; c = c->parent)
    if (!c->enabled) return false;
  return true;
}

bool effectiveVisible(const ControlRecord* c) {
  for (; c; c = c->parent)
    if (!c->visible) return false;
  return true;
}

// Dimmed controls are drawn in the grey inks, and scroll bars lose their thumb.
bool dimmed(const ControlRecord* c) { return !effectiveActive(c) || !effectiveEnabled(c); }

// A check box also holds the mixed value 2, whatever its maximum.
SInt32 upperLimit(const ControlRecord* c) {
  // For example a check box with max 1 accepts values 0 to 2, so the mixed state survives
  // setRange's clamping.
  return c->kind == Kind::kCheckBox ? std::max<SInt32>(c->max, kControlCheckBoxMixedValue) : c->max;
}

// The window font is the one captured when the DrawScope began, not what an earlier control's
// drawing left in the port.
void useTitleFont(const ControlRecord* c, const DrawScope& scope) {
  if (c->useWindowFont) {
    TextFont(scope.font());
    TextFace(scope.face());
    TextSize(scope.size());
  } else {
    TextFont(systemFont);
    TextFace(normal);
    TextSize(12);
  }
  // srcOr draws only the glyphs, leaving the freshly painted face visible behind the text.
  TextMode(srcOr);
}

// Draws text with its left at h, centred vertically in [top, bottom), cut
// to maxWidth pixels.
void drawLabel(const unsigned char* text, int h, int top, int bottom, int maxWidth, const RGBColor& color) {
  if (!text || text[0] == 0 || maxWidth <= 0) return;
  Str255 s;
  pstr::copy(s, sizeof s, text);
  // Truncation happens on a copy, so the stored title keeps its full length.
  if (StringWidth(s) > maxWidth) TruncString(short(maxWidth), s, smTruncEnd);
  FontInfo fi;
  GetFontInfo(&fi);
  // Centres ascent plus descent in the band: top 0, bottom 20, ascent 12, descent 4 gives a
  // baseline of 0 + 2 + 12 = 14.
  const int base = top + (bottom - top - (fi.ascent + fi.descent)) / 2 + fi.ascent;
  RGBForeColor(&color);
  MoveTo(short(h), short(base));
  DrawString(s);
}

void drawCentredLabel(const unsigned char* text, const Rect& r, const RGBColor& color) {
  if (!text || text[0] == 0) return;
  Str255 s;
  pstr::copy(s, sizeof s, text);
  // Keeps four pixels clear on each side; a button narrower than 8 truncates to width 0.
  const int room = width(r) - 8;
  if (StringWidth(s) > room) TruncString(short(std::max(room, 0)), s, smTruncEnd);
  // The text is already cut to fit, so the full width is passed on only as an upper bound.
  drawLabel(s, r.left + (width(r) - StringWidth(s)) / 2, r.top, r.bottom, width(r), color);
}

enum class Dir { kUp, kDown, kLeft, kRight };

// A small solid triangle centred at (cx, cy).
void triangle(int cx, int cy, Dir dir, const RGBColor& color) {
  RGBForeColor(&color);
  for (int i = 0; i < 4; ++i) {
    // Rows grow 1, 3, 5, 7 pixels wide; for up and left the narrow row comes first, putting the
    // tip towards the top or left, and down and right reverse the order.
    const int half = (dir == Dir::kUp || dir == Dir::kLeft) ? i : 3 - i;
    // The four rows sit at offsets -2 to 1 from the centre along the pointing axis.
    const int along = i - 2;
    if (dir == Dir::kUp || dir == Dir::kDown) {
      MoveTo(short(cx - half), short(cy + along));
      LineTo(short(cx + half), short(cy + along));
    } else {
      MoveTo(short(cx + along), short(cy - half));
      LineTo(short(cx + along), short(cy + half));
    }
  }
}

// --- scroll bar geometry ---------------------------------------------------------

struct BarGeometry {
  bool vertical = false;
  Rect up{}, down{}, track{}, thumb{};
  bool hasTrack = false;
  bool hasThumb = false;
  int trackStart = 0, trackLength = 0, thumbLength = 0;  // along the bar
};

// Rectangle along the bar from a to b (bar coordinates along its axis).
Rect along(const Rect& b, bool vertical, int from, int to) {
  return vertical ? rect(from, b.left, to, b.right) : rect(b.top, from, b.bottom, to);
}

// A Gestalt failure is treated as an older system, so bars keep their arrows.
bool barsHaveArrows() {
  SInt32 version = 0;
  return Gestalt('sysv', &version) != noErr || version < 0x1070;
}

BarGeometry barGeometry(const ControlRecord* c) {
  BarGeometry g;
  const Rect& b = c->bounds;
  // A square bar counts as horizontal.
  g.vertical = height(b) > width(b);
  const int start = g.vertical ? b.top : b.left;
  const int end = g.vertical ? b.bottom : b.right;
  const int length = end - start;
  if (length <= 0 || width(b) <= 0 || height(b) <= 0) return g;
  const int arrows = barsHaveArrows() ? kArrowsLength : 0;
  // A bar shorter than both arrows is split evenly between them and has no track or thumb: a
  // 20-pixel bar gets two 10-pixel arrows.
  if (arrows && length < arrows) {
    g.up = along(b, g.vertical, start, start + length / 2);
    g.down = along(b, g.vertical, start + length / 2, end);
    return g;
  }
  if (arrows) {
    // For a vertical bar from 0 to 200 the up arrow spans 167 to 184, the down arrow 184 to 200,
    // and the track 0 to 167.
    g.up = along(b, g.vertical, end - arrows, end - kEndArrow);
    g.down = along(b, g.vertical, end - kEndArrow, end);
  }
  g.trackStart = start;
  g.trackLength = length - arrows;
  if (g.trackLength <= 0) return g;
  g.hasTrack = true;
  g.track = along(b, g.vertical, start, end - arrows);
  const SInt64 range = SInt64(c->max) - c->min;
  // No thumb when the range is empty or negative, the track is shorter than kMinThumb, or the bar
  // is dimmed; clicks in the track then hit nothing.
  if (range <= 0 || g.trackLength < kMinThumb || dimmed(c)) return g;
  SInt64 thumb = kMinThumb;
  // The thumb takes the visible share of the track: track 167, range 100, viewSize 50 gives 167 *
  // 50 / 150 = 55 pixels; without a view size it is kMinThumb.
  if (c->viewSize > 0) thumb = SInt64(g.trackLength) * c->viewSize / (range + c->viewSize);
  thumb = std::clamp<SInt64>(thumb, kMinThumb, g.trackLength);
  g.thumbLength = int(thumb);
  const SInt64 travel = g.trackLength - thumb;
  // The thumb's start moves over the free travel in proportion to the value: travel 112 and a
  // value halfway through the range put it 56 pixels from the track start.
  const SInt64 pos = start + (travel * (SInt64(c->value) - c->min)) / range;
  g.thumb = along(b, g.vertical, int(pos), int(pos + thumb));
  g.hasThumb = true;
  return g;
}

// Arrows are tested before the thumb; page parts exist only while there is a thumb, on either side
// of it along the bar.
ControlPartCode barPartAt(const ControlRecord* c, Point p) {
  if (!inside(p, c->bounds)) return kControlNoPart;
  const BarGeometry g = barGeometry(c);
  if (inside(p, g.up)) return kControlUpButtonPart;
  if (inside(p, g.down)) return kControlDownButtonPart;
  if (!g.hasThumb) return kControlNoPart;
  if (inside(p, g.thumb)) return kControlIndicatorPart;
  const int at = g.vertical ? p.v : p.h;
  const int thumbStart = g.vertical ? g.thumb.top : g.thumb.left;
  return at < thumbStart ? kControlPageUpPart : kControlPageDownPart;
}

// --- pop-up geometry ------------------------------------------------------------

// The box that shows the current item (right of the title's label area).
Rect popupBox(const ControlRecord* c) {
  Rect r = c->bounds;
  // With a title and a label width, the box starts labelWidth + 4 pixels in, but never past the
  // right edge, where it becomes empty.
  if (c->title[0] && c->labelWidth > 0) r.left = SInt16(std::min<int>(r.right, r.left + c->labelWidth + 4));
  return r;
}

// A value outside 1 to the item count shows the menu's title instead of an item; no menu shows
// nothing.
void currentPopupText(const ControlRecord* c, Str255 out) {
  out[0] = 0;
  if (!c->menu) return;
  const int n = CountMenuItems(c->menu);
  if (c->value >= 1 && c->value <= n)
    GetMenuItemText(c->menu, short(c->value), out);
  else
    GetMenuTitle(c->menu, out);
}

// --- drawing -----------------------------------------------------------------------

const RGBColor& titleInk(const ControlRecord* c) { return c->ownInk ? c->ink : kInk; }

void drawButton(const ControlRecord* c, const DrawScope& scope) {
  const Rect& r = c->bounds;
  const bool dim = dimmed(c);
  // Only the button part presses a push button; any other hilite value draws it plain.
  const bool pressed = !dim && c->hilite == kControlButtonPart;
  // Corners round by 10 pixels, or by the full height for shorter buttons.
  const short radius = short(std::min<int>(10, height(r)));
  const RGBColor face = pressed ? kPressedFace : kFace;
  RGBForeColor(&face);
  PaintRoundRect(&r, radius, radius);
  const RGBColor& edge = dim ? kDimFrame : kFrame;
  RGBForeColor(&edge);
  FrameRoundRect(&r, radius, radius);
  useTitleFont(c, scope);
  drawCentredLabel(c->title, r, dim ? kDimInk : pressed ? kWhite : titleInk(c));
}

constexpr int kBoxSize = 12;

void drawCheckOrRadio(const ControlRecord* c, const DrawScope& scope) {
  const Rect& r = c->bounds;
  const bool dim = dimmed(c);
  // Any part code other than 0 and the inactive code shows the box pressed.
  const bool pressed = !dim && c->hilite != 0 && c->hilite != kControlInactivePart;
  const int top = r.top + (height(r) - kBoxSize) / 2;
  const Rect box = rect(top, r.left + 1, top + kBoxSize, r.left + 1 + kBoxSize);
  const RGBColor& fill = pressed ? kBoxPressed : kWhite;
  const RGBColor& edge = dim ? kDimFrame : kFrame;
  const RGBColor& mark = dim ? kDimInk : kInk;
  if (c->kind == Kind::kCheckBox) {
    paint(box, fill);
    frame(box, edge);
    // Value 1 draws a tick and the mixed value a bar; any other value leaves the box empty.
    if (c->value == kControlCheckBoxCheckedValue) {
      RGBForeColor(&mark);
      PenSize(2, 2);
      MoveTo(short(box.left + 2), short(box.top + 5));
      LineTo(short(box.left + 4), short(box.top + 8));
      LineTo(short(box.left + 8), short(box.top + 2));
      PenNormal();
    } else if (c->value == kControlCheckBoxMixedValue) {
      paint(rect(box.top + 5, box.left + 3, box.top + 7, box.right - 3), mark);
    }
  } else {
    RGBForeColor(&fill);
    PaintOval(&box);
    RGBForeColor(&edge);
    FrameOval(&box);
    // A radio button shows its dot for any nonzero value, not just 1.
    if (c->value != 0) {
      Rect dot = box;
      InsetRect(&dot, 3, 3);
      RGBForeColor(&mark);
      PaintOval(&dot);
    }
  }
  useTitleFont(c, scope);
  const int textLeft = box.right + 6;
  drawLabel(c->title, textLeft, r.top, r.bottom, r.right - textLeft, dim ? kDimInk : titleInk(c));
}

void drawScrollBar(const ControlRecord* c) {
  const Rect& b = c->bounds;
  if (width(b) <= 0 || height(b) <= 0) return;
  const BarGeometry g = barGeometry(c);
  const bool dim = dimmed(c);
  const RGBColor& edge = dim ? kDimFrame : kFrame;
  // The whole bar is filled with the track colour first, so arrows and thumb are drawn over it and
  // the frame goes on last.
  paint(b, kTrack);
  auto arrow = [&](const Rect& r, ControlPartCode part, Dir dir) {
    if (width(r) <= 0 || height(r) <= 0) return;
    paint(r, !dim && c->hilite == part ? kArrowPressed : kFace);
    frame(r, edge);
    triangle((r.left + r.right) / 2, (r.top + r.bottom) / 2, dir, dim ? kDimInk : kInk);
  };
  arrow(g.up, kControlUpButtonPart, g.vertical ? Dir::kUp : Dir::kLeft);
  arrow(g.down, kControlDownButtonPart, g.vertical ? Dir::kDown : Dir::kRight);
  if (g.hasThumb) {
    Rect t = g.thumb;
    // The thumb is inset 3 pixels across the bar and 1 pixel along it, leaving the track visible
    // around it.
    InsetRect(&t, g.vertical ? 3 : 0, g.vertical ? 0 : 3);
    InsetRect(&t, g.vertical ? 0 : 1, g.vertical ? 1 : 0);
    // Dimmed bars have no thumb, so only the pressed state decides its colour.
    const RGBColor& fill = c->hilite == kControlIndicatorPart ? kThumbPressed : kThumb;
    RGBForeColor(&fill);
    PaintRoundRect(&t, 8, 8);
  }
  frame(b, edge);
}

void drawPopup(const ControlRecord* c, const DrawScope& scope) {
  const Rect& r = c->bounds;
  const bool dim = dimmed(c);
  const bool pressed = !dim && c->hilite != 0 && c->hilite != kControlInactivePart;
  useTitleFont(c, scope);
  const Rect box = popupBox(c);
  // The title is drawn only when popupBox moved the box right, in the area left of it less a
  // 4-pixel gap.
  if (box.left > r.left)
    drawLabel(c->title, r.left, r.top, r.bottom, box.left - r.left - 4, dim ? kDimInk : titleInk(c));
  if (width(box) <= 0 || height(box) <= 0) return;
  const RGBColor& face = pressed ? kBoxPressed : kFace;
  RGBForeColor(&face);
  PaintRoundRect(&box, 8, 8);
  const RGBColor& edge = dim ? kDimFrame : kFrame;
  RGBForeColor(&edge);
  FrameRoundRect(&box, 8, 8);
  Str255 text;
  currentPopupText(c, text);
  // The text stops 18 pixels before the right edge, leaving room for the down arrow; the arrow
  // itself needs the box wider than that.
  const int arrowRoom = 18;
  drawLabel(text, box.left + 8, box.top, box.bottom, width(box) - 8 - arrowRoom, dim ? kDimInk : kInk);
  if (width(box) > arrowRoom) triangle(box.right - 10, (box.top + box.bottom) / 2 + 1, Dir::kDown, dim ? kDimInk : kInk);
}

void drawProgress(const ControlRecord* c) {
  const Rect& r = c->bounds;
  if (width(r) <= 2 || height(r) <= 2) return;
  const bool dim = dimmed(c);
  paint(r, kTrack);
  const SInt64 range = SInt64(c->max) - c->min;
  if (range > 0) {
    Rect inner = r;
    InsetRect(&inner, 1, 1);
    // The fill is proportional to the value: an inner width of 98, range 0 to 200 and value 50
    // give 98 * 50 / 200 = 24 pixels.
    const SInt64 filled = SInt64(width(inner)) * (SInt64(c->value) - c->min) / range;
    inner.right = SInt16(inner.left + filled);
    if (filled > 0) paint(inner, dim ? kDimFrame : kProgressFill);
  }
  frame(r, dim ? kDimFrame : kFrame);
}

void drawSeparator(const ControlRecord* c) {
  const Rect& r = c->bounds;
  if (width(r) <= 0 || height(r) <= 0) return;
  const RGBColor& dark = dimmed(c) ? kDimFrame : kFrame;
  if (height(r) > width(r)) {
    paint(rect(r.top, r.left, r.bottom, r.left + 1), dark);
    // A second white line beside the dark one gives the etched look when the control is at least 2
    // pixels thick.
    if (width(r) > 1) paint(rect(r.top, r.left + 1, r.bottom, r.left + 2), kWhite);
  } else {
    paint(rect(r.top, r.left, r.top + 1, r.right), dark);
    if (height(r) > 1) paint(rect(r.top + 1, r.left, r.top + 2, r.right), kWhite);
  }
}

void drawPicture(const ControlRecord* c) {
  // The value is the 'PICT' resource ID, scaled into the bounds.
  if (PicHandle pic = GetPicture(short(c->value))) DrawPicture(pic, &c->bounds);
}

void drawIcon(ControlRecord* c) {
  // The icon is loaded once from the value's ID and kept until destroy disposes it; a failed load
  // is retried on each draw.
  if (!c->icon) c->icon = GetCIcon(short(c->value));
  if (!c->icon) return;
  const IconTransformType t = dimmed(c) ? kTransformDisabled
                              : (c->hilite == kControlIconPart) ? kTransformSelected : kTransformNone;
  PlotCIconHandle(&c->bounds, 0, t, c->icon);
}

void drawTree(ControlRecord* c, const DrawScope& scope, RgnHandle only);

void drawSelf(ControlRecord* c, const DrawScope& scope) {
  tb::detail::DefaultTextScope tag(tb::TextSource::kControlTitle, &c->bounds);
  switch (c->kind) {
    case Kind::kButton:
      drawButton(c, scope);
      break;
    case Kind::kCheckBox:
    case Kind::kRadio:
      drawCheckOrRadio(c, scope);
      break;
    case Kind::kScrollBar:
      drawScrollBar(c);
      break;
    case Kind::kPopup:
      drawPopup(c, scope);
      break;
    case Kind::kProgress:
      drawProgress(c);
      break;
    case Kind::kSeparator:
      drawSeparator(c);
      break;
    case Kind::kPicture:
      drawPicture(c);
      break;
    case Kind::kIcon:
      drawIcon(c);
      break;
    case Kind::kUserPane:
      // The drawing procedure receives the record itself and kControlNoPart.
      if (c->drawProc) {
        // The program's procedure draws in the window's port; what it
        // changes there stays inside this scope.
        c->drawProc(c, kControlNoPart);
      }
      break;
    case Kind::kRoot:
      break;
  }
}

void drawTree(ControlRecord* c, const DrawScope& scope, RgnHandle only) {
  // A hidden control hides its whole subtree; the root never draws itself, only its children.
  if (!c->visible) return;
  // With a region, each control is drawn only if its bounds meet it; children are still visited
  // even when their container is outside.
  if (c->kind != Kind::kRoot && (!only || RectInRgn(&c->bounds, only))) {
    drawSelf(c, scope);
    // Resets the pen after each control so one control's pen size cannot leak into the next.
    PenNormal();
  }
  // Work on a copy: a drawing procedure may dispose or add controls.
  const std::vector<ControlRecord*> kids = c->children;
  for (ControlRecord* k : kids)
    if (live(k)) drawTree(k, scope, only);
}

// Redraws the control (and what it holds) when it can be seen.
void redraw(ControlRecord* c) {
  // Only visible controls whose ancestors are all visible are drawn, in a window that still has a
  // port.
  if (!live(c) || !effectiveVisible(c) || !windowAlive(c->window)) return;
  DrawScope scope(c->window);
  if (scope.ok()) drawTree(c, scope, nullptr);
}

// Erases the control's area in the window's content colour.
void eraseBounds(ControlRecord* c) {
  DrawScope scope(c->window);
  if (!scope.ok()) return;
  RGBColor content;
  // Without a content colour, the port's current background colour is used.
  if (GetWindowContentColor(c->window, &content) == noErr) RGBBackColor(&content);
  EraseRect(&c->bounds);
}

// Erases the control's area and asks the program to redraw what lay under it.
void eraseArea(ControlRecord* c) {
  if (!windowAlive(c->window) || width(c->bounds) <= 0 || height(c->bounds) <= 0) return;
  eraseBounds(c);
  // Invalidation makes the program's update handling redraw whatever lay under the control.
  InvalWindowRect(c->window, &c->bounds);
}

// --- the hierarchy ------------------------------------------------------------------

ControlRecord* rootOf(WindowRef w, bool make) {
  // The first call registers KillControls with window disposal, once for the whole process, so a
  // window's records are destroyed with it.
  if (!windowAlive(w)) return nullptr;
  // A window's controls go with it.
  static const bool hooked = (tb::AddWindowDisposeHook(&KillControls), true);
  (void)hooked;
  auto it = reg().windows.find(w);
  if (it != reg().windows.end() && it->second.root) return it->second.root;
  if (!make) return nullptr;
  auto* root = new ControlRecord;
  root->window = w;
  root->kind = Kind::kRoot;
  // The root spans the whole coordinate range, so it never clips or excludes its children.
  root->bounds = rect(-32767, -32767, 32767, 32767);
  root->features = kControlSupportsEmbedding;
  reg().live.insert(root);
  reg().windows[w].root = root;
  return root;
}

bool isContainer(const ControlRecord* c) {
  return c->kind == Kind::kRoot || (c->kind == Kind::kUserPane && (c->features & kControlSupportsEmbedding));
}

// A control without a parent (the root, or one already detached) is left unchanged.
void detach(ControlRecord* c) {
  if (!c->parent) return;
  auto& v = c->parent->children;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
  c->parent = nullptr;
}

void releaseMenu(ControlRecord* c) {
  // A menu the control does not own is just dropped; its owner keeps it.
  if (!c->menu || !c->ownsMenu) {
    c->menu = nullptr;
    return;
  }
  auto it = reg().menuUsers.find(c->menu);
  // Only the last owning pop-up's release disposes the menu; earlier ones just lower the count.
  if (it != reg().menuUsers.end() && --it->second <= 0) {
    reg().menuUsers.erase(it);
    // A menu the program has since put into the menu list is its own now.
    if (GetMenuHandle(GetMenuID(c->menu)) != c->menu) DisposeMenu(c->menu);
  }
  c->menu = nullptr;
  c->ownsMenu = false;
}

// Children are destroyed first, so each record is freed only after everything embedded in it;
// focus and root entries pointing at it are cleared.
void destroy(ControlRecord* c) {
  const std::vector<ControlRecord*> kids = c->children;
  for (ControlRecord* k : kids)
    if (live(k)) destroy(k);
  detach(c);
  auto it = reg().windows.find(c->window);
  if (it != reg().windows.end()) {
    if (it->second.focus == c) it->second.focus = nullptr;
    if (it->second.root == c) it->second.root = nullptr;
  }
  releaseMenu(c);
  if (c->icon) DisposeCIcon(c->icon);
  reg().live.erase(c);
  delete c;
}

template <typename F>
void forEachIn(ControlRecord* c, F&& f) {
  f(c);
  const std::vector<ControlRecord*> kids = c->children;
  for (ControlRecord* k : kids)
    if (live(k)) forEachIn(k, f);
}

tb::detail::ControlActivityObserver gActivityObserver = nullptr;

// Changes a control's own activity, telling the user panes whose
// activity changes with it and redrawing.
void setActivity(ControlRecord* c, bool active) {
  // Snapshots the effective activity of the whole subtree first, so only panes whose effective
  // state really flips are told; a child that was already inactive on its own gets no call.
  if (ownActive(c) == active) return;
  std::vector<std::pair<ControlRecord*, bool>> before;
  forEachIn(c, [&](ControlRecord* k) { before.emplace_back(k, effectiveActive(k)); });
  // Reactivation clears hilite to 0, so any pressed part is forgotten.
  c->hilite = active ? 0 : kControlInactivePart;
  for (auto& [k, was] : before) {
    if (!live(k)) continue;
    const bool now = effectiveActive(k);
    if (now != was && k->activateProc) k->activateProc(k, Boolean(now));
  }
  // The window is read before redraw because a pane's activate procedure may have disposed the
  // control.
  const WindowRef window = c->window;
  redraw(c);
  if (gActivityObserver && windowAlive(window)) gActivityObserver(window);
}

Kind kindOf(SInt16 procID) {
  // Push buttons, check boxes and radio buttons match exact IDs, with or without useWFont.
  if (procID == pushButProc || procID == (pushButProc | useWFont) || procID == kControlPushButtonProc)
    return Kind::kButton;
  if (procID == checkBoxProc || procID == (checkBoxProc | useWFont) || procID == kControlCheckBoxProc)
    return Kind::kCheckBox;
  if (procID == radioButProc || procID == (radioButProc | useWFont) || procID == kControlRadioButtonProc)
    return Kind::kRadio;
  // Other kinds are recognised by procID / 16, so the low four bits are variation codes that leave
  // the kind unchanged.
  switch (procID >> 4) {
    case scrollBarProc >> 4:
    case kControlScrollBarProc >> 4:
      return Kind::kScrollBar;
    case popupMenuProc >> 4:
    case kControlPopupButtonProc >> 4:
      return Kind::kPopup;
    case kControlProgressBarProc >> 4:
      return Kind::kProgress;
    case kControlSeparatorLineProc >> 4:
      return Kind::kSeparator;
    case kControlUserPaneProc >> 4:
      return Kind::kUserPane;
    case kControlPictureProc >> 4:
      return Kind::kPicture;
    case kControlIconProc >> 4:
      return Kind::kIcon;
    default:
      return Kind::kRoot;  // unknown
  }
}

void attachPopupMenu(ControlRecord* c, MenuID id) {
  // A menu already in the menu list is used as is and is not owned by the control.
  if (MenuRef m = GetMenuHandle(id)) {
    c->menu = m;
    return;
  }
  // Otherwise the menu comes from its resource, or failing that a new empty one with that ID; this
  // control then owns it and counts as one user.
  MenuRef m = GetMenu(id);
  if (!m) m = NewMenu(id, reinterpret_cast<const unsigned char*>(""));
  if (!m) return;
  c->menu = m;
  c->ownsMenu = true;
  ++reg().menuUsers[m];
}

// Applies a new range and value, clamped; redraws when the look changed.
void setRange(ControlRecord* c, SInt32 min, SInt32 max, SInt32 value) {
  // A max below min is raised to min, and the value is clamped to min through upperLimit: min 0,
  // max 10, value 15 stores 10.
  if (max < min) max = min;
  const SInt32 oldMin = c->min, oldMax = c->max, oldValue = c->value;
  c->min = min;
  c->max = max;
  c->value = std::clamp(value, min, upperLimit(c));
  if (c->min != oldMin || c->max != oldMax || c->value != oldValue) redraw(c);
}

// --- tracking -------------------------------------------------------------------------

ControlPartCode hitPart(ControlRecord* c, Point p) {
  switch (c->kind) {
    case Kind::kButton:
      return inside(p, c->bounds) ? kControlButtonPart : kControlNoPart;
    case Kind::kCheckBox:
    case Kind::kRadio:
      return inside(p, c->bounds) ? kControlCheckBoxPart : kControlNoPart;
    case Kind::kScrollBar:
      return barPartAt(c, p);
    case Kind::kPopup:
      return inside(p, c->bounds) ? kControlMenuPart : kControlNoPart;
    case Kind::kPicture:
      return inside(p, c->bounds) ? kControlPicturePart : kControlNoPart;
    case Kind::kIcon:
      return inside(p, c->bounds) ? kControlIconPart : kControlNoPart;
    case Kind::kUserPane:
      if (c->hitProc) return c->hitProc(c, p);
      return kControlNoPart;
    case Kind::kProgress:
    case Kind::kSeparator:
    case Kind::kRoot:
      return kControlNoPart;
  }
  return kControlNoPart;
}

// A control accepts clicks only while it and every ancestor are visible, active and enabled.
bool usable(ControlRecord* c) { return effectiveVisible(c) && effectiveActive(c) && effectiveEnabled(c); }

void setHilite(ControlRecord* c, UInt8 h) {
  if (c->hilite == h) return;
  c->hilite = h;
  redraw(c);
}

ControlPartCode trackThumb(ControlRecord* c, Point start, ControlActionUPP action) {
  BarGeometry g = barGeometry(c);
  if (!g.hasThumb) return kControlNoPart;
  // Keeps the pointer's offset into the thumb, so the thumb does not jump to put its start under
  // the pointer.
  const int grab = (g.vertical ? start.v - g.thumb.top : start.h - g.thumb.left);
  const SInt64 travel = g.trackLength - g.thumbLength;
  const SInt64 range = SInt64(c->max) - c->min;
  setHilite(c, kControlIndicatorPart);
  auto follow = [&](Point p) {
    // With no free travel (thumb as long as the track) dragging changes nothing, but the action
    // procedure is still not called.
    if (travel <= 0) return;
    const SInt64 pos = std::clamp<SInt64>((g.vertical ? p.v : p.h) - grab - g.trackStart, 0, travel);
    // Round to the nearest value so the thumb lands where it was let go.
    const SInt32 v = SInt32(c->min + (pos * range * 2 + travel) / (travel * 2));
    if (v != c->value) {
      c->value = std::clamp(v, c->min, c->max);
      redraw(c);
    }
    // The action procedure runs on every poll, whether or not the value changed.
    if (action) action(c, kControlIndicatorPart);
  };
  Point p = start;
  for (;;) {
    follow(p);
    // Stops when the mouse is released or when the action procedure disposed the control.
    if (!live(c) || !StillDown()) break;
    GetMouse(&p);
  }
  if (!live(c)) return kControlNoPart;
  WaitMouseUp();  // the release belongs to the tracking
  if (!live(c)) return kControlNoPart;
  // A quit request ends the drag where the thumb stands, as released
  // outside: nothing follows it.
  if (tb::QuitRequested()) {
    setHilite(c, 0);
    return kControlNoPart;
  }
  // The final position is read after the release so the value matches where the button went up.
  GetMouse(&p);
  follow(p);
  if (!live(c)) return kControlNoPart;
  setHilite(c, 0);
  return kControlIndicatorPart;
}

ControlPartCode trackPopup(ControlRecord* c) {
  // An empty or absent menu cannot be tracked, so the click does nothing.
  if (!c->menu || CountMenuItems(c->menu) == 0) return kControlNoPart;
  Rect box = popupBox(c);
  Point topLeft{box.top, box.left};
  LocalToGlobal(&topLeft);
  // The box is moved into global coordinates to give the menu code the place of the current item.
  OffsetRect(&box, SInt16(topLeft.h - box.left), SInt16(topLeft.v - box.top));
  const int n = CountMenuItems(c->menu);
  // The menu opens with the current item under the pointer, or item 1 when the value is out of
  // range.
  const short current = short(c->value >= 1 && c->value <= n ? c->value : 1);
  setHilite(c, kControlMenuPart);
  const long choice = tb::PopUpMenuSelectFrom(c->menu, topLeft.v, topLeft.h, current, box);
  if (!live(c)) return kControlNoPart;
  setHilite(c, 0);
  // The low 16 bits carry the chosen item; zero means the menu was dismissed.
  const int item = int(choice & 0xFFFF);
  if (choice == 0 || item < 1) return kControlNoPart;
  if (item != c->value) {
    c->value = item;
    // A chosen item past the maximum widens the range to reach it.
    if (c->max < item) c->max = item;
    redraw(c);
  }
  return kControlMenuPart;
}

ControlPartCode trackParts(ControlRecord* c, Point start, ControlActionUPP action) {
  const ControlPartCode part = hitPart(c, start);
  const UInt8 oldHilite = c->hilite;
  // A non-tracking picture or icon returns its part at once without hiliting.
  if (part != kControlNoPart && !c->tracks) return part;
  Point p = start;
  ControlPartCode now = part;
  for (;;) {
    // The part counts only while the pointer is back over the part first pressed; when the press
    // began over nothing, the action procedure is still called with no part until release.
    now = (part != kControlNoPart && hitPart(c, p) == part) ? part : ControlPartCode(kControlNoPart);
    if (part != kControlNoPart) setHilite(c, UInt8(now));
    if (action) action(c, now);
    if (!live(c) || !StillDown()) break;
    GetMouse(&p);
  }
  if (!live(c)) return kControlNoPart;
  WaitMouseUp();
  GetMouse(&p);
  // A quit request ends the press as released outside.
  now = (part != kControlNoPart && hitPart(c, p) == part && !tb::QuitRequested()) ? part
                                                                                  : ControlPartCode(kControlNoPart);
  // Puts back the hilite seen before the press instead of clearing it.
  if (part != kControlNoPart) setHilite(c, oldHilite);
  return now;
}

void changeFocus(WindowRef w, ControlRecord* to, ControlFocusPart part, OSErr* err);

}  // namespace

// ---------------------------------------------------------------------------
// Making and disposing

ControlRef NewControl(WindowRef owner, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 value,
                      SInt16 min, SInt16 max, SInt16 procID, long refCon) {
  // Unknown procIDs and a null bounds refuse creation; the window's root is created on first use.
  const Kind kind = kindOf(procID);
  if (kind == Kind::kRoot || !bounds) return nullptr;
  ControlRecord* root = rootOf(owner, true);
  if (!root) return nullptr;
  auto* c = new ControlRecord;
  c->window = owner;
  c->kind = kind;
  c->procID = procID;
  c->bounds = *bounds;
  pstr::copy(c->title, sizeof c->title, title);
  c->visible = visible;
  c->refCon = refCon;
  if (kind == Kind::kButton || kind == Kind::kCheckBox || kind == Kind::kRadio)
    c->useWindowFont = procID < 16 && (procID & useWFont);
  else if (kind == Kind::kPopup)
    c->useWindowFont = (procID & popupUseWFont) != 0;
  switch (kind) {
    case Kind::kPopup: {
      // For pop-ups the min argument is the menu ID, max the label width, and the value argument
      // is ignored.
      c->labelWidth = max;
      attachPopupMenu(c, MenuID(min));
      const int n = c->menu ? CountMenuItems(c->menu) : 0;
      c->min = 1;
      c->max = std::max(n, 1);
      c->value = n > 0 ? 1 : 0;
      // With an empty or absent menu the range and value are all 0.
      if (n == 0) c->min = c->max = 0;
      break;
    }
    case Kind::kPicture:
    case Kind::kIcon:
      c->value = value;
      // An odd procID makes the picture or icon non-tracking.
      c->tracks = (procID & 1) == 0;
      break;
    case Kind::kUserPane:
      // A user pane takes its feature bits from the value's 16 bits, so only the low half of the
      // features survives.
      c->features = UInt32(UInt16(value));
      break;
    default:
      c->min = min;
      c->max = std::max(min, max);
      // Other kinds clamp the initial value into range; max is at least min.
      c->value = std::clamp<SInt32>(value, c->min, upperLimit(c));
      break;
  }
  reg().live.insert(c);
  c->parent = root;
  root->children.push_back(c);
  // New controls go last among the root's children, so they draw on top and are hit first.
  redraw(c);
  return c;
}

ControlRef GetNewControl(SInt16 resourceID, WindowRef owner) {
  // The resource is read from the current resource chain; an empty handle is refused.
  Handle h = GetResource('CNTL', resourceID);
  if (!h || !*h) return nullptr;
  const Size size = GetHandleSize(h);
  // bounds (4 x i16), value, visible (a byte and a filler), max, min,
  // procID (i16 each), refCon (i32), title (length-prefixed)
  constexpr Size kFixed = 22;
  // The fixed part plus the title's length byte must be present, and the title must fit in the
  // handle.
  if (size < kFixed + 1) return nullptr;
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  const std::size_t titleLen = p[kFixed];
  if (Size(kFixed + 1 + titleLen) > size) return nullptr;
  // Bounds occupy bytes 0 to 7 as big-endian top, left, bottom, right; value is at 8, visible at
  // 10, max at 12, min at 14, procID at 16, refCon at 18 and the title at 22.
  Rect r{SInt16(be::get16(p)), SInt16(be::get16(p + 2)), SInt16(be::get16(p + 4)), SInt16(be::get16(p + 6))};
  Str255 title;
  title[0] = UInt8(titleLen);
  if (titleLen) std::memcpy(title + 1, p + kFixed + 1, titleLen);
  return NewControl(owner, &r, title, p[10] != 0, SInt16(be::get16(p + 8)), SInt16(be::get16(p + 14)),
                    SInt16(be::get16(p + 12)), SInt16(be::get16(p + 16)), SInt32(be::get32(p + 18)));
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, ConstStr255Param title,
                                 ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = NewControl(window, bounds, title, true, 0, 0, 1, kControlPushButtonProc, 0);
  return *outControl ? noErr : paramErr;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = NewControl(window, bounds, nullptr, true, SInt16(features & 0xFFFF), 0, 0, kControlUserPaneProc, 0);
  return *outControl ? noErr : paramErr;
}

OSStatus CreateSeparatorControl(WindowRef window, const Rect* bounds, ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = NewControl(window, bounds, nullptr, true, 0, 0, 0, kControlSeparatorLineProc, 0);
  return *outControl ? noErr : paramErr;
}

// The root is never freed here; disposing it disposes its children and leaves the root in place.
void DisposeControl(ControlRef c) {
  if (!live(c)) return;
  if (c->kind == Kind::kRoot) {
    const std::vector<ControlRecord*> kids = c->children;
    for (ControlRecord* k : kids)
      if (live(k)) DisposeControl(k);
    return;
  }
  // A visible control's area is erased and invalidated before the record and its subtree are
  // freed.
  if (effectiveVisible(c)) eraseArea(c);
  destroy(c);
}

// Used as the window-dispose hook: it frees every record without drawing and drops the window's
// entry, focus and dim flag included.
void KillControls(WindowRef window) {
  auto it = reg().windows.find(window);
  if (it == reg().windows.end()) return;
  if (ControlRecord* root = it->second.root) destroy(root);
  reg().windows.erase(window);
}

// ---------------------------------------------------------------------------
// Hierarchy

OSErr CreateRootControl(WindowRef window, ControlRef* outControl) {
  // The root is created on first request and the same one returned afterwards; errNoRootControl
  // means the window has no port.
  ControlRecord* root = rootOf(window, true);
  if (outControl) *outControl = root;
  return root ? OSErr(noErr) : OSErr(errNoRootControl);
}

OSErr GetRootControl(WindowRef window, ControlRef* outControl) { return CreateRootControl(window, outControl); }

OSErr EmbedControl(ControlRef c, ControlRef container) {
  if (!live(c) || !live(container)) return errUnknownControl;
  // Only the root and embedding user panes of the same window can hold controls.
  if (c->kind == Kind::kRoot || c->window != container->window || !isContainer(container))
    return errControlIsNotEmbedder;
  // Walks up from the container; finding c there means embedding would make c its own ancestor.
  for (ControlRecord* up = container; up; up = up->parent)
    if (up == c) return errControlIsNotEmbedder;  // into itself
  detach(c);
  c->parent = container;
  container->children.push_back(c);
  // The control goes last in its new container, on top of its siblings; its place in the window is
  // unchanged, so only a redraw is needed.
  redraw(c);
  return noErr;
}

WindowRef GetControlOwner(ControlRef c) { return live(c) ? c->window : nullptr; }

// ---------------------------------------------------------------------------
// Values

SInt32 GetControl32BitValue(ControlRef c) { return live(c) ? c->value : 0; }
SInt32 GetControl32BitMinimum(ControlRef c) { return live(c) ? c->min : 0; }
SInt32 GetControl32BitMaximum(ControlRef c) { return live(c) ? c->max : 0; }

void SetControl32BitValue(ControlRef c, SInt32 value) {
  if (live(c)) setRange(c, c->min, c->max, value);
}
void SetControl32BitMinimum(ControlRef c, SInt32 min) {
  // Raising the minimum above the maximum raises the maximum with it; the value is then
  // re-clamped.
  if (live(c)) setRange(c, min, std::max(min, c->max), c->value);
}
void SetControl32BitMaximum(ControlRef c, SInt32 max) {
  // Lowering the maximum below the minimum lowers the minimum with it.
  if (live(c)) setRange(c, std::min(c->min, max), max, c->value);
}

// The 16-bit getters saturate, so a 32-bit value of 40000 reads back as 32767.
static SInt16 clamp16(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); }

SInt16 GetControlValue(ControlRef c) { return clamp16(GetControl32BitValue(c)); }
void SetControlValue(ControlRef c, SInt16 value) { SetControl32BitValue(c, value); }
SInt16 GetControlMinimum(ControlRef c) { return clamp16(GetControl32BitMinimum(c)); }
void SetControlMinimum(ControlRef c, SInt16 min) { SetControl32BitMinimum(c, min); }
SInt16 GetControlMaximum(ControlRef c) { return clamp16(GetControl32BitMaximum(c)); }
void SetControlMaximum(ControlRef c, SInt16 max) { SetControl32BitMaximum(c, max); }

SInt32 GetControlViewSize(ControlRef c) { return live(c) ? c->viewSize : 0; }
void SetControlViewSize(ControlRef c, SInt32 viewSize) {
  if (!live(c)) return;
  // Negative view sizes store 0, which makes the thumb fall back to its minimum length.
  viewSize = std::max<SInt32>(viewSize, 0);
  if (viewSize == c->viewSize) return;
  c->viewSize = viewSize;
  if (c->kind == Kind::kScrollBar) redraw(c);
}

void SetControlTitle(ControlRef c, ConstStr255Param title) {
  if (!live(c)) return;
  Str255 t;
  pstr::copy(t, sizeof t, title);
  // An unchanged title causes no drawing.
  if (pstr::equal(t, c->title)) return;
  pstr::copy(c->title, sizeof c->title, t);
  // A shorter title leaves nothing of the longer one behind.
  if (effectiveVisible(c) && c->kind != Kind::kUserPane && windowAlive(c->window)) eraseBounds(c);
  redraw(c);
}

OSErr SetControlFontStyle(ControlRef c, const ControlFontStyleRec* style) {
  if (!live(c)) return errUnknownControl;
  // Only the foreground colour flag of the style is used; a null style drops an own ink.
  const bool own = style && (style->flags & kControlUseForeColorMask);
  const RGBColor ink = own ? style->foreColor : RGBColor{};
  // Nothing is redrawn when neither the flag nor the colour changed.
  if (own == c->ownInk && (!own || (ink.red == c->ink.red && ink.green == c->ink.green && ink.blue == c->ink.blue)))
    return noErr;
  c->ownInk = own;
  c->ink = ink;
  // The title is drawn over what is there: the old ink must go first.
  if (effectiveVisible(c) && c->kind != Kind::kUserPane && windowAlive(c->window)) eraseBounds(c);
  redraw(c);
  return noErr;
}

OSStatus SetControlTitleWithCFString(ControlRef c, CFStringRef title) {
  if (!live(c)) return errUnknownControl;
  const std::string text = tb::CFStringText(title);
  Str255 t;
  pstr::set(t, sizeof t, text);
  SetControlTitle(c, t);
  return noErr;
}

void GetControlTitle(ControlRef c, Str255 title) {
  if (!title) return;
  if (!live(c)) {
    title[0] = 0;
    return;
  }
  pstr::copy(title, sizeof(Str255), c->title);
}

long GetControlReference(ControlRef c) { return live(c) ? c->refCon : 0; }
void SetControlReference(ControlRef c, long data) {
  if (live(c)) c->refCon = data;
}
void SetControlAction(ControlRef c, ControlActionUPP action) {
  // kControlUseOwnAction is stored as no action, so TrackControl never passes it on.
  if (live(c)) c->action = action == kControlUseOwnAction ? nullptr : action;
}
ControlActionUPP GetControlAction(ControlRef c) { return live(c) ? c->action : nullptr; }

namespace {

// Where a tag's data lives in the record, and its size.
struct TagSlot {
  void* data;
  Size size;
};

// User panes expose their five procedure slots and pop-ups their menu handle; any other tag or
// kind is unsupported.
bool tagSlot(ControlRecord* c, ResType tag, TagSlot* slot) {
  if (c->kind == Kind::kUserPane) {
    switch (tag) {
      case kControlUserPaneDrawProcTag:
        *slot = {&c->drawProc, sizeof c->drawProc};
        return true;
      case kControlUserPaneHitTestProcTag:
        *slot = {&c->hitProc, sizeof c->hitProc};
        return true;
      case kControlUserPaneTrackingProcTag:
        *slot = {&c->trackProc, sizeof c->trackProc};
        return true;
      case kControlUserPaneActivateProcTag:
        *slot = {&c->activateProc, sizeof c->activateProc};
        return true;
      case kControlUserPaneFocusProcTag:
        *slot = {&c->focusProc, sizeof c->focusProc};
        return true;
      default:
        return false;
    }
  }
  if (c->kind == Kind::kPopup && tag == kControlPopupButtonMenuHandleTag) {
    *slot = {&c->menu, sizeof c->menu};
    return true;
  }
  return false;
}

}  // namespace

OSErr SetControlData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) {
  if (!live(c)) return errUnknownControl;
  if (!data) return paramErr;
  if (c->kind == Kind::kPopup && tag == kControlPopupButtonMenuIDTag) {
    // The menu ID is passed as a 16-bit value; any other size is refused before the old menu is
    // released.
    if (size != Size(sizeof(SInt16))) return errDataSizeMismatch;
    SInt16 id;
    std::memcpy(&id, data, sizeof id);
    releaseMenu(c);
    attachPopupMenu(c, id);
    redraw(c);
    return noErr;
  }
  TagSlot slot;
  if (!tagSlot(c, tag, &slot)) return errDataNotSupported;
  if (size != slot.size) return errDataSizeMismatch;
  // A pop-up's menu handle goes through SetControlPopupMenuHandle so an owned menu is released
  // properly.
  if (c->kind == Kind::kPopup) {
    MenuRef m;
    std::memcpy(&m, data, sizeof m);
    SetControlPopupMenuHandle(c, m);
    return noErr;
  }
  // Procedure pointers are copied raw into the record; only a new draw procedure causes a redraw.
  std::memcpy(slot.data, data, std::size_t(size));
  if (tag == kControlUserPaneDrawProcTag) redraw(c);
  return noErr;
}

OSErr GetControlData(ControlRef c, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) {
  if (!live(c)) return errUnknownControl;
  if (c->kind == Kind::kPopup && tag == kControlPopupButtonMenuIDTag) {
    // A pop-up without a menu reports ID 0.
    const SInt16 id = c->menu ? GetMenuID(c->menu) : 0;
    if (actualSize) *actualSize = sizeof id;
    // A null buffer only reports the size and succeeds; a buffer that is too small is refused.
    if (!buffer || bufferSize < Size(sizeof id)) return buffer ? OSErr(errDataSizeMismatch) : OSErr(noErr);
    std::memcpy(buffer, &id, sizeof id);
    return noErr;
  }
  TagSlot slot;
  if (!tagSlot(c, tag, &slot)) return errDataNotSupported;
  if (actualSize) *actualSize = slot.size;
  // Called without a buffer, as GetControlDataSize does, only the size is filled in.
  if (!buffer) return noErr;
  if (bufferSize < slot.size) return errDataSizeMismatch;
  std::memcpy(buffer, slot.data, std::size_t(slot.size));
  return noErr;
}

OSErr GetControlDataSize(ControlRef c, ControlPartCode part, ResType tag, Size* size) {
  return GetControlData(c, part, tag, 0, nullptr, size);
}

MenuRef GetControlPopupMenuHandle(ControlRef c) { return live(c) && c->kind == Kind::kPopup ? c->menu : nullptr; }

// The new menu is not counted or owned, so disposing the control never disposes it.
void SetControlPopupMenuHandle(ControlRef c, MenuRef menu) {
  if (!live(c) || c->kind != Kind::kPopup || menu == c->menu) return;
  releaseMenu(c);
  c->menu = menu;
  redraw(c);
}

// ---------------------------------------------------------------------------
// State

void HiliteControl(ControlRef c, ControlPartCode part) {
  if (!live(c)) return;
  // Part codes outside 0 to 255 saturate into the byte-sized hilite.
  const UInt8 h = UInt8(std::clamp<int>(part, 0, 255));
  const bool wasActive = ownActive(c);
  const bool nowActive = h != kControlInactivePart;
  // Crossing between active and inactive goes through setActivity so user panes are told and the
  // subtree is redrawn.
  if (wasActive != nowActive) {
    setActivity(c, nowActive);
    // setActivity leaves hilite at 0 on reactivation, so the requested part is applied afterwards.
    if (nowActive) setHilite(c, h);
    return;
  }
  setHilite(c, h);
}

UInt16 GetControlHilite(ControlRef c) { return live(c) ? c->hilite : 0; }

OSErr ActivateControl(ControlRef c) {
  if (!live(c)) return errUnknownControl;
  setActivity(c, true);
  return noErr;
}

OSErr DeactivateControl(ControlRef c) {
  if (!live(c)) return errUnknownControl;
  setActivity(c, false);
  return noErr;
}

// A control counts as active only when every ancestor is active too.
Boolean IsControlActive(ControlRef c) { return live(c) && effectiveActive(c); }

OSStatus EnableControl(ControlRef c) {
  if (!live(c)) return errUnknownControl;
  // Enabling and disabling only redraw when the flag actually changes.
  if (!c->enabled) {
    c->enabled = true;
    redraw(c);
  }
  return noErr;
}

OSStatus DisableControl(ControlRef c) {
  if (!live(c)) return errUnknownControl;
  if (c->enabled) {
    c->enabled = false;
    redraw(c);
  }
  return noErr;
}

Boolean IsControlEnabled(ControlRef c) { return live(c) && effectiveEnabled(c); }

OSErr SetControlVisibility(ControlRef c, Boolean visible, Boolean draw) {
  if (!live(c)) return errUnknownControl;
  // The root's visibility cannot be changed here, and setting the same visibility does nothing.
  if (c->kind == Kind::kRoot || bool(visible) == c->visible) return noErr;
  if (!visible) {
    const bool seen = effectiveVisible(c);
    c->visible = false;
    // Hiding with draw false leaves the old pixels on screen; the area is erased and invalidated
    // only when the control was actually visible and draw is true.
    if (seen && draw) {
      c->visible = true;  // erase with the area it covered
      eraseArea(c);
      c->visible = false;
    }
    return noErr;
  }
  c->visible = true;
  // Showing with draw false only sets the flag; the control appears at the next update.
  if (draw) redraw(c);
  return noErr;
}

void ShowControl(ControlRef c) { SetControlVisibility(c, true, true); }
void HideControl(ControlRef c) { SetControlVisibility(c, false, true); }
Boolean IsControlVisible(ControlRef c) { return live(c) && effectiveVisible(c); }

// ---------------------------------------------------------------------------
// Geometry

void SetControlBounds(ControlRef c, const Rect* bounds) {
  // The root cannot be moved or resized.
  if (!live(c) || !bounds || c->kind == Kind::kRoot) return;
  if (std::memcmp(bounds, &c->bounds, sizeof(Rect)) == 0) return;
  const bool seen = effectiveVisible(c);
  // The old area is erased and invalidated before the move, so what lay under it is redrawn by the
  // program.
  if (seen) eraseArea(c);
  const int dh = bounds->left - c->bounds.left;
  const int dv = bounds->top - c->bounds.top;
  c->bounds = *bounds;
  // Embedded controls move by the same offset as the container's top-left corner; a pure resize
  // leaves them where they are.
  if (dh || dv) {
    const std::vector<ControlRecord*> kids = c->children;
    for (ControlRecord* k : kids) {
      Rect r = k->bounds;
      OffsetRect(&r, short(dh), short(dv));
      k->bounds = r;
      forEachIn(k, [&](ControlRecord* g) {
        if (g != k) OffsetRect(&g->bounds, short(dh), short(dv));
      });
    }
  }
  if (seen) redraw(c);
}

void MoveControl(ControlRef c, SInt16 h, SInt16 v) {
  if (!live(c)) return;
  Rect r = c->bounds;
  // Moves the top-left corner to (h, v) and keeps the size.
  OffsetRect(&r, short(h - r.left), short(v - r.top));
  SetControlBounds(c, &r);
}

void SizeControl(ControlRef c, SInt16 w, SInt16 h) {
  if (!live(c)) return;
  Rect r = c->bounds;
  // Keeps the top-left corner and sets width and height from it.
  r.right = SInt16(r.left + w);
  r.bottom = SInt16(r.top + h);
  SetControlBounds(c, &r);
}

Rect* GetControlBounds(ControlRef c, Rect* bounds) {
  if (!bounds) return nullptr;
  *bounds = live(c) ? c->bounds : Rect{0, 0, 0, 0};
  return bounds;
}

// ---------------------------------------------------------------------------
// Drawing

void tb::detail::SetControlActivityObserver(ControlActivityObserver observer) { gActivityObserver = observer; }

void tb::detail::DimBehindModal(WindowRef window) {
  ControlRecord* root = rootOf(window, false);
  // Only an active root is dimmed, and the flag records it so UndimAfterModal reactivates only
  // what this call deactivated.
  if (!root || !ownActive(root)) return;
  reg().windows[window].dimmedBehindModal = true;
  setActivity(root, false);
}

void tb::detail::UndimAfterModal(WindowRef window) {
  auto it = reg().windows.find(window);
  // A window dimmed by the program itself, without the flag, stays inactive.
  if (it == reg().windows.end() || !it->second.dimmedBehindModal) return;
  it->second.dimmedBehindModal = false;
  if (ControlRecord* root = it->second.root) setActivity(root, true);
}

void Draw1Control(ControlRef c) { redraw(c); }
void DrawOneControl(ControlRef c) { redraw(c); }

void DrawControls(WindowRef window) { UpdateControls(window, nullptr); }

// A null region draws every visible control; otherwise only those whose bounds meet the region.
void UpdateControls(WindowRef window, RgnHandle region) {
  ControlRecord* root = rootOf(window, false);
  if (!root) return;
  DrawScope scope(window);
  if (scope.ok()) drawTree(root, scope, region);
}

// ---------------------------------------------------------------------------
// Mouse

ControlPartCode TestControl(ControlRef c, Point p) {
  // Unusable controls hit nothing; the point is in the window's local coordinates.
  if (!live(c) || !usable(c)) return kControlNoPart;
  return hitPart(c, p);
}

namespace {

// The deepest visible control under the point, the last drawn first.
ControlRecord* controlAt(ControlRecord* c, Point p) {
  for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
    ControlRecord* k = *it;
    if (!k->visible) continue;
    if (ControlRecord* inner = controlAt(k, p)) return inner;
    // Separators are not clickable, so a click on one falls through to what lies under it.
    if (inside(p, k->bounds) && k->kind != Kind::kSeparator) return k;
  }
  return nullptr;
}

}  // namespace

ControlPartCode FindControl(Point p, WindowRef window, ControlRef* control) {
  if (control) *control = nullptr;
  ControlRecord* root = rootOf(window, false);
  if (!root || !root->visible) return kControlNoPart;
  ControlRecord* c = controlAt(root, p);
  // A hit on an unusable control, or on a spot with no part such as an empty track, returns no
  // control.
  if (!c || !usable(c)) return kControlNoPart;
  const ControlPartCode part = hitPart(c, p);
  if (part == kControlNoPart) return kControlNoPart;
  if (control) *control = c;
  return part;
}

ControlRef FindControlUnderMouse(Point where, WindowRef window, SInt16* part) {
  if (part) *part = kControlNoPart;
  ControlRecord* root = rootOf(window, false);
  if (!root) return nullptr;
  ControlRecord* c = controlAt(root, where);
  // The control is returned even when unusable; only the part is withheld then.
  if (c && part && usable(c)) *part = hitPart(c, where);
  return c;
}

ControlPartCode TrackControl(ControlRef c, Point startPoint, ControlActionUPP action) {
  if (!live(c) || !usable(c) || !windowAlive(c->window)) return kControlNoPart;
  if (action == kControlUseOwnAction) action = c->action;
  // GetMouse (here and in the action procedure) answers in the window's
  // coordinates while the tracking runs.
  tb::PortSaver saved(GetWindowPort(c->window));
  ControlPartCode result = kControlNoPart;
  // A user pane with a tracking procedure handles the whole click itself, with the action already
  // resolved.
  if (c->kind == Kind::kUserPane && c->trackProc) {
    result = c->trackProc(c, startPoint, action);
  } else if (c->kind == Kind::kPopup) {
    if (hitPart(c, startPoint) != kControlNoPart) result = trackPopup(c);
  } else if (c->kind == Kind::kScrollBar && hitPart(c, startPoint) == kControlIndicatorPart) {
    result = trackThumb(c, startPoint, action);
  } else {
    result = trackParts(c, startPoint, action);
  }
  return result;
}

ControlPartCode HandleControlClick(ControlRef c, Point where, EventModifiers, ControlActionUPP action) {
  if (!live(c) || !usable(c)) return kControlNoPart;
  // A user pane marked to get the focus on click takes it before tracking; if its focus procedure
  // disposes it, nothing is tracked.
  if (c->kind == Kind::kUserPane && (c->features & kControlGetsFocusOnClick) && c->focusProc) {
    OSErr err = noErr;
    changeFocus(c->window, c, kControlFocusNextPart, &err);
    if (!live(c)) return kControlNoPart;
  }
  return TrackControl(c, where, action);
}

// ---------------------------------------------------------------------------
// Keyboard focus

namespace {

void changeFocus(WindowRef w, ControlRecord* to, ControlFocusPart part, OSErr* err) {
  // Clearing the focus of a window that has no controls entry does not create one.
  if (!to && !reg().windows.count(w)) return;  // nothing of this window has the focus
  auto& wc = reg().windows[w];
  ControlRecord* from = wc.focus;
  // The old focus is cleared and told it lost the focus before the new control is asked.
  if (from && from != to && live(from)) {
    wc.focus = nullptr;
    if (from->focusProc) from->focusProc(from, kControlFocusNoPart);
  }
  if (!to) {
    wc.focus = nullptr;
    return;
  }
  if (!to->focusProc) {
    // A control without a focus procedure cannot take the focus, and a stale entry pointing at it
    // is cleared.
    if (wc.focus == to) wc.focus = nullptr;
    *err = errControlDoesntSupportFocus;
    return;
  }
  // The focus procedure answers which part it took; kControlFocusNoPart means it declined.
  const ControlPartCode got = to->focusProc(to, part);
  if (!live(to)) {
    *err = errCouldntSetFocus;
    return;
  }
  // The window entry is looked up again because the focus procedure may have changed the registry.
  reg().windows[w].focus = got != kControlFocusNoPart ? to : nullptr;
  // Asking for a real part and getting none is an error, while asking for none and getting none is
  // not.
  if (got == kControlFocusNoPart && part != kControlFocusNoPart) *err = errCouldntSetFocus;
}

}  // namespace

OSErr SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part) {
  if (!windowAlive(window)) return paramErr;
  if (control && (!live(control) || control->window != window)) return errUnknownControl;
  OSErr err = noErr;
  // Clearing the focus always succeeds.
  if (!control) {
    changeFocus(window, nullptr, kControlFocusNoPart, &err);
    return noErr;
  }
  changeFocus(window, control, part, &err);
  return err;
}

OSErr GetKeyboardFocus(WindowRef window, ControlRef* control) {
  if (!control) return paramErr;
  *control = nullptr;
  auto it = reg().windows.find(window);
  // A focus record that is no longer live reports no control.
  if (it != reg().windows.end() && live(it->second.focus)) *control = it->second.focus;
  return noErr;
}

OSErr ClearKeyboardFocus(WindowRef window) { return SetKeyboardFocus(window, nullptr, kControlFocusNoPart); }

// ---------------------------------------------------------------------------

bool tb::ScrollBarByLines(ControlRef c, int lines, ControlActionUPP action) {
  // Bars with an empty range cannot scroll.
  if (!live(c) || c->kind != Kind::kScrollBar || !windowAlive(c->window) || c->max <= c->min) return false;
  // A window that is not the active one shows its bars inactive, yet the
  // wheel scrolls what is under the pointer wherever it stands.
  if (!usable(c) && !(effectiveVisible(c) && effectiveEnabled(c) && !IsWindowHilited(c->window))) return false;
  if (!action) action = c->action;
  // Without an action procedure nothing would move the value, so the call reports false.
  if (!action || action == kControlUseOwnAction) return false;
  tb::PortSaver saved(GetWindowPort(c->window));
  const ControlPartCode part = lines < 0 ? kControlUpButtonPart : kControlDownButtonPart;
  // The sign picks the arrow and the magnitude the steps: -3 calls the action three times with the
  // up-arrow part.
  for (int i = std::abs(lines); i > 0 && live(c); --i) {
    const SInt32 before = c->value;
    action(c, part);
    // Stops early once a step leaves the value unchanged, as at either end of the range.
    if (!live(c) || c->value == before) break;
  }
  // True means the action was run, even if no step changed the value.
  return true;
}

ControlRef tb::ScrollBarWithActionAt(WindowRef window, Point local) {
  ControlRef c = nullptr;
  // FindControl returns kControlNoPart (0) when nothing usable is hit, so only usable bars with
  // their own action qualify.
  if (!FindControl(local, window, &c) || !c || c->kind != Kind::kScrollBar) return nullptr;
  return c->action && c->action != kControlUseOwnAction ? c : nullptr;
}

bool tb::ScrollBarPartRect(ControlRef c, ControlPartCode part, Rect* r) {
  if (!live(c) || c->kind != Kind::kScrollBar || !r) return false;
  const BarGeometry g = barGeometry(c);
  Rect found{0, 0, 0, 0};
  switch (part) {
    case kControlUpButtonPart:
      found = g.up;
      break;
    case kControlDownButtonPart:
      found = g.down;
      break;
    case kControlIndicatorPart:
      if (!g.hasThumb) return false;
      found = g.thumb;
      break;
    case kControlPageUpPart:
    case kControlPageDownPart: {
      if (!g.hasThumb) return false;
      found = g.track;
      // The page areas are the track split at the thumb: page up from the track start to the
      // thumb, page down from the thumb to the track end.
      if (part == kControlPageUpPart)
        (g.vertical ? found.bottom : found.right) = g.vertical ? g.thumb.top : g.thumb.left;
      else
        (g.vertical ? found.top : found.left) = g.vertical ? g.thumb.bottom : g.thumb.right;
      break;
    }
    default:
      return false;
  }
  // An empty area is not reported: with the thumb at the track start the page-up rectangle has no
  // length.
  if (found.right <= found.left || found.bottom <= found.top) return false;
  *r = found;
  return true;
}

bool tb::PopupItemRect(ControlRef c, MenuItemIndex item, Rect* r) {
  if (!live(c) || c->kind != Kind::kPopup || !c->menu || !r || !windowAlive(c->window)) return false;
  const Rect box = popupBox(c);
  Point topLeft{box.top, box.left};
  {
    tb::PortSaver saved(GetWindowPort(c->window));
    // The box's corner is converted in the window's port and the caller's port is restored right
    // after.
    LocalToGlobal(&topLeft);
  }
  const int n = CountMenuItems(c->menu);
  // The menu is placed as trackPopup would place it, so the item rectangle matches where it would
  // appear.
  const short current = short(c->value >= 1 && c->value <= n ? c->value : 1);
  return tb::PopUpItemRect(c->menu, topLeft.v, topLeft.h, current, item, r, SInt16(box.right - box.left));
}

int tb::ControlCount(WindowRef window) {
  ControlRecord* root = rootOf(window, false);
  if (!root) return 0;
  int n = 0;
  // The hidden root is counted too, so a window with two buttons reports 3.
  forEachIn(root, [&](ControlRecord*) { ++n; });
  return n;
}

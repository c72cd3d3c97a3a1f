// Menu Manager: menu records from resources or built at run time, the menu
// bar and open menus drawn onto the screen, mouse tracking, Command keys,
// pop-up menus and the application menu's commands.
#include "toolbox/menus.h"

#include <errno.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "drawntext_internal.h"
#include "events_internal.h"
#include "input_internal.h"
#include "screen_internal.h"
#include "toolbox/appleevents.h"
#include "toolbox/display.h"
#include "toolbox/memory.h"
#include "toolbox/processes.h"
#include "toolbox/testdriver.h"
#include "toolbox/textencoding.h"

#if __has_include("toolbox/resources.h")
#include "toolbox/resources.h"
// When the resources header is present, GetMenu and GetNewMBar read 'MENU' and 'MBAR' resources.
// Without it, both return nullptr.
#define TB_HAVE_RESOURCES 1
#endif

namespace {

// One row of a menu. Every function here that builds items from text disables those whose text
// starts with '-'. choosable also refuses dividers whatever their flag says.
struct MenuItem {
  std::string text;  // bytes as given (UTF-8), at most 255
  UInt8 icon = 0;
  // The Command-key character. cmdText shows it only for 0x21 through 0x7E, and MenuKey matches it
  // regardless of letter case.
  CharParameter cmd = 0;
  // checkMark and diamondMark are drawn as symbols, and printable ASCII as the character itself.
  // markText draws nothing for any other value.
  CharParameter mark = 0;
  Style style = 0;
  bool enabled = true;
  // The command id that RunMenuCommand receives for application-menu items, and that the
  // command-ID lookups below search for.
  MenuCommand command = 0;
  // Dividers are recognised by their first byte alone, so "-" and "-x" both count.
  bool divider() const { return !text.empty() && text[0] == '-'; }
};

}  // namespace

// MenuRef values point at these records. Functions that take a MenuRef check the pointer against
// mm().all through isMenu before using it.
struct MenuRecord {
  MenuID id = 0;
  // A Pascal string: title[0] holds the length.
  Str255 title{};
  std::vector<MenuItem> items;
  // When false, the title is drawn gray and none of the menu's items is choosable, whatever their
  // own flags.
  bool enabled = true;
  // GetMenu reuses a record only when this flag is set and the id matches. A menu made by NewMenu
  // with the same id does not satisfy it.
  bool fromResource = false;
};

namespace {

// The height of the bar. It is also the highest top edge placeMenu allows for any menu.
constexpr short kBarHeight = 20;
constexpr short kItemHeight = 18;
constexpr short kDividerHeight = 8;
// Blank space on each side of a title. A title whose text is 40 px wide takes 58 px.
constexpr short kTitlePad = 9;
// The x of the first title. renderBar also adds it after the last title as a right margin in
// barUsed.
constexpr short kBarLeft = 8;

// The single menu on screen. menu == nullptr means none is open; hilite is a 1-based item index, 0
// for none.
struct Open {
  MenuRecord* menu = nullptr;
  Rect rect{};
  int hilite = 0;
};

// all owns every record: DisposeMenu and ResetMenus delete from it. bar and hier only point into
// it. appMenu and helpMenu are never stored in bar; barMenus adds them at the ends.
struct MMState {
  std::vector<MenuRecord*> all;    // every live menu
  std::vector<MenuRecord*> bar;    // the program's menus, left to right
  std::vector<MenuRecord*> hier;   // menus inserted for pop-ups and submenus
  MenuRecord* appMenu = nullptr;
  MenuRecord* helpMenu = nullptr;
  // The id of the bar title drawn highlighted, 0 for none.
  MenuID hilited = 0;
  Open open;
  // Bumped by changed(). barDrawn keeps the version last rendered, so the bar and the open menu
  // are redrawn once per change rather than once per frame.
  UInt64 version = 1;
  CGrafPtr barPort = nullptr;
  UInt64 barDrawn = 0;
  short barUsed = 0;  // where the last title ends, as last drawn
  CGrafPtr menuPort = nullptr;
  UInt64 menuDrawn = 0;
  tb::MenuCommandHandler handler = nullptr;
};

// The state is allocated once and never freed, so calls made while other statics are being
// destroyed still find it.
MMState& mm() {
  static MMState& s = *new MMState;
  return s;
}

// The version tells the compositor to put the bar and the open menu
// together again, where they stood and where they stand.
void changed() { ++mm().version; }

// A linear search of every live menu, so a disposed or unknown pointer is ignored rather than
// dereferenced.
bool isMenu(MenuRef m) {
  return m && std::find(mm().all.begin(), mm().all.end(), m) != mm().all.end();
}

// Items are numbered from 1. With 3 items, item 3 maps to index 2, while item 0 or item 4 yields
// nullptr, as does an unknown menu.
MenuItem* itemOf(MenuRef m, int item) {
  if (!isMenu(m) || item < 1 || item > int(m->items.size())) return nullptr;
  return &m->items[std::size_t(item - 1)];
}

// program_invocation_short_name is the glibc short program name. "Application" is used when it is
// null or empty.
std::string appName() {
  const char* n = program_invocation_short_name;
  return (n && *n) ? std::string(n) : std::string("Application");
}

// Built the first time anything asks for the bar. It holds one Quit item with 'Q' and
// kHICommandQuit. It is registered in all so isMenu accepts it, yet DisposeMenu and InsertMenu
// refuse it.
MenuRecord* appMenu() {
  if (!mm().appMenu) {
    auto* m = new MenuRecord;
    m->id = kApplicationMenuID;
    pstr::set(m->title, sizeof m->title, appName());
    MenuItem quit;
    quit.text = "Quit " + appName();
    // Cut on a character boundary so the text stays within the 255 bytes an item holds.
    quit.text.resize(tb::CharCutLength(quit.text, 255));
    quit.cmd = 'Q';
    quit.command = kHICommandQuit;
    m->items.push_back(quit);
    mm().all.push_back(m);
    mm().appMenu = m;
  }
  return mm().appMenu;
}

// The menus of the bar in the order they are shown.
std::vector<MenuRecord*> barMenus() {
  // Rebuilt on every call. The application menu is always first (created here if needed), then the
  // program's menus, then the help menu once HMGetHelpMenu has made it.
  std::vector<MenuRecord*> v;
  v.push_back(appMenu());
  v.insert(v.end(), mm().bar.begin(), mm().bar.end());
  if (mm().helpMenu) v.push_back(mm().helpMenu);
  return v;
}

// Searches the bar first and then the hierarchical list, and the first matching id wins. A menu
// that is only in all, never inserted, is not found.
MenuRecord* findMenu(MenuID id) {
  for (MenuRecord* m : barMenus())
    if (m->id == id) return m;
  for (MenuRecord* m : mm().hier)
    if (m->id == id) return m;
  return nullptr;
}

// --- text and geometry ------------------------------------------------------

// Measuring needs a port; the screen's fallback port serves.
struct MeasurePort {
  // Restores the caller's port when the MeasurePort goes out of scope, so the measuring functions
  // leave the current port unchanged.
  tb::PortSaver save;
  MeasurePort() {
    tb::InitDisplay();
    if (CGrafPtr s = tb::GetScreenPort()) SetPort(s);
  }
};

// A title one byte long whose only byte is 0x14 is drawn as a filled oval instead of text.
bool isLogo(const MenuRecord* m) { return m->title[0] == 1 && m->title[1] == 0x14; }

// Uses the same font, size and face as renderBar, so a measured title rectangle matches the drawn
// one. The application menu's title is bold in both.
short titleWidth(const MenuRecord* m) {
  // The oval title has a fixed width: 14 + 2 × 9 = 32.
  if (isLogo(m)) return 14 + 2 * kTitlePad;
  TextFont(systemFont);
  TextSize(12);
  TextFace(m == mm().appMenu ? bold : normal);
  short w = StringWidth(m->title);
  TextFace(normal);
  return SInt16(w + 2 * kTitlePad);
}

// Sums title widths from kBarLeft in bar order. With widths of 60 and 50, the second title spans x
// 68 to 118. Returns false when target is not in the bar.
bool titleRectOf(const MenuRecord* target, Rect* r) {
  MeasurePort mp;
  short x = kBarLeft;
  for (MenuRecord* m : barMenus()) {
    short w = titleWidth(m);
    if (m == target) {
      *r = Rect{0, x, kBarHeight, SInt16(x + w)};
      return true;
    }
    x = SInt16(x + w);
  }
  return false;
}

std::string markText(CharParameter mark) {
  if (mark == checkMark) return "\xE2\x9C\x93";    // check mark
  if (mark == diamondMark) return "\xE2\x97\x86";  // diamond
  // Any other value below 0x20 draws no mark.
  if (mark > 0 && mark < 0x20) return "";
  if (mark >= 0x20 && mark < 0x80) return std::string(1, char(mark));
  return "";
}

// Only printable, non-space ASCII is shown, as "Ctrl+" followed by the upper-case letter, so 's'
// shows as "Ctrl+S".
std::string cmdText(CharParameter cmd) {
  if (cmd <= 0x20 || cmd >= 0x7F) return "";
  return std::string("Ctrl+") + char(std::toupper(cmd));
}

short itemHeight(const MenuItem& it) { return it.divider() ? kDividerHeight : kItemHeight; }

// Takes the widest item text in its own style, adding 24 px plus the shortcut's width when the
// item has one. It then adds 38, clamps to 100–600, and finally raises the result to atLeast. For
// example, 150 becomes 188, 20 becomes 100, and with atLeast 250 the width is 250 even past 600.
short menuWidth(const MenuRecord* m, short atLeast = 0) {
  MeasurePort mp;
  TextFont(systemFont);
  TextSize(12);
  int w = 0;
  for (const MenuItem& it : m->items) {
    if (it.divider()) continue;
    TextFace(it.style);
    int tw = TextWidth(it.text.data(), 0, short(it.text.size()));
    TextFace(normal);
    std::string c = cmdText(it.cmd);
    if (!c.empty()) tw += 24 + TextWidth(c.data(), 0, short(c.size()));
    w = std::max(w, tw);
  }
  return SInt16(std::max<int>(std::clamp(w + 22 + 16, 100, 600), atLeast));
}

// 2 px of margin above and below the rows. Three items and one divider give 4 + 54 + 8 = 66. The
// total is capped at 30000 so it fits a short.
short menuHeight(const MenuRecord* m) {
  int h = 4;
  for (const MenuItem& it : m->items) h += itemHeight(it);
  return SInt16(std::min(h, 30000));
}

// The menu's rectangle with its top-left at (left, top), kept on screen,
// at least atLeast wide.
Rect placeMenu(const MenuRecord* m, short top, short left, short atLeast = 0) {
  const Rect s = tb::ScreenBounds();
  short w = menuWidth(m, atLeast), h = menuHeight(m);
  // Shifting left comes first and clamping to the left edge second, so a menu wider than the
  // screen is pinned to the left edge.
  if (left + w > s.right) left = SInt16(s.right - w);
  if (left < s.left) left = s.left;
  // A menu that would run off the bottom moves up, but never above the bar. One taller than the
  // screen still starts at kBarHeight.
  if (top + h > s.bottom) top = SInt16(std::max<int>(kBarHeight, s.bottom - h));
  if (top < kBarHeight) top = kBarHeight;
  return Rect{top, left, SInt16(top + h), SInt16(left + w)};
}

// Rows start 2 px below the menu's top, matching menuHeight's margin. Each row spans the full
// width. An out-of-range item gives an empty rectangle.
Rect itemRectIn(const MenuRecord* m, const Rect& menuRect, int item) {
  short y = SInt16(menuRect.top + 2);
  for (int i = 1; i <= int(m->items.size()); ++i) {
    short h = itemHeight(m->items[std::size_t(i - 1)]);
    if (i == item) return Rect{y, menuRect.left, SInt16(y + h), menuRect.right};
    y = SInt16(y + h);
  }
  return Rect{0, 0, 0, 0};
}

// Returns the 1-based row under p. It returns 0 when p is left or right of the menu, or in the 2
// px margins above and below the rows; bottoms are exclusive.
int itemAt(const MenuRecord* m, const Rect& menuRect, Point p) {
  if (p.h < menuRect.left || p.h >= menuRect.right) return 0;
  for (int i = 1; i <= int(m->items.size()); ++i) {
    Rect r = itemRectIn(m, menuRect, i);
    if (p.v >= r.top && p.v < r.bottom) return i;
  }
  return 0;
}

// An item is choosable only if the menu is enabled, the index is in range, the item is enabled and
// it is not a divider.
bool choosable(const MenuRecord* m, int item) {
  if (!m->enabled || item < 1 || item > int(m->items.size())) return false;
  const MenuItem& it = m->items[std::size_t(item - 1)];
  return it.enabled && !it.divider();
}

// A pop-up menu placed so that item popUpItem lies at (top, left), at
// least as wide as the box it opens from.
Rect popUpRect(const MenuRecord* m, short top, short left, short popUpItem, short boxWidth) {
  // The anchor is clamped into the item range. popUpItem 0 anchors item 1; popUpItem 5 in a 2-item
  // menu anchors item 2.
  const int anchor = std::clamp<int>(popUpItem, 1, std::max<int>(1, int(m->items.size())));
  // Gives the anchor row's offset from the menu's top. With 18 px rows, item 3 starts at 2 + 36 =
  // 38, so the menu's top goes to top − 38 and row 3 lands at top, unless placeMenu then moves it
  // to stay on screen.
  const Rect first = itemRectIn(m, Rect{0, 0, 0, menuWidth(m, boxWidth)}, anchor);
  return placeMenu(m, SInt16(top - first.top), left, boxWidth);
}

// --- drawing -----------------------------------------------------------------

RGBColor rgb(UInt8 r, UInt8 g, UInt8 b) { return RGBColor{UInt16(r * 257), UInt16(g * 257), UInt16(b * 257)}; }

void paint(const Rect& r, const RGBColor& c) {
  RGBForeColor(&c);
  PaintRect(&r);
}

// Tags the drawing as menu text for the DrawnTextScope, and draws at most 255 bytes, cut on a
// character boundary.
void drawTextAt(const std::string& text, short h, short v, const RGBColor& c) {
  RGBForeColor(&c);
  MoveTo(h, v);
  tb::DrawnTextScope tag(tb::TextSource::kMenu);
  DrawText(text.data(), 0, short(tb::CharCutLength(text, 255)));
}

// Draws the whole bar into its own offscreen port, in the order background, bottom line, titles.
// The compositor later copies that port to the screen.
void renderBar() {
  const short w = tb::ScreenWidth();
  // The bar's port is created once, at the screen width at that time.
  if (!mm().barPort) mm().barPort = tb::NewPort(w, kBarHeight);
  tb::PortSaver save;
  SetPort(mm().barPort);
  PenNormal();
  paint(Rect{0, 0, kBarHeight, w}, rgb(0xF2, 0xF2, 0xF2));
  RGBColor line = rgb(0x90, 0x90, 0x90);
  RGBForeColor(&line);
  MoveTo(0, kBarHeight - 1);
  LineTo(SInt16(w - 1), kBarHeight - 1);
  TextFont(systemFont);
  TextSize(12);
  FontInfo fi;
  GetFontInfo(&fi);
  // Centres the text between ascent and descent in the 19 px above the bottom line. An ascent of
  // 12 and descent of 3 give a baseline at (19 + 9) / 2 = 14.
  const short base = SInt16((kBarHeight - 1 + fi.ascent - fi.descent) / 2);
  short x = kBarLeft;
  for (MenuRecord* m : barMenus()) {
    short tw = titleWidth(m);
    Rect r{0, x, SInt16(kBarHeight - 1), SInt16(x + tw)};
    // The highlighted title gets a blue fill and white text. Otherwise enabled menus are black and
    // disabled ones gray.
    const bool hl = mm().hilited == m->id;
    if (hl) paint(r, rgb(0x2A, 0x5C, 0xAA));
    RGBColor ink = hl ? rgb(0xFF, 0xFF, 0xFF) : (m->enabled ? rgb(0, 0, 0) : rgb(0x99, 0x99, 0x99));
    if (isLogo(m)) {
      // The oval is 12 px square, its bottom on the text baseline.
      Rect logo{SInt16(base - 11), SInt16(x + kTitlePad + 1), SInt16(base + 1), SInt16(x + kTitlePad + 13)};
      RGBForeColor(&ink);
      PaintOval(&logo);
    } else {
      TextFace(m == mm().appMenu ? bold : normal);
      drawTextAt(pstr::str(m->title), SInt16(x + kTitlePad), base, ink);
      TextFace(normal);
    }
    x = SInt16(x + tw);
  }
  // Where the titles end plus the kBarLeft margin, capped at the screen width. MenusSurfaces uses
  // it as the bar surface's width.
  mm().barUsed = std::min<short>(SInt16(x + kBarLeft), w);
  RGBColor black = rgb(0, 0, 0);
  RGBForeColor(&black);
}

// Draws the open menu into a port the size of its rectangle. Item rectangles are worked out in
// screen coordinates and then shifted by the menu's top-left into port coordinates.
void renderMenu(const Open& o) {
  const MenuRecord* m = o.menu;
  const short w = SInt16(o.rect.right - o.rect.left), h = SInt16(o.rect.bottom - o.rect.top);
  // Created on the first open and resized on each later render, since every menu and placement can
  // differ in size.
  if (!mm().menuPort)
    mm().menuPort = tb::NewPort(w, h);
  else
    tb::ResizePort(mm().menuPort, w, h);
  tb::PortSaver save;
  SetPort(mm().menuPort);
  PenNormal();
  paint(Rect{0, 0, h, w}, rgb(0xFA, 0xFA, 0xFA));
  RGBColor edge = rgb(0x70, 0x70, 0x70);
  RGBForeColor(&edge);
  Rect all{0, 0, h, w};
  FrameRect(&all);
  TextFont(systemFont);
  TextSize(12);
  FontInfo fi;
  GetFontInfo(&fi);
  for (int i = 1; i <= int(m->items.size()); ++i) {
    const MenuItem& it = m->items[std::size_t(i - 1)];
    Rect r = itemRectIn(m, o.rect, i);
    OffsetRect(&r, SInt16(-o.rect.left), SInt16(-o.rect.top));
    if (it.divider()) {
      RGBColor line = rgb(0xC8, 0xC8, 0xC8);
      RGBForeColor(&line);
      short y = SInt16((r.top + r.bottom) / 2);
      MoveTo(SInt16(r.left + 1), y);
      LineTo(SInt16(r.right - 2), y);
      continue;
    }
    // A dimmed item is never highlighted, even when hilite holds its index.
    const bool on = choosable(m, i);
    const bool hl = on && i == o.hilite;
    if (hl) paint(Rect{r.top, SInt16(r.left + 1), r.bottom, SInt16(r.right - 1)}, rgb(0x2A, 0x5C, 0xAA));
    RGBColor ink = hl ? rgb(0xFF, 0xFF, 0xFF) : (on ? rgb(0, 0, 0) : rgb(0x99, 0x99, 0x99));
    const short base = SInt16(r.top + (kItemHeight + fi.ascent - fi.descent) / 2 - 1);
    std::string mark = markText(it.mark);
    // The mark sits at x 5 and the text at x 20. The shortcut is right-aligned 10 px from the
    // right edge.
    if (!mark.empty()) drawTextAt(mark, SInt16(r.left + 5), base, ink);
    TextFace(it.style);
    drawTextAt(it.text, SInt16(r.left + 20), base, ink);
    TextFace(normal);
    std::string c = cmdText(it.cmd);
    if (!c.empty()) {
      short cw = TextWidth(c.data(), 0, short(c.size()));
      drawTextAt(c, SInt16(r.right - 10 - cw), base, ink);
    }
  }
  RGBColor black = rgb(0, 0, 0);
  RGBForeColor(&black);
}

// --- item text parsing ---------------------------------------------------

// One item of AppendMenu's text, with its metacharacters taken out.
MenuItem parseItem(std::string_view s) {
  // Each metacharacter consumes the byte after it. One at the very end, with nothing after it, is
  // dropped. "Save/S" becomes text "Save" with cmd 'S'; "(Undo" becomes a disabled "Undo";
  // "<BBold" becomes "Bold" in bold.
  MenuItem it;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool hasNext = i + 1 < s.size();
    switch (c) {
      case '^':
        if (hasNext) it.icon = UInt8(s[++i]);
        break;
      case '!':
        if (hasNext) it.mark = CharParameter(UInt8(s[++i]));
        break;
      case '<':
        if (hasNext) {
          // An unknown style letter is consumed and has no effect.
          switch (s[++i]) {
            case 'B': it.style |= bold; break;
            case 'I': it.style |= italic; break;
            case 'U': it.style |= underline; break;
            case 'O': it.style |= outline; break;
            case 'S': it.style |= shadow; break;
            default: break;
          }
        }
        break;
      case '/':
        if (hasNext) it.cmd = CharParameter(UInt8(s[++i]));
        break;
      // '(' takes no argument and disables the item.
      case '(':
        it.enabled = false;
        break;
      default:
        it.text.push_back(c);
    }
  }
  // Tested after metacharacters are removed, so "(-" is also a divider.
  if (it.divider()) it.enabled = false;
  return it;
}

// Splits on ';' and CR, and every separator ends an item, empty ones included. "Open;;Close"
// yields three items with an empty middle one, and an empty string yields one empty item.
std::vector<MenuItem> parseItems(ConstStr255Param data) {
  std::vector<MenuItem> out;
  std::string_view all = pstr::view(data);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i == all.size() || all[i] == ';' || all[i] == '\r') {
      out.push_back(parseItem(all.substr(start, i - start)));
      start = i + 1;
    }
  }
  return out;
}

void insertItems(MenuRef m, std::vector<MenuItem> items, int after) {
  if (!isMenu(m)) return;
  // A negative or zero position inserts at the front; one past the end appends.
  std::size_t at = std::size_t(std::clamp(after, 0, int(m->items.size())));
  m->items.insert(m->items.begin() + long(at), items.begin(), items.end());
  changed();
}

// --- tracking ----------------------------------------------------------------

void openMenu(MenuRecord* m, const Rect& rect, int hilite) {
  // Only one menu can be open, so opening replaces any earlier one. changed() makes the compositor
  // redraw it.
  mm().open.menu = m;
  mm().open.rect = rect;
  mm().open.hilite = hilite;
  changed();
}

// Nothing is bumped when no menu is open, so repeated closes cost no redraw.
void closeMenu() {
  if (!mm().open.menu) return;
  mm().open = Open{};
  changed();
}

// A menu opens on a press and is chosen from by the release (press, drag,
// release), or opens on a click and stays open until the next click
// chooses an item or dismisses it, as on the desktops of today. A press
// that the pointer leaves by more than this many pixels before its release
// is a drag.
constexpr int kClickSlop = 4;

// What lies under the pointer while a menu is open.
enum class Spot { kItem, kMenu, kOpener, kElsewhere };  // kItem: a choosable item

// The menu being chosen from: the bar's menus, or one pop-up menu.
struct Chooser {
  std::function<void(Point)> follow;  // shows what the pointer asks for; sets item
  std::function<Spot(Point)> spot;
  std::function<bool(Point)> sameOpener;  // a press there closes the menu again (its title, its box)
  std::function<void(int)> sideways;      // Left and Right: the menu beside (the bar's)
  MenuRecord* menu = nullptr;             // the menu open now
  Rect rect{};                            // where it is
  int item = 0;                           // the choosable item hilited, 0 none
};

// kOpening is a press on an opener other than the open menu's; kToggle is a press on the same one;
// kInMenu is a press inside the menu; kStray is a release whose press came before the menu opened.
// End says whether the session chose, stays open, or ends.
enum class Press { kOpening, kToggle, kInMenu, kStray };
enum class End { kChosen, kOpen, kDismissed };

// Movement is measured per axis. A 4 px move is still a click; 5 px on either axis makes a drag.
bool farFrom(Point a, Point b) { return std::abs(a.h - b.h) > kClickSlop || std::abs(a.v - b.v) > kClickSlop; }

// c.item is always set. The version is bumped only when the shown highlight actually changes.
void hilite(Chooser& c, int item) {
  c.item = item;
  if (mm().open.menu && mm().open.hilite != item) {
    mm().open.hilite = item;
    changed();
  }
}

// Follows the button from a press at from to its release: what the
// release means. A click (no drag) on what opened the menu leaves it open,
// or closes it when it was open already; a release on an item chooses it,
// one back on what opened the menu leaves it open.
End held(Chooser& c, Point from, Press kind) {
  // Calls follow on each change of position while the button is down, then once more at the
  // release position. The highlight therefore matches where the button came up.
  Point p = from;
  bool far = false;
  c.follow(p);
  while (StillDown()) {
    const Point now = tb::detail::GlobalMouse();
    if (now.h == p.h && now.v == p.v) continue;
    p = now;
    far = far || farFrom(p, from);
    c.follow(p);
  }
  WaitMouseUp();
  // A quit request closes the menu with no choice.
  if (tb::QuitRequested()) return End::kDismissed;
  p = tb::detail::GlobalMouse();
  far = far || farFrom(p, from);
  c.follow(p);
  // A click that opened a menu leaves it open. A click on the title or box of the menu already
  // open closes it.
  if (!far && kind == Press::kOpening) return End::kOpen;
  if (!far && kind == Press::kToggle) return End::kDismissed;
  // For a drag, or for a press inside the menu or a stray release, what lies under the release
  // point decides the outcome.
  switch (c.spot(p)) {
    case Spot::kItem: return End::kChosen;
    // A drag that ends on a dimmed item or a divider chooses nothing, as on
    // the platform; a click on one leaves the menu open.
    case Spot::kMenu: return kind == Press::kInMenu ? End::kOpen : End::kDismissed;
    // A drag back onto the title or box keeps the menu open for a later click.
    case Spot::kOpener: return End::kOpen;
    default: return End::kDismissed;
  }
}

// The choosable item rows away from the one hilited (the first or last
// when none is), for the arrow keys.
int itemBeside(const MenuRecord* m, int from, int rows) {
  // From 0, the search starts just outside the list. With 5 items, Down tries 1 upward and Up
  // tries 5 downward. When nothing choosable lies further, from is returned, so the highlight
  // stays at the end without wrapping.
  const int n = int(m->items.size());
  int at = from;
  if (at == 0) at = rows > 0 ? 0 : n + 1;
  for (int i = at + rows; i >= 1 && i <= n; i += rows)
    if (choosable(m, i)) return i;
  return from;
}

// The menu stays open: the pointer hilites, the next press chooses (on an
// item), closes (on what opened it, or anywhere else, the press going no
// further) or, in the bar, opens another menu; Up and Down move through
// the items, Return chooses, Escape closes. The loop pumps as every wait
// does (network, timers, scripts, the display). Headless, with nothing
// left to give input (no person, no script, nothing queued), it closes; so
// it does when the desktop gives the keyboard to another program.
End open(Chooser& c) {
  // Counts consecutive idle waits in which the pointer did not move. Three of them with no source
  // of input end the menu.
  int quiet = 0;
  Point last = tb::detail::GlobalMouse();
  // Taken when the menu opens, so only a suspension that happens while the menu is open closes it,
  // not one already in place.
  const bool suspended = tb::detail::ApplicationSuspended();
  for (;;) {
    if (tb::QuitRequested()) {
      tb::detail::QuitEndedLoop();
      return End::kDismissed;
    }
    EventRecord ev;
    const bool live = tb::detail::DisplayHasLiveInput();
    // The wait is 100 times longer when the display gives live input, since idle polling then only
    // serves to follow pointer moves.
    const bool got =
        tb::detail::WaitEvent(mDownMask | mUpMask | keyDownMask | autoKeyMask, &ev, live ? 1000000 : 10000, nullptr);
    // A click in another program of the desktop takes the keyboard away:
    // the menu closes, as menus there do.
    if (!suspended && tb::detail::ApplicationSuspended()) return End::kDismissed;
    if (!got) {
      const Point now = tb::detail::GlobalMouse();
      if (now.h != last.h || now.v != last.v) {
        last = now;
        quiet = 0;
        c.follow(now);
      } else if (!live && !tb::ScriptRunning() && tb::QueuedEventCount() == 0 && ++quiet >= 3) {
        return End::kDismissed;
      }
      continue;
    }
    quiet = 0;
    // Records the event's position so the next idle poll does not mistake it for movement.
    last = ev.where;
    switch (ev.what) {
      case mouseDown:
        switch (c.spot(ev.where)) {
          case Spot::kItem:
          case Spot::kMenu: return held(c, ev.where, Press::kInMenu);
          // A press on the open menu's own title or box toggles it closed; a press on another bar
          // title goes through held, whose follow opens that menu.
          case Spot::kOpener: return held(c, ev.where, c.sameOpener(ev.where) ? Press::kToggle : Press::kOpening);
          default:
            // The press only closes the menu; its release goes with it.
            while (StillDown()) {
            }
            WaitMouseUp();
            return End::kDismissed;
        }
      case mouseUp:
        // A release whose press came before the menu opened.
        c.follow(ev.where);
        // A queued release on a choosable item chooses it. Anywhere else it is ignored and the
        // menu stays open.
        if (c.spot(ev.where) == Spot::kItem) return End::kChosen;
        break;
      default: {
        // Escape is recognised by either its character or its virtual key code, and Command-period
        // also dismisses.
        const UInt8 ch = UInt8(ev.message & charCodeMask), code = UInt8((ev.message & keyCodeMask) >> 8);
        if (ch == kEscapeCharCode || code == kVK_Escape || ((ev.modifiers & cmdKey) && ch == '.'))
          return End::kDismissed;
        // Return or Enter choose the highlighted item, or dismiss the menu when none is
        // highlighted.
        if (ch == kReturnCharCode || ch == kEnterCharCode) return c.item ? End::kChosen : End::kDismissed;
        if (ch == kUpArrowCharCode || ch == kDownArrowCharCode)
          hilite(c, itemBeside(c.menu, c.item, ch == kUpArrowCharCode ? -1 : 1));
        // Left and Right work only when the chooser supplies sideways; the bar does and pop-ups do
        // not.
        if ((ch == kLeftArrowCharCode || ch == kRightArrowCharCode) && c.sideways)
          c.sideways(ch == kLeftArrowCharCode ? -1 : 1);
        break;
      }
    }
  }
}

// One menu session from a press at start (or none: a menu opened without a
// press waits for a click): the item chosen, 0 none.
int choose(Chooser& c, Point start) {
  // Three starts are possible. If the button is held, its press is tracked. If a release is
  // queued, it is treated as the end of an earlier press. Otherwise the menu opens without a press
  // and follows the pointer until a click.
  End end = End::kOpen;
  EventRecord next;
  if (tb::detail::ButtonTaken()) {
    end = held(c, start, Press::kOpening);
  } else if (EventAvail(mDownMask | mUpMask, &next) && next.what == mouseUp) {
    // A release still queued: the press that belongs to it came before.
    end = held(c, next.where, Press::kStray);
  } else {
    c.follow(tb::detail::GlobalMouse());
  }
  while (end == End::kOpen) end = open(c);
  // The menu is closed whatever the outcome. The bar title's highlight is left for the caller to
  // handle.
  closeMenu();
  // c.item is the last highlight set by follow or the arrow keys. It is returned only when the
  // session ended in a choice.
  return end == End::kChosen ? c.item : 0;
}

// Sends a command of the application menu to its handler.
long runAppCommand(MenuRecord* m, int item) {
  // Clears the title, runs the item's command and returns 0. Application-menu choices therefore
  // never reach the program as a menu and item pair.
  HiliteMenu(0);
  tb::RunMenuCommand(m->items[std::size_t(item - 1)].command);
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// For the compositor

UInt64 tb::detail::MenusVersion() { return mm().version; }
// True between openMenu and closeMenu (or a reset); the compositor may draw the menu layer only
// then.
bool tb::detail::MenuOpen() { return mm().open.menu != nullptr; }

// Re-renders the bar and any open menu only when the version has moved since the last render. It
// then copies the bar at the origin and the menu, with its shadow, at its rectangle.
void tb::detail::CompositeMenus(UInt32* fb, int stride, int fw, int fh) {
  if (!mm().barPort || mm().barDrawn != mm().version) {
    renderBar();
    if (mm().open.menu) renderMenu(mm().open);
    mm().barDrawn = mm().version;
  }
  tb::detail::BlitPort(fb, stride, fw, fh, mm().barPort, 0, 0);
  if (mm().open.menu) {
    const Rect& r = mm().open.rect;
    // A soft shadow to the right and below.
    const UInt32 shade = tb::PackPixel(0x50, 0x50, 0x50);
    // The shadow is the L-shaped strip 3 px right and below the menu, outside its rectangle and
    // clipped to the frame. For a menu spanning x 100–200, the right strip covers x 200–202.
    for (int y = r.top + 3; y < r.bottom + 3 && y < fh; ++y)
      for (int x = r.left + 3; x < r.right + 3 && x < fw; ++x)
        if (y >= 0 && x >= 0 && (x >= r.right || y >= r.bottom)) fb[std::size_t(y) * stride + x] = shade;
    tb::detail::BlitPort(fb, stride, fw, fh, mm().menuPort, r.left, r.top);
  }
}

namespace {
// Shares barDrawn with CompositeMenus, so whichever path runs first after a change does the
// rendering.
void renderIfChanged() {
  if (!mm().barPort || mm().barDrawn != mm().version) {
    renderBar();
    if (mm().open.menu) renderMenu(mm().open);
    mm().barDrawn = mm().version;
  }
}
}  // namespace

// The menu surface's frame is 3 px larger on the right and bottom for the shadow. Its shape lists,
// in surface coordinates, the menu body and the right and bottom shadow strips.
void tb::detail::MenusSurfaces(std::vector<Surface>* out, bool bar) {
  renderIfChanged();  // the bar's width is known once drawn
  if (const Rect& r = mm().open.rect; mm().open.menu) {
    const short w = SInt16(r.right - r.left), h = SInt16(r.bottom - r.top);
    Surface s{kMenuSurface, Surface::Kind::kMenu, Rect{r.top, r.left, SInt16(r.bottom + 3), SInt16(r.right + 3)}};
    s.version = mm().version;
    // The menu and its shadow to the right and below.
    s.shape = {Rect{0, 0, h, w}, Rect{3, w, SInt16(h + 3), SInt16(w + 3)}, Rect{h, 3, SInt16(h + 3), w}};
    out->push_back(std::move(s));
  }
  // The bar surface is added only on request and once a render has set barUsed. It is barUsed
  // wide, not the full screen width.
  if (bar && mm().barUsed > 0) {
    Surface s{kMenuBarSurface, Surface::Kind::kMenuBar, Rect{0, 0, kBarHeight, mm().barUsed}};
    s.version = mm().version;
    out->push_back(std::move(s));
  }
}

// The whole frame is filled with the shadow gray before the menu port is copied at (0, 0).
// Whatever the port does not cover stays gray as the shadow.
void tb::detail::PaintMenuSurface(const Surface& s, UInt32* buffer, int stride) {
  renderIfChanged();
  const int fw = s.frame.right - s.frame.left, fh = s.frame.bottom - s.frame.top;
  if (s.kind == Surface::Kind::kMenuBar) {
    tb::detail::BlitPort(buffer, stride, fw, fh, mm().barPort, 0, 0);
    return;
  }
  if (!mm().open.menu) return;
  const UInt32 shade = tb::PackPixel(0x50, 0x50, 0x50);
  for (int y = 0; y < fh; ++y)
    std::fill(buffer + std::size_t(y) * stride, buffer + std::size_t(y) * stride + fw, shade);
  tb::detail::BlitPort(buffer, stride, fw, fh, mm().menuPort, 0, 0);
}

// ---------------------------------------------------------------------------
// Menus

MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle) {
  // Duplicate ids are not checked. The record is only registered in all: it shows in the bar after
  // InsertMenu or SetMenuBar.
  auto* m = new MenuRecord;
  m->id = menuID;
  pstr::copy(m->title, sizeof m->title, menuTitle);
  mm().all.push_back(m);
  return m;
}

// A record already loaded from the resource with this id is returned again, so repeated calls
// share one record.
MenuRef GetMenu(short resourceID) {
  for (MenuRecord* m : mm().all)
    if (m->fromResource && m->id == resourceID) return m;
#ifdef TB_HAVE_RESOURCES
  Handle h = GetResource('MENU', resourceID);
  if (!h || !*h) return nullptr;
  const Size size = GetHandleSize(h);
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  // id, width, height, definition, filler (2 bytes each), enable flags (4),
  // title; then each item: text, icon, key, mark, style; a 0 ends the list.
  if (size < 15) return nullptr;
  // The title's length byte sits at offset 14, after the fields listed above, so at least 15 bytes
  // are needed.
  std::size_t pos = 14;
  // Reads a length-prefixed string at pos and advances past it. It fails, leaving pos where it
  // was, when the length byte or the text would run past the handle's end.
  auto pstring = [&](std::string& out) {
    if (pos >= std::size_t(size)) return false;
    std::size_t len = p[pos];
    if (pos + 1 + len > std::size_t(size)) return false;
    out.assign(reinterpret_cast<const char*>(p + pos + 1), len);
    pos += 1 + len;
    return true;
  };
  std::string title;
  if (!pstring(title)) return nullptr;
  Str255 t;
  pstr::set(t, sizeof t, title);
  MenuRef m = NewMenu(MenuID(resourceID), t);
  m->fromResource = true;
  // Bit 0 enables the menu and bit n enables item n.
  const UInt32 flags = be::get32(p + 10);
  m->enabled = flags & 1;
  while (pos < std::size_t(size) && p[pos] != 0) {
    MenuItem it;
    // Truncated item data ends the list, keeping the items read so far.
    if (!pstring(it.text) || pos + 4 > std::size_t(size)) break;
    it.icon = p[pos];
    it.cmd = p[pos + 1];
    it.mark = p[pos + 2];
    it.style = p[pos + 3];
    pos += 4;
    const std::size_t n = m->items.size() + 1;
    // Items past 31 have no flag bit and are enabled. Flags 0b101 enable the menu, disable item 1
    // and enable item 2.
    it.enabled = n > 31 || (flags >> n) & 1;
    if (it.divider()) it.enabled = false;
    m->items.push_back(it);
  }
  return m;
#else
  return nullptr;
#endif
}

// The application and help menus cannot be disposed. Any other menu is removed from all three
// lists, closed if open, and deleted. A hilited id equal to its id is left as it is.
void DisposeMenu(MenuRef m) {
  if (!isMenu(m) || m == mm().appMenu || m == mm().helpMenu) return;
  auto drop = [m](std::vector<MenuRecord*>& v) { v.erase(std::remove(v.begin(), v.end(), m), v.end()); };
  drop(mm().bar);
  drop(mm().hier);
  drop(mm().all);
  if (mm().open.menu == m) mm().open = Open{};
  delete m;
  changed();
}

// Parses metacharacters; MacAppendMenu is the same call.
void AppendMenu(MenuRef m, ConstStr255Param data) {
  if (isMenu(m)) insertItems(m, parseItems(data), int(m->items.size()));
}
void MacAppendMenu(MenuRef m, ConstStr255Param data) { AppendMenu(m, data); }

// afterItem 0 inserts at the front, and a position past the end appends.
void InsertMenuItem(MenuRef m, ConstStr255Param itemString, short afterItem) {
  insertItems(m, parseItems(itemString), afterItem);
}

// Unlike AppendMenu, the text is taken literally, with no metacharacters.
OSStatus AppendMenuItemText(MenuRef m, ConstStr255Param s) {
  if (!isMenu(m)) return paramErr;
  MenuItem it;
  it.text = pstr::str(s);
  if (it.divider()) it.enabled = false;
  insertItems(m, {it}, int(m->items.size()));
  return noErr;
}

OSStatus InsertMenuItemText(MenuRef m, ConstStr255Param s, MenuItemIndex afterItem) {
  if (!isMenu(m)) return paramErr;
  MenuItem it;
  it.text = pstr::str(s);
  if (it.divider()) it.enabled = false;
  insertItems(m, {it}, afterItem);
  return noErr;
}

void DeleteMenuItem(MenuRef m, short item) {
  if (!itemOf(m, item)) return;
  m->items.erase(m->items.begin() + (item - 1));
  changed();
}

// The count is clamped to the items that remain: with 5 items, first 4 and count 10, items 4 and 5
// go. A count of 0 deletes nothing but still bumps the version.
void DeleteMenuItems(MenuRef m, MenuItemIndex first, UInt32 count) {
  if (!itemOf(m, first)) return;
  std::size_t from = first - 1;
  std::size_t n = std::min<std::size_t>(count, m->items.size() - from);
  m->items.erase(m->items.begin() + long(from), m->items.begin() + long(from + n));
  changed();
}

UInt16 CountMenuItems(MenuRef m) { return isMenu(m) ? UInt16(m->items.size()) : 0; }
short CountMItems(MenuRef m) { return short(CountMenuItems(m)); }
// Resource-based menus of this kind add nothing here.
void AppendResMenu(MenuRef, ResType) {}

// The text is taken literally. An item that stops being a divider is enabled again, since it was
// disabled as one. One that becomes a divider keeps its flag, but choosable excludes it anyway.
void SetMenuItemText(MenuRef m, short item, ConstStr255Param s) {
  MenuItem* it = itemOf(m, item);
  if (!it) return;
  const bool wasDivider = it->divider();
  it->text = pstr::str(s);
  if (wasDivider && !it->divider()) it->enabled = true;
  changed();
}

namespace {

// A string's text as an item text: at most 255 bytes, cut on a character.
std::string itemTextOf(CFStringRef text) {
  // Converts the string to UTF-8 into a Pascal buffer.
  Str255 p;
  CFStringGetPascalString(text, p, sizeof p, kCFStringEncodingUTF8);
  return pstr::str(p);
}

OSStatus insertCF(MenuRef m, CFStringRef text, int after, MenuItemAttributes attrs, MenuCommand command) {
  // A separator needs no valid string; its text becomes "-".
  if (!isMenu(m) || (!tb::IsCFString(text) && !(attrs & kMenuItemAttrSeparator))) return paramErr;
  MenuItem it;
  it.text = (attrs & kMenuItemAttrSeparator) ? std::string("-") : itemTextOf(text);
  it.command = command;
  it.enabled = !(attrs & kMenuItemAttrDisabled) && !it.divider();
  insertItems(m, {it}, std::clamp(after, 0, int(m->items.size())));
  return noErr;
}

}  // namespace

OSStatus SetMenuItemTextWithCFString(MenuRef m, MenuItemIndex item, CFStringRef text) {
  MenuItem* it = itemOf(m, item);
  if (!it || !tb::IsCFString(text)) return paramErr;
  const bool wasDivider = it->divider();
  it->text = itemTextOf(text);
  if (wasDivider && !it->divider()) it->enabled = true;
  changed();
  return noErr;
}

// *text is cleared first so it reads nullptr on every failure after the null check.
OSStatus CopyMenuItemTextAsCFString(MenuRef m, MenuItemIndex item, CFStringRef* text) {
  if (!text) return paramErr;
  *text = nullptr;
  MenuItem* it = itemOf(m, item);
  if (!it) return paramErr;
  *text = tb::NewCFString(it->text);
  return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef m, CFStringRef text, MenuItemAttributes attrs, MenuCommand command,
                                        MenuItemIndex* outNewItem) {
  // after is taken before inserting, so after + 1 is the new last item's index. It is 0 on
  // failure.
  const int after = isMenu(m) ? int(m->items.size()) : 0;
  OSStatus err = insertCF(m, text, after, attrs, command);
  if (outNewItem) *outNewItem = err == noErr ? MenuItemIndex(after + 1) : 0;
  return err;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef m, CFStringRef text, MenuItemIndex afterItem, MenuItemAttributes attrs,
                                        MenuCommand command) {
  return insertCF(m, text, afterItem, attrs, command);
}

OSStatus SetMenuTitleWithCFString(MenuRef m, CFStringRef title) {
  if (!isMenu(m) || !tb::IsCFString(title)) return paramErr;
  CFStringGetPascalString(title, m->title, sizeof m->title, kCFStringEncodingUTF8);
  changed();
  return noErr;
}

// An unknown menu or item yields an empty string.
void GetMenuItemText(MenuRef m, short item, Str255 s) {
  if (!s) return;
  MenuItem* it = itemOf(m, item);
  pstr::set(s, sizeof(Str255), it ? std::string_view(it->text) : std::string_view());
}

void SetItemCmd(MenuRef m, short item, CharParameter c) {
  if (MenuItem* it = itemOf(m, item)) {
    it->cmd = c;
    changed();
  }
}
void GetItemCmd(MenuRef m, short item, CharParameter* c) {
  if (!c) return;
  MenuItem* it = itemOf(m, item);
  *c = it ? it->cmd : 0;
}
void SetItemMark(MenuRef m, short item, CharParameter mark) {
  if (MenuItem* it = itemOf(m, item)) {
    it->mark = mark;
    changed();
  }
}
void GetItemMark(MenuRef m, short item, CharParameter* mark) {
  if (!mark) return;
  MenuItem* it = itemOf(m, item);
  *mark = it ? it->mark : 0;
}
// Unchecking sets noMark, so any earlier mark is removed too.
void CheckMenuItem(MenuRef m, short item, Boolean checked) { SetItemMark(m, item, checked ? checkMark : noMark); }
void CheckItem(MenuRef m, short item, Boolean checked) { CheckMenuItem(m, item, checked); }
void SetItemStyle(MenuRef m, short item, StyleParameter style) {
  if (MenuItem* it = itemOf(m, item)) {
    it->style = Style(style);
    changed();
  }
}

namespace {
// Item 0 means the menu itself. An out-of-range item changes nothing and bumps no version.
void setEnabled(MenuRef m, MenuItemIndex item, bool on) {
  if (!isMenu(m)) return;
  if (item == 0) {
    m->enabled = on;
  } else if (MenuItem* it = itemOf(m, item)) {
    it->enabled = on;
  } else {
    return;
  }
  changed();
}
}  // namespace

void EnableMenuItem(MenuRef m, MenuItemIndex item) { setEnabled(m, item, true); }
void DisableMenuItem(MenuRef m, MenuItemIndex item) { setEnabled(m, item, false); }
void EnableItem(MenuRef m, short item) { setEnabled(m, MenuItemIndex(item), true); }
void DisableItem(MenuRef m, short item) { setEnabled(m, MenuItemIndex(item), false); }

// An item counts as enabled only when its menu is enabled too. Item 0 reports the menu's own flag.
Boolean IsMenuItemEnabled(MenuRef m, MenuItemIndex item) {
  if (!isMenu(m)) return false;
  if (item == 0) return m->enabled;
  MenuItem* it = itemOf(m, item);
  return it && it->enabled && m->enabled;
}

// No changed(): command ids are never drawn.
OSStatus SetMenuItemCommandID(MenuRef m, MenuItemIndex item, MenuCommand id) {
  MenuItem* it = itemOf(m, item);
  if (!it) return -5621;  // menuItemNotFoundErr
  it->command = id;
  return noErr;
}

OSStatus GetMenuItemCommandID(MenuRef m, MenuItemIndex item, MenuCommand* id) {
  MenuItem* it = itemOf(m, item);
  if (!it || !id) return -5621;
  *id = it->command;
  return noErr;
}

// A null m searches the bar in display order and then the hierarchical menus. index counts matches
// from 1 across every menu searched, and 0 acts as 1. With matches at items 2 and 5 of the first
// menu and item 1 of the second, index 3 finds the second menu's item 1.
OSStatus GetIndMenuItemWithCommandID(MenuRef m, MenuCommand id, UInt32 index, MenuRef* outMenu,
                                     MenuItemIndex* outIndex) {
  std::vector<MenuRecord*> where;
  if (m) {
    if (!isMenu(m)) return paramErr;
    where.push_back(m);
  } else {
    where = barMenus();
    where.insert(where.end(), mm().hier.begin(), mm().hier.end());
  }
  UInt32 seen = 0;
  for (MenuRecord* menu : where) {
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
      if (menu->items[i].command != id || ++seen < std::max<UInt32>(index, 1)) continue;
      if (outMenu) *outMenu = menu;
      if (outIndex) *outIndex = MenuItemIndex(i + 1);
      return noErr;
    }
  }
  return -5622;  // menuCommandNotFoundErr... kept as the item-not-found family
}

// Only the first matching item is enabled.
void EnableMenuCommand(MenuRef m, MenuCommand id) {
  MenuRef found = nullptr;
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(m, id, 1, &found, &item) == noErr) EnableMenuItem(found, item);
}

void DisableMenuCommand(MenuRef m, MenuCommand id) {
  MenuRef found = nullptr;
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(m, id, 1, &found, &item) == noErr) DisableMenuItem(found, item);
}

Boolean IsMenuCommandEnabled(MenuRef m, MenuCommand id) {
  MenuRef found = nullptr;
  MenuItemIndex item = 0;
  return GetIndMenuItemWithCommandID(m, id, 1, &found, &item) == noErr && IsMenuItemEnabled(found, item);
}

MenuID GetMenuID(MenuRef m) { return isMenu(m) ? m->id : 0; }

void SetMenuTitle(MenuRef m, ConstStr255Param title) {
  if (!isMenu(m)) return;
  pstr::copy(m->title, sizeof m->title, title);
  changed();
}

void GetMenuTitle(MenuRef m, Str255 title) {
  if (!title) return;
  if (!isMenu(m)) {
    title[0] = 0;
    return;
  }
  pstr::copy(title, sizeof(Str255), m->title);
}

// ---------------------------------------------------------------------------
// The bar

void InsertMenu(MenuRef m, MenuID beforeID) {
  // Hierarchical menus go to hier without a redraw, since they are not shown in the bar. A pointer
  // or id already in the bar is ignored. A beforeID not found there appends at the end.
  if (!isMenu(m) || m == mm().appMenu || m == mm().helpMenu) return;
  if (beforeID == hierMenu) {
    if (std::find(mm().hier.begin(), mm().hier.end(), m) == mm().hier.end()) mm().hier.push_back(m);
    return;
  }
  auto& bar = mm().bar;
  if (std::find(bar.begin(), bar.end(), m) != bar.end()) return;
  // A menu whose id is already in the bar is not inserted twice.
  for (MenuRecord* b : bar)
    if (b->id == m->id) return;
  auto at = std::find_if(bar.begin(), bar.end(), [&](MenuRecord* b) { return b->id == beforeID; });
  bar.insert(at, m);
  changed();
}

void MacInsertMenu(MenuRef m, MenuID beforeID) { InsertMenu(m, beforeID); }

// Removes menus with this id from the bar and the hierarchical list without deleting them. The
// records stay in all for GetMenu and SetMenuBar.
void DeleteMenu(MenuID id) {
  auto drop = [id](std::vector<MenuRecord*>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [id](MenuRecord* m) { return m->id == id; }), v.end());
  };
  drop(mm().bar);
  drop(mm().hier);
  if (mm().hilited == id) mm().hilited = 0;
  changed();
}

MenuRef GetMenuHandle(MenuID id) { return findMenu(id); }
MenuRef GetMenuRef(MenuID id) { return findMenu(id); }

// Records are kept. The application and help menus still show, since barMenus adds them.
void ClearMenuBar() {
  mm().bar.clear();
  mm().hier.clear();
  mm().hilited = 0;
  changed();
}

// Only marks a change. The next composite does the drawing.
void DrawMenuBar() { changed(); }
void InvalMenuBar() { changed(); }

// Loads each listed 'MENU' through GetMenu, dropping ids that fail to load. The returned list
// holds only kept ids and is installed only by SetMenuBar.
MenuBarHandle GetNewMBar(short menuBarID) {
#ifdef TB_HAVE_RESOURCES
  Handle h = GetResource('MBAR', menuBarID);
  if (!h || !*h || GetHandleSize(h) < 2) return nullptr;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  // The count is limited by the handle's real size. A header claiming 10 menus in an 8-byte handle
  // gives 3.
  std::size_t count = std::min<std::size_t>(be::get16(p), std::size_t(GetHandleSize(h) - 2) / 2);
  Handle bar = NewHandleClear(Size(2 + 2 * count));
  if (!bar) return nullptr;
  UInt8* out = reinterpret_cast<UInt8*>(*bar);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const short id = SInt16(be::get16(p + 2 + 2 * i));
    if (!GetMenu(id)) continue;
    be::put16(out + 2 + 2 * kept++, UInt16(id));
  }
  be::put16(out, UInt16(kept));
  return bar;
#else
  (void)menuBarID;
  return nullptr;
#endif
}

// Replaces the program's part of the bar with the first record in all for each id. Unknown and
// repeated ids are skipped, and the application and help menus are never included.
void SetMenuBar(MenuBarHandle h) {
  if (!h || !*h || GetHandleSize(h) < 2) return;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  std::size_t count = std::min<std::size_t>(be::get16(p), std::size_t(GetHandleSize(h) - 2) / 2);
  std::vector<MenuRecord*> bar;
  for (std::size_t i = 0; i < count; ++i) {
    const MenuID id = MenuID(be::get16(p + 2 + 2 * i));
    MenuRecord* found = nullptr;
    for (MenuRecord* m : mm().all)
      if (m->id == id && m != mm().appMenu && m != mm().helpMenu) found = found ? found : m;
    if (found && std::find(bar.begin(), bar.end(), found) == bar.end()) bar.push_back(found);
  }
  mm().bar = bar;
  changed();
}

// Lists only the program's menus, in the format SetMenuBar reads, so SetMenuBar(GetMenuBar())
// restores them.
MenuBarHandle GetMenuBar() {
  Handle h = NewHandleClear(Size(2 + 2 * mm().bar.size()));
  if (!h) return nullptr;
  UInt8* out = reinterpret_cast<UInt8*>(*h);
  be::put16(out, UInt16(mm().bar.size()));
  for (std::size_t i = 0; i < mm().bar.size(); ++i) be::put16(out + 2 + 2 * i, UInt16(mm().bar[i]->id));
  return h;
}

short GetMBarHeight() { return kBarHeight; }

// An unknown id is treated as 0. Nothing is redrawn when the highlight is unchanged.
void HiliteMenu(MenuID id) {
  if (id != 0 && !findMenu(id)) id = 0;
  if (mm().hilited == id) return;
  mm().hilited = id;
  changed();
}

// Returns (id << 16) | item, so menu 128, item 3 gives 0x00800003. It returns 0 when nothing is
// chosen. Application-menu commands are run here and also return 0.
long MenuSelect(Point start) {
  tb::InitDisplay();
  HiliteMenu(0);
  Chooser c;
  // Only points within the bar's height can hit a title.
  const auto titleAt = [](Point p) -> MenuRecord* {
    if (p.v < 0 || p.v >= kBarHeight) return nullptr;
    for (MenuRecord* m : barMenus()) {
      Rect r;
      if (titleRectOf(m, &r) && p.h >= r.left && p.h < r.right) return m;
    }
    return nullptr;
  };
  // Switches the open menu to m, under its title and just below the bar, with no item highlighted.
  const auto show = [&c](MenuRecord* m) {
    c.menu = m;
    HiliteMenu(m->id);
    Rect t;
    titleRectOf(m, &t);
    c.rect = placeMenu(m, kBarHeight, t.left);
    openMenu(m, c.rect, 0);
    c.item = 0;
  };
  c.follow = [&](Point p) {
    if (p.v >= 0 && p.v < kBarHeight) {
      MenuRecord* under = titleAt(p);
      // A pointer over the bar's empty part keeps the current menu open; only another title
      // switches it.
      if (under && under != c.menu) show(under);
      hilite(c, 0);
    } else if (c.menu) {
      const int at = PtInRect(p, &c.rect) ? itemAt(c.menu, c.rect, p) : 0;
      hilite(c, choosable(c.menu, at) ? at : 0);
    }
  };
  c.spot = [&](Point p) {
    if (p.v >= 0 && p.v < kBarHeight) return Spot::kOpener;
    if (!c.menu || !PtInRect(p, &c.rect)) return Spot::kElsewhere;
    return choosable(c.menu, itemAt(c.menu, c.rect, p)) ? Spot::kItem : Spot::kMenu;
  };
  // True only on the title of the menu open now, so a press there closes it.
  c.sameOpener = [&](Point p) { return titleAt(p) == c.menu; };
  c.sideways = [&](int by) {
    const std::vector<MenuRecord*> bar = barMenus();
    const auto at = std::find(bar.begin(), bar.end(), c.menu);
    if (at == bar.end()) return;
    // Wraps around: on the first of 4 menus, Left gives (0 + 4 − 1) % 4 = 3, the last.
    show(bar[std::size_t((at - bar.begin() + long(bar.size()) + by) % long(bar.size()))]);
  };
  const int item = choose(c, start);
  // After a choice from a program menu, the title stays highlighted for the caller to clear with
  // HiliteMenu(0).
  if (!c.menu || !item) {
    HiliteMenu(0);
    return 0;
  }
  if (c.menu == mm().appMenu) return runAppCommand(c.menu, item);
  return (long(c.menu->id) << 16) | item;
}

long MenuKey(CharParameter ch) {
  const int key = std::toupper(UInt8(ch));
  // Keys at or below space never match, since cmdText shows only printable characters.
  if (key <= 0x20) return 0;
  std::vector<MenuRecord*> order = barMenus();
  // The program's menus first, right to left; the application menu last.
  std::rotate(order.begin(), order.begin() + 1, order.end());
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    MenuRecord* m = *it;
    if (m == mm().appMenu) continue;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
      if (m->items[i].cmd && std::toupper(UInt8(m->items[i].cmd)) == key && choosable(m, int(i + 1))) {
        // The title is highlighted as MenuSelect leaves it after a choice.
        HiliteMenu(m->id);
        return (long(m->id) << 16) | long(i + 1);
      }
    }
  }
  // Searched last, so a program item using the same key wins over Quit's 'Q'.
  MenuRecord* app = appMenu();
  for (std::size_t i = 0; i < app->items.size(); ++i)
    if (std::toupper(UInt8(app->items[i].cmd)) == key && choosable(app, int(i + 1)))
      return runAppCommand(app, int(i + 1));
  return 0;
}

// Only a keyDown or autoKey with Command held is a menu key; anything else gives 0.
UInt32 MenuEvent(const EventRecord* event) {
  if (!event || (event->what != keyDown && event->what != autoKey) || !(event->modifiers & cmdKey)) return 0;
  return UInt32(MenuKey(CharParameter(event->message & charCodeMask)));
}

long PopUpMenuSelect(MenuRef m, short top, short left, short popUpItem) {
  return tb::PopUpMenuSelectFrom(m, top, left, popUpItem, Rect{0, 0, 0, 0});
}

long tb::PopUpMenuSelectFrom(MenuRef m, short top, short left, short popUpItem, const Rect& box) {
  // A menu with no items never opens and yields 0.
  if (!isMenu(m) || m->items.empty()) return 0;
  tb::InitDisplay();
  Chooser c;
  c.menu = m;
  // The box's width is the menu's minimum width and its area counts as the opener.
  c.rect = popUpRect(m, top, left, popUpItem, SInt16(std::max(0, box.right - box.left)));
  openMenu(m, c.rect, 0);
  c.follow = [&](Point p) {
    const int at = PtInRect(p, &c.rect) ? itemAt(m, c.rect, p) : 0;
    hilite(c, choosable(m, at) ? at : 0);
  };
  c.spot = [&](Point p) {
    if (PtInRect(p, &c.rect)) return choosable(m, itemAt(m, c.rect, p)) ? Spot::kItem : Spot::kMenu;
    return PtInRect(p, &box) ? Spot::kOpener : Spot::kElsewhere;
  };
  // Every press on the box counts as the same opener, so it closes the pop-up again.
  c.sameOpener = [](Point) { return true; };
  const int item = choose(c, tb::detail::GlobalMouse());
  // The result has the same form as MenuSelect's.
  return item ? ((long(m->id) << 16) | item) : 0;
}

namespace {
bool gHelpTags = false;
}

OSStatus HMSetHelpTagsDisplayed(Boolean inDisplayTags) {
  gHelpTags = inDisplayTags != 0;
  return noErr;
}

Boolean HMAreHelpTagsDisplayed() { return gHelpTags; }

// The help menu is built on first call with one item. outFirst is the index after its last item, 2
// while it holds only that item.
OSStatus HMGetHelpMenu(MenuRef* outMenu, MenuItemIndex* outFirst) {
  if (!mm().helpMenu) {
    auto* m = new MenuRecord;
    m->id = kHMHelpMenuID;
    pstr::set(m->title, sizeof m->title, "Help");
    MenuItem tags;
    tags.text = "Show Help Tags";
    m->items.push_back(tags);
    mm().all.push_back(m);
    mm().helpMenu = m;
    changed();
  }
  if (outMenu) *outMenu = mm().helpMenu;
  if (outFirst) *outFirst = MenuItemIndex(mm().helpMenu->items.size() + 1);
  return noErr;
}

short OpenDeskAcc(ConstStr255Param) { return 0; }

// ---------------------------------------------------------------------------

bool tb::RunMenuCommand(MenuCommand command) {
  // Command 0 is rejected. The handler gets the first chance, and only Quit has a default.
  if (!command) return false;
  if (mm().handler && mm().handler(command)) return true;
  if (command != kHICommandQuit) return false;
  // Quit asks the program itself to quit, as the platform did: the
  // 'aevt'/'quit' event reaches its own handler through its event loop.
  ProcessSerialNumber self{0, kCurrentProcess};
  AEAddressDesc target{};
  AppleEvent quit{};
  bool sent = false;
  // Each descriptor is disposed after use. sent stays false if any step fails.
  if (AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target) == noErr) {
    if (AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID,
                           kAnyTransactionID, &quit) == noErr) {
      sent = AESend(&quit, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr) == noErr;
      AEDisposeDesc(&quit);
    }
    AEDisposeDesc(&target);
  }
  return sent;
}

void tb::SetMenuCommandHandler(MenuCommandHandler handler) { mm().handler = handler; }
tb::MenuCommandHandler tb::GetMenuCommandHandler() { return mm().handler; }

// Only bar menus are considered, and the last one with a matching id is used.
bool tb::MenuTitleRect(MenuID id, Rect* r) {
  MenuRecord* m = nullptr;
  for (MenuRecord* b : barMenus())
    if (b->id == id) m = b;
  return m && r && titleRectOf(m, r);
}

// Gives where the item would lie if the menu were open under its title, with the same placement as
// MenuSelect's show.
bool tb::MenuItemRect(MenuID id, MenuItemIndex item, Rect* r) {
  Rect t;
  if (!r || !MenuTitleRect(id, &t)) return false;
  MenuRecord* m = findMenu(id);
  if (!m || item < 1 || item > m->items.size()) return false;
  *r = itemRectIn(m, placeMenu(m, kBarHeight, t.left), item);
  return true;
}

// Uses the same placement as PopUpMenuSelectFrom, so the rectangle matches the drawn row.
bool tb::PopUpItemRect(MenuRef m, short top, short left, short popUpItem, MenuItemIndex item, Rect* r, short boxWidth) {
  if (!isMenu(m) || !r || item < 1 || item > m->items.size()) return false;
  *r = itemRectIn(m, popUpRect(m, top, left, popUpItem, boxWidth), item);
  return true;
}

MenuRef tb::ShownMenu() { return mm().open.menu; }

MenuID tb::HilitedMenu() { return mm().hilited; }

// Deletes every record, the application and help menus included. The application menu is rebuilt
// on the next barMenus call. The handler and ports are kept.
void tb::ResetMenus() {
  std::vector<MenuRecord*> all = mm().all;
  for (MenuRecord* m : all) delete m;
  mm().all.clear();
  mm().bar.clear();
  mm().hier.clear();
  mm().appMenu = nullptr;
  mm().helpMenu = nullptr;
  mm().hilited = 0;
  mm().open = Open{};
  changed();
}

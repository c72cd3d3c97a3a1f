// Driving a program from a test or a script: queued input, the virtual
// clock, beeps and screenshots, and the script runner with its commands.
#include "toolbox/testdriver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "events_internal.h"
#include "screen_internal.h"
#include "toolbox/clock.h"
#include "toolbox/display.h"
#include "toolbox/drawntext.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "utf8_internal.h"

namespace {

// How long wait-text waits: a program under the sanitizers draws slowly.
constexpr UInt64 kWaitTextMs = 20000;

// Feeds a running program made-up input and runs line-by-line test scripts through its event loop.
// The input helpers turn clicks, drags, wheel turns, keys, typed text and menu choices into posted
// mouse and key events. The script runner keeps one global Script, splits each line into words and
// runs the command named by the first word, from the builtins or the registered commands.
// LoadScriptText installs scriptStep as the idle event source, which advances through lines until
// one posts events or asks to run again. A failed line prints its number and ends the process with
// code 3.
Point mid(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

// A key named by a word in scripts and PressNamedKey, with the character code and the virtual key
// code it posts.
struct NamedKey {
  const char* name;
  UInt8 ch;
  UInt8 code;
};

// Names are matched exactly and with case; a name not listed falls back to a one-character key in
// PressNamedKey.
const NamedKey kNamedKeys[] = {
    {"Return", kReturnCharCode, kVK_Return},
    {"Enter", kEnterCharCode, kVK_ANSI_KeypadEnter},
    {"Escape", kEscapeCharCode, kVK_Escape},
    {"Tab", kTabCharCode, kVK_Tab},
    {"Delete", kBackspaceCharCode, kVK_Delete},
    {"ForwardDelete", kDeleteCharCode, kVK_ForwardDelete},
    {"Left", kLeftArrowCharCode, kVK_LeftArrow},
    {"Right", kRightArrowCharCode, kVK_RightArrow},
    {"Up", kUpArrowCharCode, kVK_UpArrow},
    {"Down", kDownArrowCharCode, kVK_DownArrow},
    {"Home", kHomeCharCode, kVK_Home},
    {"End", kEndCharCode, kVK_End},
    {"PageUp", kPageUpCharCode, kVK_PageUp},
    {"PageDown", kPageDownCharCode, kVK_PageDown},
    {"Help", kHelpCharCode, kVK_Help},
    {"Space", kSpaceCharCode, kVK_Space},
};

// True for capitals and for the punctuation KeyCodeForChar maps through its shifted row, so such a
// character posts with shiftKey set.
bool needsShift(char c) {
  return std::isupper(UInt8(c)) || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Input

void tb::MoveMouseTo(Point where) { PostMouseMove(where); }
void tb::MouseDownAt(Point where, EventModifiers mods) { PostMouse(mouseDown, where, mods); }
void tb::MouseUpAt(Point where, EventModifiers mods) { PostMouse(mouseUp, where, mods); }

// A down and an up at one point with no move between, both with the same modifiers.
void tb::ClickAt(Point where, EventModifiers mods) {
  PostMouse(mouseDown, where, mods);
  PostMouse(mouseUp, where, mods);
}

bool tb::ClickInWindow(WindowRef w, Point local, EventModifiers mods) {
  Rect content, port;
  // Fails only when the window has no content bounds.
  if (GetWindowBounds(w, kWindowContentRgn, &content) != noErr) return false;
  GetWindowPortBounds(w, &port);
  // Port-local to global: content top-left (40,100), port top-left (0,0) and local (10,20) give
  // global v 50, h 120.
  ClickAt(Point{SInt16(content.top + local.v - port.top), SInt16(content.left + local.h - port.left)}, mods);
  return true;
}

// The i-th of the steps moves goes i/steps of the way with integer division, so the last lands
// exactly on to: from (0,0) to (10,0) in 3 steps moves to v 3, 6 and 10.
void tb::DragFromTo(Point from, Point to, EventModifiers mods, int steps) {
  PostMouse(mouseDown, from, mods);
  // Zero or negative steps become one move straight to the target.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i)
    PostMouseMove(Point{SInt16(from.v + (to.v - from.v) * i / steps), SInt16(from.h + (to.h - from.h) * i / steps)});
  PostMouse(mouseUp, to, mods);
}

void tb::TurnWheelAt(Point where, SInt16 lines, bool horizontal) { PostWheel(where, lines, horizontal); }

bool tb::DragWindowBy(WindowRef w, short dh, short dv) {
  Rect title;
  // Fails when the window gives no title bar bounds.
  if (GetWindowBounds(w, kWindowTitleBarRgn, &title) != noErr) return false;
  // A point of the bar clear of the boxes at its ends.
  Point from{SInt16((title.top + title.bottom) / 2), SInt16((title.left + title.right) / 2)};
  DragFromTo(from, Point{SInt16(from.v + dv), SInt16(from.h + dh)});
  return true;
}

UInt8 tb::KeyCodeForChar(char c) {
  // Indexed by virtual key code: the character at index i is the one key i gives unshifted, and
  // zero bytes mark codes with no character in the table.
  static const char* const kRow = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.\0 `";
  static const char* const kShifted = "~!@#$%^&*()_+{}|:\"<>?";
  static const char* const kBase = "`1234567890-=[]\\;',./";
  const char* s = std::strchr(kShifted, c);
  // A shifted symbol first becomes its unshifted character by position, the n-th of kShifted
  // turning into the n-th of kBase; the c test keeps a zero byte, which strchr finds at the
  // terminator, from being mapped.
  if (c && s) c = kBase[s - kShifted];
  c = char(std::tolower(UInt8(c)));
  // The kRow[i] test skips the zero slots, so a zero byte never matches them.
  for (int i = 0; i < 51; ++i)
    if (kRow[i] && kRow[i] == c) return UInt8(i);
  if (c == '\r') return kVK_Return;
  if (c == '\t') return kVK_Tab;
  // The code given for a character no key in the table produces.
  return 0x7F;
}

void tb::PressKey(UInt8 charCode, UInt8 keyCode, EventModifiers mods) {
  PostKey(keyDown, charCode, keyCode, mods);
}

bool tb::PressNamedKey(std::string_view name, EventModifiers mods) {
  for (const NamedKey& k : kNamedKeys) {
    if (name == k.name) {
      PressKey(k.ch, k.code, mods);
      return true;
    }
  }
  // Any other single character is pressed as itself, with shift added when it needs one; longer
  // unknown names fail.
  if (name.size() == 1) {
    const char c = name[0];
    PressKey(UInt8(c), KeyCodeForChar(c), EventModifiers(mods | (needsShift(c) ? shiftKey : 0)));
    return true;
  }
  return false;
}

void tb::TypeText(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    // n is the byte length of the character at i, so a multi-byte UTF-8 character is posted whole
    // and i steps past all its bytes.
    const std::size_t n = tb::utf8::Decode(b, text.size(), i).second;
    const char c = text[i];
    // Either line-end byte presses Return.
    if (c == '\n' || c == '\r') {
      PressKey(kReturnCharCode, kVK_Return);
    } else if (b[i] >= 0x80) {
      // One key event per character, as a keyboard gives it.
      PostKeyText(keyDown, text.substr(i, n), 0x7F, 0);
    } else {
      // ASCII gets the key code of the key that types it and shift when needed, as a keyboard
      // would post it.
      PressKey(UInt8(c), KeyCodeForChar(c), needsShift(c) ? shiftKey : 0);
    }
    i += n;
  }
}

bool tb::ChooseMenuItem(MenuID menuID, MenuItemIndex item) {
  Rect title, itemRect;
  // Fails when either the menu title or the item has no rectangle.
  if (!MenuTitleRect(menuID, &title) || !MenuItemRect(menuID, item, &itemRect)) return false;
  // Press on the title, move just below the bar, then onto the item's middle and release there:
  // the path a hand on the mouse would take into an open menu.
  PostMouse(mouseDown, mid(title), 0);
  PostMouseMove(Point{SInt16(title.bottom + 2), mid(title).h});
  PostMouseMove(mid(itemRect));
  PostMouse(mouseUp, mid(itemRect), 0);
  return true;
}

bool tb::ChooseMenuItemByText(std::string_view menuTitle, std::string_view itemText) {
  // Search the bar's menus by title, then the item by text.
  MenuBarHandle bar = GetMenuBar();
  if (!bar) return false;
  // The bar copy holds a big-endian count followed by that many 16-bit menu IDs; it is disposed as
  // soon as the IDs are read.
  const UInt8* p = reinterpret_cast<const UInt8*>(*bar);
  const int count = be::get16(p);
  // The application menu is tried first and the help menu last, around the bar's own menus.
  std::vector<MenuID> ids{kApplicationMenuID};
  for (int i = 0; i < count; ++i) ids.push_back(MenuID(be::get16(p + 2 + 2 * i)));
  DisposeHandle(bar);
  ids.push_back(kHMHelpMenuID);
  for (MenuID id : ids) {
    MenuRef m = GetMenuHandle(id);
    if (!m) continue;
    Str255 t;
    GetMenuTitle(m, t);
    // Titles and item texts must match in full; the first matching item wins.
    if (pstr::view(t) != menuTitle) continue;
    for (UInt16 i = 1; i <= CountMenuItems(m); ++i) {
      Str255 s;
      GetMenuItemText(m, i, s);
      if (pstr::view(s) == itemText) return ChooseMenuItem(id, i);
    }
  }
  return false;
}

void tb::AdvanceClock(UInt32 ticks) {
  // Turns the virtual clock on if it is off before moving it on by ticks.
  if (!VirtualClockOn()) UseVirtualClock(true);
  AdvanceTicks(ticks);
}

int tb::Beeps() { return BeepCount(); }

OSErr tb::SaveScreenshot(const char* path) { return SaveScreenPNG(path); }

// ---------------------------------------------------------------------------
// Scripts

namespace {

// The one running script: its lines, the index of the line to run next, and the state a waiting
// command keeps across calls to the same line.
struct Script {
  std::vector<std::string> lines;
  // Index into lines of the line to run next; the script is running while it is below
  // lines.size().
  std::size_t next = 0;
  std::size_t lineNo = 0;
  int passes = -1;       // for wait: passes still to let go by
  UInt64 until = 0;      // for sleep and the waits with a time limit
  bool started = false;  // the current line has begun waiting
  // Commands by name; a registered name replaces a builtin of the same name.
  std::map<std::string, tb::ScriptCommand> commands;
  // Set once the builtins are in commands, so they are added at most once.
  bool builtins = false;
};

// Created on first use and never destroyed, so it is still there while static objects are torn
// down at exit.
Script& sc() {
  static Script& s = *new Script;
  return s;
}

std::vector<std::string> splitWords(const std::string& line, bool* ok) {
  std::vector<std::string> out;
  std::size_t i = 0;
  *ok = true;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(UInt8(line[i]))) ++i;
    // A # at the start of a word ends the line as a comment; a # inside a word or a quote is kept.
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    // A quoted word keeps its spaces, and a backslash takes the next byte as it is: the line say
    // "x \"y\" z" gives the words say and x "y" z.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          w.push_back(line[i + 1]);
          i += 2;
        } else if (line[i] == '"') {
          ++i;
          closed = true;
          break;
        } else {
          w.push_back(line[i++]);
        }
      }
      // An unclosed quote marks the line bad, though the word read so far is still added.
      if (!closed) *ok = false;
    } else {
      while (i < line.size() && !std::isspace(UInt8(line[i]))) w.push_back(line[i++]);
    }
    out.push_back(w);
  }
  return out;
}

bool toInt(const std::string& s, long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(s.c_str(), &end, 10);
  // Only a complete base-10 number passes; trailing text or overflow fails and leaves v unchanged.
  if (*end || errno) return false;
  *v = x;
  return true;
}

bool toShort(const std::string& s, short* v) {
  long x;
  // Values outside the signed 16-bit range fail instead of wrapping.
  if (!toInt(s, &x) || x < -32768 || x > 32767) return false;
  *v = short(x);
  return true;
}

// MODS is names joined by +, as in cmd+shift; an unknown name or an empty part fails, and an empty
// string gives no modifiers.
bool parseMods(const std::string& s, EventModifiers* m) {
  *m = 0;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, '+')) {
    if (part == "cmd" || part == "command") *m |= cmdKey;
    else if (part == "shift") *m |= shiftKey;
    else if (part == "option" || part == "alt") *m |= optionKey;
    else if (part == "control" || part == "ctrl") *m |= controlKey;
    else return false;
  }
  return true;
}

using W = const std::vector<std::string>&;
using R = tb::ScriptResult;

// The message is kept for scriptStep, which prints it with the line number and exits.
R fail(std::string* error, const std::string& what) {
  *error = what;
  return R::kFailed;
}

// A waiting command: true once the time limit set at its start has passed.
bool timedOut(UInt64 limitMs) {
  Script& s = sc();
  // The first call on a line starts the limit and never times out, so even sleep 0 gives one
  // kAgain before it is done.
  if (!s.started) {
    s.started = true;
    s.until = tb::MonotonicMicros() + limitMs * 1000;
    return false;
  }
  // started is cleared by scriptStep when a line finishes, so the next waiting line gets a limit
  // of its own.
  return tb::MonotonicMicros() >= s.until;
}

// A title as the commands name a window: a title ending in "*" stands for
// every title that starts with the rest.
bool titleMatches(const std::string& pattern, std::string_view have) {
  // The * is dropped before comparing: "Untitled*" matches "Untitled 2", while a pattern with no
  // trailing * must equal the title.
  const bool prefix = !pattern.empty() && pattern.back() == '*';
  const std::string_view want = std::string_view(pattern).substr(0, pattern.size() - prefix);
  return prefix ? have.starts_with(want) : have == want;
}

// The front-most visible window whose title matches, or null.
WindowRef shownWindow(const std::string& pattern) {
  // Walks the window list front to back, passing over hidden windows.
  for (WindowRef win = GetWindowList(); win; win = GetNextWindow(win)) {
    Str255 title;
    GetWTitle(win, title);
    if (IsWindowVisible(win) && titleMatches(pattern, pstr::view(title))) return win;
  }
  return nullptr;
}

// That window, else the first window of that very title (shown or not).
WindowRef titledWindow(const std::string& pattern) {
  if (WindowRef win = shownWindow(pattern)) return win;
  return tb::FindWindowByTitle(pattern);
}

// The command's words after its name, one space between each.
std::string wordsOf(const std::vector<std::string>& w) {
  std::string text;
  for (std::size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
  return text;
}

void addBuiltins() {
  auto& c = sc().commands;
  c["click"] = [](W w, std::string* e) {
    short x, y;
    EventModifiers m = 0;
    if (w.size() < 3 || !toShort(w[1], &x) || !toShort(w[2], &y) || (w.size() > 3 && !parseMods(w[3], &m)))
      return fail(e, "usage: click X Y [MODS]");
    // Scripts give X then Y, so the point is built as v = y, h = x.
    tb::ClickAt(Point{y, x}, m);
    return R::kDone;
  };
  c["doubleclick"] = [](W w, std::string* e) {
    short x, y;
    if (w.size() < 3 || !toShort(w[1], &x) || !toShort(w[2], &y)) return fail(e, "usage: doubleclick X Y");
    // Two plain clicks queued back to back; this command takes no modifiers.
    tb::ClickAt(Point{y, x});
    tb::ClickAt(Point{y, x});
    return R::kDone;
  };
  c["click-window"] = [](W w, std::string* e) {
    short x, y;
    EventModifiers m = 0;
    if (w.size() < 4 || !toShort(w[2], &x) || !toShort(w[3], &y) || (w.size() > 4 && !parseMods(w[4], &m)))
      return fail(e, "usage: click-window TITLE X Y [MODS]");
    if (!tb::ClickInWindow(tb::FindWindowByTitle(w[1]), Point{y, x}, m)) return fail(e, "no window \"" + w[1] + "\"");
    return R::kDone;
  };
  // A press held (the tracking it starts waits) until "release", at the
  // point given or where the mouse is.
  c["press"] = [](W w, std::string* e) {
    short x, y;
    if (w.size() != 3 || !toShort(w[1], &x) || !toShort(w[2], &y)) return fail(e, "usage: press X Y");
    tb::MouseDownAt(Point{y, x});
    tb::detail::HoldButtonForScript(true);
    return R::kDone;
  };
  c["release"] = [](W w, std::string* e) {
    Point at = tb::detail::GlobalMouse();
    // toShort writes straight into at, and a bad Y after a good X still fails the whole command.
    if (w.size() != 1 && (w.size() != 3 || !toShort(w[1], &at.h) || !toShort(w[2], &at.v)))
      return fail(e, "usage: release [X Y]");
    tb::MouseUpAt(at);
    return R::kDone;
  };
  c["move"] = [](W w, std::string* e) {
    short x, y;
    if (w.size() < 3 || !toShort(w[1], &x) || !toShort(w[2], &y)) return fail(e, "usage: move X Y");
    tb::MoveMouseTo(Point{y, x});
    return R::kDone;
  };
  c["move-window"] = [](W w, std::string* e) {
    short x, y;
    if (w.size() < 4 || !toShort(w[2], &x) || !toShort(w[3], &y)) return fail(e, "usage: move-window TITLE X Y");
    WindowRef window = tb::FindWindowByTitle(w[1]);
    Rect content;
    if (!window || GetWindowBounds(window, kWindowContentRgn, &content) != noErr)
      return fail(e, "no window \"" + w[1] + "\"");
    // X and Y are offsets from the content's top-left in global coordinates; unlike click-window,
    // no port origin is taken off.
    tb::MoveMouseTo(Point{short(content.top + y), short(content.left + x)});
    return R::kDone;
  };
  c["drag"] = [](W w, std::string* e) {
    short x1, y1, x2, y2;
    EventModifiers m = 0;
    if (w.size() < 5 || !toShort(w[1], &x1) || !toShort(w[2], &y1) || !toShort(w[3], &x2) ||
        !toShort(w[4], &y2) || (w.size() > 5 && !parseMods(w[5], &m)))
      return fail(e, "usage: drag X1 Y1 X2 Y2 [MODS]");
    tb::DragFromTo(Point{y1, x1}, Point{y2, x2}, m);
    return R::kDone;
  };
  c["wheel"] = [](W w, std::string* e) {
    short x, y, lines;
    if (w.size() < 4 || w.size() > 5 || !toShort(w[1], &x) || !toShort(w[2], &y) || !toShort(w[3], &lines) ||
        (w.size() == 5 && w[4] != "h"))
      return fail(e, "usage: wheel X Y LINES [h]");
    // A fifth word h turns the wheel horizontally; any other fifth word fails.
    tb::TurnWheelAt(Point{y, x}, lines, w.size() == 5);
    return R::kDone;
  };
  c["drag-window"] = [](W w, std::string* e) {
    short dh, dv;
    if (w.size() < 4 || !toShort(w[2], &dh) || !toShort(w[3], &dv)) return fail(e, "usage: drag-window TITLE DH DV");
    if (!tb::DragWindowBy(tb::FindWindowByTitle(w[1]), dh, dv)) return fail(e, "no window \"" + w[1] + "\" with a title bar");
    return R::kDone;
  };
  c["click-box"] = [](W w, std::string* e) {
    static const std::pair<const char*, WindowRegionCode> kBoxes[] = {
        {"close", kWindowCloseBoxRgn}, {"zoom", kWindowZoomBoxRgn}, {"collapse", kWindowCollapseBoxRgn}};
    // The usage check is folded into the search: with other than three words no box matches.
    const auto box = std::ranges::find_if(kBoxes, [&](const auto& b) { return w.size() == 3 && w[2] == b.first; });
    if (box == std::end(kBoxes)) return fail(e, "usage: click-box TITLE close|zoom|collapse");
    Rect r;
    if (GetWindowBounds(tb::FindWindowByTitle(w[1]), box->second, &r) != noErr)
      return fail(e, "no window \"" + w[1] + "\" with a " + w[2] + " box");
    tb::ClickAt(mid(r));
    return R::kDone;
  };
  c["expect-collapsed"] = [](W w, std::string* e) {
    if (w.size() != 3 || (w[2] != "yes" && w[2] != "no")) return fail(e, "usage: expect-collapsed TITLE yes|no");
    WindowRef win = tb::FindWindowByTitle(w[1]);
    if (!win) return fail(e, "no window \"" + w[1] + "\"");
    // Compared as bools, so any nonzero answer from IsWindowCollapsed counts as collapsed.
    if (bool(IsWindowCollapsed(win)) != (w[2] == "yes"))
      return fail(e, "\"" + w[1] + "\" is " + (IsWindowCollapsed(win) ? "collapsed" : "whole"));
    return R::kDone;
  };
  c["key"] = [](W w, std::string* e) {
    EventModifiers m = 0;
    if (w.size() < 2 || (w.size() > 2 && !parseMods(w[2], &m))) return fail(e, "usage: key NAME [MODS]");
    if (!tb::PressNamedKey(w[1], m)) return fail(e, "unknown key \"" + w[1] + "\"");
    return R::kDone;
  };
  c["type"] = [](W w, std::string* e) {
    if (w.size() < 2) return fail(e, "usage: type TEXT");
    // Words are typed with one space between them, so runs of spaces survive only inside a quoted
    // word.
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (i > 1) tb::TypeText(" ");
      tb::TypeText(w[i]);
    }
    return R::kDone;
  };
  c["menu"] = [](W w, std::string* e) {
    if (w.size() != 3) return fail(e, "usage: menu MENU-ID ITEM | menu TITLE ITEM-TEXT");
    short id, item;
    // Two numbers with a positive item choose by menu ID and index; anything else, an item of 0 or
    // below included, is looked up by title and item text.
    bool ok = (toShort(w[1], &id) && toShort(w[2], &item) && item > 0)
                  ? tb::ChooseMenuItem(id, MenuItemIndex(item))
                  : tb::ChooseMenuItemByText(w[1], w[2]);
    if (!ok) return fail(e, "no menu item " + w[1] + " " + w[2]);
    return R::kDone;
  };
  c["wait"] = [](W w, std::string* e) {
    long n;
    if (w.size() != 2 || !toInt(w[1], &n) || n < 0) return fail(e, "usage: wait PASSES");
    Script& s = sc();
    // The count is read only on the line's first call (passes below 0) and capped at a million,
    // and each later call spends one pass: wait 2 gives kAgain, kAgain, then kDone, and passes
    // returns to -1 for the next wait.
    if (s.passes < 0) s.passes = int(std::min<long>(n, 1000000));
    if (s.passes == 0) {
      s.passes = -1;
      return R::kDone;
    }
    --s.passes;
    return R::kAgain;
  };
  c["sleep"] = [](W w, std::string* e) {
    long ms;
    if (w.size() != 2 || !toInt(w[1], &ms) || ms < 0) return fail(e, "usage: sleep MS");
    // The time counts from this line's first call; between calls the program runs its event loop.
    return timedOut(UInt64(ms)) ? R::kDone : R::kAgain;
  };
  c["advance"] = [](W w, std::string* e) {
    long n;
    if (w.size() != 2 || !toInt(w[1], &n) || n < 0) return fail(e, "usage: advance TICKS");
    tb::AdvanceClock(UInt32(n));
    return R::kDone;
  };
  c["wait-window"] = [](W w, std::string* e) {
    long ms = 5000;
    if (w.size() < 2 || (w.size() > 2 && !toInt(w[2], &ms))) return fail(e, "usage: wait-window TITLE [MS]");
    if (shownWindow(w[1])) return R::kDone;
    // Checked after the window test, so a window already shown passes at once; a negative limit
    // counts as zero.
    if (timedOut(UInt64(std::max<long>(ms, 0)))) return fail(e, "no window \"" + w[1] + "\" appeared");
    return R::kAgain;
  };
  // Waits until the window shows with nothing of it left to draw: shown a
  // moment ago, it is still blank until its update has run, and a shot then
  // misses what the person sees (buttons, pictures).
  c["wait-drawn"] = [](W w, std::string* e) {
    long ms = 5000;
    if (w.size() < 2 || (w.size() > 2 && !toInt(w[2], &ms))) return fail(e, "usage: wait-drawn TITLE [MS]");
    if (WindowRef win = shownWindow(w[1]); win && !IsWindowUpdatePending(win)) return R::kDone;
    if (timedOut(UInt64(std::max<long>(ms, 0)))) return fail(e, "window \"" + w[1] + "\" was not drawn");
    return R::kAgain;
  };
  // Waits until the program asks something in a modal loop (a modal dialog
  // or a chooser): the question it asks in answer to a quit request.
  c["wait-modal"] = [](W w, std::string* e) {
    long ms = 5000;
    if (w.size() > 2 || (w.size() == 2 && !toInt(w[1], &ms))) return fail(e, "usage: wait-modal [MS]");
    if (tb::detail::InModalLoop()) return R::kDone;
    if (timedOut(UInt64(std::max<long>(ms, 0)))) return fail(e, "no modal dialog came up");
    return R::kAgain;
  };
  // Waits for a file another process makes: a driver outside the program
  // says when the next step may come.
  c["wait-file"] = [](W w, std::string* e) {
    long ms = 5000;
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !toInt(w[2], &ms)))
      return fail(e, "usage: wait-file PATH [MS]");
    struct stat st;
    // Anything at the path that stat can see counts; its content is not read.
    if (::stat(w[1].c_str(), &st) == 0) return R::kDone;
    if (timedOut(UInt64(std::max<long>(ms, 0)))) return fail(e, "no file " + w[1] + " appeared");
    return R::kAgain;
  };
  c["screenshot"] = [](W w, std::string* e) {
    if (w.size() != 2) return fail(e, "usage: screenshot FILE");
    if (tb::SaveScreenshot(w[1].c_str()) != noErr) return fail(e, "cannot write " + w[1]);
    return R::kDone;
  };
  c["window-shot"] = [](W w, std::string* e) {
    if (w.size() != 3) return fail(e, "usage: window-shot TITLE FILE");
    // A shown window of the title wins; failing that, one of the title that is not shown is used.
    WindowRef win = titledWindow(w[1]);
    if (!win) return fail(e, "no window \"" + w[1] + "\"");
    if (tb::SaveWindowPNG(win, w[2].c_str()) != noErr) return fail(e, "cannot write " + w[2]);
    return R::kDone;
  };
  // The window's title and the texts it shows, one a line: what a shot of
  // it shows, in words (the drawn-text report, as for wait-text).
  c["window-texts"] = [](W w, std::string* e) {
    if (w.size() != 3) return fail(e, "usage: window-texts TITLE FILE");
    WindowRef win = titledWindow(w[1]);
    if (!win) return fail(e, "no window \"" + w[1] + "\"");
    if (!tb::DrawnTextReportOn()) return fail(e, "the drawn-text report is off");
    Str255 title;
    GetWTitle(win, title);
    std::string out = std::string(pstr::view(title)) + "\n";
    for (const tb::DrawnText& t : tb::DrawnTexts(win))
      if (!(t.cut & tb::kPaintedOver)) out += t.text + "\n";
    std::FILE* f = std::fopen(w[2].c_str(), "w");
    // A short write or a failed close both count as failure, so a partly written file is never
    // reported as written.
    bool written = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) return fail(e, "cannot write " + w[2]);
    return R::kDone;
  };
  c["expect-beeps"] = [](W w, std::string* e) {
    long n;
    if (w.size() != 2 || !toInt(w[1], &n)) return fail(e, "usage: expect-beeps N");
    if (tb::Beeps() != n) return fail(e, "expected " + w[1] + " beeps, counted " + std::to_string(tb::Beeps()));
    return R::kDone;
  };
  c["expect-cursor"] = [](W w, std::string* e) {
    long n;
    if (w.size() != 2 || !toInt(w[1], &n)) return fail(e, "usage: expect-cursor ID");
    if (tb::CurrentCursorID() != n)
      return fail(e, "expected cursor " + w[1] + ", shown " + std::to_string(tb::CurrentCursorID()));
    return R::kDone;
  };
  c["expect-sounds"] = [](W w, std::string* e) {
    // expect-sounds played N [stopped N] [rewound N] [finished N]
    if (w.size() < 3 || w.size() % 2 == 0) return fail(e, "usage: expect-sounds played N [stopped N] ...");
    tb::SoundRecord r = tb::RecordedSounds();
    for (std::size_t i = 1; i + 1 < w.size(); i += 2) {
      long n;
      if (!toInt(w[i + 1], &n)) return fail(e, "not a number: " + w[i + 1]);
      // -1 marks a name that is none of the four counts.
      int have = w[i] == "played" ? r.played : w[i] == "stopped" ? r.stopped : w[i] == "rewound" ? r.rewound
                 : w[i] == "finished" ? r.finished : -1;
      if (have < 0) return fail(e, "unknown count " + w[i]);
      if (have != n) return fail(e, "expected " + w[i] + " " + w[i + 1] + ", counted " + std::to_string(have));
    }
    return R::kDone;
  };
  // Waits until a text that holds the words shows in a window, so that a
  // test outside the program sees what the person sees.
  c["wait-text"] = [](W w, std::string* e) {
    if (w.size() < 2) return fail(e, "usage: wait-text TEXT...");
    if (!tb::DrawnTextReportOn()) return fail(e, "the drawn-text report is off");
    const std::string want = wordsOf(w);
    // The texts of all windows at once; texts not in a window are skipped below.
    const std::vector<tb::DrawnText> shown = tb::DrawnTexts(nullptr);
    // The lines of a text wrapped in one dialog item read as one text.
    std::string item;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const tb::DrawnText& t = shown[i];
      if (!t.window) continue;
      // A match in a single text, or in its full text, ends the wait.
      if (t.text.find(want) != std::string::npos || t.full.find(want) != std::string::npos) return R::kDone;
      // Runs of texts from the same window and the same nonzero item are joined with nothing
      // between them and searched again.
      const bool sameItem = i > 0 && t.item && shown[i - 1].window == t.window && shown[i - 1].item == t.item;
      item = (sameItem ? item : "") + t.text;
      if (item.find(want) != std::string::npos) return R::kDone;
    }
    // The texts are searched on every call; only after kWaitTextMs with no match does the line
    // fail, listing every windowed text seen.
    if (!timedOut(kWaitTextMs)) return R::kAgain;
    std::string seen;
    for (const tb::DrawnText& t : shown)
      if (t.window) seen += (seen.empty() ? "" : " | ") + t.text;
    return fail(e, "no text \"" + want + "\" showed; shown: " + seen);
  };
  c["log"] = [](W w, std::string*) {
    const std::string text = wordsOf(w);
    std::fprintf(stderr, "script: %s\n", text.c_str());
    return R::kDone;
  };
  c["exit"] = [](W w, std::string* e) {
    long code = 0;
    if (w.size() > 2 || (w.size() == 2 && !toInt(w[1], &code))) return fail(e, "usage: exit [CODE]");
    std::fflush(nullptr);
    // Ends the whole program with the code given; no later line runs.
    std::exit(int(code));
  };
}

void ensureBuiltins() {
  // LoadScriptText and RegisterScriptCommand both call this first, so a command registered before
  // any script loads replaces the builtin of its name and is never overwritten by it.
  if (sc().builtins) return;
  sc().builtins = true;
  addBuiltins();
}

// Runs lines until one gives input or waits. Called by the event loop when
// the program has taken every event before.
bool scriptStep() {
  Script& s = sc();
  // The queue length before the run is compared after each finished line, so the runner stops once
  // a line has posted input and the program takes it before the next line.
  const int before = tb::QueuedEventCount();
  while (s.next < s.lines.size()) {
    bool ok = true;
    std::vector<std::string> words = splitWords(s.lines[s.next], &ok);
    std::string error;
    R result;
    if (!ok) {
      result = fail(&error, "unclosed quote");
    } else if (words.empty()) {
      // An empty or comment-only line is passed over.
      result = R::kDone;
    } else {
      auto it = s.commands.find(words[0]);
      result = it == s.commands.end() ? fail(&error, "unknown command \"" + words[0] + "\"")
                                       : it->second(words, &error);
    }
    if (result == R::kFailed) {
      // next + 1 is the line number counted from one.
      std::fprintf(stderr, "script: line %zu: %s\n", s.next + 1, error.c_str());
      std::fflush(nullptr);
      std::exit(3);
    }
    // kAgain leaves next and started as they are, so the same line runs again on the next idle
    // call with its wait state kept.
    if (result == R::kAgain) return false;
    ++s.next;
    // Clearing started gives the next waiting command a fresh time limit.
    s.started = false;
    if (tb::QueuedEventCount() != before) return true;
  }
  // With every line run, the runner removes itself as the idle source.
  tb::SetIdleEventSource(nullptr);
  return false;
}

}  // namespace

// Lets a registered command wait with the same per-line limit as the builtin waits.
bool tb::ScriptTimedOut(UInt64 limitMs) { return timedOut(limitMs); }

void tb::RegisterScriptCommand(const std::string& name, ScriptCommand command) {
  ensureBuiltins();
  sc().commands[name] = std::move(command);
}

bool tb::LoadScript(const std::string& path) {
  std::string text;
  // A file that cannot be read gives false and leaves the script already loaded in place.
  if (tb::ReadLocalFile(path, tb::kTextFileMax, text) != noErr) return false;
  LoadScriptText(text);
  return true;
}

void tb::LoadScriptText(const std::string& text) {
  ensureBuiltins();
  Script& s = sc();
  s.lines.clear();
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // A line ending in CR LF loses its CR, so commands and words compare the same as in a file
    // with plain LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    s.lines.push_back(line);
  }
  // Starts at the first line with no wait in progress.
  s.next = 0;
  s.passes = -1;
  s.started = false;
  // A script that looks for texts needs them recorded from the first one
  // the program draws.
  const bool looksForText = std::any_of(s.lines.begin(), s.lines.end(), [](const std::string& l) {
    const std::size_t at = l.find_first_not_of(" \t");
    // Only a line whose first word is wait-text or window-texts followed by a space turns the
    // report on; lines starting with # do not match.
    return at != std::string::npos && (l.compare(at, 10, "wait-text ") == 0 || l.compare(at, 13, "window-texts ") == 0);
  });
  if (looksForText && !tb::DrawnTextReportOn()) tb::StartDrawnTextReport();
  SetIdleEventSource(scriptStep);
}

// True while lines remain, including while a line is still waiting.
bool tb::ScriptRunning() { return sc().next < sc().lines.size(); }

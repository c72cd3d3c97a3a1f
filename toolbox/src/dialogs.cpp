// Dialog Manager: item lists parsed from 'DLOG' and 'DITL' resources into
// controls, text and edit items, their drawing and focus ring, the keys and
// clicks of modeless and modal dialogs, and the dialog script commands
// tests drive them with.
#include "toolbox/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls_internal.h"
#include "events_internal.h"
#include "screen_internal.h"
#include "textengine_internal.h"
#include "toolbox/clock.h"
#include "toolbox/display.h"
#include "toolbox/drawntext.h"
#include "toolbox/fonts.h"
#include "toolbox/menus.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"
#include "toolbox/scrap.h"
#include "toolbox/testdriver.h"

namespace {

// A hidden item's rectangle as GetDialogItem reports it.
constexpr short kHiddenOffset = 16384;
// Pixels around an edit item to its frame, and around a button to the
// default ring.
constexpr short kEditFrame = 3;
// Also widens the areas that addItems invalidates and outerRect reports, so a ring drawn round a
// default button is always inside what gets erased and redrawn.
constexpr short kRingOutset = 4;
// Returned by GetDialogItemAsControl when the item number exists but the item holds no control.
constexpr OSErr kItemNotControlErr = -30601;

// One entry of a dialog's item list; its place in the vector is the item number minus one.
// disposeItem frees control, te, text and icon, but never proc or given, which stay the caller's.
struct Item {
  // The low seven bits give the kind and the itemDisable bit marks a disabled item; base() and
  // enabled() split them.
  DialogItemType type = 0;  // with itemDisable
  Rect rect{0, 0, 0, 0};    // where it is drawn (not moved when hidden)
  bool hidden = false;
  ControlRef control = nullptr;
  Handle text = nullptr;  // static text, owned
  TEHandle te = nullptr;  // edit text, owned
  UserItemUPP proc = nullptr;
  CIconHandle icon = nullptr;   // owned
  Handle given = nullptr;       // a handle SetDialogItem gave for another kind
  // Set from the item list for resource controls, icon items and picture items; picture items
  // fetch their picture by this number on every draw.
  SInt16 resourceID = 0;

  // For example, a type of editText | itemDisable gives base() editText and enabled() false.
  int base() const { return type & 0x7F; }
  bool enabled() const { return !(type & itemDisable); }
  // Covers button, check box, radio button and resource control, the kinds makeItem turns into
  // controls.
  bool isControl() const { return base() >= ctrlItem && base() <= ctrlItem + resCtrl; }
  // An edit item whose TENew failed has no record and does not count, so focus, keys and drawing
  // pass over it.
  bool isEdit() const { return base() == editText && te; }
};

}  // namespace

// One per dialog, owned by State::dialogs; a DialogRef points at it. defaultItem and cancelItem
// are 1-based item numbers with 0 for none, unlike focus, which is 0-based.
struct DialogRecord {
  WindowRef window = nullptr;
  std::vector<Item> items;
  int focus = -1;  // index of the edit item with the keyboard focus
  // 0 means no ring is drawn and Return or Enter chooses nothing in ModalDialog.
  DialogItemIndex defaultItem = 0;
  DialogItemIndex cancelItem = 0;
  // Only when true does trackCursor switch between I-beam and arrow on idle events.
  bool tracksCursor = false;
};

namespace {

// Process-wide tables. params hold the ParamText strings put in place of ^0 to ^3 when static text
// is drawn; hooked and scripted make the one-time registrations run only once.
struct State {
  std::vector<std::unique_ptr<DialogRecord>> dialogs;
  std::string params[4];
  bool hooked = false;
  bool scripted = false;
};

State& st() {
  // Never destroyed: windows left open at exit are disposed after static
  // destruction has begun, and their dispose hooks reach these tables.
  static State& s = *new State;
  return s;
}

// Every public entry checks a DialogRef here before reading it, so a pointer to a disposed or
// foreign record is turned away rather than dereferenced.
bool isDialog(DialogRef d) {
  if (!d) return false;
  for (const auto& p : st().dialogs)
    if (p.get() == d) return true;
  return false;
}

// Maps a 1-based number onto the vector; gives null for an unknown dialog or a number outside 1 to
// the item count, such as 0 for "no default item".
Item* itemAt(DialogRef d, DialogItemIndex n) {
  if (!isDialog(d) || n < 1 || std::size_t(n) > d->items.size()) return nullptr;
  return &d->items[std::size_t(n - 1)];
}

// Only the window's visibility counts; drawing helpers return early for hidden windows and leave
// the drawing to the next update.
bool shown(DialogRef d) { return IsWindowVisible(d->window); }

// Erases with the window's content colour rather than the port's background, then restores the
// background so later drawing keeps the caller's colours.
void eraseInContent(DialogRef d, const Rect& r) {
  RGBColor content, back;
  GetWindowContentColor(d->window, &content);
  GetBackColor(&back);
  RGBBackColor(&content);
  EraseRect(&r);
  RGBBackColor(&back);
}

// ---------------------------------------------------------------------------
// Edit items

std::size_t lineHeightOf(TEHandle te) { return std::size_t(std::max<short>((**te).lineHeight, 1)); }

// Edit items follow the port's font as it is now.
void followPortFont(DialogRef d, Item& it) {
  // Only edit items keep a text record that must follow the port.
  if (!it.te) return;
  CGrafPtr port = GetWindowPort(d->window);
  TERec& r = **it.te;
  const short font = GetPortTextFont(port), size = GetPortTextSize(port);
  const Style face = GetPortTextFace(port);
  // Returning early when nothing changed avoids rewrapping the text on every draw, key and click.
  if (r.txFont == font && r.txFace == face && r.txSize == size) return;
  r.txFont = font;
  r.txFace = face;
  r.txSize = size;
  // GetFontInfo measures the current port's font, so the window's port must be current first.
  tb::PortSaver dp(GetWindowPort(d->window));
  FontInfo fi;
  GetFontInfo(&fi);
  // Kept at least 1 so the two-line test below and lineHeightOf never work with a zero height.
  r.lineHeight = short(std::max(1, fi.ascent + fi.descent + fi.leading));
  // 0 lets lines wrap (multi-line), -1 marks a one-line item. For example, a rectangle 16 pixels
  // tall with a 12-pixel line is under 24, so it gets -1.
  r.crOnly = (it.rect.bottom - it.rect.top) >= 2 * r.lineHeight ? 0 : -1;
  // Rewraps the text for the new font and size.
  TECalText(it.te);
}

// Called at creation and whenever SetDialogItem gives a new rectangle; text and view rectangles
// both follow the item's rectangle, and the line breaks are recalculated.
void placeEdit(Item& it) {
  TERec& r = **it.te;
  r.destRect = it.rect;
  r.viewRect = it.rect;
  r.crOnly = (it.rect.bottom - it.rect.top) >= 2 * short(lineHeightOf(it.te)) ? 0 : -1;
  TECalText(it.te);
}

// Decides whether Return is typed into the item or left for the default button, and whether pasted
// line ends become spaces.
bool multiLine(const Item& it) { return (**it.te).crOnly >= 0; }

// The focused record is active while its window is shown and highlighted.
void syncActive(DialogRef d) {
  // Edit items may be active only in a visible window that is highlighted.
  const bool want = shown(d) && IsWindowHilited(d->window);
  for (std::size_t i = 0; i < d->items.size(); ++i) {
    Item& it = d->items[i];
    if (!it.isEdit()) continue;
    // Only the focused, shown edit item is active; every other one is deactivated, so at most one
    // caret shows per dialog.
    const bool on = want && int(i) == d->focus && !it.hidden;
    if (on && !(**it.te).active) {
      tb::PortSaver dp(GetWindowPort(d->window));
      // The font is refreshed before activation so the caret and selection are drawn with the
      // right line height.
      followPortFont(d, it);
      TEActivate(it.te);
    } else if (!on && (**it.te).active) {
      tb::PortSaver dp(GetWindowPort(d->window));
      TEDeactivate(it.te);
    }
  }
}

// -1 clears the focus; asking for the current focus returns at once, leaving its selection alone.
// The bounds check on the old index guards a focus that no longer names an edit item in the list.
void setFocus(DialogRef d, int index) {
  if (d->focus == index) return;
  if (d->focus >= 0 && std::size_t(d->focus) < d->items.size() && d->items[std::size_t(d->focus)].te) {
    tb::PortSaver dp(GetWindowPort(d->window));
    TEDeactivate(d->items[std::size_t(d->focus)].te);
  }
  d->focus = index;
  syncActive(d);
}

// The next (or previous) shown edit item after index, wrapping; -1 none.
int nextEdit(DialogRef d, int from, int step) {
  const int n = int(d->items.size());
  for (int k = 1; k <= n; ++k) {
    // The double modulo keeps negative steps in range: with 5 items, from 0 and step -1, the first
    // try is (-1 % 5 + 5) % 5 = 4. Starting from -1 with step 1 tries index 0 first, and at k == n
    // the loop reaches from itself, so a lone edit item finds itself.
    int i = ((from + step * k) % n + n) % n;
    if (d->items[std::size_t(i)].isEdit() && !d->items[std::size_t(i)].hidden) return i;
  }
  return -1;
}

// kTEMaxLength as the end selects to the end whatever the text's length; -1 only clears the focus.
void focusAndSelectAll(DialogRef d, int index) {
  setFocus(d, index);
  if (index >= 0) {
    tb::PortSaver dp(GetWindowPort(d->window));
    TESetSelect(0, kTEMaxLength, d->items[std::size_t(index)].te);
  }
}

// ---------------------------------------------------------------------------
// Drawing

std::string substituted(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only ^0 to ^3 are replaced; a trailing ^ or ^4 is copied as it is. For example, "Save ^0?"
    // with params[0] "Notes" becomes "Save Notes?".
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += st().params[text[i + 1] - '0'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Takes the whole handle as bytes, with no length prefix; a null handle or one with no master
// pointer gives an empty string.
std::string handleText(Handle h) {
  if (!h || !*h) return {};
  return std::string(*h, std::size_t(GetHandleSize(h)));
}

// Static text: wrapped into the rectangle in the port's font, over the
// erased rectangle.
void drawStatic(const Item& it) {
  // Substituting at draw time means a later ParamText shows the next time the item is drawn.
  std::string text = substituted(handleText(it.text));
  Rect r = it.rect;
  // A temporary record lays out and draws the wrapped text and is disposed straight away; static
  // items keep no text record of their own.
  TEHandle te = TENew(&r, &r);
  if (!te) return;
  TESetText(text.data(), long(text.size()), te);
  TEUpdate(&r, te);
  TEDispose(te);
}

// The frame lies kEditFrame pixels outside the item's rectangle; the inside of the frame is
// erased, the frame is drawn grey for a disabled item, and the text is drawn last over the erased
// area.
void drawEdit(DialogRef d, Item& it) {
  followPortFont(d, it);
  Rect frame = it.rect;
  InsetRect(&frame, -kEditFrame, -kEditFrame);
  Rect inside = frame;
  InsetRect(&inside, 1, 1);
  EraseRect(&inside);
  // The caller's pen is saved and restored around PenNormal so its size and pattern survive.
  PenState ps;
  GetPenState(&ps);
  PenNormal();
  RGBColor fore, grey{0x8888, 0x8888, 0x8888};
  GetForeColor(&fore);
  if (!it.enabled()) RGBForeColor(&grey);
  FrameRect(&frame);
  RGBForeColor(&fore);
  SetPenState(&ps);
  TEUpdate(&it.rect, it.te);
}

// The ring follows the control's bounds, not the item's rectangle, widened by kRingOutset. False
// when there is no default item, or it is hidden, holds no control, or its control is invisible;
// SetDialogDefaultItem uses this to know whether an old ring must be erased.
bool ringFor(DialogRef d, Rect* ring) {
  Item* it = itemAt(d, d->defaultItem);
  if (!it || it->hidden || !it->control || !IsControlVisible(it->control)) return false;
  GetControlBounds(it->control, ring);
  InsetRect(ring, -kRingOutset, -kRingOutset);
  return true;
}

void drawRing(DialogRef d) {
  Rect ring;
  if (!ringFor(d, &ring)) return;
  Item* it = itemAt(d, d->defaultItem);
  PenState ps;
  GetPenState(&ps);
  RGBColor fore, grey{0x8888, 0x8888, 0x8888}, black{0, 0, 0};
  GetForeColor(&fore);
  // Black for an active button and grey otherwise, which is why onControlActivity redraws the ring
  // when the button's activity changes.
  RGBForeColor(IsControlActive(it->control) ? &black : &grey);
  PenNormal();
  // A 3-pixel pen with 16 by 16 corner rounding.
  PenSize(3, 3);
  FrameRoundRect(&ring, 16, 16);
  RGBForeColor(&fore);
  SetPenState(&ps);
}

// Expects the dialog's port to be current, as redrawItem and UpdateDialog make it. Any item
// holding a control takes the first branch whatever its kind, since controls draw themselves.
void drawItem(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  if (!it || it->hidden) return;
  if (it->control) {
    tb::DrawnTextScope tag(tb::TextSource::kControlTitle, &it->rect, n);
    Draw1Control(it->control);
    return;
  }
  switch (it->base()) {
    case statText: {
      tb::DrawnTextScope tag(tb::TextSource::kStaticText, &it->rect, n);
      drawStatic(*it);
      break;
    }
    case editText:
      if (it->te) {
        tb::DrawnTextScope tag(tb::TextSource::kEditText, &it->rect, n);
        drawEdit(d, *it);
      }
      break;
    case iconItem:
      if (it->icon) PlotCIcon(&it->rect, it->icon);
      break;
    case picItem:
      // Fetched each time: the program may release the resource meanwhile.
      if (PicHandle pic = GetPicture(it->resourceID)) DrawPicture(pic, &it->rect);
      break;
    case userItem:
      // The program's procedure may change the port and pen, so both are put back afterwards for
      // the items drawn next.
      if (it->proc) {
        PenState ps;
        GetPenState(&ps);
        it->proc(d, n);
        SetPort(GetWindowPort(d->window));
        SetPenState(&ps);
      }
      break;
    default:
      break;
  }
}

// Draws one item now, when the dialog shows (with the ring when it is the
// default button).
void redrawItem(DialogRef d, DialogItemIndex n) {
  if (!shown(d)) return;
  tb::PortSaver dp(GetWindowPort(d->window));
  drawItem(d, n);
  // The ring lies outside the button's bounds, so drawing the item alone would not restore it.
  if (n == d->defaultItem) drawRing(d);
}

// The whole area an item marks: its edit frame and, for the default item, the ring. Callers pass
// only existing item numbers. For example, an edit item at (10,10,26,110) that is also the default
// gives (3,3,33,117).
Rect outerRect(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  Rect r = it->rect;
  if (it->base() == editText) InsetRect(&r, -kEditFrame, -kEditFrame);
  if (n == d->defaultItem) InsetRect(&r, -kRingOutset, -kRingOutset);
  return r;
}

// ---------------------------------------------------------------------------
// Making items

void disposeItem(Item& it) {
  if (it.control) DisposeControl(it.control);
  if (it.te) TEDispose(it.te);
  if (it.text) DisposeHandle(it.text);
  if (it.icon) DisposeCIcon(it.icon);
  it = Item{};
}

// Makes an item in the dialog (its port current).
Item makeItem(DialogRef d, const tb::DialogItemTemplate& t) {
  // NewControl and TENew work in the dialog's window, so the caller has its port current. An item
  // whose object cannot be made keeps a null there and draws nothing.
  Item it;
  it.type = t.kind;
  it.rect = t.rect;
  it.resourceID = t.resourceID;
  Str255 title;
  pstr::set(title, sizeof title, t.text);
  switch (it.base()) {
    case ctrlItem + btnCtrl:
    case ctrlItem + chkCtrl:
    case ctrlItem + radCtrl: {
      // Indexed by base() - ctrlItem: 0 button, 1 check box, 2 radio button.
      static const SInt16 procs[] = {pushButProc, checkBoxProc, radioButProc};
      // Made visible with value 0, minimum 0, maximum 1.
      it.control = NewControl(d->window, &it.rect, title, true, 0, 0, 1, procs[it.base() - ctrlItem], 0);
      break;
    }
    case ctrlItem + resCtrl:
      it.control = GetNewControl(t.resourceID, d->window);
      // The item's rectangle places the control.
      if (it.control) SetControlBounds(it.control, &it.rect);
      break;
    case statText:
      // The text is copied into a handle of the item's own; if PtrToHand fails, text stays null
      // and the item draws empty.
      PtrToHand(t.text.data(), &it.text, Size(t.text.size()));
      break;
    case editText:
      it.te = TENew(&it.rect, &it.rect);
      if (it.te) {
        // Auto-scroll lets typing or selecting past the view scroll the text.
        TEFeatureFlag(teFAutoScroll, teBitSet, it.te);
        // Rectangle and wrap mode are set before the text so its lines are laid out for the item.
        placeEdit(it);
        TESetText(t.text.data(), long(t.text.size()), it.te);
      }
      break;
    case iconItem:
      it.icon = GetCIcon(t.resourceID);
      break;
    default:
      break;
  }
  return it;
}

// Appends items, moved by (dh, dv).
void addItems(DialogRef d, const std::vector<tb::DialogItemTemplate>& list, short dh, short dv) {
  // The port is made current for makeItem and for the invalidation below.
  tb::PortSaver dp(GetWindowPort(d->window));
  d->items.reserve(d->items.size() + list.size());
  for (tb::DialogItemTemplate t : list) {
    // The template is a copy, so moving its rectangle leaves the caller's list as it was.
    OffsetRect(&t.rect, dh, dv);
    d->items.push_back(makeItem(d, t));
    // In a visible dialog, the rectangle widened by the ring outset is invalidated so an update
    // event draws the new item, and any ring round it.
    if (shown(d)) {
      Rect r = t.rect;
      InsetRect(&r, -kRingOutset, -kRingOutset);
      InvalWindowRect(d->window, &r);
    }
  }
  // The first edit item takes the focus when none has it.
  if (d->focus < 0) {
    // Searching from -1 with step 1 starts at the first item.
    int first = nextEdit(d, -1, 1);
    if (first >= 0) focusAndSelectAll(d, first);
  }
}

void onWindowDisposed(WindowRef w);

// The default button's ring takes the look of the button, which follows
// its window's activation: a window brought forward without being drawn
// again (nothing of it was covered) showed the ring of an inactive one.
void onControlActivity(WindowRef w) {
  // Windows that are not dialogs, and hidden dialogs, are passed over; the button itself is
  // redrawn by the Control Manager, only the ring is redrawn here.
  DialogRef d = GetDialogFromWindow(w);
  if (!d || !shown(d)) return;
  tb::PortSaver dp(GetWindowPort(w));
  drawRing(d);
}

void registerScriptCommands();

// Shared by GetNewDialog and NewDialog. The first dialog made registers the control-activity
// observer and the window dispose hook. The window is made invisible so it can be moved and filled
// before it first shows.
DialogRef makeDialog(const Rect& bounds, ConstStr255Param title, bool visible, SInt16 procID, WindowRef behind,
                     bool goAway, SInt32 refCon, UInt16 position, const std::vector<tb::DialogItemTemplate>& items) {
  State& s = st();
  if (!s.hooked) {
    s.hooked = true;
    tb::detail::SetControlActivityObserver(onControlActivity);
    tb::AddWindowDisposeHook(onWindowDisposed);
  }
  // Guarded by its own flag, so only the first call registers anything.
  registerScriptCommands();
  WindowRef w = NewCWindow(nullptr, &bounds, title, false, procID, behind, goAway, refCon);
  if (!w) return nullptr;
  // Only these two values move the window; any other leaves the bounds as given.
  if (position == 0x280A || position == 0x300A) {
    // Centred, or a third of the way down, below the menu bar.
    const Rect screen = tb::ScreenBounds();
    const short wd = short(bounds.right - bounds.left), h = short(bounds.bottom - bounds.top);
    // With a 20-pixel menu bar and a 22-pixel title bar, top is 43; on a screen 768 tall, a
    // 200-pixel dialog gets avail 725 and a new top of 43 + 525 / 2 = 305 when centred, or 43 +
    // 525 / 3 = 218 otherwise.
    const short top = short(GetMBarHeight() + tb::TitleBarHeight(w) + 1);
    const short avail = short(screen.bottom - top);
    // The max keeps a dialog taller than the space below the menu bar from rising above top.
    const short newTop = std::max(short(top + (avail - h) / (position == 0x280A ? 2 : 3)), top);
    // Centred across the screen, never placed left of 0.
    MoveWindow(w, std::max<short>(short((screen.right - wd) / 2), 0), newTop, false);
  }
  SetWindowKind(w, kDialogWindowKind);
  // The record is owned by the table; DialogRef is its raw pointer.
  s.dialogs.push_back(std::make_unique<DialogRecord>());
  DialogRef d = s.dialogs.back().get();
  d->window = w;
  addItems(d, items, 0, 0);
  // Shown only after the items exist, so the first update draws them all.
  if (visible) ShowWindow(w);
  return d;
}

// The record is taken out of the table before its items are disposed, so isDialog and
// GetDialogFromWindow no longer find it, yet keep holds it alive until the function returns. The
// window itself is left for DisposeDialog or the window's own disposal.
void freeDialog(DialogRef d) {
  auto& v = st().dialogs;
  auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == d; });
  if (it == v.end()) return;
  std::unique_ptr<DialogRecord> keep = std::move(*it);
  v.erase(it);
  for (Item& item : d->items) disposeItem(item);
}

// Reached through the window dispose hook, so a dialog window disposed with DisposeWindow alone
// still frees its record. In DisposeDialog the record is gone before the window is, so this finds
// nothing.
void onWindowDisposed(WindowRef w) {
  if (DialogRef d = GetDialogFromWindow(w)) freeDialog(d);
}

// The bytes are copied, so parsing works on a vector rather than on the handle's memory.
std::vector<UInt8> handleBytes(Handle h) {
  if (!h || !*h) return {};
  const Size n = GetHandleSize(h);
  return std::vector<UInt8>(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + n);
}

// ---------------------------------------------------------------------------
// Events

// Flashes a button item, as a press would.
void flash(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  if (!it || !it->control) return;
  // Highlighted, flushed so it shows at once, held for 8 ticks, then unhighlighted and flushed
  // again.
  HiliteControl(it->control, kControlButtonPart);
  QDFlushPortBuffer(GetWindowPort(d->window), nullptr);
  Delay(8, nullptr);
  HiliteControl(it->control, 0);
  QDFlushPortBuffer(GetWindowPort(d->window), nullptr);
}

// An item a key may choose: present, shown, enabled, and with an active control if it has one.
bool usable(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  return it && !it->hidden && it->enabled() && (!it->control || IsControlActive(it->control));
}

// The dialog's one usable push button, or 0 when it has none or several.
DialogItemIndex soleButton(DialogRef d) {
  DialogItemIndex found = 0;
  for (std::size_t i = 0; i < d->items.size(); ++i) {
    const DialogItemIndex n = DialogItemIndex(i + 1);
    if (d->items[i].base() != ctrlItem + btnCtrl || !usable(d, n)) continue;
    // A second usable button means no single way out.
    if (found) return 0;
    found = n;
  }
  return found;
}

// A modal loop that met a quit request and ended tells the Event Manager
// the program is on its way back to its own loop.
struct QuitEnding {
  // Set by ModalDialog when it turns a quit request into Escape; the destructor then runs on every
  // return from the loop, so the Event Manager is told whichever way the dialog ends.
  bool tried = false;
  QuitEnding() = default;
  // Not copyable, so the notice is given once.
  QuitEnding(const QuitEnding&) = delete;
  QuitEnding& operator=(const QuitEnding&) = delete;
  ~QuitEnding() {
    if (tried) tb::detail::QuitEndedLoop();
  }
};

// Pastes the clipboard's text into an edit item; a one-line item takes
// line ends as spaces.
void pasteInto(Item& it) {
  // When the clipboard holds no text the item is left unchanged.
  std::string text;
  if (!tb::GetScrapText(&text)) return;
  if (!multiLine(it))
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
  // Deleting the selection first makes the paste replace it.
  TEDelete(it.te);
  TEInsert(text.data(), long(text.size()), it.te);
  // The caret is put after the inserted text.
  const short end = (**it.te).selEnd;
  TESetSelect(end, end, it.te);
}

// Reports a hit (true, with itemHit set) only for a key typed into an enabled edit item. Command
// keys and Tab edit or move the focus but never report a hit.
bool handleKey(DialogRef d, const EventRecord& e, DialogItemIndex* itemHit) {
  const unsigned char c = static_cast<unsigned char>(e.message & charCodeMask);
  // The key code is the byte above the character code in the message.
  const UInt8 code = UInt8((e.message & keyCodeMask) >> 8);
  if (e.modifiers & cmdKey) {
    if (d->focus < 0) return false;
    Item& it = d->items[std::size_t(d->focus)];
    tb::PortSaver dp(GetWindowPort(d->window));
    followPortFont(d, it);
    // OR with 0x20 folds upper-case letters to lower case, so Command-Shift-X still cuts.
    switch (c | 0x20) {
      case 'x':
        TECut(it.te);
        break;
      case 'c':
        TECopy(it.te);
        break;
      case 'v':
        pasteInto(it);
        break;
      case 'a':
        TESetSelect(0, kTEMaxLength, it.te);
        break;
      default:
        break;
    }
    return false;
  }
  if (c == kTabCharCode) {
    // Shift-Tab walks backward through the edit items.
    int next = nextEdit(d, d->focus, (e.modifiers & shiftKey) ? -1 : 1);
    if (next >= 0) {
      // With a single shown edit item nextEdit returns the focus itself, and its text is selected
      // again.
      if (next == d->focus) {
        tb::PortSaver dp(GetWindowPort(d->window));
        TESetSelect(0, kTEMaxLength, d->items[std::size_t(next)].te);
      } else {
        focusAndSelectAll(d, next);
      }
    }
    return false;
  }
  if (d->focus < 0) return false;
  Item& it = d->items[std::size_t(d->focus)];
  // Enter and Escape are never typed; ModalDialog reads them as the default and cancel items.
  if (c == kEnterCharCode || c == kEscapeCharCode || code == kVK_Escape) return false;
  // Return in a one-line item is left for the default button.
  if (c == kReturnCharCode && !multiLine(it)) return false;
  tb::PortSaver dp(GetWindowPort(d->window));
  followPortFont(d, it);
  tb::TEKeyWithModifiers(c, e.modifiers, it.te);
  // A disabled edit item still takes the key but reports no hit.
  if (!it.enabled()) return false;
  *itemHit = DialogItemIndex(d->focus + 1);
  return true;
}

// The item a press at the local point is for: the item whose control is
// under it, else the last shown item holding it (items later in the list
// lie over earlier ones, as a page's items lie over its frame's).
int itemUnder(DialogRef d, Point local) {
  ControlRef c = nullptr;
  // A press on a control answers with that control's item even when a later item's rectangle
  // covers the same point.
  if (FindControl(local, d->window, &c) && c)
    for (std::size_t i = 0; i < d->items.size(); ++i)
      if (d->items[i].control == c && !d->items[i].hidden) return int(i);
  // A disabled user item drawn around other items (a group's frame) takes
  // only the clicks that reach no item inside it.
  int frame = -1;
  // Searched from the last item back, so later items win over earlier ones.
  for (std::size_t i = d->items.size(); i-- > 0;) {
    const Item& it = d->items[i];
    if (it.hidden || !PtInRect(local, &it.rect)) continue;
    if (it.base() == userItem && !it.enabled()) {
      // The first such frame met (the latest in the list) is kept as the fallback.
      if (frame < 0) frame = int(i);
      continue;
    }
    // A control item no control answered for is inactive.
    if (it.control) return -1;
    return int(i);
  }
  return frame;
}

bool handleMouse(DialogRef d, const EventRecord& e, DialogItemIndex* itemHit) {
  // The port is made current for GlobalToLocal and for tracking, editing and drawing.
  tb::PortSaver dp(GetWindowPort(d->window));
  Point local = e.where;
  GlobalToLocal(&local);
  const int z = itemUnder(d, local);
  if (z < 0) return false;
  const DialogItemIndex n = DialogItemIndex(z + 1);
  Item& it = d->items[std::size_t(z)];
  if (it.control) {
    // TrackControl returns 0 when the press is released off the control; a disabled control item
    // is still tracked but reports nothing.
    if (!TrackControl(it.control, local, kControlUseOwnAction) || !it.enabled()) return false;
    *itemHit = n;
    return true;
  }
  if (it.isEdit()) {
    // A click in an unfocused edit item moves the focus there first, which activates it, so
    // TEClick works on an active record.
    if (d->focus != z) setFocus(d, z);
    followPortFont(d, it);
    // Shift extends the selection.
    TEClick(local, (e.modifiers & shiftKey) != 0, it.te);
  }
  // Other items, and enabled edit items, report the hit; disabled ones return false.
  if (!it.enabled()) return false;
  *itemHit = n;
  return true;
}

// Works only after SetDialogTracksCursor turned it on: the I-beam over edit items, the arrow
// elsewhere.
void trackCursor(DialogRef d, Point global) {
  if (!d->tracksCursor) return;
  tb::PortSaver dp(GetWindowPort(d->window));
  Point local = global;
  GlobalToLocal(&local);
  const int z = itemUnder(d, local);
  const bool overEdit = z >= 0 && d->items[std::size_t(z)].isEdit();
  if (overEdit) {
    // When the I-beam cursor cannot be had, the cursor is left as it is.
    if (CursHandle beam = GetCursor(iBeamCursor)) SetCursor(*beam);
  } else {
    Cursor arrow;
    SetCursor(GetQDGlobalsArrow(&arrow));
  }
}

// Null when there are no windows or the front one is not a dialog.
DialogRef frontDialog() {
  WindowRef w = FrontWindow();
  return w ? GetDialogFromWindow(w) : nullptr;
}

void updateWindowOfDialog(DialogRef d) {
  // Between BeginUpdate and EndUpdate the port's visible region is the area needing drawing; its
  // bounding box is erased, UpdateDialog draws the items meeting that region, then tb::txn draws
  // its objects in the window.
  BeginUpdate(d->window);
  {
    tb::PortSaver dp(GetWindowPort(d->window));
    tb::OwnedRgn area;
    GetPortVisibleRegion(GetWindowPort(d->window), area);
    Rect box;
    GetRegionBounds(area, &box);
    eraseInContent(d, box);
    UpdateDialog(d, area);
    tb::txn::DrawWindowObjects(d->window);
  }
  EndUpdate(d->window);
}

// ---------------------------------------------------------------------------
// Test driving

Point itemCenter(const Item& it) {
  // Point lists v before h.
  return Point{short((it.rect.top + it.rect.bottom) / 2), short((it.rect.left + it.rect.right) / 2)};
}

// The whole string must be a decimal number: "12x" and "" are rejected, "-3" is accepted.
bool parseNumber(const std::string& s, long* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end) return false;
  *out = v;
  return true;
}

// Registers the dialog commands once per process; makeDialog calls this for every dialog.
void registerScriptCommands() {
  if (st().scripted) return;
  st().scripted = true;
  using W = const std::vector<std::string>&;
  using R = tb::ScriptResult;
  // Shared argument check: w[0] is the command, w[1] a window title and w[2] an item number from 1
  // to 32767.
  auto dialogItem = [](W w, DialogRef* d, DialogItemIndex* n, std::string* e) {
    long v = 0;
    if (w.size() < 3 || !parseNumber(w[2], &v) || v < 1 || v > 32767) {
      *e = "usage: " + w[0] + " TITLE ITEM ...";
      return false;
    }
    *d = tb::FindDialogByTitle(w[1]);
    if (!*d) {
      *e = "no dialog \"" + w[1] + "\"";
      return false;
    }
    *n = DialogItemIndex(v);
    return true;
  };
  // click-item TITLE ITEM [DX DY]: at the item's centre, or DX DY in from
  // its top-left corner (a row of a list).
  tb::RegisterScriptCommand("click-item", [=](W w, std::string* e) {
    DialogRef d;
    DialogItemIndex n;
    if (!dialogItem(w, &d, &n, e)) return R::kFailed;
    long dx = 0, dy = 0;
    // Exactly five words with two numbers click at the offset; five words whose last two are not
    // numbers fall through to the usage error below.
    if (w.size() == 5 && parseNumber(w[3], &dx) && parseNumber(w[4], &dy)) {
      Item* it = itemAt(d, n);
      // The offsets count from the item's top-left corner, in the dialog's local coordinates.
      if (it && !it->hidden && shown(d) &&
          tb::ClickInWindow(d->window, Point{short(it->rect.top + dy), short(it->rect.left + dx)}))
        return R::kDone;
      *e = "no shown item " + w[2] + " in \"" + w[1] + "\"";
      return R::kFailed;
    }
    if (w.size() != 3) {
      *e = "usage: click-item TITLE ITEM [DX DY]";
      return R::kFailed;
    }
    if (!tb::ClickDialogItem(d, n)) {
      *e = "no shown item " + w[2] + " in \"" + w[1] + "\"";
      return R::kFailed;
    }
    return R::kDone;
  });
  // wait-item TITLE ITEM [MS]: until the dialog is shown with the item
  // shown and active (a pop-up the program fills and enables later).
  tb::RegisterScriptCommand("wait-item", [=](W w, std::string* e) {
    // Five seconds unless a fourth word gives another time in milliseconds.
    long ms = 5000, v = 0;
    if (w.size() < 3 || w.size() > 4 || !parseNumber(w[2], &v) || v < 1 || v > 32767 ||
        (w.size() == 4 && !parseNumber(w[3], &ms))) {
      *e = "usage: wait-item TITLE ITEM [MS]";
      return R::kFailed;
    }
    DialogRef d = tb::FindDialogByTitle(w[1]);
    Item* it = d ? itemAt(d, DialogItemIndex(v)) : nullptr;
    // Checked on each pass; kAgain has the command run again until ScriptTimedOut reports that the
    // time has passed. A negative time is taken as 0.
    if (it && !it->hidden && shown(d) && (!it->control || IsControlActive(it->control))) return R::kDone;
    if (tb::ScriptTimedOut(UInt64(std::max<long>(ms, 0)))) {
      *e = "item " + w[2] + " of \"" + w[1] + "\" was not shown and active";
      return R::kFailed;
    }
    return R::kAgain;
  });
  // type-item TITLE ITEM TEXT...: the words after the item are joined with single spaces, so
  // "type-item Find 3 a b" types "a b".
  tb::RegisterScriptCommand("type-item", [=](W w, std::string* e) {
    DialogRef d;
    DialogItemIndex n;
    if (!dialogItem(w, &d, &n, e)) return R::kFailed;
    std::string text;
    for (std::size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
    if (!tb::TypeIntoDialogItem(d, n, text)) {
      *e = "no shown edit item " + w[2] + " in \"" + w[1] + "\"";
      return R::kFailed;
    }
    return R::kDone;
  });
  // popup-item TITLE ITEM MENU-ITEM: the menu item number must lie from 1 to 32767.
  tb::RegisterScriptCommand("popup-item", [=](W w, std::string* e) {
    DialogRef d;
    DialogItemIndex n;
    long choice = 0;
    if (!dialogItem(w, &d, &n, e)) return R::kFailed;
    if (w.size() != 4 || !parseNumber(w[3], &choice) || choice < 1 || choice > 32767 ||
        !tb::ChooseDialogPopupItem(d, n, MenuItemIndex(choice))) {
      *e = "usage: popup-item TITLE ITEM MENU-ITEM (a shown pop-up item and one of its menu items)";
      return R::kFailed;
    }
    return R::kDone;
  });
  // expect-item-text TITLE ITEM TEXT...: the words are joined as in type-item and must match
  // DialogItemText exactly.
  tb::RegisterScriptCommand("expect-item-text", [=](W w, std::string* e) {
    DialogRef d;
    DialogItemIndex n;
    if (!dialogItem(w, &d, &n, e)) return R::kFailed;
    std::string want;
    for (std::size_t i = 3; i < w.size(); ++i) want += (i > 3 ? " " : "") + w[i];
    std::string got = tb::DialogItemText(d, n);
    if (got != want) {
      *e = "item " + w[2] + " of \"" + w[1] + "\" reads \"" + got + "\", not \"" + want + "\"";
      return R::kFailed;
    }
    return R::kDone;
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Resource layouts

OSErr tb::ParseItemList(std::span<const UInt8> data, std::vector<DialogItemTemplate>& out) {
  // Cleared first and filled only on success, so a failed parse leaves out empty.
  out.clear();
  UInt16 raw = 0;
  if (!be::get16(data, 0, raw)) return paramErr;
  // The count word holds the number of items minus one, and 0xFFFF means none; for example, 2
  // gives 3 items.
  const std::size_t count = raw == 0xFFFF ? 0 : std::size_t(raw) + 1;
  // Every item takes at least 14 bytes.
  if (count > (data.size() - 2) / 14) return paramErr;
  std::vector<DialogItemTemplate> items;
  items.reserve(count);
  std::size_t off = 2;
  for (std::size_t i = 0; i < count; ++i) {
    // Checked before subtracting so the unsigned size difference cannot wrap.
    if (off > data.size() || data.size() - off < 14) return paramErr;
    const UInt8* p = data.data() + off;
    DialogItemTemplate t;
    // The first four bytes of each 14-byte header are skipped; the rectangle follows at bytes 4 to
    // 11, then the kind and the data length.
    t.rect = Rect{SInt16(be::get16(p + 4)), SInt16(be::get16(p + 6)), SInt16(be::get16(p + 8)),
                  SInt16(be::get16(p + 10))};
    // Inverted rectangles are rejected; empty ones are allowed.
    if (t.rect.bottom < t.rect.top || t.rect.right < t.rect.left) return paramErr;
    t.kind = p[12];
    const std::size_t len = p[13];
    if (data.size() - off - 14 < len) return paramErr;
    const UInt8* body = p + 14;
    t.resourceID = 0;
    switch (t.kind & 0x7F) {
      case ctrlItem + btnCtrl:
      case ctrlItem + chkCtrl:
      case ctrlItem + radCtrl:
      case statText:
      case editText:
        t.text.assign(reinterpret_cast<const char*>(body), len);
        break;
      case ctrlItem + resCtrl:
      case iconItem:
      case picItem:
        // Resource controls, icons and pictures need a 2-byte resource number.
        if (len < 2) return paramErr;
        t.resourceID = SInt16(be::get16(body));
        break;
      case userItem:
        break;
      default:
        // An unknown kind rejects the whole list.
        return paramErr;
    }
    items.push_back(std::move(t));
    // Each item's data is padded to an even length: a 5-byte title puts the next item 20 bytes on.
    off += 14 + len + (len & 1);
  }
  out = std::move(items);
  return noErr;
}

OSErr tb::ParseDialogTemplate(std::span<const UInt8> data, DialogTemplate* out) {
  // 21 bytes hold the bounds, three words, the reference constant, the item list's number and the
  // title's length byte.
  if (!out || data.size() < 21) return paramErr;
  const UInt8* p = data.data();
  DialogTemplate t;
  t.bounds = Rect{SInt16(be::get16(p)), SInt16(be::get16(p + 2)), SInt16(be::get16(p + 4)), SInt16(be::get16(p + 6))};
  // Unlike item rectangles, empty bounds are rejected too.
  if (t.bounds.bottom <= t.bounds.top || t.bounds.right <= t.bounds.left) return paramErr;
  t.procID = SInt16(be::get16(p + 8));
  t.visible = be::get16(p + 10) != 0;
  t.goAway = be::get16(p + 12) != 0;
  t.refCon = SInt32(be::get32(p + 14));
  t.itemsID = SInt16(be::get16(p + 18));
  const std::size_t len = p[20];
  // The title must fit in what follows its length byte.
  if (data.size() - 21 < len) return paramErr;
  t.title.assign(reinterpret_cast<const char*>(p + 21), len);
  std::size_t at = 21 + len;
  // The position word starts at an even offset: a 4-byte title ends at 25, so it is read at 26.
  if (at % 2) ++at;
  UInt16 pos = 0;
  // A template without a position word gets 0, which makeDialog leaves in place.
  t.position = be::get16(data, at, pos) ? pos : 0;
  *out = std::move(t);
  return noErr;
}

// ---------------------------------------------------------------------------
// Making and disposing

DialogRef GetNewDialog(SInt16 dialogID, void*, WindowRef behind) {
  // The storage argument is ignored. Both the 'DLOG' and its 'DITL' must be found and parse, or no
  // dialog is made.
  Handle dlog = GetResource('DLOG', dialogID);
  tb::DialogTemplate t;
  if (!dlog || tb::ParseDialogTemplate(handleBytes(dlog), &t) != noErr) return nullptr;
  Handle ditl = GetResource('DITL', t.itemsID);
  std::vector<tb::DialogItemTemplate> items;
  if (!ditl || tb::ParseItemList(handleBytes(ditl), items) != noErr) return nullptr;
  Str255 title;
  pstr::set(title, sizeof title, t.title);
  return makeDialog(t.bounds, title, t.visible, t.procID, behind, t.goAway, t.refCon, t.position, items);
}

// The item handle is parsed as a 'DITL' would be; with position 0 the window stays at the given
// bounds.
DialogRef NewDialog(void*, const Rect* boundsRect, ConstStr255Param title, Boolean visible, SInt16 procID,
                    WindowRef behind, Boolean goAwayFlag, SInt32 refCon, Handle items) {
  if (!boundsRect) return nullptr;
  std::vector<tb::DialogItemTemplate> list;
  if (tb::ParseItemList(handleBytes(items), list) != noErr) return nullptr;
  return makeDialog(*boundsRect, title, visible, procID, behind, goAwayFlag, refCon, 0, list);
}

DialogRef NewColorDialog(void* storage, const Rect* boundsRect, ConstStr255Param title, Boolean visible,
                         SInt16 procID, WindowRef behind, Boolean goAwayFlag, SInt32 refCon, Handle items) {
  // Made the same way as NewDialog.
  return NewDialog(storage, boundsRect, title, visible, procID, behind, goAwayFlag, refCon, items);
}

void DisposeDialog(DialogRef d) {
  if (!isDialog(d)) return;
  // Read before freeDialog, since the record is destroyed when freeDialog returns.
  WindowRef w = d->window;
  freeDialog(d);
  DisposeWindow(w);
}

WindowRef GetDialogWindow(DialogRef d) { return isDialog(d) ? d->window : nullptr; }

DialogRef GetDialogFromWindow(WindowRef w) {
  // Searches the table, so windows that are not dialogs give null.
  if (!w) return nullptr;
  for (const auto& p : st().dialogs)
    if (p->window == w) return p.get();
  return nullptr;
}

CGrafPtr GetDialogPort(DialogRef d) { return isDialog(d) ? GetWindowPort(d->window) : nullptr; }

void SetPortDialogPort(DialogRef d) {
  if (isDialog(d)) SetPort(GetWindowPort(d->window));
}

// ---------------------------------------------------------------------------
// Events

Boolean IsDialogEvent(const EventRecord* e) {
  if (!e) return false;
  // Programs may keep activate events from DialogSelect; the edit items
  // still follow their windows.
  if (e->what == activateEvt)
    for (const auto& p : st().dialogs) syncActive(p.get());
  switch (e->what) {
    case updateEvt:
    case activateEvt:
      // The event's message holds the window.
      return GetDialogFromWindow(reinterpret_cast<WindowRef>(std::uintptr_t(e->message))) != nullptr;
    case mouseDown: {
      WindowRef w = nullptr;
      if (FindWindow(e->where, &w) != inContent) return false;
      // Presses count only in the content of the front window when it is a dialog.
      return w && w == FrontWindow() && GetDialogFromWindow(w);
    }
    case nullEvent:
    case mouseUp:
    case keyDown:
    case keyUp:
    case autoKey:
      // Keys and idle events go to the front window when it is a dialog.
      return frontDialog() != nullptr;
    default:
      return false;
  }
}

// Returns true only when an item reports a hit; update, activate and idle events are handled and
// return false.
Boolean DialogSelect(const EventRecord* e, DialogRef* theDialog, DialogItemIndex* itemHit) {
  if (!e) return false;
  DialogItemIndex scratch = 0;
  if (!itemHit) itemHit = &scratch;
  // Syncing every dialog first keeps the edit items in step with their windows even when activate
  // events went elsewhere.
  for (const auto& p : st().dialogs) syncActive(p.get());
  DialogRef d = nullptr;
  bool hit = false;
  switch (e->what) {
    case mouseDown: {
      WindowRef w = nullptr;
      if (FindWindow(e->where, &w) != inContent) return false;
      d = GetDialogFromWindow(w);
      if (!d) return false;
      // When tb::txn takes the press, no item reports a hit.
      if (tb::txn::RouteClick(d->window, *e)) return false;
      hit = handleMouse(d, *e, itemHit);
      break;
    }
    case keyDown:
    case autoKey:
      d = frontDialog();
      if (!d) return false;
      // When tb::txn takes the key, no item reports a hit.
      if (tb::txn::RouteKey(d->window, *e)) return false;
      hit = handleKey(d, *e, itemHit);
      break;
    case updateEvt:
      d = GetDialogFromWindow(reinterpret_cast<WindowRef>(std::uintptr_t(e->message)));
      if (d) updateWindowOfDialog(d);
      return false;
    case activateEvt:
      d = GetDialogFromWindow(reinterpret_cast<WindowRef>(std::uintptr_t(e->message)));
      if (d) syncActive(d);
      return false;
    case nullEvent:
    default:
      // Events with no other case here (mouse-up, key-up and the rest) serve as idle time for the
      // front dialog.
      d = frontDialog();
      if (!d) return false;
      trackCursor(d, e->where);
      if (d->focus >= 0) {
        tb::PortSaver dp(GetWindowPort(d->window));
        // TEIdle blinks the focused item's caret.
        TEIdle(d->items[std::size_t(d->focus)].te);
      }
      tb::txn::RouteIdle(d->window);
      return false;
  }
  if (hit && theDialog) *theDialog = d;
  return hit;
}

void ModalDialog(ModalFilterUPP filter, DialogItemIndex* itemHit) {
  DialogItemIndex scratch = 0;
  if (!itemHit) itemHit = &scratch;
  DialogRef d = frontDialog();
  // When the front window is no dialog, the first visible dialog in the window list is run.
  if (!d) {
    for (WindowRef w = GetWindowList(); w && !d; w = GetNextWindow(w))
      if (IsWindowVisible(w)) d = GetDialogFromWindow(w);
  }
  if (!d) {
    *itemHit = 0;
    return;
  }
  // The edit items are synced with the window before the first event.
  syncActive(d);
  // A question the program asks in answer to a quit request is asked in
  // front of the desktop, not behind the program in use.
  if (tb::detail::AnsweringQuit()) tb::detail::BringProgramForward();
  tb::detail::ModalScope modal;
  QuitEnding quit;
  for (;;) {
    if (!isDialog(d)) {
      // Disposed by the filter or an update handler: nothing is left to run.
      *itemHit = 0;
      return;
    }
    EventRecord e;
    // A quit request ends the dialog as Escape would: the filter and the
    // cancel item have their say, and a dialog whose one way out is a
    // single button (a notice) ends by it.
    const bool quitNow = !quit.tried && tb::QuitRequested();
    if (quitNow) {
      quit.tried = true;
      // A synthesized Escape key-down, carrying both the Escape key code and character, stamped
      // with the current time and mouse position.
      e = EventRecord{keyDown, UInt32(kVK_Escape) << 8 | kEscapeCharCode, TickCount(), tb::detail::GlobalMouse(), 0};
    } else {
      // High-level events wait for the program's own loop: reported here
      // they could only be passed over, and would wake every pass at once.
      WaitNextEvent(EventMask(everyEvent & ~highLevelEventMask), &e, GetCaretTime(), nullptr);
    }
    // The port is made current again on each pass, since the filter or other code may leave
    // another one current.
    SetPort(GetWindowPort(d->window));
    DialogItemIndex item = 0;
    // A filter that returns true ends the dialog with the item it gives.
    if (filter && filter(d, &e, &item)) {
      *itemHit = item;
      return;
    }
    // If the filter disposed the dialog, the loop's first check returns item 0.
    if (!isDialog(d)) continue;
    if (quitNow) {
      // The key was the toolbox's, not the person's: it is never typed.
      const DialogItemIndex answer = d->cancelItem && usable(d, d->cancelItem) ? d->cancelItem : soleButton(d);
      if (answer) {
        *itemHit = answer;
        return;
      }
      continue;
    }
    switch (e.what) {
      case keyDown:
      case autoKey: {
        const unsigned char c = static_cast<unsigned char>(e.message & charCodeMask);
        const UInt8 code = UInt8((e.message & keyCodeMask) >> 8);
        DialogItemIndex answer = 0;
        if (c == kReturnCharCode || c == kEnterCharCode) {
          // Return is typed into a multi-line item or into a tb::txn object that takes Return;
          // Enter always chooses the default item.
          const bool takesReturn = tb::txn::FocusedTakesReturn(d->window) ||
                                   (d->focus >= 0 && multiLine(d->items[std::size_t(d->focus)]));
          if (!(takesReturn && c == kReturnCharCode))
            answer = d->defaultItem;
        } else if (c == kEscapeCharCode || code == kVK_Escape || ((e.modifiers & cmdKey) && c == '.')) {
          answer = d->cancelItem;
        }
        // An unusable default or cancel item leaves the key for DialogSelect.
        if (answer && usable(d, answer)) {
          flash(d, answer);
          *itemHit = answer;
          return;
        }
        break;
      }
      case mouseDown: {
        // Only the dialog's content takes presses. Moving the dialog and
        // beeping at other windows is the filters' part: done here as well,
        // a drag would move the dialog twice and a beep sound twice.
        WindowRef w = nullptr;
        // Presses outside this dialog's content are dropped here.
        if (FindWindow(e.where, &w) != inContent || w != d->window) continue;
        break;
      }
      case updateEvt: {
        WindowRef w = reinterpret_cast<WindowRef>(std::uintptr_t(e.message));
        if (w != d->window) {
          // The filter had its chance to draw it; a dialog draws itself, any
          // other window is left as it is so the loop does not spin on it.
          if (DialogRef other = GetDialogFromWindow(w)) {
            updateWindowOfDialog(other);
          } else {
            BeginUpdate(w);
            EndUpdate(w);
          }
          continue;
        }
        break;
      }
      case activateEvt:
        // Other windows' deactivation dims them; their activation is dropped.
        if (WindowRef w = reinterpret_cast<WindowRef>(std::uintptr_t(e.message)); w != d->window) {
          // The program does not hear of it here (the filter had its
          // chance): a window left behind the dialog looks inactive all the
          // same.
          if (!(e.modifiers & activeFlag)) tb::detail::DimBehindModal(w);
          continue;
        }
        break;
      // These are dropped while the dialog runs.
      case osEvt:
      case diskEvt:
        continue;
      default:
        break;
    }
    DialogRef hitDialog = nullptr;
    // A hit reported in another dialog does not end this one.
    if (DialogSelect(&e, &hitDialog, &item) && hitDialog == d) {
      *itemHit = item;
      return;
    }
  }
}

// A null region means every shown item is drawn.
void DrawDialog(DialogRef d) { UpdateDialog(d, nullptr); }

void UpdateDialog(DialogRef d, RgnHandle rgn) {
  if (!isDialog(d)) return;
  // The edit items are synced before drawing, so each draws its caret and selection as its
  // activity stands.
  syncActive(d);
  tb::PortSaver dp(GetWindowPort(d->window));
  for (std::size_t i = 0; i < d->items.size(); ++i) {
    const DialogItemIndex n = DialogItemIndex(i + 1);
    if (d->items[i].hidden) continue;
    Rect r = outerRect(d, n);
    // Items whose whole area misses the region are passed over.
    if (rgn && !RectInRgn(&r, rgn)) continue;
    drawItem(d, n);
  }
  // The ring is drawn after all the items, so none of them covers it.
  drawRing(d);
}

// ---------------------------------------------------------------------------
// Items

DialogItemIndex CountDITL(DialogRef d) { return isDialog(d) ? DialogItemIndex(d->items.size()) : 0; }

// Removes the last numberItems items; asking for more than there are removes all. For example, 5
// items shortened by 2 keep 3.
void ShortenDITL(DialogRef d, DialogItemIndex numberItems) {
  if (!isDialog(d) || numberItems <= 0) return;
  const std::size_t keep = d->items.size() - std::min<std::size_t>(std::size_t(numberItems), d->items.size());
  // The focus is cleared while its record still exists, so it is deactivated before disposal.
  if (d->focus >= int(keep)) setFocus(d, -1);
  for (std::size_t i = d->items.size(); i-- > keep;) {
    if (shown(d) && !d->items[i].hidden) {
      Rect r = outerRect(d, DialogItemIndex(i + 1));
      InvalWindowRect(d->window, &r);
    }
    disposeItem(d->items[i]);
    d->items.pop_back();
  }
  // Default and cancel items beyond the kept ones are cleared.
  if (std::size_t(std::max<int>(d->defaultItem, 0)) > keep) d->defaultItem = 0;
  if (std::size_t(std::max<int>(d->cancelItem, 0)) > keep) d->cancelItem = 0;
  // The first remaining edit item takes the focus if none has it.
  if (d->focus < 0) {
    int first = nextEdit(d, -1, 1);
    if (first >= 0) focusAndSelectAll(d, first);
  }
}

void AppendDITL(DialogRef d, Handle theHandle, DITLMethod method) {
  if (!isDialog(d)) return;
  std::vector<tb::DialogItemTemplate> list;
  if (tb::ParseItemList(handleBytes(theHandle), list) != noErr || list.empty()) return;
  // Keeps the item count within the range of a positive DialogItemIndex.
  if (d->items.size() + list.size() > 32767) return;
  short dh = 0, dv = 0;
  if (method != overlayDITL) {
    // Below or to the right of the whole dialog, or of one item.
    Rect ref{0, 0, 0, 0};
    // A negative method places the new items relative to item -method: its right edge and its top.
    // For example, -2 with item 2 at (10,20,30,80) gives dh 80 and dv 10.
    if (method < 0) {
      Item* it = itemAt(d, DialogItemIndex(-method));
      if (!it) return;
      ref = it->rect;
    } else {
      GetWindowPortBounds(d->window, &ref);
    }
    if (method == appendDITLBottom) dv = ref.bottom;
    else dh = ref.right;
    if (method < 0) dv = ref.top;
    Rect port;
    GetWindowPortBounds(d->window, &port);
    short right = port.right, bottom = port.bottom;
    for (const auto& t : list) {
      right = std::max<short>(right, short(t.rect.right + dh));
      bottom = std::max<short>(bottom, short(t.rect.bottom + dv));
    }
    // The window only grows: each edge is the larger of the port's and the new items'.
    if (right != port.right || bottom != port.bottom)
      SizeWindow(d->window, short(right - port.left), short(bottom - port.top), true);
  }
  addItems(d, list, dh, dv);
}

// Returns the first shown item in list order, 0-based; unlike itemUnder, earlier items win.
DialogItemIndexZeroBased FindDialogItem(DialogRef d, Point pt) {
  if (!isDialog(d)) return -1;
  for (std::size_t i = 0; i < d->items.size(); ++i)
    if (!d->items[i].hidden && PtInRect(pt, &d->items[i].rect)) return DialogItemIndexZeroBased(i);
  return -1;
}

// The handle depends on what the item holds: the control, the edit item's text handle, the static
// text handle, the user procedure (or a handle given instead), the picture fetched by number, the
// icon, else whatever SetDialogItem gave. An unknown item gives zeros and null.
void GetDialogItem(DialogRef d, DialogItemIndex n, DialogItemType* type, Handle* item, Rect* box) {
  Item* it = itemAt(d, n);
  if (!it) {
    if (type) *type = 0;
    if (item) *item = nullptr;
    if (box) *box = Rect{0, 0, 0, 0};
    return;
  }
  if (type) *type = it->type;
  if (item) {
    if (it->control) *item = reinterpret_cast<Handle>(it->control);
    else if (it->te) *item = (**it->te).hText;
    else if (it->text) *item = it->text;
    else if (it->base() == userItem) *item = it->proc ? reinterpret_cast<Handle>(it->proc) : it->given;
    else if (it->base() == picItem) *item = reinterpret_cast<Handle>(GetPicture(it->resourceID));
    else if (it->icon) *item = reinterpret_cast<Handle>(it->icon);
    else *item = it->given;
  }
  if (box) {
    *box = it->rect;
    // A hidden item reports its rectangle moved right by kHiddenOffset.
    if (it->hidden) OffsetRect(box, kHiddenOffset, 0);
  }
}

void SetDialogItem(DialogRef d, DialogItemIndex n, DialogItemType type, Handle item, const Rect* box) {
  Item* it = itemAt(d, n);
  if (!it) return;
  // For the same kind, only a user item's procedure is replaced; other items keep what they own,
  // and only the type (such as the disable bit) and the rectangle change.
  if ((type & 0x7F) != it->base()) {
    // Another kind altogether: what the old one owned goes, the new one
    // is the caller's.
    const bool hidden = it->hidden;
    const Rect rect = it->rect;
    // The focus is cleared while the edit record still exists.
    if (d->focus == n - 1) setFocus(d, -1);
    disposeItem(*it);
    it->hidden = hidden;
    it->rect = rect;
    if ((type & 0x7F) >= ctrlItem && (type & 0x7F) <= ctrlItem + resCtrl) {
      it->given = item;
    } else if ((type & 0x7F) == userItem) {
      it->proc = reinterpret_cast<UserItemUPP>(item);
    } else {
      it->given = item;
    }
  } else if (it->base() == userItem) {
    it->proc = reinterpret_cast<UserItemUPP>(item);
  }
  it->type = type;
  if (box) {
    Rect r = *box;
    // A hidden item's rectangle comes back as GetDialogItem gave it.
    if (it->hidden && r.left >= kHiddenOffset / 2) OffsetRect(&r, -kHiddenOffset, 0);
    // An inverted rectangle is ignored and the old one kept.
    if (r.bottom >= r.top && r.right >= r.left) {
      it->rect = r;
      if (it->te) {
        tb::PortSaver dp(GetWindowPort(d->window));
        // An edit item's text is laid out again in the new rectangle.
        placeEdit(*it);
      }
    }
  }
}

// out is set to null first, so it is null on every error.
OSErr GetDialogItemAsControl(DialogRef d, SInt16 n, ControlRef* out) {
  if (out) *out = nullptr;
  Item* it = itemAt(d, n);
  if (!it) return paramErr;
  if (!it->control) return kItemNotControlErr;
  if (out) *out = it->control;
  return noErr;
}

void HideDialogItem(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  if (!it || it->hidden) return;
  // The area includes the edit frame and any ring, so both are erased.
  const Rect area = outerRect(d, n);
  if (it->control) HideControl(it->control);
  it->hidden = true;
  // The focus moves to the next shown edit item after this one; nextEdit skips this item because
  // it is already hidden.
  if (d->focus == n - 1) {
    int next = nextEdit(d, n - 1, 1);
    if (next >= 0) focusAndSelectAll(d, next);
    else setFocus(d, -1);
  }
  if (shown(d)) {
    tb::PortSaver dp(GetWindowPort(d->window));
    // Erased now rather than through an update event.
    eraseInContent(d, area);
  }
}

void ShowDialogItem(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  if (!it || !it->hidden) return;
  it->hidden = false;
  if (it->control) ShowControl(it->control);
  // A shown edit item takes the focus only when no item has it.
  if (it->isEdit() && d->focus < 0) focusAndSelectAll(d, n - 1);
  redrawItem(d, n);
}

void GetDialogItemText(Handle item, Str255 text) {
  if (!text) return;
  text[0] = 0;
  if (!item || !*item) return;
  // Str255 holds 256 bytes: a length byte and up to 255 characters.
  pstr::set(text, 256, std::string_view(*item, std::size_t(GetHandleSize(item))));
}

void SetDialogItemText(Handle item, ConstStr255Param text) {
  if (!item) return;
  const std::string_view t = pstr::view(text);
  // Searches every dialog for an edit item whose text handle, or a static item whose handle, is
  // the one given.
  for (const auto& p : st().dialogs) {
    DialogRef d = p.get();
    for (std::size_t i = 0; i < d->items.size(); ++i) {
      Item& it = d->items[i];
      if (it.te && (**it.te).hText == item) {
        tb::PortSaver dp(GetWindowPort(d->window));
        // TESetText replaces the text through the record, so it is laid out again.
        TESetText(t.data(), long(t.size()), it.te);
        redrawItem(d, DialogItemIndex(i + 1));
        return;
      }
      if (it.text == item) {
        SetHandleSize(item, Size(t.size()));
        // If the handle cannot be resized, nothing is copied or drawn.
        if (MemError() != noErr) return;
        if (!t.empty()) std::memcpy(*item, t.data(), t.size());
        redrawItem(d, DialogItemIndex(i + 1));
        return;
      }
    }
  }
  // A handle of no dialog: its bytes only.
  SetHandleSize(item, Size(t.size()));
  if (MemError() == noErr && !t.empty()) std::memcpy(*item, t.data(), t.size());
}

// Does nothing for hidden items and those that are not edit items; otherwise the item takes the
// focus before its selection is set.
void SelectDialogItemText(DialogRef d, DialogItemIndex n, SInt16 strtSel, SInt16 endSel) {
  Item* it = itemAt(d, n);
  if (!it || !it->isEdit() || it->hidden) return;
  setFocus(d, n - 1);
  tb::PortSaver dp(GetWindowPort(d->window));
  TESetSelect(strtSel, endSel, it->te);
}

// A null argument leaves that parameter as it was; items already drawn show new values only when
// drawn again.
void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3) {
  ConstStr255Param ps[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i)
    if (ps[i]) st().params[i] = pstr::str(ps[i]);
}

// 0 removes the default item and its ring; a number beyond the items is a parameter error.
OSErr SetDialogDefaultItem(DialogRef d, DialogItemIndex n) {
  if (!isDialog(d)) return paramErr;
  if (n < 0 || std::size_t(n) > d->items.size()) return paramErr;
  if (n == d->defaultItem) return noErr;
  const DialogItemIndex old = d->defaultItem;
  Rect oldRing;
  // The old ring is found before the default item changes.
  const bool hadRing = ringFor(d, &oldRing);
  d->defaultItem = n;
  if (shown(d)) {
    tb::PortSaver dp(GetWindowPort(d->window));
    if (hadRing) {
      eraseInContent(d, oldRing);
      // The erased area covered the old button as well, so it is drawn again.
      drawItem(d, old);
    }
    drawRing(d);
  }
  return noErr;
}

// Nothing is drawn; the cancel item only decides what Escape and Command-period choose.
OSErr SetDialogCancelItem(DialogRef d, DialogItemIndex n) {
  if (!isDialog(d) || n < 0 || std::size_t(n) > d->items.size()) return paramErr;
  d->cancelItem = n;
  return noErr;
}

DialogItemIndex GetDialogDefaultItem(DialogRef d) { return isDialog(d) ? d->defaultItem : 0; }
DialogItemIndex GetDialogCancelItem(DialogRef d) { return isDialog(d) ? d->cancelItem : 0; }

OSErr SetDialogTracksCursor(DialogRef d, Boolean tracks) {
  if (!isDialog(d)) return paramErr;
  d->tracksCursor = tracks;
  return noErr;
}

// -1, not 0, when no item has the focus.
DialogItemIndex GetDialogKeyboardFocusItem(DialogRef d) {
  return isDialog(d) && d->focus >= 0 ? DialogItemIndex(d->focus + 1) : DialogItemIndex(-1);
}

// The focused edit item's record, or null when none has the focus.
TEHandle GetDialogTextEditHandle(DialogRef d) {
  return isDialog(d) && d->focus >= 0 ? d->items[std::size_t(d->focus)].te : nullptr;
}

// ---------------------------------------------------------------------------
// Test driving

bool tb::ClickDialogItem(DialogRef d, DialogItemIndex n, EventModifiers mods) {
  Item* it = itemAt(d, n);
  if (!it || it->hidden || !shown(d)) return false;
  return tb::ClickInWindow(d->window, itemCenter(*it), mods);
}

bool tb::TypeIntoDialogItem(DialogRef d, DialogItemIndex n, std::string_view text) {
  Item* it = itemAt(d, n);
  if (!it || it->hidden || !it->isEdit() || !shown(d)) return false;
  // Past the end of the last line, so the caret goes to the end.
  const Point end{short(std::max<int>(it->rect.top, it->rect.bottom - 1)),
                  short(std::max<int>(it->rect.left, it->rect.right - 1))};
  // Typing goes only where the click placed the caret.
  if (!tb::ClickInWindow(d->window, end)) return false;
  tb::TypeText(text);
  return true;
}

bool tb::ChooseDialogPopupItem(DialogRef d, DialogItemIndex n, MenuItemIndex menuItem) {
  Item* it = itemAt(d, n);
  if (!it || it->hidden || !it->control || !shown(d)) return false;
  Rect target;
  // False when the control offers no place for that menu item.
  if (!tb::PopupItemRect(it->control, menuItem, &target)) return false;
  Rect bounds;
  GetControlBounds(it->control, &bounds);
  Point press{short((bounds.top + bounds.bottom) / 2), short((bounds.left + bounds.right) / 2)};
  {
    tb::PortSaver port(GetWindowPort(d->window));
    // LocalToGlobal works in the current port, so the dialog's port is current only for the
    // conversion.
    LocalToGlobal(&press);
  }
  const Point item{short((target.top + target.bottom) / 2), short((target.left + target.right) / 2)};
  // A click opens the menu (unless it stands open already, opened by the
  // program) and a click on the item chooses it, as a person may: a press
  // dragged to the item would be read as a mere click when the item lies
  // under the press (the moves queued before the release count by their
  // last place only), and the menu would stay open.
  if (!tb::ShownMenu()) tb::ClickAt(press);
  tb::ClickAt(item);
  return true;
}

// Searches from front to back; a window of that title that is not a dialog is passed over, and the
// first dialog found is returned.
DialogRef tb::FindDialogByTitle(std::string_view title) {
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
    Str255 t;
    GetWTitle(w, t);
    if (pstr::view(t) != title) continue;
    if (DialogRef d = GetDialogFromWindow(w)) return d;
  }
  return nullptr;
}

// A control item gives its title, an edit item its text, a static item its text without ^
// substitution, and any other item an empty string.
std::string tb::DialogItemText(DialogRef d, DialogItemIndex n) {
  Item* it = itemAt(d, n);
  if (!it) return {};
  if (it->control) {
    Str255 t;
    GetControlTitle(it->control, t);
    return pstr::str(t);
  }
  if (it->te) return handleText((**it->te).hText);
  return handleText(it->text);
}

int tb::DialogCount() { return int(st().dialogs.size()); }

// An index outside 0 to 3 gives an empty string.
std::string tb::ParamTextValue(int index) { return index >= 0 && index < 4 ? st().params[index] : std::string(); }

// The helpers the monitor's settings dialogs share: items, tabs, labels,
// fonts and one-column lists.
#include "Monitor/DialogUtil.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "common/IniFile.h"
#include "FanctionLib/ConfigDialog.h"
#include "Monitor/MonitorApp.h"
#include "OT/DrawUtil.h"
#include "toolbox/controls.h"
#include "toolbox/fonts.h"
#include "toolbox/textencoding.h"

namespace mondlg {

// Hilite_Item takes an enabled flag, so dimming passes false and undimming passes true.
void SetDimmed(DialogRef d, DialogItemIndex item, bool dim) { Hilite_Item(d, item, !dim); }

// An item with no control counts as dimmed. Otherwise the Control Manager's inactive hilite value,
// 255, marks a dimmed item.
bool IsDimmed(DialogRef d, DialogItemIndex item) {
  ControlRef c = Item_Control(d, item);
  return !c || GetControlHilite(c) == 255;
}

// Gives an empty string when there is no dialog or the item has no handle. The copy length comes
// from the Pascal length byte text[0], so at most 255 characters come back.
std::string ItemText(DialogRef d, DialogItemIndex item) {
  Handle h = nullptr;
  DialogItemType kind = 0;
  Rect r;
  if (!d) return {};
  GetDialogItem(d, item, &kind, &h, &r);
  if (!h) return {};
  Str255 text = {0};
  GetDialogItemText(h, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Does nothing when there is no dialog or the item has no handle, so a wrong item index is
// silently ignored.
void SetItemText(DialogRef d, DialogItemIndex item, const std::string& text) {
  Handle h = nullptr;
  DialogItemType kind = 0;
  Rect r;
  if (!d) return;
  GetDialogItem(d, item, &kind, &h, &r);
  if (!h) return;
  Str255 p;
  pstr::set(p, sizeof p, text);
  SetDialogItemText(h, p);
}

Rect ItemRect(DialogRef d, DialogItemIndex item) {
  // r starts as all zeros, the zero-width rectangle that the callers below reject with right <=
  // left.
  Rect r{};
  Get_Dialog_Item_Rect(d, item, &r);
  return r;
}

// Invalidates the whole port, so the next update event redraws every item, tab strip and list, not
// only a changed area.
void InvalidateAll(DialogRef d) {
  WindowRef w = GetDialogWindow(d);
  Rect all;
  GetPortBounds(GetWindowPort(w), &all);
  InvalWindowRect(w, &all);
}

// The control spans height pixels down from the item's top. For example, an item at top 10 with
// height 200 gives tabs 10..210, and the page starts below the front tab at 10 +
// CTFrontTabHeight(143).
CTAB_DATA* NewSettingsTabs(DialogRef d, DialogItemIndex item, SInt16 height) {
  const Rect r = ItemRect(d, item);
  const Rect tabs{r.top, r.left, SInt16(r.top + height), r.right};
  // The selected tab stands on the page frame.
  const Rect page{SInt16(r.top + CTFrontTabHeight(143)), r.left, SInt16(r.top + height), r.right};
  CTAB_DATA* tab = CTNew(GetDialogWindow(d), &tabs, &page, 16, false, 0xFFFFFF, true);
  if (!tab) return nullptr;
  // The TAB= font starts from the main font, so the ini only needs the fields it changes.
  const DialogFont f = FontOf("TAB=");
  const UInt8 face = UInt8(f.face);
  // CTSetFont takes the face as a UInt8, so the Style is narrowed into a local first.
  CTSetFont(tab, &f.id, &face, &f.size);
  CTSetPictID(tab, 143, 142, 144, 145, 146, 147, 148, 149);
  return tab;
}

// Returns the newly selected tab only when it differs from the page shown. If page 2 is shown, a
// press that leaves tab 2 selected gives -1 (stay), and a press that selects tab 0 gives 0.
SInt16 TrackTabPress(DialogRef, CTAB_DATA* tabs, DialogItemIndex, EventRecord* event, SInt16 shown) {
  SInt16 part = -1;
  CTMouseDown(tabs, event, &part);
  const SInt16 now = CTGetCurSel(tabs);
  return now == shown ? -1 : now;
}

// Drawing runs inside BeginUpdate/EndUpdate, so it is clipped to the update region. The tabs are
// drawn before DrawDialog so the dialog's items paint over the page frame, and the page's own hook
// draws last, on top of both.
void UpdateTabbedDialog(DialogRef d, CTAB_DATA* tabs, void (*pageUpdate)(DialogRef)) {
  WindowRef w = GetDialogWindow(d);
  BeginUpdate(w);
  Set_Content_Color(d);
  if (tabs) CTUpdate(tabs);
  DrawDialog(d);
  if (pageUpdate) pageUpdate(d);
  EndUpdate(w);
}

void DrawLabel(DialogRef d, DialogItemIndex item, const std::string& text) {
  if (!d) return;
  Rect r = ItemRect(d, item);
  // An item with no width is skipped.
  if (r.right <= r.left) return;
  // Line breaks written "\n" in the ini become carriage returns.
  char buf[256];
  const std::size_t n = tb::CopyCutText(buf, sizeof buf, text);
  SetKaigyou(buf, int(n + 1));
  Str255 p;
  pstr::set(p, sizeof p, buf);
  // The saver lives until return, so the string is drawn in the dialog's port whatever port was
  // current.
  tb::PortSaver keep(GetDialogPort(d));
  Use_Main_Font();
  Draw_String_User_Rect(d, p, &r, kDrawLeft, 0, true);
}

// Starts from the main font globals. Get_Font_Data2 writes only the fields it parses, so
// "TAB=Geneva,,9" keeps the main face and changes the font and size.
DialogFont FontOf(const char* key) {
  DialogFont f{setFType, Style(setFFace), setFSize};
  UInt8 face = UInt8(f.face);
  Get_Font_Data2(key, &f.id, &face, &f.size, IniFileName);
  f.face = Style(face);
  return f;
}

// Returns nullptr for an item with no width or when CLNew fails. The single column is headerless,
// has an empty title and takes the full width.
CLIST_DATA* NewOneColumnList(DialogRef d, DialogItemIndex item, SInt16 rowHeight) {
  Rect r = ItemRect(d, item);
  if (r.right <= r.left) return nullptr;
  const SInt16 width = CLOneColumnWidth(r);
  CLIST_DATA* list = CLNew(GetDialogWindow(d), &r, Point{rowHeight, width}, false, true, false);
  if (!list) return nullptr;
  const DialogFont f = FontOf("LIST=");
  CLSetFont(list, &f.id, &f.face, &f.size);
  Str255 none = {0};
  CLAddColumn(list, none, width, kCLNoHeader);
  return list;
}

void AppendRow(CLIST_DATA* list, const std::string& text) {
  if (!list) return;
  Str255 p;
  pstr::set(p, sizeof p, text);
  // The new row's index is the current count, so the text lands after the last row.
  CLSetCellOne(list, Cell{CLGetCount(list), 0}, p);
}

std::string RowText(CLIST_DATA* list, SInt16 row, SInt16 column) {
  if (!list) return {};
  Str255 p = {0};
  // len starts at the buffer's capacity of 255 characters. A negative result means there is no
  // such cell, which gives an empty string.
  SInt16 len = sizeof p - 1;
  if (CLGetCellOne(list, p, &len, Cell{row, column}) < 0) return {};
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Returns -1 when there is no list or nothing is selected. Otherwise it returns the selected
// cell's row, c.v.
SInt16 SelectedRow(CLIST_DATA* list) {
  Cell c{0, 0};
  if (list && CLGetSelect(list, &c, true)) return c.v;
  return -1;
}

void Redraw(CLIST_DATA* list) {
  if (list) CLUpdate(list, nullptr, 1);
}

}  // namespace mondlg

// Reads the [FONT] key as "name,face,size". Returns 0 and leaves every output untouched when the
// key is absent. For example, "Osaka,1,12" sets the font number, face 1 and size 12.
short Get_Font_Data2(const char* key, SInt16* font, UInt8* face, SInt16* size, const char* file) {
  char value[256] = "";
  if (!Load_File_To_CstringEx("[FONT]", key, value, sizeof value, file)) return 0;
  std::string_view rest(value);
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const std::size_t comma = rest.find(',');
    field = rest.substr(0, comma);
    // After the last comma, rest becomes empty, so missing fields stay empty. With "a,b,c,d",
    // fields[2] is "c" and "d" is ignored.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  auto number = [](std::string_view field, int* out) {
    // %d reads a leading number, so "12pt" yields 12. An empty field never counts as a number.
    return !field.empty() && std::sscanf(std::string(field).c_str(), "%d", out) == 1;
  };
  if (!fields[0].empty()) {
    Str255 name;
    pstr::set(name, sizeof name, fields[0]);
    GetFNum(name, font);
  }
  int n = 0;
  // Only the low byte is kept, so 257 becomes face 1.
  if (number(fields[1], &n)) *face = UInt8(n & 0xFF);
  // Sizes outside 1..127 are rejected, and the earlier size stands. With "Geneva,,200", only the
  // font number changes.
  if (number(fields[2], &n) && n > 0 && n < 128) *size = SInt16(n);
  return 1;
}

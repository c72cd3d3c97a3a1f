// The list control's record, columns, rows and cells.
#include <cstring>
#include <set>

#include "FanctionLib/CListPriv.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"

using namespace clist;

namespace clist {

// Keeps a multi-column list's data on top of a platform list that stores rows but never draws
// them. Each platform row holds one fixed-size CCELL_DATA record in column 0, and that record's
// pointers own the row's packed texts and its per-column font, colour and flag arrays. CLCreate
// builds the list, its bars and hidden control, and a private port, then registers the record in a
// live set that OwnerOf searches. CLAddColumn extends the header arrays and widens every row
// through SetCellDefault. Callers' rows map to platform rows by adding RowShift, and record writes
// are wrapped in CSetDrawingMode 0 and 2.
SInt32 glCPUType = 0;

// CLCreate calls this on every creation, so the value is set before any list exists.
void Init() { glCPUType = 2; }

namespace {
// The wheel over a shown list scrolls it as its bars' arrows would.
OSStatus WheelOverList(EventHandlerCallRef, EventRef e, void* data) {
  // data is the record that CLCreate passed at installation, and CLDestroy removes the handler.
  auto* cl = static_cast<CLIST_DATA*>(data);
  int lines = 0;
  bool horizontal = false;
  // Unless the list is shown and the wheel is over its rectangle, the event is declined so other
  // handlers still get it; WheelOverArea also reports the line count and the direction.
  if (!HasList(cl) || !cl->bShow ||
      !tb::WheelOverArea(e, GetWindowFromPort(cl->parPort), cl->rect, &lines, &horizontal))
    return eventNotHandledErr;
  // A disabled direction still consumes the event, but nothing scrolls.
  if (horizontal ? cl->bEnableHScroll : cl->bEnableVScroll)
    tb::ScrollBarByLines(horizontal ? cl->hScroll : cl->vScroll, lines, cl->scrProc);
  return noErr;
}
}  // namespace

// Counts the rows the platform list holds, including any reserved header row; the bounds' bottom
// is that count because rows start at 0.
int PlatformRows(const CLIST_DATA* cl) {
  ListBounds b;
  GetListDataBounds(cl->hList, &b);
  return b.bottom;
}
Rect ViewRect(const CLIST_DATA* cl) {
  Rect r;
  GetListViewBounds(cl->hList, &r);
  return r;
}
int RowHeight(const CLIST_DATA* cl) {
  Point p;
  GetListCellSize(cl->hList, &p);
  return p.v;
}
int CellWidth(const CLIST_DATA* cl) {
  Point p;
  GetListCellSize(cl->hList, &p);
  return p.h;
}
// A missing bar reads as 0, so a list without bars is treated as unscrolled.
int ScrollH(const CLIST_DATA* cl) { return cl->hScroll ? GetControlValue(cl->hScroll) : 0; }
int ScrollV(const CLIST_DATA* cl) { return cl->vScroll ? GetControlValue(cl->vScroll) : 0; }
bool BarVisible(ControlRef bar) { return bar && IsControlVisible(bar); }

// Without a widths array, every column is one cell width wide. An index outside the columns is 0
// wide, so sums that reach past the last column add nothing.
int ColumnWidth(const CLIST_DATA* cl, int i) {
  if (!cl->header.width) return CellWidth(cl);
  return (i >= 0 && i < ColumnCount(cl)) ? cl->header.width[i] : 0;
}
// Gives the left edge of column i from the content's start; an i past the last column gives the
// total. Widths 40, 60 and 30 give 0, 40 and 100 for i 0 to 2, and 130 for i 3.
int ColumnsBefore(const CLIST_DATA* cl, int i) {
  int x = 0;
  for (int k = 0; k < i && k < ColumnCount(cl); ++k) x += ColumnWidth(cl, k);
  return x;
}

// When column flags exist, the content is all columns side by side; otherwise it is the single
// cell width.
int ContentWidth(const CLIST_DATA* cl) { return cl->flag ? ColumnsBefore(cl, ColumnCount(cl)) : CellWidth(cl); }

// Text width in a cell's font, measured on the private port.
int MeasuredWidth(CLIST_DATA* cl, const UInt8* text, const FONT_SET& font) {
  // Null or empty text is 0 wide, and the port is not touched.
  if (!text || !text[0]) return 0;
  int w = 0;
  WithPort(cl->orgPort, [&] {
    // The port's own font is saved and put back, so measuring leaves later drawing on the private
    // port unchanged.
    const SInt16 f = GetPortTextFont(cl->orgPort);
    const Style s = GetPortTextFace(cl->orgPort);
    const SInt16 z = GetPortTextSize(cl->orgPort);
    TextFont(font.txFont);
    TextFace(font.txFace);
    TextSize(font.txSize);
    w = StringWidth(text);
    TextFont(f);
    TextFace(s);
    TextSize(z);
  });
  return w;
}

bool GetRecord(const CLIST_DATA* cl, int platformRow, CCELL_DATA* rec) {
  // The record is zeroed first, so on every false return its pointers are null and callers' null
  // checks hold.
  std::memset(rec, 0, sizeof *rec);
  if (!HasList(cl) || platformRow < 0 || platformRow >= PlatformRows(cl)) return false;
  SInt16 len = sizeof *rec;
  LGetCell(rec, &len, Cell{SInt16(platformRow), 0}, cl->hList);
  // Only a stored block of exactly one record counts; a row with no data or a shorter block reads
  // as no record.
  if (len != SInt16(sizeof *rec)) {
    std::memset(rec, 0, sizeof *rec);
    return false;
  }
  return true;
}

void PutRecord(CLIST_DATA* cl, int platformRow, const CCELL_DATA& rec) {
  // Drawing is switched off around the write so the platform list does not redraw for it.
  CSetDrawingMode(cl->hList, 0);
  LSetCell(&rec, sizeof rec, Cell{SInt16(platformRow), 0}, cl->hList);
  CSetDrawingMode(cl->hList, 2);
}

int RecordCount(const CLIST_DATA* cl) {
  // Counts the records stored across all rows, from the size of the list's data. Rows that never
  // got a record are not counted, so the result can be below the row count.
  Handle data = GetListDataHandle(cl->hList);
  return data ? int(GetHandleSize(data) / Size(sizeof(CCELL_DATA))) : 0;
}

// Texts are packed one after another as length-prefixed strings, one per column. With the bytes 2
// a b 0 1 c (size 6), column 1 sits at offset 3 and is empty, column 2 sits at 4, and column 3
// would start at 6 and gives null.
const UInt8* CellText(const CCELL_DATA& rec, int col) {
  if (!rec.str || col < 0) return nullptr;
  const auto* s = reinterpret_cast<const UInt8*>(rec.str);
  const Size size = GetPtrSize(rec.str);
  Size off = 0;
  for (int i = 0; i < col; ++i) {
    // Every step is checked against the block size, so a row with fewer texts than columns yields
    // null instead of a read past its end.
    if (off >= size) return nullptr;
    off += 1 + s[off];
  }
  // A text whose length byte runs past the block is refused as well.
  if (off >= size || off + 1 + s[off] > size) return nullptr;
  return s + off;
}

void FreeRecord(CCELL_DATA& rec) {
  // The record owns all four arrays; its pointers are nulled afterwards so the record reads as
  // empty.
  DisposePtr(rec.str);
  DisposePtr(reinterpret_cast<Ptr>(rec.font));
  DisposePtr(reinterpret_cast<Ptr>(rec.color));
  DisposePtr(reinterpret_cast<Ptr>(rec.flag));
  rec.str = nullptr;
  rec.font = nullptr;
  rec.color = nullptr;
  rec.flag = nullptr;
}

namespace {
// The lists alive now, so a control's owner is only ever a live record.
std::set<CLIST_DATA*>& LiveLists() {
  // This is a function-local static, so the set exists before the first CLCreate.
  static std::set<CLIST_DATA*> lists;
  return lists;
}
// True when c is one of the three controls that CLCreate makes for this record.
bool Owns(const CLIST_DATA* cl, ControlRef c) { return c && (cl->vScroll == c || cl->hScroll == c || cl->hCtrl == c); }
}  // namespace

CLIST_DATA* OwnerOf(ControlRef c) {
  if (!c) return nullptr;
  // The control's reference names its list; a reference too narrow to hold
  // the record's address is made up for by asking every list.
  auto* named = reinterpret_cast<CLIST_DATA*>(GetControlReference(c));
  // The named pointer is read only after it is found in the live set, because Owns reads through
  // it; a stale reference falls through to the search.
  if (LiveLists().count(named) && Owns(named, c)) return named;
  // Searches every live list in turn; the result is null when no list owns c.
  for (CLIST_DATA* cl : LiveLists())
    if (Owns(cl, c)) return cl;
  return nullptr;
}

void SetAnyColor(CLIST_DATA* clData, const RGBColor* rgb, SInt16 idx) {
  // Only indices 0 to 6 are accepted; a null colour or any other index leaves the colours
  // unchanged.
  if (clData && rgb && idx >= 0 && idx < 7) clData->anyColor[idx] = *rgb;
}

void Activate(CLIST_DATA* clData, Boolean b) {
  if (HasList(clData)) LActivate(b, clData->hList);
}

}  // namespace clist

namespace {

// The platform list keeps the rows and never draws them: its definition
// draws nothing.
void NoDrawListDef(SInt16, Boolean, Rect*, Cell, SInt16, SInt16, ListHandle) {}

// A copy of count entries of T, grown to newCount with zeroed entries;
// null when memory is short.
template <typename T>
T* Regrow(const T* old, int count, int newCount) {
  T* grown = reinterpret_cast<T*>(NewPtrClear(Size(sizeof(T)) * newCount));
  // Only the smaller of the two counts is copied; the caller still owns old and must free it.
  if (grown && old && count > 0) std::memcpy(grown, old, sizeof(T) * std::size_t(std::min(count, newCount)));
  return grown;
}

template <typename T>
void Release(T*& p) {
  // The pointer is nulled so later null checks see it as gone.
  DisposePtr(reinterpret_cast<Ptr>(p));
  p = nullptr;
}

ConstStr255Param OrEmpty(ConstStr255Param s) {
  // A null text stands for an empty one, a single zero length byte.
  static const unsigned char empty[1] = {0};
  return s ? s : empty;
}

// Gives a record without texts its arrays for every column, all defaults.
bool MakeNewRecord(CLIST_DATA* cl, CCELL_DATA& rec) {
  // Any arrays the record had are freed first, so it works on a zeroed record and an old one
  // alike.
  const int cols = ColumnCount(cl);
  FreeRecord(rec);
  rec.str = NewPtrClear(cols);  // an empty text per column
  rec.font = Regrow<FONT_SET>(nullptr, 0, cols);
  rec.color = Regrow<COLOR_SET>(nullptr, 0, cols);
  rec.flag = Regrow<UInt8>(nullptr, 0, cols);
  // Either all four arrays exist or none: a partial set is freed and the record is left empty.
  if (!rec.str || !rec.font || !rec.color || !rec.flag) {
    FreeRecord(rec);
    return false;
  }
  // The flag array stays zero from NewPtrClear, while font and colour take the list's defaults.
  for (int i = 0; i < cols; ++i) {
    rec.font[i] = cl->defFont;
    rec.color[i] = cl->defColor;
  }
  return true;
}

// The record's texts with column col's replaced by str.
Ptr ReplaceText(const CCELL_DATA& rec, int cols, int col, ConstStr255Param str) {
  // The same texts are walked twice: the first pass sizes the block and the second fills it. Texts
  // "ab" and "c", with column 1 replaced by "xyz", need 3 + 4 = 7 bytes.
  Size total = 0;
  for (int i = 0; i < cols; ++i) {
    // A column with no text counts as empty, which costs one length byte.
    const UInt8* t = i == col ? str : CellText(rec, i);
    total += 1 + (t ? t[0] : 0);
  }
  Ptr out = NewPtrClear(total);
  if (!out) return nullptr;
  Size off = 0;
  for (int i = 0; i < cols; ++i) {
    const UInt8* t = i == col ? str : CellText(rec, i);
    const int len = t ? t[0] : 0;
    out[off] = char(len);
    if (len) std::memcpy(out + off + 1, t + 1, std::size_t(len));
    off += 1 + len;
  }
  return out;
}

}  // namespace

// The record starts zeroed and is freed again if CLCreate fails, so null is the only failure
// result.
CLIST_DATA* CLNew(WindowRef dlg, const Rect* rect, Point cSize, Boolean bMultiSel, Boolean bVisible,
                  Boolean bAlwaysShowScroll) {
  auto* cl = reinterpret_cast<CLIST_DATA*>(NewPtrClear(sizeof(CLIST_DATA)));
  if (!cl) return nullptr;
  if (!CLCreate(cl, dlg, rect, cSize, bMultiSel, bVisible, bAlwaysShowScroll)) {
    DisposePtr(reinterpret_cast<Ptr>(cl));
    return nullptr;
  }
  return cl;
}

CLIST_DATA* CLCreate(CLIST_DATA* clData, WindowRef dlg, const Rect* rect, Point cSize, Boolean bMultiSel,
                     Boolean bVisible, Boolean bAlwaysShowScroll) {
  // Returns early, with nothing changed, when the window or its port is missing.
  if (!clData || !dlg || !rect || !GetWindowPort(dlg)) return nullptr;
  Init();
  // The caller's record is wiped, so anything it held before is lost without being freed.
  std::memset(clData, 0, sizeof *clData);
  CLIST_DATA* cl = clData;

  // The platform list's view leaves kBar pixels at the bottom and at the right for the bars.
  const Rect view{rect->top, rect->left, SInt16(rect->bottom - kBar), SInt16(rect->right - kBar)};
  // Creating the list needs one row and one column; that row is deleted at the end so the list
  // starts empty.
  const ListBounds bounds{0, 0, 1, 1};
  ListDefSpec listDef{};
  listDef.defType = kListDefUserProcType;
  listDef.u.userProc = NoDrawListDef;
  if (CreateCustomList(&view, &bounds, cSize, &listDef, dlg, bVisible, false, false, false, &cl->hList) != noErr ||
      !cl->hList)
    return nullptr;
  // The record's address goes into the list and into each control's reference, so OwnerOf can find
  // it.
  const long self = reinterpret_cast<long>(cl);
  SetListRefCon(cl->hList, self);
  // The record is registered as soon as the list exists, so the failure path below must unregister
  // it.
  LiveLists().insert(cl);
  Cell origin{0, 0};
  SetListLastClick(cl->hList, &origin);

  cl->rect = *rect;
  cl->header.height = SInt16(RowHeight(cl));
  cl->bEnableHeader = cl->bEnableHScroll = cl->bEnableVScroll = 1;

  cl->parPort = GetWindowPort(dlg);
  // The private port is cloned from the window's and keeps its own colours and text settings for
  // measuring and copying.
  cl->orgPort = tb::ClonePort(cl->parPort);
  WithPort(cl->orgPort, [] {
    RGBBackColor(&rgbWhite);
    RGBForeColor(&rgbBlack);
  });

  const Rect nowhere{-100, -100, -100, -100};
  static const unsigned char kNoTitle[1] = {0};
  // A hidden control is placed outside the window; it carries the record reference just as the
  // bars do.
  cl->hCtrl = NewControl(dlg, &nowhere, kNoTitle, false, 0, 0, 0, scrollBarProc, 0);
  // Everything made so far is undone, leaving hList and orgPort null before null is returned.
  if (!cl->hCtrl) {
    LiveLists().erase(cl);
    LDispose(cl->hList);
    tb::DisposePort(cl->orgPort);
    cl->hList = nullptr;
    cl->orgPort = nullptr;
    return nullptr;
  }
  SetControlReference(cl->hCtrl, self);

  Rect hRect, vRect;
  GetScrollRect(cl, 17, &hRect, &vRect);
  static const unsigned char kV[2] = {1, 'v'};
  static const unsigned char kH[2] = {1, 'h'};
  cl->vScroll = NewControl(dlg, &vRect, kV, bAlwaysShowScroll, 0, 0, 0, scrollBarProc, 0);
  cl->hScroll = NewControl(dlg, &hRect, kH, bAlwaysShowScroll, 0, 0, 0, scrollBarProc, 0);
  SetControlReference(cl->vScroll, self);
  SetControlReference(cl->hScroll, self);
  // The bars start visible only for a visible list that always shows them; otherwise they start
  // hidden.
  if (!(bVisible && bAlwaysShowScroll)) {
    SetControlVisibility(cl->vScroll, false, false);
    SetControlVisibility(cl->hScroll, false, false);
  }
  CSetControlViewSize(cl);

  cl->divProc = NewControlActionUPP(DragDividerProc);
  cl->btnProc = NewControlActionUPP(DragBtnProc);
  cl->scrProc = NewControlActionUPP(DragScrollProc);
  static const EventTypeSpec kWheel{kEventClassMouse, kEventMouseWheelMoved};
  // The handler receives the record itself, and its reference is kept in wheel for removal in
  // CLDestroy.
  InstallWindowEventHandler(dlg, WheelOverList, 1, &kWheel, cl, &cl->wheel);
  cl->bSortCase = 1;
  cl->bMultiSel = bMultiSel;
  cl->header.num = 1;
  // A part of -1 matches no column, so DrawHeader draws no button as pushed.
  cl->divide = cl->part = -1;
  cl->selShape = 0;
  cl->bAlwaysShowScroll = bAlwaysShowScroll;
  // Every picture slot starts at -1; DrawHeader draws nothing until slots 0 to 2 are given.
  for (SInt16& id : cl->pictID) id = -1;
  Activate(cl, 0);

  // The colour slots are used as follows: 0 fills the corner between the bars, 1 is the body's
  // background, 2 to 5 are the header title colours that DrawHeader chooses among, and 6 is the
  // frame.
  cl->anyColor[2] = rgbBlack;
  cl->anyColor[3] = rgbBlack;
  cl->anyColor[4] = rgbWhite;
  cl->anyColor[5] = rgbGray;
  cl->anyColor[6] = rgbBlack;
  cl->anyColor[0] = rgbWhite;
  // Slot 0 starts white and then takes the window's content colour.
  GetWindowContentColor(dlg, &cl->anyColor[0]);
  cl->anyColor[1] = rgbWhite;

  cl->bShow = 0;
  CLShow(cl, bVisible);

  // The default font is the private port's, read after CLShow; cells and columns copy it when they
  // are made.
  cl->defFont = FONT_SET{GetPortTextFont(cl->orgPort), GetPortTextFace(cl->orgPort), GetPortTextSize(cl->orgPort)};
  cl->defColor = COLOR_SET{rgbWhite, rgbKorvaBlue, rgbWhite, rgbBlack, rgbWhite, rgbGray};

  // Deletes the creation row, so the list begins with no rows.
  CSetDrawingMode(cl->hList, 0);
  LDelRow(1, 0, cl->hList);
  CSetDrawingMode(cl->hList, 2);
  return cl;
}

// CLDestroy releases the contents first, then the record's own block is freed; use this only for
// records that came from CLNew.
void CLDispose(CLIST_DATA* clData) {
  if (!clData) return;
  CLDestroy(clData);
  DisposePtr(reinterpret_cast<Ptr>(clData));
}

// The record is unregistered first, so OwnerOf no longer returns it while its parts are released.
void CLDestroy(CLIST_DATA* clData) {
  if (!clData) return;
  CLIST_DATA* cl = clData;
  LiveLists().erase(cl);
  if (cl->wheel) RemoveEventHandler(cl->wheel);
  cl->wheel = nullptr;
  if (cl->hList) {
    // Each row's arrays are freed before the list is disposed, because the list holds only the
    // pointers.
    const int rows = PlatformRows(cl);
    for (int r = 0; r < rows; ++r) {
      CCELL_DATA rec;
      if (GetRecord(cl, r, &rec)) FreeRecord(rec);
    }
    LDispose(cl->hList);
    cl->hList = nullptr;
  }
  if (cl->orgPort) tb::DisposePort(cl->orgPort);
  cl->orgPort = nullptr;
  Release(cl->header.title);
  Release(cl->header.width);
  Release(cl->flag);
  Release(cl->font);
  // The action procedures are only nulled here.
  cl->divProc = cl->btnProc = cl->scrProc = nullptr;
}

// Returns -1 when there is no record and -2 when there is no list; otherwise it returns the column
// count after the call.
SInt16 CLAddColumn(CLIST_DATA* clData, ConstStr255Param str, SInt16 width, SInt16 kind) {
  if (!clData) return -1;
  if (!clData->hList) return -2;
  CLIST_DATA* cl = clData;
  str = OrEmpty(str);
  // No title block means no columns yet. The first call fills column 0, whose count of 1 CLCreate
  // already set.
  const bool first = cl->header.title == nullptr;
  const int index = first ? 0 : cl->header.num;
  // Keeps the column count within SInt16.
  if (index >= 32767) return cl->header.num;

  // Everything is made first, so a shortage of memory changes nothing.
  const Size oldTitles = first ? 0 : GetPtrSize(cl->header.title);
  // Titles are length-prefixed strings packed end to end, and the new title is appended. "Name" (5
  // bytes) followed by "Size" makes a 10-byte block.
  Ptr titles = NewPtrClear(oldTitles + 1 + str[0]);
  auto* widths = Regrow<SInt16>(cl->header.width, index, index + 1);
  auto* flags = Regrow<SInt16>(cl->flag, index, index + 1);
  auto* fonts = Regrow<FONT_SET>(cl->font, index, index + 1);
  if (!titles || !widths || !flags || !fonts) {
    DisposePtr(titles);
    Release(widths);
    Release(flags);
    Release(fonts);
    // When memory runs short, every old array is kept and the current column count is reported.
    return SInt16(RealColumns(cl));
  }
  if (oldTitles) std::memcpy(titles, cl->header.title, std::size_t(oldTitles));
  std::memcpy(titles + oldTitles, str, std::size_t(1 + str[0]));
  widths[index] = width;
  // A column not marked kCLNoHeader gets kCLHeaderShown added; CLGetColumnWidth checks that bit on
  // column 0.
  flags[index] = (kind & kCLNoHeader) ? kind : SInt16(kind | kCLHeaderShown);
  fonts[index] = cl->defFont;

  if (first && PlatformRows(cl) > 0) {
    // Rows made before the first column keep their numbers: the reserved
    // header row goes in front of them.
    CSetDrawingMode(cl->hList, 0);
    LAddRow(1, 0, cl->hList);
    CSetDrawingMode(cl->hList, 2);
  }
  // The old arrays are freed only once every new one is ready, so a failure above never leaves a
  // field freed.
  Release(cl->header.title);
  Release(cl->header.width);
  Release(cl->flag);
  Release(cl->font);
  cl->header.title = titles;
  cl->header.width = widths;
  cl->flag = flags;
  cl->font = fonts;
  // The first column brings in the header strip, so the vertical bar's top moves down by the
  // header height. Later columns widen every row and raise the count.
  if (first) {
    Rect b;
    GetControlBounds(cl->vScroll, &b);
    b.top = SInt16(b.top + cl->header.height);
    SetControlBounds(cl->vScroll, &b);
  } else {
    // Each row gets an empty text, plus the default font and colour, for the new column.
    SetCellDefault(cl, SInt16(index));
    cl->header.num = SInt16(index + 1);
  }
  CSetDrawingMode(cl->hList, 0);
  // The bars are readjusted with drawing off, and then the header is redrawn to show the new
  // column.
  CLAdjustScrollBar(cl, 1);
  CSetDrawingMode(cl->hList, 2);
  CLUpdateHeader(cl);
  return cl->header.num;
}

// This assumes each row holds index columns: Regrow copies that many entries and adds one zeroed
// entry. A row with no record, or whose growth fails, keeps its old size.
void clist::SetCellDefault(CLIST_DATA* clData, SInt16 index) {
  if (!HasList(clData) || index < 0) return;
  CLIST_DATA* cl = clData;
  const int rows = PlatformRows(cl);
  for (int r = 0; r < rows; ++r) {
    CCELL_DATA rec;
    if (!GetRecord(cl, r, &rec) || !rec.str) continue;
    const int n = index + 1;
    const Size oldSize = GetPtrSize(rec.str);
    // One extra zero byte appends an empty text after the old ones.
    Ptr str = NewPtrClear(oldSize + 1);  // the new cell's empty text
    auto* font = Regrow<FONT_SET>(rec.font, index, n);
    auto* color = Regrow<COLOR_SET>(rec.color, index, n);
    auto* flag = Regrow<UInt8>(rec.flag, index, n);
    if (!str || !font || !color || !flag) {
      DisposePtr(str);
      Release(font);
      Release(color);
      Release(flag);
      continue;
    }
    std::memcpy(str, rec.str, std::size_t(oldSize));
    font[index] = cl->defFont;
    color[index] = cl->defColor;
    flag[index] = 0;
    // The old arrays are freed only after all the new ones exist, and then the row's record is
    // rewritten.
    FreeRecord(rec);
    rec.str = str;
    rec.font = font;
    rec.color = color;
    rec.flag = flag;
    PutRecord(cl, r, rec);
  }
}

// Works only for a list with column flags. Negative heights become 0, and resizing to the same
// rectangle lays the parts out again.
void CLSetColumnHeight(CLIST_DATA* clData, SInt16 height) {
  if (!HasList(clData) || !clData->flag) return;
  clData->header.height = std::max<SInt16>(height, 0);
  const Rect r = clData->rect;
  CLResize(clData, &r);
}

SInt16 CLGetColumnWidth(CLIST_DATA* clData, SInt16 labelNum) {
  if (!clData) return -1;
  // The error codes are -1 for no record, -2 for no header shown on column 0, -3 for no widths,
  // and -4 for an index outside the columns.
  if (!clData->flag || !(clData->flag[0] & kCLHeaderShown)) return -2;
  if (!clData->header.width) return -3;
  if (labelNum < 0 || labelNum >= clData->header.num) return -4;
  return clData->header.width[labelNum];
}

SInt16 CLGetCellHeight(CLIST_DATA* clData) {
  if (!clData) return -1;
  if (!clData->hList) return -2;
  return SInt16(RowHeight(clData));
}

// Slot 0 is the normal header button, slot 1 the sorted column's button, and slot 2 a pushed
// button; DrawHeader needs all three.
void CLSetHeaderPictID(CLIST_DATA* clData, SInt16 pictID, SInt16 sortPictID, SInt16 pushedPictID) {
  if (!clData) return;
  clData->pictID[0] = pictID;
  clData->pictID[1] = sortPictID;
  clData->pictID[2] = pushedPictID;
}

void CLSetHeaderSortPictID(CLIST_DATA* clData, SInt16 upPictID, SInt16 upPushedPictID, SInt16 downPictID,
                           SInt16 downPushedPictID) {
  if (!clData) return;
  // Slots 4 and 5 are the marks drawn while sortStatus is 0, and slots 6 and 7 those drawn while
  // it is 1; the second slot of each pair is used for a pushed button.
  clData->pictID[4] = upPictID;
  clData->pictID[5] = upPushedPictID;
  clData->pictID[6] = downPictID;
  clData->pictID[7] = downPushedPictID;
}

void CLSetHeaderColor(CLIST_DATA* clData, const RGBColor* rgbNormal, const RGBColor* rgbPush,
                      const RGBColor* rgbHilite, const RGBColor* rgbDisable) {
  // The slots follow DrawHeader's choice: 2 for other columns, 3 for the sorted column, 4 for a
  // pushed one, and 5 while the header is disabled.
  SetAnyColor(clData, rgbNormal, 2);
  SetAnyColor(clData, rgbPush, 3);
  SetAnyColor(clData, rgbHilite, 4);
  SetAnyColor(clData, rgbDisable, 5);
}
void CLSetFrameColor(CLIST_DATA* clData, const RGBColor* rgb) { SetAnyColor(clData, rgb, 6); }
void CLSetBkColor(CLIST_DATA* clData, const RGBColor* rgb) { SetAnyColor(clData, rgb, 1); }

// Sets one column's text in a row. A row past the end is created along with every row before it,
// and the cell's font and colour are reset to the defaults.
void CLSetCellOne(CLIST_DATA* clData, Cell cell, ConstStr255Param str) {
  if (!HasList(clData)) return;
  CLIST_DATA* cl = clData;
  str = OrEmpty(str);
  const int cols = ColumnCount(cl);
  if (cell.h < 0 || cell.h >= cols || cell.v < 0) return;
  // The platform row is capped so that a count of p + 1 rows still fits in SInt16.
  const int p = cell.v + RowShift(cl);
  if (p > 32766) return;
  CCELL_DATA rec;
  if (p >= PlatformRows(cl)) {
    if (cell.h != 0) {
      // Column 0 makes the row, every text empty. Only that column is
      // asked for: when the row is refused, asking the others in turn
      // would have each ask the rest again, without end.
      CLSetCellOne(cl, Cell{cell.v, 0}, nullptr);
      if (p >= PlatformRows(cl)) return;  // refused
    } else {
      // A new row must keep the stored records within kRowDataLimit bytes.
      if ((RecordCount(cl) + 1) * kRowRecordBytes > kRowDataLimit) return;
      const int rows = PlatformRows(cl);
      CSetDrawingMode(cl->hList, 0);
      // Adds exactly enough rows after the last one: with 3 rows and p 5, three rows are inserted
      // at row 3.
      LAddRow(SInt16(p + 1 - rows), SInt16(rows), cl->hList);
      CSetDrawingMode(cl->hList, 2);
      // The platform list can refuse to add rows; in that case the row is absent and nothing is
      // stored.
      if (p >= PlatformRows(cl)) return;
    }
  }
  const bool hadRecord = GetRecord(cl, p, &rec);
  // A row that has no record must also pass the size limit before a record is made for it.
  if (!hadRecord && (RecordCount(cl) + 1) * kRowRecordBytes > kRowDataLimit) return;
  if (!rec.str && !MakeNewRecord(cl, rec)) return;
  Ptr texts = ReplaceText(rec, cols, cell.h, str);
  if (!texts) return;
  DisposePtr(rec.str);
  rec.str = texts;
  if (rec.font) rec.font[cell.h] = cl->defFont;
  if (rec.color) rec.color[cell.h] = cl->defColor;
  // The cell takes the flag of the row's first column.
  if (rec.flag) rec.flag[cell.h] = rec.flag[0];
  CSetDrawingMode(cl->hList, 0);
  LSetCell(&rec, sizeof rec, Cell{SInt16(p), 0}, cl->hList);
  // The bars are readjusted to follow the changed content.
  CLAdjustScrollBar(cl, 0);
  CSetDrawingMode(cl->hList, 2);
}

// Copies one text as a length-prefixed, zero-ended string. On entry *dataLen is the buffer size,
// and on return it is the length plus one; a size of 10 allows at most 8 text bytes. Returns 0 on
// success.
SInt16 CLGetCellOne(CLIST_DATA* clData, StringPtr str, SInt16* dataLen, Cell cell) {
  if (!clData) return -1;
  if (!clData->hList) return -2;
  if (!str || !dataLen || *dataLen < 2) return -4;
  if (cell.h < 0 || cell.h >= ColumnCount(clData)) return -2;
  CCELL_DATA rec;
  // Returns -3 for a row before 0 or a row without a record.
  if (cell.v < 0 || !GetRecord(clData, cell.v + RowShift(clData), &rec)) return -3;
  const UInt8* text = CellText(rec, cell.h);
  const std::size_t len = pstr::cutLength(pstr::view(text), std::size_t(*dataLen - 2));
  str[0] = UInt8(len);
  if (len) std::memcpy(str + 1, text + 1, len);
  str[1 + len] = 0;
  *dataLen = SInt16(len + 1);
  return 0;
}

// Copies the row's raw record bytes, not its texts; *dataLen gives the room on entry and the bytes
// copied on return. A null dataPtr or a negative row yields length 0 and still returns success.
SInt16 CLGetCell(CLIST_DATA* clData, void* dataPtr, SInt16* dataLen, Cell cell) {
  if (!clData) return -1;
  if (!clData->hList) return -2;
  if (!dataLen) return -4;
  if (!dataPtr || cell.v < 0) {
    *dataLen = 0;
    return 0;
  }
  LGetCell(dataPtr, dataLen, Cell{SInt16(cell.v + RowShift(clData)), 0}, clData->hList);
  return 0;
}

SInt16 CLGetCount(CLIST_DATA* clData) {
  if (!clData) return -1;
  if (!clData->hList) return -2;
  // Counts the rows the caller sees, never fewer than 0.
  return SInt16(std::max(0, PlatformRows(clData) - RowShift(clData)));
}

// A count of 0 deletes every row; otherwise up to count rows from rowNum are deleted, cut to the
// rows that exist.
void CLDelRow(CLIST_DATA* clData, SInt16 count, SInt16 rowNum) {
  if (!HasList(clData)) return;
  CLIST_DATA* cl = clData;
  const int rows = PlatformRows(cl);
  int from = 0, n = rows;
  if (count != 0) {
    if (count < 0 || rowNum < 0) return;
    from = rowNum + RowShift(cl);
    // n is cut to the rows that remain, so a range past the end deletes fewer rows or none.
    n = std::min<int>(count, rows - from);
  }
  if (n < 1) return;
  // Every record of the range goes, also those behind rows that never got
  // one.
  for (int r = from; r < from + n; ++r) {
    CCELL_DATA rec;
    if (GetRecord(cl, r, &rec)) FreeRecord(rec);
  }
  const Cell anchor = LLastClick(cl->hList);
  CGrafPtr listPort = GetListPort(cl->hList);
  // The list is given the private port while rows are deleted, and gets its own port back
  // afterwards.
  SetListPort(cl->hList, cl->orgPort);
  CSetDrawingMode(cl->hList, 0);
  // For a count of 0, the platform's count of 0, meaning all rows, is passed on.
  LDelRow(count == 0 ? 0 : SInt16(n), SInt16(from), cl->hList);
  CSetDrawingMode(cl->hList, 2);
  SetListPort(cl->hList, listPort);
  CSetDrawingMode(cl->hList, 0);
  CLAdjustScrollBar(cl, 1);
  CSetDrawingMode(cl->hList, 2);
  // The anchor keeps its place; one left behind the end moves to the last
  // row, and an empty list starts again at the top.
  const int left = CLGetCount(cl);
  Cell fixed = anchor;
  if (left == 0)
    fixed = Cell{0, 0};
  else if (anchor.v >= PlatformRows(cl) || anchor.v < 0)
    fixed = Cell{SInt16(PlatformRows(cl) - 1), 0};
  SetListLastClick(cl->hList, &fixed);
}

// Only a row that has a record takes a reference; any other row is left unchanged.
void CLSetReference(CLIST_DATA* clData, SInt16 row, long ref) {
  if (!HasList(clData) || row < 0) return;
  CCELL_DATA rec;
  const int p = row + RowShift(clData);
  if (!GetRecord(clData, p, &rec)) return;
  rec.ref = ref;
  PutRecord(clData, p, rec);
}

long CLGetReference(CLIST_DATA* clData, SInt16 row) {
  if (!HasList(clData) || row < 0) return 0;
  CCELL_DATA rec;
  // Returns 0 for a missing row, so a stored 0 and a missing row look the same.
  return GetRecord(clData, row + RowShift(clData), &rec) ? rec.ref : 0;
}

// A null argument leaves that part unchanged. The defaults change first, then every existing
// cell's font; the font arrays are changed in place, so no record is rewritten and nothing is
// redrawn.
void CLSetFont(CLIST_DATA* clData, const SInt16* txFont, const Style* txFace, const SInt16* txSize) {
  if (!clData) return;
  CLIST_DATA* cl = clData;
  if (txFont) cl->defFont.txFont = *txFont;
  if (txFace) cl->defFont.txFace = *txFace;
  if (txSize) cl->defFont.txSize = *txSize;
  if (!cl->hList) return;
  const int rows = PlatformRows(cl);
  const int cols = ColumnCount(cl);
  for (int r = 0; r < rows; ++r) {
    CCELL_DATA rec;
    if (!GetRecord(cl, r, &rec) || !rec.font) continue;
    for (int c = 0; c < cols; ++c) {
      if (txFont) rec.font[c].txFont = *txFont;
      if (txFace) rec.font[c].txFace = *txFace;
      if (txSize) rec.font[c].txSize = *txSize;
    }
  }
}

// Sizes below 0 become 0, and only rows that have a record get an icon. The bars are readjusted
// because the icon changes the row's content.
void clist::SetIconData(CLIST_DATA* clData, SInt16 row, IconRef hdl, SInt16 iconID, SInt16 transform,
                        SInt16 width, SInt16 height, SInt16 iconType) {
  if (!HasList(clData) || row < 0) return;
  CCELL_DATA rec;
  const int p = row + RowShift(clData);
  if (!GetRecord(clData, p, &rec)) return;
  rec.icon.hdl = hdl;
  rec.icon.id = iconID;
  rec.icon.type = iconType;
  rec.icon.width = std::max<SInt16>(width, 0);
  rec.icon.height = std::max<SInt16>(height, 0);
  rec.transform = transform;
  PutRecord(clData, p, rec);
  CSetDrawingMode(clData->hList, 0);
  CLAdjustScrollBar(clData, 1);
  CSetDrawingMode(clData->hList, 2);
}

void CLSetCIconData(CLIST_DATA* clData, SInt16 iconID, SInt16 row, SInt16 width, SInt16 height) {
  // A resource icon is drawn by its id, so no handle is kept.
  SetIconData(clData, row, nullptr, iconID, 0, width, height, kCLIconResource);
}

void CLSetIconHandle(CLIST_DATA* clData, SInt16 row, IconRef hdl, SInt16 width, SInt16 height,
                     SInt16 transform) {
  // A handle icon ignores the id, which is stored as 0.
  SetIconData(clData, row, hdl, 0, transform, width, height, kCLIconHandle);
}

SInt16 CLGetIconID(CLIST_DATA* clData, SInt16 row) {
  if (!clData) return -1;
  if (!clData->hList) return -2;
  CCELL_DATA rec;
  // Returns -3 for a row before 0 or a row without a record; a fresh record gives id 0.
  if (row < 0 || !GetRecord(clData, row + RowShift(clData), &rec)) return -3;
  return rec.icon.id;
}

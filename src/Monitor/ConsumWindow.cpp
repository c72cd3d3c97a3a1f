// The consumables window: its record, the rows and gauges it shows for a
// decoded printer state, opening centred on its status window, refreshing
// when the values change and closing.
#include "Monitor/ConsumWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "common/AppWindows.h"
#include "common/IniFile.h"
#include "Monitor/DialogUtil.h"
#include "Monitor/StatusText.h"
#include "OT/DrawUtil.h"
#include "toolbox/fonts.h"
#include "toolbox/icons.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"
#include "toolbox/trace.h"
#include "toolbox/windows.h"

namespace {

// Template items of the dialog.
enum : DialogItemIndex {
  // Item numbers 5, 9 and 14 have no name here. Each row's item below is only its first-row
  // rectangle: rowRect moves it down for later rows.
  kItemOK = 1,
  kItemInkIcon = 2,
  kItemInkName = 3,
  kItemInkGauge = 4,
  kItemPaperIcon = 6,
  kItemPaperName = 7,
  kItemPaperGauge = 8,
  kItemPaperSize = 10,
  kItemPanel1 = 11,
  kItemDispName = 12,
  kItemDispGauge = 13,
  kItemPanel2 = 15,
  kItemSupply = 16,
  kItemZan = 17,
  kItemBoxIcon = 18,
  kItemBox = 19,
  kItemDrumSize = 20,
  kItemDrumInk = 21,
  kItemGroup = 22,
  kItemDrumInfo = 23,
};

// The records' arrays bound the counts a reply may claim.
constexpr int kMaxDrums = 2, kMaxDisposals = 2, kMaxTrays = 3;

// Clamping keeps every loop over pDrm, pDis and pPpr inside the arrays, whatever count the reply
// claims. For example, a CmDrmNum of 5 gives 2, and -1 gives 0.
int drums(const VEMOINFO& i) { return std::clamp<SInt32>(i.CmDrmNum, 0, kMaxDrums); }
int disposals(const VEMOINFO& i) { return std::clamp<SInt32>(i.CmDisNum, 0, kMaxDisposals); }
int trays(const VEMOINFO& i) { return std::clamp<SInt32>(i.CmPprNum, 0, kMaxTrays); }

// The fallback goes to Ini_Text unchanged, and the text is read from the monitor's message file,
// not from IniFileName.
std::string monText(const char* section, const char* key, const char* fallback = "") {
  return Ini_Text(section, key, fallback, MonFileName);
}

// For example, "Ink" and 2 give "Ink 2". snprintf cuts a name that would pass the 300-byte buffer.
std::string numbered(const std::string& name, int n) {
  char text[300];
  std::snprintf(text, sizeof text, "%s %d", name.c_str(), n);
  return text;
}

// The paper texts may hold "\n" pairs meant as line breaks.
std::string paperText(std::string text) {
  // The added NUL gives SetKaigyou a terminated buffer of size - 1 characters. Then strlen trims
  // the string at the first NUL, so any in-place shortening is taken up.
  text.push_back('\0');
  SetKaigyou(text.data(), int(text.size() - 1));
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Row 0 is the item itself. Row n lies n * kConsumRowStep pixels lower, so one template item
// serves every row of its kind.
Rect rowRect(DialogRef d, DialogItemIndex item, SInt16 row) {
  Rect r{};
  Get_Dialog_Item_Rect(d, item, &r);
  OffsetRect(&r, 0, SInt16(row * kConsumRowStep));
  return r;
}

// The text passes through a Str255, so pstr::set decides what happens to text longer than 255
// bytes. It is drawn left-aligned.
void drawText(DialogRef d, const std::string& text, const Rect& r) {
  Str255 p;
  pstr::set(p, sizeof p, text);
  // Every area was cleared (or painted white) before the texts.
  Draw_String_User_Rect(d, p, &r, kDrawLeft, 0, false);
}

// Icon 0 means "no icon". Disposal rows carry 0, so nothing is drawn for them.
void drawIcon(DialogRef d, const Rect& r, SInt16 icon) {
  if (icon) Draw_Rect_Icon(d, &r, icon);
}

// The gauge in a rectangle of the picture's own size at the item's corner.
void drawGauge(DialogRef d, const Rect& item, SInt16 pict, bool unknownText) {
  // Without the picture, r stays the whole item rectangle and no gauge is drawn, but the unknown
  // text below is still written over r.
  Rect r = item;
  if (PicHandle pic = GetPicture(pict)) {
    Rect frame;
    QDGetPictureBounds(pic, &frame);
    r.right = SInt16(r.left + (frame.right - frame.left));
    r.bottom = SInt16(r.top + (frame.bottom - frame.top));
    DrawPicture(pic, &r);
  }
  if (unknownText) drawText(d, monText("[MASTER]", "UNKNOWN="), r);
}

// This draws an icon, a name and a gauge, each at the row's offset. The master and ink rows use it
// directly.
void DrawMasterRemaining(DialogRef d, const ConsumRow& row) {
  drawIcon(d, rowRect(d, row.iconItem, row.row), row.icon);
  drawText(d, row.name, rowRect(d, row.nameItem, row.row));
  drawGauge(d, rowRect(d, row.gaugeItem, row.row), row.gauge, row.unknownText);
}

void DrawInkRemaining(DialogRef d, const ConsumRow& row) { DrawMasterRemaining(d, row); }

// Paper rows add the "(size)" text beside the gauge.
void DrawPaperRemaining(DialogRef d, const ConsumRow& row) {
  DrawMasterRemaining(d, row);
  drawText(d, row.size, rowRect(d, row.sizeItem, row.row));
}

// Disposal rows have no icon item, so only the name and gauge are drawn.
void DrawDispRemaining(DialogRef d, const ConsumRow& row) {
  drawText(d, row.name, rowRect(d, row.nameItem, row.row));
  drawGauge(d, rowRect(d, row.gaugeItem, row.row), row.gauge, row.unknownText);
}

// The key is built from DrmSiz; for example, 3 gives "SIZEB03=". A missing key yields the empty
// fallback.
std::string drumSize(const DRMINFO& drum) {
  char key[16];
  std::snprintf(key, sizeof key, "SIZEB%02d=", drum.DrmSiz);
  return monText("[DETAIL]", key);
}

// The key is built from DrmCol; for example, 2 gives "INK02=". A missing key yields a single
// space.
std::string inkName(const DRMINFO& drum) {
  char key[16];
  std::snprintf(key, sizeof key, "INK%02d=", drum.DrmCol);
  return monText("[INK]", key, " ");
}

// One line is drawn per counted drum, at row i of the two drum items. A lone drum's label has no
// number ("label : size"); with two drums the labels read "label1 : size" and "label2 : size".
void DrawDramRemaining(DialogRef d, const VEMOINFO& info) {
  const std::string label = monText("[INFORMATION]", "DRAM=", "Dram :");
  const int n = drums(info);
  for (int i = 0; i < n; ++i) {
    char text[600];
    if (n == 1)
      std::snprintf(text, sizeof text, "%s : %s", label.c_str(), drumSize(info.pDrm[i]).c_str());
    else
      std::snprintf(text, sizeof text, "%s%d : %s", label.c_str(), i + 1, drumSize(info.pDrm[i]).c_str());
    drawText(d, text, rowRect(d, kItemDrumSize, SInt16(i)));
    const std::string ink = inkName(info.pDrm[i]);
    Rect r = rowRect(d, kItemDrumInk, SInt16(i));
    // With one drum, the ink rectangle is narrowed to the text's width plus 4 pixels, measured in
    // the port's current font, but it is never widened.
    if (n == 1) r.right = SInt16(std::min<int>(r.right, r.left + TextWidth(ink.data(), 0, short(ink.size())) + 4));
    drawText(d, ink, r);
  }
}

// The record is the refcon that ConDlgProc sets after opening, so events that come earlier find
// null, and every handler checks for that.
CONSUM_WND_INFO* recordOf(DialogRef d) { return d ? static_cast<CONSUM_WND_INFO*>(Get_Usr_Window_RefCon(d)) : nullptr; }

// Only OK closes the window. Every item answers true.
Boolean Handle_Consum_Select_Item(DialogRef d, EventRecord*, DialogItemIndex item) {
  if (item == kItemOK)
    if (CONSUM_WND_INFO* rec = recordOf(d)) Exit_Consum_Dialog(rec);
  return true;
}

// The values are drawn from the record's own copy, before DrawDialog draws the template items.
// With no record, only the items are drawn.
short Handle_Consum_Window_Updata(DialogRef d, EventRecord*) {
  CONSUM_WND_INFO* rec = recordOf(d);
  WindowRef w = GetDialogWindow(d);
  BeginUpdate(w);
  Set_Content_Color(d);
  if (rec) Load_Value_Balance_Setup(rec, &rec->PrinterInfo);
  DrawDialog(d);
  EndUpdate(w);
  return 1;
}

short Handle_Consum_Window_Active(DialogRef d, EventRecord* event) {
  Handle_Window_Active(d, event);
  return 1;
}

// Closing the window goes through the same path as OK.
short Handle_Consum_Window_Close(DialogRef d, EventRecord*) {
  if (CONSUM_WND_INFO* rec = recordOf(d)) Exit_Consum_Dialog(rec);
  return 1;
}

// This compares all kMaxDrums slots, not just the counted ones, so a change in an uncounted slot
// also counts as a change. The other two comparisons do the same.
bool sameDrums(const VEMOINFO& a, const VEMOINFO& b) {
  for (int i = 0; i < kMaxDrums; ++i) {
    const DRMINFO &x = a.pDrm[i], &y = b.pDrm[i];
    if (x.InkRm != y.InkRm || x.DrmSiz != y.DrmSiz || x.DrmCol != y.DrmCol || x.DrmDens != y.DrmDens ||
        x.DrmInfo != y.DrmInfo)
      return false;
  }
  return true;
}

bool sameDisposals(const VEMOINFO& a, const VEMOINFO& b) {
  for (int i = 0; i < kMaxDisposals; ++i)
    if (a.pDis[i].DisRm != b.pDis[i].DisRm || a.pDis[i].HanMax != b.pDis[i].HanMax) return false;
  return true;
}

bool sameTrays(const VEMOINFO& a, const VEMOINFO& b) {
  for (int i = 0; i < kMaxTrays; ++i) {
    const PPRINFO &x = a.pPpr[i], &y = b.pPpr[i];
    if (x.PprType != y.PprType || x.PprTray != y.PprTray || x.PprRm != y.PprRm || x.PprSiz != y.PprSiz ||
        x.PprQty != y.PprQty)
      return false;
  }
  return true;
}

}  // namespace

// Levels 0 to 10 pick pictures 200 to 210. With fill the order is reversed; for example, level 3
// gives 203, or 207 with fill. Any other level gives 211 with the unknown text, except a master
// level of 15, which shows 211 without it.
void Consum_Gauge(int level, bool master, bool fill, SInt16* pict, bool* unknownText) {
  *unknownText = false;
  if (level >= 0 && level <= 10) {
    *pict = SInt16(fill ? 210 - level : 200 + level);
    return;
  }
  *pict = 211;
  *unknownText = !(master && level == 15);
}

// IcType below 4 gives 0, and the caller then clears the item. Otherwise CmMasterInfo is summed
// with each counted drum's DrmInfo: a zero sum with a MainStsErr other than 5 gives 488, and
// anything else gives 486.
SInt16 SetConsumableIcon(const VEMOINFO& info) {
  if (info.IcType < 4) return 0;
  int supply = info.CmMasterInfo;
  for (int i = 0; i < drums(info); ++i) supply += info.pDrm[i].DrmInfo;
  return supply == 0 && info.MainStsErr != 5 ? 488 : 486;
}

// Rows come in the order master, inks, trays, disposals. Their count is 1 + drums + trays +
// disposals, the same as sumCount.
std::vector<ConsumRow> Consum_Rows(const VEMOINFO& info) {
  std::vector<ConsumRow> rows;
  auto add = [&](ConsumRow r, int level, bool master, bool fill) {
    Consum_Gauge(level, master, fill, &r.gauge, &r.unknownText);
    rows.push_back(std::move(r));
  };
  // The master row is row 0 of the ink items, with icon 518. It always exists, whatever the
  // counts.
  add({kItemInkIcon, kItemInkName, kItemInkGauge, 0, 0, 518, monText("[MASTER]", "MASTER="), 0, false, {}},
      info.CmMasterRm, true, false);
  const std::string ink = monText("[INK]", "INK=");
  // Ink rows start at row 1, below the master row. Only when there are several drums does each
  // name get its number.
  for (int i = 0; i < drums(info); ++i)
    add({kItemInkIcon,
         kItemInkName,
         kItemInkGauge,
         0,
         SInt16(i + 1),
         519,
         drums(info) == 1 ? ink : numbered(ink, i + 1),
         0,
         false,
         {}},
        info.pDrm[i].InkRm, false, false);
  // The first tray is named by "DTRAY00=". The others use "DTRAY01=" with their index; three trays
  // give DTRAY00, "DTRAY01 1" and "DTRAY01 2". Icon 516 marks the first tray and 517 the rest.
  for (int i = 0; i < trays(info); ++i) {
    const PPRINFO& p = info.pPpr[i];
    const std::string name =
        i == 0 || trays(info) == 1 ? monText("[PAPER]", "DTRAY00=") : numbered(monText("[PAPER]", "DTRAY01="), i);
    char key[16];
    std::snprintf(key, sizeof key, "SIZE%03d=", p.PprSiz);
    const std::string size =
        monText("[PAPER]", key, (monText("[PAPER]", "SIZE\?\?\?=") + std::to_string(p.PprSiz)).c_str());
    add({kItemPaperIcon, kItemPaperName, kItemPaperGauge, kItemPaperSize, SInt16(i), SInt16(i == 0 ? 516 : 517),
         paperText(name), 0, false, "(" + paperText(size) + ")"},
        p.PprRm, false, false);
  }
  // Disposal gauges use the reversed, fill order.
  const std::string disp = monText("[DISPOSAL]", "DISP=");
  for (int i = 0; i < disposals(info); ++i)
    add({0,
         kItemDispName,
         kItemDispGauge,
         0,
         SInt16(i),
         0,
         disposals(info) == 1 ? disp : numbered(disp, i + 1),
         0,
         false,
         {}},
        info.pDis[i].DisRm, false, true);
  return rows;
}

// A record already in use is refused with 0, so a second open leaves the first window as it is.
short Get_Consum_Table(CONSUM_WND_INFO* rec, DialogRef statusDlg, const VEMOINFO* info) {
  if (rec->using_ == 1) return 0;
  rec->parentDlg = statusDlg;
  rec->using_ = 1;
  rec->PrinterInfo = *info;
  rec->sumCount = SInt16(trays(*info) + disposals(*info) + drums(*info) + 1);
  return 1;
}

short ConDlgProc(CONSUM_WND_INFO* rec, DialogRef statusDlg, const VEMOINFO* info, SInt16) {
  if (!rec || !info || !Get_Consum_Table(rec, statusDlg, info)) return 0;
  Str255 title;
  CopyCStringToPascal(Ini_Text("[TITLE]", "CONSUMABLES=", "Consumables").c_str(), title);
  rec->dlg = Open_Usr_Dialog(kConsumDialogID, title, Handle_Consum_Select_Item, Handle_Consum_Window_Updata, nullptr,
                             Handle_Consum_Window_Active, Handle_Consum_Window_Close, nullptr);
  // Clearing using_ and parentDlg lets a later open try again.
  if (!rec->dlg) {
    tb::TraceRefusal("monitor", "the consumables window cannot be made");
    rec->using_ = 0;
    rec->parentDlg = nullptr;
    return 0;
  }
  // These preset values are what Get_Font_Data2 starts from.
  rec->fontID = 0;
  rec->fontFace = 0;
  rec->fontSize = 10;
  Get_Font_Data2("CONSUMFONT=", &rec->fontID, &rec->fontFace, &rec->fontSize, IniFileName);
  WindowRef w = GetDialogWindow(rec->dlg);
  {
    // The font is set on the window's port; PortSaver puts the previous port back when the block
    // ends.
    tb::PortSaver saver(GetWindowPort(w));
    TextFont(rec->fontID);
    TextFace(rec->fontFace);
    TextSize(rec->fontSize);
  }
  Set_Content_Color(rec->dlg);
  Set_Usr_Window_RefCon(rec->dlg, rec);
  Set_String_To_Item(rec->dlg, kItemOK, "OK=", "[BUTTON]", IniFileName);
  SetDialogDefaultItem(rec->dlg, kItemOK);
  Rect parent{}, mine{};
  GetWindowBounds(GetDialogWindow(statusDlg), kWindowContentRgn, &parent);
  GetWindowBounds(w, kWindowContentRgn, &mine);
  // The window is centred on the status window's content. For example, a parent spanning 100..500
  // and a 200-pixel-wide window give h = 300 - 100 = 200. h is kept at 0 or more, and v at 20 or
  // more.
  const int h = (parent.left + parent.right) / 2 - (mine.right - mine.left) / 2;
  const int v = (parent.top + parent.bottom) / 2 - (mine.bottom - mine.top) / 2;
  MoveWindow(w, SInt16(std::max(h, 0)), SInt16(std::max(v, 20)), false);
  ShowWindow(w);
  SelectWindow(w);
  return 1;
}

// It returns 0 when the window is not open or nothing compared has changed. Fields outside this
// comparison, such as IcType and MainStsErr, do not trigger a redraw on their own.
short Refresh_Consum_Printer_Info(CONSUM_WND_INFO* rec, const VEMOINFO* info) {
  if (!rec || !info || rec->using_ != 1) return 0;
  const VEMOINFO& old = rec->PrinterInfo;
  if (sameDrums(old, *info) && sameDisposals(old, *info) && sameTrays(old, *info) &&
      old.CmMasterRm == info->CmMasterRm && old.CmMasterInfo == info->CmMasterInfo && old.CmDrmNum == info->CmDrmNum &&
      old.CmDisNum == info->CmDisNum && old.CmPprNum == info->CmPprNum)
    return 0;
  // The copy is stored before the invalidation, so the update event draws the new values.
  rec->PrinterInfo = *info;
  rec->sumCount = SInt16(trays(*info) + disposals(*info) + drums(*info) + 1);
  if (rec->dlg) {
    WindowRef w = GetDialogWindow(rec->dlg);
    Rect all;
    GetPortBounds(GetWindowPort(w), &all);
    InvalWindowRect(w, &all);
  }
  return 1;
}

short Refresh_Consum_Printer_Info(DialogRef dlg, const VEMOINFO* info) {
  return Refresh_Consum_Printer_Info(recordOf(dlg), info);
}

// Clearing using_ and dlg lets ConDlgProc open the window again. A null record still answers 1.
short Exit_Consum_Dialog(CONSUM_WND_INFO* rec) {
  if (!rec) return 1;
  if (rec->dlg) Close_Usr_Dialog(rec->dlg);
  rec->using_ = 0;
  rec->dlg = nullptr;
  rec->parentDlg = nullptr;
  return 1;
}

// The record's font is set again on each call, because drawing and TextWidth measure in the port's
// current font.
void Load_Value_Balance_Setup(CONSUM_WND_INFO* rec, const VEMOINFO* info) {
  DialogRef d = rec->dlg;
  if (!d) return;
  tb::PortSaver saver(GetDialogPort(d));
  TextFont(rec->fontID);
  TextFace(rec->fontFace);
  TextSize(rec->fontSize);
  Clear_Dialog_Item_Area(d, kItemGroup);
  // Each panel is painted white, then framed one pixel outside its rectangle in black.
  for (DialogItemIndex panel : {kItemPanel1, kItemPanel2}) {
    Rect r{};
    Get_Dialog_Item_Rect(d, panel, &r);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&r);
    ForeColor(blackColor);
    InsetRect(&r, -1, -1);
    FrameRect(&r);
  }
  if (const SInt16 icon = SetConsumableIcon(*info))
    Draw_Item_Icon(d, kItemSupply, icon);
  else
    Clear_Dialog_Item_Area(d, kItemSupply);
  Rect r{};
  Get_Dialog_Item_Rect(d, kItemZan, &r);
  drawText(d, Ini_Text("[LABEL]", "STC_ZAN="), r);
  Draw_Item_Icon(d, kItemBoxIcon, 489);
  Get_Dialog_Item_Rect(d, kItemBox, &r);
  drawText(d, Ini_Text("[LABEL]", "STC_BOX="), r);
  Get_Dialog_Item_Rect(d, kItemGroup, &r);
  FrameRect(&r);
  const std::string drumInfo = Ini_Text("[LABEL]", "STC_DRMINFO=");
  Get_Dialog_Item_Rect(d, kItemDrumInfo, &r);
  // The erased strip runs from 2 pixels left of the item across the 16-pixel icon, its 2-pixel
  // gap, the label and 22 more pixels.
  Rect clear = r;
  clear.left = SInt16(r.left - 2);
  clear.right = SInt16(r.left + 18 + TextWidth(drumInfo.data(), 0, short(drumInfo.size())) + 22);
  EraseRect(&clear);
  const Rect icon{r.top, r.left, SInt16(r.top + 16), SInt16(r.left + 16)};
  Draw_Rect_Icon(d, &icon, 515);
  Rect label = r;
  label.left = SInt16(r.left + 18);
  drawText(d, drumInfo, label);

  // With no tray the gauge's place stays as the white panel (there is no
  // picture 0 to draw there).
  for (const ConsumRow& row : Consum_Rows(*info)) {
    // Rows are dispatched by name item: ink row 0 is the master row.
    if (row.nameItem == kItemInkName)
      row.row == 0 ? DrawMasterRemaining(d, row) : DrawInkRemaining(d, row);
    else if (row.nameItem == kItemPaperName)
      DrawPaperRemaining(d, row);
    else
      DrawDispRemaining(d, row);
  }
  // Drum texts come last, outside the row list.
  DrawDramRemaining(d, *info);
}

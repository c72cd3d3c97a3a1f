// The search settings dialog of page 151: the broadcast list the search
// sends its probes to, on one TCP/IP tab. It is movable modal: while it is
// open the wizard takes no clicks. OK and Apply hand the settings to the
// wizard; Cancel puts back the state of the last Apply (or of the opening).
#include <cstdio>
#include <cstring>

#include "506Q_Lib/DialogItems.h"
#include "common/IniFile.h"
#include "common/StrConv.h"
#include "FanctionLib/CList.h"
#include "FanctionLib/ConfigDialog.h"
#include "FanctionLib/CTab.h"
#include "Installer/InstApp.h"
#include "Installer/InstWindows.h"
#include "Installer/WizardPages.h"
#include "Monitor/MonitorConfig.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"
#include "toolbox/windows.h"

namespace {

// The dialog's own resource, and the item list appended for its TCP/IP page (the page's contID,
// loaded by Load_Config_Dialog).
constexpr SInt16 kSettingsDialogID = 300, kTcpPageID = 301;
// The page area reaches 243 pixels below the tab control's item; the tab titles are 16 high and
// the broadcast list's rows 15.
constexpr SInt16 kFrameHeight = 243, kTitleHeight = 16, kRowHeight = 15;
// Entry 0 of the broadcast list is the configured broadcast address and is never shown, so the
// list on the page holds at most kBroadcastMax - 1 rows; Handle_Add_List refuses once that count
// is reached.
constexpr int kBroadcastRows = kBroadcastMax - 1;
// The dialog's own items. Load_Config_Dialog keeps only these four before it appends a page's
// items, so the page's items are numbered from 5.
enum : DialogItemIndex { kOK = 1, kCancel = 2, kApply = 3, kTabs = 4 };
// The items of page 301 once appended after the four above: 5 and 11 are labels, 6 the address
// field, 7 the list, 8 Add, 9 Delete and 10 the group frame.
enum : DialogItemIndex { kAddress = 6, kBroadList = 7, kAdd = 8, kDelete = 9, kGroup = 10 };

// The dialog, its tab control and its pages (the frame), then its own.
struct CONFIG_WND_INFO : CONFIG_FRAME {
  DialogRef ownerDlg;
  std::string fileSpec;  // the message file
  // The state as of the last Apply, or of the opening; Cancel and Close_Configuration put
  // dConfigData back to it, and updateApply compares against it.
  CONFIGURATION dConfigData;  // the whole record, so soundOpt survives
  CONFIGURATION dBackConf;
  // Made on the page's first load and disposed only by Exit_Config_Dialog, so rows typed before a
  // page change survive it.
  CLIST_DATA* broadList;
  SETUPINFO* broadData;  // the list edited: EnvInfo
  CLIST_DATA* zoneList;  // the AppleTalk page's, never made here
  Boolean checkFlag;
  // Set by Open_Configuration, which refuses while it is set; cleared when Exit_Config_Dialog
  // resets confData.
  Boolean using_;
};

// One settings dialog at a time: every handler here reads and writes this one record.
CONFIG_WND_INFO confData;
// EnvInfo as of the last Apply, or of the opening; Cancel and Close_Configuration copy it back
// into EnvInfo.
SETUPINFO backEnv{};
// Also forced to 1 by OK and Delete_Config_Dialog so that the page's values are gathered even when
// nothing changed, and cleared after each gathering.
Boolean gStatus = 0;  // the list changed since the page last gave its values

std::string text(const char* section, const char* key) { return Message_Text(section, key); }

// A note alert from the message file with the text of the given key under "[ERROR]".
void alert(const char* key) {
  Set_Alert_Dialog_Items(kAlertNote, 2, confData.fileSpec.c_str(), text("[ERROR]", key).c_str());
}

SInt16 selectedRow() { return Page_List_Selected(confData.broadList); }

// The new row goes after the current last row, its text cut to at most kBroadcastEntry - 1 bytes.
void appendRow(CLIST_DATA* list, const std::string& t) {
  Set_Page_List_Text(list, CLGetCount(list), 0, tb::CharPrefix(t, kBroadcastEntry - 1));
}

// The two records are compared by their packed bytes, not by the structs themselves.
bool sameRecord(const CONFIGURATION& a, const CONFIGURATION& b) {
  UInt8 pa[kConfigurationSize], pb[kConfigurationSize];
  PackConfiguration(a, pa);
  PackConfiguration(b, pb);
  return std::memcmp(pa, pb, sizeof pa) == 0;
}

// The counts must match first; then each entry up to the count (clamped to 0..kBroadcastMax) is
// compared over at most kBroadcastEntry bytes, so bytes after an entry's NUL do not count.
bool sameList(const SETUPINFO& a, const SETUPINFO& b) {
  if (a.tcp_count != b.tcp_count) return false;
  for (int i = 0; i < std::clamp<int>(a.tcp_count, 0, kBroadcastMax); ++i)
    if (std::strncmp(a.broadcast[i], b.broadcast[i], kBroadcastEntry) != 0) return false;
  return true;
}

// The owner is not used: the result goes to instTbl.monConfig, where the wizard reads the
// monitor's set-up.
void Set_Config_Result(DialogRef, const CONFIGURATION& config) { instTbl.monConfig = config; }

// ---- page 301 ----

int Build_Broadcast_List(CLIST_DATA* list, int count, const SETUPINFO& info) {
  // Entry 0 is skipped because it is rebuilt from brAddr when the list is read back. The count is
  // capped at kBroadcastMax.
  for (int n = 1; n < std::min(count, kBroadcastMax); ++n) {
    // One byte longer than an entry, so an entry that fills all kBroadcastEntry bytes still ends
    // in a NUL.
    char entry[kBroadcastEntry + 1] = {};
    std::memcpy(entry, info.broadcast[n], kBroadcastEntry);
    appendRow(list, entry);
  }
  return 1;
}

// Delete stays disabled until a row is selected. The list is made and filled from EnvInfo only on
// the first load; a later load just shows again the list that Delete_Config_Dialog hid, keeping
// its edits.
void Setup_TCP_Load_Value(DialogRef d) {
  Set_Item_Enabled(d, kDelete, false);
  if (!confData.broadList) {
    confData.broadList = Create_Page_List(d, kBroadList, kRowHeight, 1, 0);
    if (confData.broadList) Build_Broadcast_List(confData.broadList, EnvInfo.tcp_count, EnvInfo);
  } else {
    CLShow(confData.broadList, true);
  }
  Set_Dialog_Item_Message(d, 5, "[LABEL]", "TCPIP_00=");
  Set_Dialog_Item_Message(d, kAdd, "[BUTTON]", "ADD=");
  Set_Dialog_Item_Message(d, kDelete, "[BUTTON]", "DEL=");
  Set_Dialog_Item_Message(d, 11, "[LABEL]", "TCPIP_01=");
}

// Add checks the typed address in normal dotted form: one refused by Normal_Broadcast_Address
// gives MESSAGE_21, one already listed gives MESSAGE_23, and a full list gives MESSAGE_22. Because
// the duplicate test compares normal forms, an address typed with leading zeros matches the same
// address typed without them.
void Handle_Add_List(DialogRef d) {
  CLIST_DATA* list = confData.broadList;
  if (!list) return;
  const std::string address = Normal_Broadcast_Address(Page_Item_Text(d, kAddress));
  if (address.empty()) return alert("MESSAGE_21=");
  for (SInt16 r = 0; r < CLGetCount(list); ++r)
    if (Page_List_Text(list, r, 0) == address) return alert("MESSAGE_23=");
  if (CLGetCount(list) >= kBroadcastRows) return alert("MESSAGE_22=");
  // After sorting, the new row is found again by its text and selected on its own, then scrolled
  // into view; the field is emptied for the next address.
  CLClearSelect(list, nullptr);
  appendRow(list, address);
  CLSort(list, 0, 0);
  Cell found{0, 0};
  Str255 p;
  pstr::set(p, sizeof p, address);
  if (CLSearch(list, &found, p, true)) CLSetSelect(list, found, true, false);
  CLSelectScroll(list);
  Set_Page_Item_Text(d, kAddress, "");
  CLUpdate(list, nullptr, 0);
  // Marks the list as changed, so the default branch of Handle_Config_Select_Item rebuilds EnvInfo
  // from it.
  gStatus = 1;
}

// Nothing happens without a selected row. Delete_Page_List_Row selects the row that moves into the
// deleted row's place, or else the last row.
void deleteRow() {
  CLIST_DATA* list = confData.broadList;
  const SInt16 row = selectedRow();
  if (!list || row < 0) return;
  Delete_Page_List_Row(list, row);
  CLUpdate(list, nullptr, 0);
  gStatus = 1;
}

// Unknown items return false. For every item handled, Delete is then enabled only when a row is
// selected, so it follows selection changes made by Add, Delete and clicks alike.
Boolean Handle_TCP_Select_Item(DialogRef d, EventRecord* event, DialogItemIndex item) {
  switch (item) {
    case kAdd: Handle_Add_List(d); break;
    case kDelete: deleteRow(); break;
    case kBroadList:
      // CLMouseDown is given only mouse-down events; other events that reach the list item are
      // ignored.
      if (confData.broadList && event && event->what == mouseDown) {
        Cell cell{0, 0};
        SInt16 sortPart = -1;
        CLMouseDown(confData.broadList, event, &cell, &sortPart, false);
      }
      break;
    default: return false;
  }
  Set_Item_Enabled(d, kDelete, selectedRow() >= 0);
  return true;
}

// The list into the broadcast list, when it changed: entry 0 stays the
// configured broadcast address.
Boolean Setup_TCP_Get_Value(DialogRef) {
  // Unchanged since the last gathering: EnvInfo is left as it is, and the page always accepts.
  if (!gStatus) return 1;
  SETUPINFO info{};
  // Entry 0 is always the configured broadcast address in dotted form, whatever the list shows.
  iptoa(UInt32(confData.dConfigData.brAddr), info.broadcast[0]);
  int count = 1;
  // At most kBroadcastMax - 1 rows are copied after entry 0; snprintf cuts each row to
  // kBroadcastEntry - 1 bytes and ends it with a NUL.
  if (CLIST_DATA* list = confData.broadList)
    for (SInt16 r = 0; r < CLGetCount(list) && count < kBroadcastMax; ++r)
      std::snprintf(info.broadcast[count++], kBroadcastEntry, "%s", Page_List_Text(list, r, 0).c_str());
  info.tcp_count = count;
  // The whole broadcast list is replaced, so entries past the new count are zero rather than left
  // over.
  EnvInfo = info;
  return 1;
}

void Setup_TCP_Update(DialogRef d) {
  Draw_Group_Frame_Item(d, kGroup);
  if (confData.broadList) CLUpdate(confData.broadList, nullptr, 0);
}

// ---- the dialog ----

// The page of the selected tab (the only one, TCP/IP).
const CONF_TAB_CELL* pageCell() {
  // Only the first page exists. Null when Build_Config_Tab failed before enabling it.
  const CONFIG_PAGE& page = confData.fanction[0];
  return page.enable ? &page.cellData : nullptr;
}

// The page's values, gathered as when the page is left.
Boolean pageValues(DialogRef d) {
  const CONF_TAB_CELL* cell = pageCell();
  // True when there is no page or the page has no getter; otherwise the getter's answer, where
  // false means the page refuses to be left.
  return !cell || !cell->dlg_get_value || cell->dlg_get_value(d);
}

// Disposes the list and tabs, closes the dialog and gives the wizard its clicks back. Resetting
// confData also clears using_, so the dialog can be opened again.
void Exit_Config_Dialog(DialogRef d) {
  if (confData.broadList) CLDispose(confData.broadList);
  if (confData.tabData) CTDispose(confData.tabData);
  if (d) inst::Close_Usr_Dialog(d);
  inst::Window_Select_Mode(nullptr);
  confData = CONFIG_WND_INFO{};
  gStatus = 0;
}

void Load_Config_Dialog(DialogRef d) {
  const CONFIG_PAGE& page = confData.fanction[0];
  // Keeps OK, Cancel, Apply and the tab control and drops any page items before the selected
  // page's items are appended.
  ShortenDITL(d, CountDITL(d) - 4);
  if (Handle items = GetResource('DITL', page.contID)) AppendDITL(d, items, overlayDITL);
  if (page.cellData.dlg_setup) page.cellData.dlg_setup(d);
  if (page.cellData.dlg_load_value) page.cellData.dlg_load_value(d);
}

void updateApply(DialogRef d) {
  // Apply is enabled only while the record or the broadcast list differs from the state at the
  // last Apply or opening.
  const bool same = sameRecord(confData.dConfigData, confData.dBackConf) && sameList(EnvInfo, backEnv);
  Set_Item_Enabled(d, kApply, !same);
}

}  // namespace

// The tab titles go in the kTabs item's rectangle, and the page area lies under it, 243 pixels
// high and as wide as the item. Returns 0 without a dialog or when the tab control cannot be made;
// the page then stays disabled, and pageCell gives null.
short Build_Config_Tab(CONFIG_FRAME* frame) {
  if (!frame || !frame->dlg) return 0;
  DialogRef d = frame->dlg;
  Rect item = Dialog_Item_Rect(d, kTabs);
  const Rect area{item.bottom, item.left, SInt16(item.bottom + kFrameHeight), item.right};
  frame->tabData = CTNew(GetDialogWindow(d), &item, &area, kTitleHeight, false, 0xFFFFFF, true);
  if (!frame->tabData) return 0;
  const FONT_DATA font = Message_Font("TAB=");
  const SInt16 id = SInt16(font.fontID), size = SInt16(font.fSize);
  const UInt8 face = UInt8(font.styleID);
  CTSetFont(confData.tabData, &id, &face, &size);
  const RGBColor ink = Font_Color_RGB(font.foreClrID);
  CTSetColor(confData.tabData, &ink, &ink);
  CTSetPictID(confData.tabData, 143, 142, 144, 145, 146, 147, 148, 149);
  // One tab, for the TCP/IP page; the AppleTalk page has no tab here.
  const std::string tabTitle = text("[TAB]", "TAB01=");
  Str255 title;
  pstr::set(title, sizeof title, tb::CharPrefix(tabTitle, 255));
  CTAdd(frame->tabData, title, -1);
  CONFIG_PAGE& page = frame->fanction[0];
  page.enable = 1;
  page.contID = kTcpPageID;
  // The tab's name is cut to fit contName.
  tb::CopyCutText(page.contName, sizeof page.contName, tabTitle);
  Set_Config_Function(&page.cellData, kTcpPageID);
  return 1;
}

// The cell is cleared first, so any page ID but 301 gets no handlers. The five slots are setup
// (none here), item select, load value, get value and update.
void Set_Config_Function(CONF_TAB_CELL* cell, SInt16 pageID) {
  if (!cell) return;
  *cell = CONF_TAB_CELL{};
  if (pageID == kTcpPageID)
    *cell = {nullptr, Handle_TCP_Select_Item, Setup_TCP_Load_Value, Setup_TCP_Get_Value, Setup_TCP_Update};
}

// A page is left: its values are gathered even when unchanged (gStatus forced to 1, then cleared),
// and the list is hidden only when the page accepted. The second parameter is not used.
short Delete_Config_Dialog(CONFIG_FRAME* frame, short) {
  if (!frame || !frame->dlg) return 0;
  gStatus = 1;
  const short r = pageValues(frame->dlg) ? 1 : 0;
  gStatus = 0;
  if (r == 1 && confData.broadList) CLShow(confData.broadList, false);
  return r;
}

short Handle_Config_Window_Active(DialogRef d, EventRecord*) {
  // The list follows its window's highlight, as the dialog's controls do.
  if (confData.broadList && d == confData.dlg) CLEnable(confData.broadList, IsWindowHilited(GetDialogWindow(d)));
  return 1;
}

std::string Normal_Broadcast_Address(const std::string& typed) {
  unsigned parts[4] = {};
  int n = 0;
  std::size_t digits = 0;
  for (char ch : typed) {
    if (ch >= '0' && ch <= '9') {
      // Leading zeros are allowed; a value past 255 is not.
      parts[n] = parts[n] * 10 + unsigned(ch - '0');
      if (parts[n] > 255) return {};
      ++digits;
    } else if (ch == '.' && digits > 0 && n < 3) {
      ++n;
      digits = 0;
    } else {
      return {};
    }
  }
  if (n != 3 || digits == 0) return {};
  // Each part is at most 255, so the shifts fit in 32 bits.
  const UInt32 addr = (UInt32(parts[0]) << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
  // 0.0.0.0 is the value that stands for "no address".
  if (addr == 0) return {};
  char out[16];
  iptoa(addr, out);
  return out;
}

// Same as Cancel, without a click. Nothing happens when no settings dialog is open.
void Close_Configuration() {
  if (!confData.dlg) return;
  confData.dConfigData = confData.dBackConf;
  EnvInfo = backEnv;
  Exit_Config_Dialog(confData.dlg);
}

// Returns 0 when a dialog is already open, without a record, or when the dialog cannot be opened;
// in that last case confData is reset so that using_ is cleared again. Both copies of the record
// start from config, and backEnv from EnvInfo, so a Cancel before any Apply puts back the state at
// the opening.
short Open_Configuration(DialogRef owner, const char* messageFile, const CONFIGURATION* config) {
  if (confData.using_ || !config) return 0;
  confData = CONFIG_WND_INFO{};
  confData.using_ = 1;
  confData.broadData = &EnvInfo;
  confData.ownerDlg = owner;
  confData.fileSpec = messageFile ? messageFile : "";
  confData.dConfigData = confData.dBackConf = *config;
  backEnv = EnvInfo;
  gStatus = 0;
  Str255 title;
  pstr::set(title, sizeof title, tb::CharPrefix(text("[TITLE]", "TCPIP="), 255));
  // An empty "[TITLE]" "TCPIP=" text passes no title.
  DialogRef d = inst::Open_Usr_Dialog(kSettingsDialogID, title[0] ? title : nullptr, Handle_Config_Select_Item, nullptr,
                                      Handle_Config_Update_Value, Handle_Config_Window_Active, nullptr,
                                      Handle_Config_Key_Input, nullptr);
  if (!d) {
    confData = CONFIG_WND_INFO{};
    return 0;
  }
  confData.dlg = d;
  // Ties the window to confData for the framework.
  inst::Set_Usr_Window_RefCon(d, &confData);
  SetDialogDefaultItem(d, kOK);
  SetPortDialogPort(d);
  Build_Config_Tab(&confData);
  Set_Dialog_Item_Message(d, kOK, "[BUTTON]", "OK=");
  Set_Dialog_Item_Message(d, kCancel, "[BUTTON]", "CANCEL=");
  Set_Dialog_Item_Message(d, kApply, "[BUTTON]", "APPLY=");
  // Disabled until the record or list differs from the opening state (updateApply).
  Set_Item_Enabled(d, kApply, false);
  Load_Config_Dialog(d);
  // The settings dialog is the only window that takes clicks until Exit_Config_Dialog calls this
  // with null.
  inst::Window_Select_Mode(d);
  ShowWindow(GetDialogWindow(d));
  SelectWindow(GetDialogWindow(d));
  tb::TraceNote("install", "search settings opened");
  return 1;
}

Boolean Handle_Config_Select_Item(DialogRef d, EventRecord* event, DialogItemIndex item) {
  tb::TraceNote("install", "search settings item %d", item);
  switch (item) {
    case kOK:
      // Forces the page to gather its values. A page that refuses keeps the dialog open. The
      // record goes to the wizard only when it differs from the last Apply; the list has already
      // been written to EnvInfo.
      gStatus = 1;
      if (!pageValues(d)) return true;
      if (!sameRecord(confData.dConfigData, confData.dBackConf))
        Set_Config_Result(confData.ownerDlg, confData.dConfigData);
      Exit_Config_Dialog(d);
      return true;
    case kCancel:
      // Both the record and the broadcast list go back to the state at the last Apply, or at the
      // opening.
      confData.dConfigData = confData.dBackConf;
      EnvInfo = backEnv;
      Exit_Config_Dialog(d);
      return true;
    case kApply:
      // The record is handed over even when unchanged; the current state becomes the one Cancel
      // returns to.
      Set_Config_Result(confData.ownerDlg, confData.dConfigData);
      confData.dBackConf = confData.dConfigData;
      backEnv = EnvInfo;
      Set_Item_Enabled(d, kApply, false);
      return true;
    case kTabs: {
      SInt16 pushed = -1;
      const SInt16 before = confData.tabData ? CTGetCurSel(confData.tabData) : -1;
      if (confData.tabData && event && CTMouseDown(confData.tabData, event, &pushed) == 1 && pushed != before) {
        // Leaving a page gathers its values; a page that refuses stays.
        if (Delete_Config_Dialog(&confData, before) == 1)
          Load_Config_Dialog(d);
        else
          CTSetCurSel(confData.tabData, before, true);
      }
      return true;
    }
    // The page's handler runs first; then its values are gathered (this rebuilds EnvInfo only when
    // that handler set gStatus, as Add and Delete do), gStatus is cleared and Apply is refreshed.
    // So after an Add, EnvInfo already holds the new list and Apply lights as soon as it differs
    // from backEnv.
    default: {
      const CONF_TAB_CELL* cell = pageCell();
      const Boolean taken = cell && cell->dlg_item_select ? cell->dlg_item_select(d, event, item) : false;
      pageValues(d);
      gStatus = 0;
      updateApply(d);
      return taken;
    }
  }
}

// The tabs are drawn first, then the page's own drawing.
short Handle_Config_Update_Value(DialogRef d, EventRecord*) {
  inst::Draw_Dialog_Update(d, [](DialogRef dialog) {
    if (confData.tabData) CTUpdate(confData.tabData);
    if (const CONF_TAB_CELL* cell = pageCell(); cell && cell->dlg_update) cell->dlg_update(dialog);
  });
  return 1;
}

Boolean Handle_Config_Key_Input(DialogRef d, EventRecord* event) {
  // Key codes 36 and 76 are Return and Enter, 53 is Escape, 47 is the period key, 51 is delete and
  // 123 to 126 are the arrow keys.
  const int code = (event->message & keyCodeMask) >> 8;
  const char ch = char(event->message & charCodeMask);
  // Handled keys return false so that the dialog does not also get them. The select handler may
  // close the dialog, so d must not be used after it.
  if (code == 36 || code == 76 || code == 53) {
    const DialogItemIndex item = code == 53 ? kCancel : kOK;
    Flash_Button(d, item);
    Handle_Config_Select_Item(d, event, item);
    return false;
  }
  if (code == 47 || code == 51 || (code >= 123 && code <= 126) || (ch >= '0' && ch <= '9') || ch == '.') return true;
  SysBeep(1);
  return false;
}

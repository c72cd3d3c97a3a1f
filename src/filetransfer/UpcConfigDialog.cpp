// The settings dialog (500): two tabbed pages, "TCP/IP" (the broadcast
// list: Add, Delete) and "Timeout" (the search wait and the retry count),
// with OK, Cancel and their checks. Both pages are checked on OK, whichever
// is in view, so a bad value typed on one page is never saved from the
// other.
#include <cstdio>
#include <cstring>
#include <string>

#include "506Q_Lib/DialogItems.h"
#include "common/AppFonts.h"
#include "common/FailureText.h"
#include "common/StrConv.h"
#include "common/TextFormat.h"
#include "FanctionLib/ConfigDialog.h"
#include "filetransfer/Upcaster.h"
#include "toolbox/controls.h"
#include "toolbox/dialogs.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"

namespace upc {

namespace {

// Items 1 to 3 are shared by both pages. Items from 4 up come from whichever page's item list is
// appended, so the same number names different items on each page.
constexpr DialogItemIndex kOK = 1, kCancel = 2, kTabs = 3;
// load_page cuts the dialog back to these first three items before it appends the next page's
// items.
constexpr short kFrameItems = 3;
// TCP/IP page.
constexpr DialogItemIndex kAddrEntry = 4, kAddrList = 5, kAdd = 6, kDelete = 7, kTcpFrame = 8, kTcpLabel = 9;
// Timeout page.
constexpr DialogItemIndex kSearchLabel = 4, kWaitLabel = 5, kWaitEntry = 6, kRetryLabel = 7, kRetryEntry = 8,
                          kTimeoutFrame = 9, kCommLabel = 10;
// tcp_add checks the row count before it adds a row. With 16 rows present, the next Add shows the
// LISTMAX message instead.
constexpr int kListMax = 16;

// State for the one settings dialog that can be open. It is reset to empty when the dialog opens
// and again on exit, and inUse guards against a second open.
struct CONFIG_DATA {
  DialogRef dlg;
  CTAB_DATA* tab;
  CLIST_DATA* list;
  SInt16 configPage;  // the page in view: 501 or 502
  // The Timeout page's texts as last typed, checked again on OK.
  Str255 waitText;
  Str255 retryText;
  // Set the first time the Timeout page loads. Until then the kept texts are empty, and do_ok
  // skips the Timeout check.
  Boolean timeoutSeen;
  Boolean inUse;
};

CONFIG_DATA confData{};
// Snapshots taken at open. do_cancel restores them, and do_ok compares against them to decide what
// to write.
CONFIGURATION backConf{};
BROAD_DATA backEnv{};
// Set to 1 only while do_ok reads the page in view. Only then does a bad Timeout value raise the
// alert and stop. Every other caller reads with 0, without an alert.
Boolean gStatus = 0;

// Returns an empty string when the item has no handle.
std::string item_text(DialogItemIndex item) {
  Handle h = nullptr;
  Get_Dialog_Item_Handle(confData.dlg, item, &h);
  Str255 text = {0};
  if (h) GetDialogItemText(h, text);
  return pstr::str(text);
}

void set_item_text(DialogItemIndex item, const std::string& text) {
  Handle h = nullptr;
  Get_Dialog_Item_Handle(confData.dlg, item, &h);
  Str255 t;
  pstr::set(t, sizeof t, text);
  if (h) SetDialogItemText(h, t);
}

// Sets the title of a control item, or the text of any other item. The fallback is passed to
// Get_Ini_Text for use when the key yields no text.
void set_caption(DialogItemIndex item, const char* section, const char* key, const char* fallback) {
  Str255 text;
  Get_Ini_Text(text, section, key, 0, fallback);
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(confData.dlg, item, &control) == noErr && control)
    SetControlTitle(control, text);
  else
    set_item_text(item, pstr::str(text));
}

// Hilite 0 makes the control active and 255 makes it inactive. Items that are not controls are
// left as they are.
void enable(DialogItemIndex item, bool on) {
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(confData.dlg, item, &control) == noErr && control) HiliteControl(control, on ? 0 : 255);
}

// The input message: the format of [STATIC] "INPUT=" applied to the label.
void Setup_Error_Message(DialogItemIndex labelItem) {
  Str255 format;
  Get_Ini_Text(format, "[STATIC]", "INPUT=", 22, "Enter %s correctly.");
  const std::string label = item_text(labelItem);
  char text[512];
  std::string f = pstr::str(format);
  // If formatting fails, the raw format text is shown instead. With label "Wait", the fallback
  // format gives "Enter Wait correctly.".
  if (Format_Strings(text, sizeof text, f.c_str(), {label.c_str()}) < 0) tb::CopyCutText(text, sizeof text, f);
  Str255 message;
  pstr::set(message, sizeof message, text);
  Set_Alert_Dialog_Items(kAlertInput, 2, message);
}

// Shows an alert with the [STATIC] text for key, or empty text when there is none.
void list_message(const char* key) {
  Str255 text;
  Get_Ini_Text(text, "[STATIC]", key, 0, "");
  Set_Alert_Dialog_Items(kAlertList, 2, text);
}

// Digits only, a non-digit ends and fails the number; -1 when it fails.
long parse_number(const std::string& text) {
  // Nine digits at most, so the largest value, 999999999, fits a 32-bit long. "0300" gives 300,
  // while "3e2" and "" give -1.
  if (text.empty() || text.size() > 9) return -1;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// ---- TCP/IP page -------------------------------------------------------------

void Setup_TCP_Load_Value() {
  // Delete starts disabled whenever the page loads. It is enabled only after a click leaves a row
  // selected.
  enable(kDelete, false);
  // The list is built only once. Later visits show the hidden list again, so rows added or deleted
  // survive tab switches.
  if (!confData.list) {
    Rect r;
    Get_Dialog_Item_Rect(confData.dlg, kAddrList, &r);
    confData.list = CLNew(GetDialogWindow(confData.dlg), &r, Point{15, CLOneColumnWidth(r)}, false, true, false);
    if (confData.list) {
      // No header: the first address is the list's top row.
      CLAddColumn(confData.list, reinterpret_cast<const UInt8*>("\0"), CLOneColumnWidth(r), kCLSortText | kCLNoHeader);
      CLEnableHeader(confData.list, false);
      // Entry 0 holds the configured address and is not listed, so entry i goes to row i-1. With
      // tcp_count 3, entries 1 and 2 fill rows 0 and 1.
      for (UInt32 i = 1; i < EnvInfo.tcp_count && i < UInt32(kBroadcastMax); ++i) {
        char text[kBroadcastTextSize + 1];
        // An entry may fill all kBroadcastTextSize bytes with no terminator, so it is copied and
        // then terminated here.
        std::memcpy(text, EnvInfo.broadcast[i], kBroadcastTextSize);
        text[kBroadcastTextSize] = 0;
        Str255 t;
        pstr::set(t, sizeof t, text);
        CLSetCellOne(confData.list, Cell{static_cast<SInt16>(i - 1), 0}, t);
      }
    }
  } else {
    CLShow(confData.list, true);
  }
  set_caption(kAdd, "[BUTTON]", "ADD=", "Add");
  set_caption(kDelete, "[BUTTON]", "DELETE=", "Delete");
  set_caption(kTcpLabel, "[LABEL]", "BROADCAST=", "Broadcast");
}

// The list back into EnvInfo: entry 0 the configured address, then the rows.
Boolean Setup_TCP_Get_Value() {
  // A fresh record is used, so deleted rows leave nothing behind. Entry 0 is rebuilt from
  // ConfigData.brAddr each time.
  BROAD_DATA env{};
  std::snprintf(env.broadcast[0], kBroadcastTextSize, "%s", Dotted(ConfigData.brAddr).c_str());
  UInt32 count = 1;
  if (confData.list) {
    SInt16 rows = CLGetCount(confData.list);
    // At most kBroadcastMax-1 rows are taken, because entry 0 occupies one slot.
    for (SInt16 r = 0; r < rows && count < UInt32(kBroadcastMax); ++r) {
      Str255 t;
      SInt16 len = sizeof t;
      // A row is skipped, and not counted, only when the read reports nonzero with no length.
      if (CLGetCellOne(confData.list, t, &len, Cell{r, 0}) != 0 && len <= 0) continue;
      pstr::toC(env.broadcast[count], kBroadcastTextSize, t);
      ++count;
    }
  }
  // The count includes entry 0, so an empty list gives 1.
  env.tcp_count = count;
  EnvInfo = env;
  // The TCP page has no value that can fail, so this returns 1.
  return 1;
}

void tcp_add() {
  const std::string typed = item_text(kAddrEntry);
  const UInt32 addr = Parse_IPv4(typed.c_str());
  if (addr == 0) {
    Setup_Error_Message(kTcpLabel);
    return;
  }
  // The address goes in as parsed, so the list and the file hold one form
  // of it whatever was typed around it.
  const std::string dotted = Dotted(addr);
  SInt16 rows = confData.list ? CLGetCount(confData.list) : 0;
  // Rows are compared as parsed numbers, so the same address cannot be added twice.
  for (SInt16 r = 0; r < rows; ++r) {
    Str255 t;
    SInt16 len = sizeof t;
    CLGetCellOne(confData.list, t, &len, Cell{r, 0});
    char text[64];
    pstr::toC(text, sizeof text, t);
    if (Parse_IPv4(text) == addr) {
      list_message("IPALREADY=");
      return;
    }
  }
  // This check comes after the duplicate check, so a duplicate gets IPALREADY even when the list
  // is full.
  if (rows >= kListMax) {
    list_message("LISTMAX=");
    return;
  }
  Str255 t;
  pstr::set(t, sizeof t, dotted);
  // The new row is appended at index rows, the end of the list.
  CLSetCellOne(confData.list, Cell{rows, 0}, t);
  // The entry is cleared only after a successful add, so refused text stays for editing.
  set_item_text(kAddrEntry, "");
  // Drawing uses the dialog's port, and the previous port returns when this scope ends.
  tb::PortSaver port(GetDialogPort(confData.dlg));
  CLUpdate(confData.list, nullptr, 1);
}

void tcp_delete() {
  if (!confData.list) return;
  Cell cell{0, 0};
  if (!CLGetSelect(confData.list, &cell, true)) return;
  // Only the row of the selection CLGetSelect reports is deleted.
  CLDelRow(confData.list, 1, cell.v);
  CLClearSelect(confData.list, nullptr);
  // The selection is now cleared, so Delete goes back to inactive.
  enable(kDelete, false);
  tb::PortSaver port(GetDialogPort(confData.dlg));
  CLUpdate(confData.list, nullptr, 1);
}

// ---- Timeout page --------------------------------------------------------------

void Setup_Timeout_Load_Value() {
  char text[16];
  // rcvWait is unsigned, but this shows it as signed. For example, 40000 would show as -25536.
  std::snprintf(text, sizeof text, "%d", int(static_cast<SInt16>(ConfigData.rcvWait)));
  // Once the page has been seen, the last typed texts are shown instead of ConfigData, so unsaved
  // text survives tab switches.
  set_item_text(kWaitEntry, confData.timeoutSeen ? pstr::str(confData.waitText) : text);
  std::snprintf(text, sizeof text, "%d", int(ConfigData.retry));
  set_item_text(kRetryEntry, confData.timeoutSeen ? pstr::str(confData.retryText) : text);
  set_caption(kSearchLabel, "[LABEL]", "PRN_SEARCH=", "");
  set_caption(kWaitLabel, "[LABEL]", "MACTIMEOUT=", "Wait");
  set_caption(kRetryLabel, "[LABEL]", "RETRY=", "Retries");
  set_caption(kCommLabel, "[LABEL]", "COMM_ERROR=", "");
  confData.timeoutSeen = 1;
  // The shown texts are kept right away, so timeout_check has them even if the page is never
  // edited.
  pstr::set(confData.waitText, sizeof confData.waitText, item_text(kWaitEntry));
  pstr::set(confData.retryText, sizeof confData.retryText, item_text(kRetryEntry));
}

// Checks the kept texts: 0 for a good pair (stored), else the label item of
// the bad one.
DialogItemIndex timeout_check(bool store) {
  // The wait must be 300 to 10000 and the retry count 1 to 5. "250" returns kWaitLabel, while
  // "2500" with "3" returns 0.
  const long wait = parse_number(pstr::str(confData.waitText));
  if (wait < 300 || wait > 10000) return kWaitLabel;
  const long retry = parse_number(pstr::str(confData.retryText));
  // With store set, a good wait is written before the retry text is checked.
  if (store) ConfigData.rcvWait = static_cast<UInt16>(wait);
  if (retry < 1 || retry > 5) return kRetryLabel;
  if (store) ConfigData.retry = static_cast<SInt16>(retry);
  return 0;
}

Boolean Setup_Timeout_Get_Value() {
  // Texts are read from the items only while the Timeout page is in view. Otherwise the kept texts
  // are checked.
  if (confData.configPage == kConfigPageTimeout) {
    pstr::set(confData.waitText, sizeof confData.waitText, item_text(kWaitEntry));
    pstr::set(confData.retryText, sizeof confData.retryText, item_text(kRetryEntry));
  }
  DialogItemIndex bad = timeout_check(true);
  // Without gStatus this returns 1 even for bad text. Tab switches and clicks are never blocked,
  // and the kept text waits for OK.
  if (bad && gStatus) {
    Setup_Error_Message(bad);
    return 0;
  }
  return 1;
}

Boolean Handle_TCP_Select_Item(DialogRef dialog, EventRecord* event, DialogItemIndex item) {
  if (item == kAddrList && confData.list && event) {
    tb::PortSaver port(GetDialogPort(dialog));
    Cell cell{0, 0};
    SInt16 sortPart = 0;
    // The list takes the click itself. Delete is enabled if a row is left selected.
    CLMouseDown(confData.list, event, &cell, &sortPart, false);
    Cell sel{0, 0};
    if (CLGetSelect(confData.list, &sel, true)) enable(kDelete, true);
  } else if (item == kAdd) {
    tcp_add();
  } else if (item == kDelete) {
    tcp_delete();
  }
  return 0;
}

// The Timeout page has no buttons of its own; its fields are edited by the dialog.
Boolean Handle_Timeout_Select_Item(DialogRef, EventRecord*, DialogItemIndex) { return 0; }

// The tab strip over item 3, the pages' frame below it.
void Build_Config_Tab(DialogRef dialog) {
  Rect tabRect;
  Get_Dialog_Item_Rect(dialog, kTabs, &tabRect);
  // The frame starts where the selected tab ends, so that the tab stands on it.
  Rect frame{static_cast<SInt16>(tabRect.top + CTFrontTabHeight(143)), tabRect.left,
             static_cast<SInt16>(tabRect.bottom + 170), tabRect.right};
  confData.tab = CTNew(GetDialogWindow(dialog), &tabRect, &frame, 16, false, 0xFFFFFF, true);
  if (confData.tab) {
    Set_Config_Tab_Look(confData.tab);
    Str255 t;
    Get_Ini_Text(t, "[CONFIGTAB]", "TAB01=", 0, "TCP/IP");
    CTAdd(confData.tab, t, 0);
    Get_Ini_Text(t, "[CONFIGTAB]", "TAB02=", 0, "Timeout");
    CTAdd(confData.tab, t, 1);
    // Tab 0 is selected here to match the TCP/IP page that Open_Configuration loads.
    CTSetCurSel(confData.tab, 0, false);
    CTShow(confData.tab, true);
  }
}

// The page whose tab has this title: its index (0 TCP/IP, 1 Timeout), -1
// for none.
short Get_Config_Fanction(ConstStr255Param title) {
  // The same keys and fallbacks as Build_Config_Tab are used. A title matches when its bytes begin
  // the tab text, so "TCP" would match "TCP/IP".
  const char* keys[2] = {"TAB01=", "TAB02="};
  for (short i = 0; i < 2; ++i) {
    Str255 t;
    Get_Ini_Text(t, "[CONFIGTAB]", keys[i], 0, i == 0 ? "TCP/IP" : "Timeout");
    if (title && title[0] && t[0] >= title[0] && std::memcmp(t + 1, title + 1, title[0]) == 0) return i;
  }
  return -1;
}

// ---- Pages ---------------------------------------------------------------------

void Setup_TCP_Update(DialogRef dialog) {
  // The frame is drawn first so the list appears on top of it.
  Draw_Group_Frame_Item(dialog, kTcpFrame);
  if (confData.list) CLUpdate(confData.list, nullptr, 1);
}

void Setup_Timeout_Update(DialogRef dialog) { Draw_Group_Frame_Item(dialog, kTimeoutFrame); }

void draw_page() {
  if (!confData.dlg) return;
  tb::PortSaver port(GetDialogPort(confData.dlg));
  if (confData.configPage == kConfigPageTCP)
    Setup_TCP_Update(confData.dlg);
  else
    Setup_Timeout_Update(confData.dlg);
}

void load_page(SInt16 page) {
  // Removes the previous page's items and keeps the first three. When only those three exist,
  // nothing is removed.
  ShortenDITL(confData.dlg, static_cast<DialogItemIndex>(CountDITL(confData.dlg) - kFrameItems));
  const SInt16 saved = CurResFile();
  UseResFile(Appl_Rsrc_Fork_No);
  // The page number is also the resource ID of the page's item list, read from the application's
  // file. The current resource file is restored afterwards.
  Handle items = GetResource('DITL', page);
  UseResFile(saved);
  if (items) AppendDITL(confData.dlg, items, overlayDITL);
  // Set before loading, because the Load and Get functions branch on configPage.
  confData.configPage = page;
  if (page == kConfigPageTCP)
    Setup_TCP_Load_Value();
  else
    Setup_Timeout_Load_Value();
  tb::PortSaver port(GetDialogPort(confData.dlg));
  // The plain items are drawn first, then the page's frame and list over them.
  DrawDialog(confData.dlg);
  draw_page();
}

// The page being left takes its values; 0 keeps it.
short Delete_Config_Dialog() {
  if (confData.configPage == kConfigPageTCP) {
    Setup_TCP_Get_Value();
    // The list is hidden rather than disposed, so its rows are still there when the page returns.
    if (confData.list) CLShow(confData.list, false);
    return 1;
  }
  // Stored without an alert; a bad Timeout value waits for OK.
  gStatus = 0;
  Setup_Timeout_Get_Value();
  return 1;
}

void Exit_Config_Dialog() {
  if (confData.list) CLDispose(confData.list);
  if (confData.tab) CTDispose(confData.tab);
  // dlg is copied out before the reset clears confData. confData is cleared before the close, so
  // Config_Dialog already returns nullptr during it.
  DialogRef dlg = confData.dlg;
  confData = CONFIG_DATA{};
  // Releases the window selection mode only if this dialog holds it.
  if (OpenMovableDlg == dlg) Window_Select_Mode(nullptr);
  if (dlg) Close_Usr_Dialog(dlg);
}

short Setup_Config_Update_Value(DialogRef dialog, EventRecord*) {
  BeginUpdate(GetDialogWindow(dialog));
  Set_Content_Color(dialog);
  // The strip and the pages' frame first: the page's items lie on it.
  if (confData.tab) CTUpdate(confData.tab);
  DrawDialog(dialog);
  draw_page();
  EndUpdate(GetDialogWindow(dialog));
  return 1;
}

void do_ok() {
  gStatus = 1;
  // The page in view is read with gStatus 1, so a bad value alerts and keeps the dialog open.
  Boolean ok = confData.configPage == kConfigPageTCP ? Setup_TCP_Get_Value() : Setup_Timeout_Get_Value();
  gStatus = 0;
  if (!ok) return;
  // The other page too: a bad value typed there shows on its own page.
  if (confData.configPage == kConfigPageTCP && confData.timeoutSeen) {
    // This first check stores nothing. On a bad value the TCP values are taken, the Timeout page
    // and tab are brought up, and the alert names the bad field.
    if (DialogItemIndex bad = timeout_check(false)) {
      Delete_Config_Dialog();
      load_page(kConfigPageTimeout);
      if (confData.tab) CTSetCurSel(confData.tab, 1, true);
      Setup_Error_Message(bad);
      return;
    }
    // The values are good, so this second call stores them.
    timeout_check(true);
  }
  UInt8 now[kFtpConfigSize], before[kFtpConfigSize];
  Pack_Ftp_Config(ConfigData, std::span<UInt8, kFtpConfigSize>(now, kFtpConfigSize));
  Pack_Ftp_Config(backConf, std::span<UInt8, kFtpConfigSize>(before, kFtpConfigSize));
  OSErr saved = noErr, listed = noErr;
  // The record is written only if its packed bytes differ, and the list only if EnvInfo differs
  // byte for byte from the snapshot.
  if (std::memcmp(now, before, kFtpConfigSize) != 0) saved = Set_Configuration();
  if (std::memcmp(&EnvInfo, &backEnv, sizeof EnvInfo) != 0) Save_Status_Data(&EnvInfo, &listed);
  // The dialog closes whether or not saving worked. A record error is reported ahead of a list
  // error.
  Exit_Config_Dialog();
  if (const OSErr err = saved != noErr ? saved : listed; err != noErr) {
    const std::string text = Failure_Message("[STATIC]", "SAVEERR=", "The settings could not be saved: %s", err,
                                             kStaticFailureKeys, IniFileName);
    tb::TraceNote("upcaster", "told: %s", text.c_str());
    Str255 message;
    pstr::set(message, sizeof message, text);
    Set_Alert_Dialog_Items(kAlertInput, 2, message);
  }
}

void do_cancel() {
  // Clicks and tab switches write into ConfigData and EnvInfo while the dialog is in use, so
  // Cancel must put the snapshots back.
  ConfigData = backConf;
  EnvInfo = backEnv;
  Exit_Config_Dialog();
}

}  // namespace

// Returns nullptr when no settings dialog is open.
DialogRef Config_Dialog() { return confData.inUse ? confData.dlg : nullptr; }
SInt16 Config_Page() { return confData.configPage; }
CLIST_DATA* Config_List() { return confData.list; }

short Open_Configuration() {
  if (confData.inUse) return 0;
  // A transfer window or an outcome alert holds the lock: the dialog would
  // take the lock over and, closing, free the window behind while that one
  // still stands.
  if (OpenMovableDlg) {
    SysBeep(1);
    return 0;
  }
  confData = CONFIG_DATA{};
  // The snapshots are taken before any page can write to the live settings.
  backConf = ConfigData;
  backEnv = EnvInfo;
  Str255 title;
  Get_Ini_Text(title, "[TITLE]", "ENVIRONMENT=", 0, "Settings");
  DialogRef dialog =
      Open_Usr_Dialog(kConfigDialogID, title, upc::Handle_Config_Select_Item, Setup_Config_Update_Value, nullptr, Handle_Window_Active, nullptr,
                      upc::Handle_Config_Key_Input);
  if (!dialog) return 0;
  // inUse is set only once the dialog exists, so a failed open leaves the state empty.
  confData.inUse = 1;
  confData.dlg = dialog;
  Set_Usr_Window_RefCon(dialog, &confData);
  Set_Dialog_Font(dialog, 1);
  SetDialogDefaultItem(dialog, kOK);

  Build_Config_Tab(dialog);
  set_caption(kOK, "[BUTTON]", "OK=", "OK");
  set_caption(kCancel, "[BUTTON]", "CANCEL=", "Cancel");
  // The TCP/IP page loads after the tab strip exists, matching tab 0.
  load_page(kConfigPageTCP);
  Window_Select_Mode(dialog);
  ShowWindow(GetDialogWindow(dialog));
  return 1;
}

void Close_Configuration() {
  // Closing the dialog is treated as Cancel.
  if (confData.inUse) do_cancel();
}

short Config_Select_Tab(short index) {
  if (!confData.inUse) return 0;
  // Index 0 is TCP/IP, and any other index means Timeout. Choosing the page already in view
  // reloads nothing.
  const SInt16 page = index == 0 ? kConfigPageTCP : kConfigPageTimeout;
  if (page == confData.configPage) return 1;
  if (!Delete_Config_Dialog()) {
    // Puts the tab strip back on the page still in view.
    if (confData.tab) CTSetCurSel(confData.tab, confData.configPage == kConfigPageTCP ? 0 : 1, true);
    return 0;
  }
  load_page(page);
  if (confData.tab) CTSetCurSel(confData.tab, index, true);
  return 1;
}

Boolean Handle_Config_Select_Item(DialogRef dialog, EventRecord* event, DialogItemIndex item) {
  // Events for other dialogs are left to their own handlers.
  if (!confData.inUse || dialog != confData.dlg) return false;
  switch (item) {
    case kOK: do_ok(); return true;
    case kCancel: do_cancel(); return true;
    case kTabs: {
      if (!confData.tab || !event) return true;
      SInt16 pushed = -1;
      tb::PortSaver port(GetDialogPort(dialog));
      // When a tab is pushed, the page is found from that tab's title.
      if (CTMouseDown(confData.tab, event, &pushed) == 1 && pushed >= 0) {
        Str255 title;
        CTGetTitle(confData.tab, pushed, title);
        short page = Get_Config_Fanction(title);
        if (page >= 0) Config_Select_Tab(page);
      }
      return true;
    }
    default: break;
  }
  // Each click on the page stores its values at once, without an alert, so the live settings
  // follow the edits.
  if (confData.configPage == kConfigPageTCP) {
    Handle_TCP_Select_Item(dialog, event, item);
    gStatus = 0;
    Setup_TCP_Get_Value();
  } else {
    Handle_Timeout_Select_Item(dialog, event, item);
    gStatus = 0;
    Setup_Timeout_Get_Value();
  }
  return true;
}

Boolean Handle_Config_Key_Input(DialogRef dialog, EventRecord* event) {
  if (!event) return false;
  // The key code sits in bits 8 to 15 of the message and the character code in the low byte.
  const UInt8 key = static_cast<UInt8>((event->message & keyCodeMask) >> 8);
  const char c = static_cast<char>(event->message & charCodeMask);
  if (key == kVK_Return || key == kVK_ANSI_KeypadEnter) {
    // The button flashes and OK is handled. Returning false keeps the key out of the fields.
    Invert_Button_Item(dialog, kOK);
    upc::Handle_Config_Select_Item(dialog, event, kOK);
    return false;
  }
  if (key == kVK_Escape) {
    Invert_Button_Item(dialog, kCancel);
    upc::Handle_Config_Select_Item(dialog, event, kCancel);
    return false;
  }
  // Digits, '.', and the listed key codes go on to the field. Any other key beeps and is dropped;
  // "a", for example, beeps.
  if (key == 47 || key == 51 || (c >= '0' && c <= '9') || c == '.' || (key >= 123 && key <= 126)) return true;
  SysBeep(1);
  return false;
}

}  // namespace upc

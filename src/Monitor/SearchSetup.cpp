// The search set-up dialog over its own two-page tab strip (the tabbed
// frame of the foundation belongs to the option dialog beneath it).
#include "Monitor/SearchSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "common/AppFonts.h"
#include "common/AppWindows.h"
#include "common/IniFile.h"
#include "common/StrConv.h"
#include "common/TextFormat.h"
#include "Monitor/DialogUtil.h"
#include "Monitor/MonitorApp.h"
#include "Monitor/MonitorConfig.h"
#include "Monitor/OptionDialog.h"
#include "Monitor/StatusText.h"
#include "OT/PBoxTable.h"
#include "toolbox/gestalt.h"
#include "toolbox/resources.h"
#include "toolbox/textedit.h"
#include "toolbox/textencoding.h"
#include "toolbox/windows.h"

// One record per open search dialog. Get_Broadcast_Table claims a free one and Get_Broadcast_Info
// finds it by its dialog, so at most kBroadTableSize dialogs can be open at once.
BROADCAST_WND_INFO gBroadInfo[kBroadTableSize];
// EnvInfo as it stood when the dialog opened. Cancel copies it back, and OK compares against it to
// decide whether Save_Broadcast_Data runs.
SETUPINFO backEnv{};
// Zone table filled by DisplayZones. Entry 0 holds the count as text, which Build_Zone_CList reads
// with atoi, and entries 1 onward hold the names; Setup_DDP_Load_Value clears the table each time
// the AppleTalk page loads.
ZONESET ConZoneNameSet[kZoneSetMax];
// Zone-reading buffer shared by every record. Get_Broadcast_Table allocates it when it is missing;
// it is released when a record is freed or when reading the zones fails.
std::unique_ptr<UInt8[]> mainzone;
// Row of the zone list matching the saved zone, or -1. Build_Zone_CList resets it,
// Setup_DDP_Get_Value moves it to the chosen row, and select_zone reselects it.
SInt16 NowZSelect = -1;

namespace {

using namespace mondlg;

// Systems from 10.6 on search over TCP/IP always and have no AppleTalk.
constexpr SInt32 kNoAppleTalkSystem = 0x1060;
// Item 3 is the tab strip and the last of the three frame items (OK, Cancel, tabs); every item
// after it belongs to the current page and is cut off when pages switch.
constexpr DialogItemIndex kFrameItems = 3, kTabItem = 3;

// Item numbers within the TCP/IP page's item list, numbered on after the three frame items.
enum : DialogItemIndex {
  kTcpAddress = 4,
  kTcpList = 5,
  kTcpAdd = 6,
  kTcpDelete = 7,
  kTcpGroup = 8,
  kTcpTitle = 9,
  kTcpCheck = 10,
  kTcpLabel = 11,
};
// AppleTalk page items share numbers with the TCP/IP ones, because only one page's items are in
// the dialog at a time.
enum : DialogItemIndex {
  kDdpList = 4,
  kDdpEvery = 5,
  kDdpEveryLabel = 6,
  kDdpChosen = 7,
  kDdpChosenLabel = 8,
  kDdpGroup = 9,
  kDdpCheck = 10,
  kDdpLabel = 11,
};

// A failed Gestalt call counts as 10.6 or later, so AppleTalk is hidden then.
bool before_106() {
  SInt32 v = 0;
  return Gestalt(gestaltSystemVersion, &v) == noErr && v < kNoAppleTalkSystem;
}

BROADCAST_WND_INFO* rec_of(DialogRef d) { return Get_Broadcast_Info(d); }

// The monitor's one-button alert with a text of the monitor's own ini.
void alert(const std::string& text) {
  Str255 p;
  pstr::set(p, sizeof p, text);
  Set_Alert_Dialog_Items(603, 2, p, nullptr, nullptr, nullptr);
}

// Different counts mean different lists; otherwise each of the first tcp_count entries is compared
// up to kBroadcastEntry characters. The count is clamped so the loop stays inside the table.
bool same_list(const SETUPINFO& a, const SETUPINFO& b) {
  if (a.tcp_count != b.tcp_count) return false;
  const int n = std::clamp<int>(a.tcp_count, 0, kBroadcastMax);
  for (int k = 0; k < n; ++k)
    if (std::strncmp(a.broadcast[k], b.broadcast[k], kBroadcastEntry) != 0) return false;
  return true;
}

// Only tabs 0 and 1 exist, and a page is usable only when SubBuild_Config_Tab set enable to 1, so
// on 10.6 and later tab 1 gives null.
const CONF_TAB_CELL* page_cell(BROADCAST_WND_INFO* rec, SInt16 tab) {
  if (tab < 0 || tab > 1 || rec->sconfInfo[tab].enable != 1) return nullptr;
  return &rec->sconfInfo[tab].cellData;
}

// Swaps the page contents: cuts every item after the frame, overlays the page's item-list resource
// (its ID is the page ID), then runs the setup and load hooks. Example: an 11-item dialog keeps
// its 3 frame items after ShortenDITL removes 8.
void SubLoad_Config_Dialog(BROADCAST_WND_INFO* rec, SInt16 tab) {
  const CONF_TAB_CELL* cell = page_cell(rec, tab);
  if (!cell) return;
  const DialogItemIndex count = CountDITL(rec->dlg);
  if (count > kFrameItems) ShortenDITL(rec->dlg, DialogItemIndex(count - kFrameItems));
  if (Handle items = GetResource('DITL', rec->sconfInfo[tab].contID)) AppendDITL(rec->dlg, items, overlayDITL);
  if (cell->dlg_setup) cell->dlg_setup(rec->dlg);
  if (cell->dlg_load_value) cell->dlg_load_value(rec->dlg);
}

// ---- TCP/IP page ---------------------------------------------------------

void Setup_TCP_Load_Value(DialogRef d) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return;
  // Before 10.6 the checkbox shows Protocol_1; later TCP/IP is the only protocol, so the box and
  // its label are hidden.
  if (before_106()) {
    Set_Item_Value(d, kTcpCheck, rec->configData.Protocol_1 ? 1 : 0);
  } else {
    HideDialogItem(d, kTcpCheck);
    HideDialogItem(d, kTcpLabel);
  }
  // Delete starts dimmed because no row is selected when the page appears.
  SetDimmed(d, kTcpDelete, true);
  // The list is made once per dialog. Leaving the page only hides it, so coming back shows it with
  // any rows added meanwhile.
  if (!rec->broadCList) {
    rec->broadCList = NewOneColumnList(d, kTcpList, 15);
    const int count = std::clamp<int>(EnvInfo.tcp_count, 0, kBroadcastMax);
    // Starts at 1 because entry 0 is the configured address, which Setup_TCP_Get_Value rebuilds
    // from ConfigData.brAddr. Example: tcp_count 3 gives rows for entries 1 and 2.
    for (int k = 1; k < count; ++k)
      AppendRow(rec->broadCList, std::string(EnvInfo.broadcast[k], strnlen(EnvInfo.broadcast[k], kBroadcastEntry)));
  } else {
    CLShow(rec->broadCList, true);
  }
  Set_String_To_Item(d, kTcpAdd, "BTN_REG=", "[BUTTON]", IniFileName);
  Set_String_To_Item(d, kTcpDelete, "BTN_DEL=", "[BUTTON]", IniFileName);
}

// Checks run in the order invalid, duplicate, full. Only an address that passes all three is
// appended, in the dotted form iptoa makes of it.
void Add_Value_BCast_List(BROADCAST_WND_INFO* rec, DialogRef d) {
  CLIST_DATA* list = rec->broadCList;
  if (!list) return;
  const std::string typed = ItemText(d, kTcpAddress);
  // The default selection is the end of the text. While the field has focus, the current TextEdit
  // selection is kept, so a refusal reselects what the user had.
  SInt16 selStart = SInt16(typed.size()), selEnd = selStart;
  if (TEHandle te = GetDialogTextEditHandle(d); te && GetDialogKeyboardFocusItem(d) == kTcpAddress) {
    selStart = (**te).selStart;
    selEnd = (**te).selEnd;
  }
  auto refuse = [&](const std::string& text) {
    alert(text);
    SelectDialogItemText(d, kTcpAddress, selStart, selEnd);
  };
  const UInt32 addr = StrToIPAddr(typed.c_str());
  // Text that parses to 0, or text with an empty part such as "10..1", is refused.
  if (addr == 0 || typed.find("..") != std::string::npos) {
    refuse(Ini_Text("[ERR]", "ERROR03=", "The address is not valid.", MonFileName));
    return;
  }
  // Room for the longest dotted address, 15 characters plus the terminator.
  char dotted[16];
  iptoa(addr, dotted);
  Str255 p;
  pstr::set(p, sizeof p, dotted);
  Cell found{0, 0};
  if (CLSearch(list, &found, p, false)) {
    const std::string format = Ini_Text("[ERR]", "ERROR02=", "%s is in the list already.", MonFileName);
    char text[256];
    // If formatting fails, the message falls back to the bare address.
    if (Format_Strings(text, sizeof text, format.c_str(), {dotted}) < 0) std::snprintf(text, sizeof text, "%s", dotted);
    refuse(text);
    return;
  }
  // kBroadListMax counts only the rows the user adds, not the configured address in entry 0.
  if (CLGetCount(list) >= kBroadListMax) {
    refuse(Ini_Text("[ERR]", "ERROR01=", "The list is full.", MonFileName));
    return;
  }
  AppendRow(list, dotted);
  Redraw(list);
}

Boolean Config_TCP_Select_Item(DialogRef d, EventRecord* event, DialogItemIndex item) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return true;
  switch (item) {
    case kTcpList:
      Handle_List_Select(d, event, item, rec->broadCList);
      // Delete is enabled only while a row is selected.
      SetDimmed(d, kTcpDelete, SelectedRow(rec->broadCList) < 0);
      break;
    case kTcpAdd: Add_Value_BCast_List(rec, d); break;
    case kTcpDelete:
      if (const SInt16 row = SelectedRow(rec->broadCList); row >= 0) {
        CLDelRow(rec->broadCList, 1, row);
        Redraw(rec->broadCList);
      }
      // Dimmed again after a deletion because the selection is gone.
      SetDimmed(d, kTcpDelete, true);
      break;
    case kTcpCheck:
    case kTcpLabel:
      // On 10.6 and later these items are hidden, so the toggle is skipped.
      if (before_106()) Set_Item_Value(d, kTcpCheck, Get_Item_Value(d, kTcpCheck) ? 0 : 1);
      break;
    default: break;
  }
  return true;
}

// Protocol_1 is forced to 1 on 10.6 and later. EnvInfo is rebuilt whole: entry 0 from
// ConfigData.brAddr, then up to kBroadcastMax - 1 rows. Example: 2 rows give tcp_count 3.
Boolean Setup_TCP_Get_Value(DialogRef d) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return true;
  rec->configData.Protocol_1 = before_106() ? (Get_Item_Value(d, kTcpCheck) ? 1 : 0) : 1;
  // Without a list EnvInfo is left untouched.
  if (!rec->broadCList) return true;
  SETUPINFO info{};
  iptoa(UInt32(ConfigData.brAddr), info.broadcast[0]);
  const SInt16 rows = std::min<SInt16>(CLGetCount(rec->broadCList), kBroadcastMax - 1);
  for (SInt16 k = 0; k < rows; ++k) {
    const std::string text = RowText(rec->broadCList, k);
    // Entries are zero-filled by info{} and receive at most kBroadcastEntry - 1 bytes, so each
    // stays terminated.
    std::memcpy(info.broadcast[k + 1], text.data(), std::min(text.size(), kBroadcastEntry - 1));
  }
  info.tcp_count = rows + 1;
  EnvInfo = info;
  return true;
}

void Setup_TCP_Update(DialogRef d) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return;
  Redraw(rec->broadCList);
  Draw_Group_Frame_Item(d, kTcpGroup);
  // Label texts come from the ini at every redraw; the protocol label is drawn only before 10.6.
  DrawLabel(d, kTcpTitle, Ini_Text("[GROUP]", "GRP_BROAD="));
  if (before_106()) DrawLabel(d, kTcpLabel, Ini_Text("[CONFIGTAB]", "PROTOCOL1="));
}

// ---- AppleTalk page ------------------------------------------------------

void select_zone(BROADCAST_WND_INFO* rec) {
  // Reselects the saved zone only when its index is within the rows now in the list.
  if (rec->zoneCList && NowZSelect >= 0 && NowZSelect < CLGetCount(rec->zoneCList))
    CLSetSelect(rec->zoneCList, Cell{NowZSelect, 0}, true, false);
}

// Row i shows table entry i + 1. NowZSelect ends as the last row whose raw name matches
// SearchZoneName, or -1 when none does; the count is clamped to the 31 name slots.
void Build_Zone_CList(BROADCAST_WND_INFO* rec) {
  CLIST_DATA* list = rec->zoneCList;
  if (!list) return;
  // Deleting count rows from row 0 empties the list.
  if (CLGetCount(list) > 0) CLDelRow(list, CLGetCount(list), 0);
  NowZSelect = -1;
  const int n = std::clamp(std::atoi(ConZoneNameSet[0]), 0, kZoneSetMax - 1);
  for (int i = 0; i < n; ++i) {
    // Shown as the language's encoding reads it; the zone is taken from
    // the table by its row, as the network named it.
    const std::string_view zone(ConZoneNameSet[i + 1], strnlen(ConZoneNameSet[i + 1], sizeof(ZONESET)));
    AppendRow(list, tb::TextFromEncoding(zone, GetApplicationTextEncoding()));
    if (std::strncmp(ConZoneNameSet[i + 1], rec->configData.SearchZoneName, sizeof rec->configData.SearchZoneName) == 0)
      NowZSelect = SInt16(i);
  }
}

void zone_choice(BROADCAST_WND_INFO* rec, DialogRef d, bool chosen) {
  // The pair acts as radio buttons: exactly one of them is set.
  Set_Item_Value(d, kDdpEvery, chosen ? 0 : 1);
  Set_Item_Value(d, kDdpChosen, chosen ? 1 : 0);
  if (!rec->zoneCList) return;
  // The list is enabled only for a chosen zone.
  CLEnable(rec->zoneCList, chosen);
  if (chosen) select_zone(rec);
}

void Setup_DDP_Load_Value(DialogRef d) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return;
  Set_Item_Value(d, kDdpCheck, rec->configData.Protocol_2 ? 1 : 0);
  // Cleared each time so names from an earlier load are never shown.
  std::memset(ConZoneNameSet, 0, sizeof ConZoneNameSet);
  // The radio buttons say what the settings hold even without a zone list,
  // so that OK never turns "every zone" into a chosen zone by itself.
  bool zones = false;
  if (IsUseProtocol()) {
    // Zones are read only when IsUseProtocol allows it and DisplayZones succeeds; otherwise the
    // page shows only the radio buttons and checkbox.
    if (DisplayZones(mainzone.get(), ConZoneNameSet) < 0) {
      // A later load in the same dialog then passes a null buffer, and DisplayZones returns -1.
      mainzone.reset();
    } else {
      zones = true;
    }
  }
  if (zones) {
    // Made once per dialog; on a return to the page it is shown again, and Build_Zone_CList
    // refills it either way.
    if (!rec->zoneCList)
      rec->zoneCList = NewOneColumnList(d, kDdpList, 15);
    else
      CLShow(rec->zoneCList, true);
    Build_Zone_CList(rec);
  }
  // choiceNetworkzone 1 means a chosen zone; any other value selects every zone.
  zone_choice(rec, d, rec->configData.choiceNetworkzone == 1);
}

Boolean Config_DDP_Select_Item(DialogRef d, EventRecord* event, DialogItemIndex item) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return true;
  switch (item) {
    case kDdpList: Handle_List_Select(d, event, item, rec->zoneCList); break;
    case kDdpEvery:
    case kDdpEveryLabel:
      zone_choice(rec, d, false);
      // The redraw shows the list's new enabled state.
      Redraw(rec->zoneCList);
      break;
    case kDdpChosen:
    case kDdpChosenLabel:
      zone_choice(rec, d, true);
      Redraw(rec->zoneCList);
      break;
    case kDdpCheck:
    // The checkbox and its label both toggle the box.
    case kDdpLabel: Set_Item_Value(d, kDdpCheck, Get_Item_Value(d, kDdpCheck) ? 0 : 1); break;
    default: break;
  }
  return true;
}

Boolean Setup_DDP_Get_Value(DialogRef d) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return true;
  CONFIGURATION& c = rec->configData;
  c.Protocol_2 = Get_Item_Value(d, kDdpCheck) ? 1 : 0;
  // When "Every" is off, the chosen-zone button is on.
  if (Get_Item_Value(d, kDdpEvery) == 0) {
    c.choiceNetworkzone = 1;
    // Without a selected row, choiceNetworkzone still becomes 1 but SearchZoneName keeps its
    // earlier value. The bound keeps row + 1 inside the table.
    if (const SInt16 row = SelectedRow(rec->zoneCList); row >= 0 && row + 1 < kZoneSetMax) {
      const std::string_view zone(ConZoneNameSet[row + 1], strnlen(ConZoneNameSet[row + 1], sizeof(ZONESET)));
      std::memset(c.SearchZoneName, 0, sizeof c.SearchZoneName);
      // The name comes from the raw table entry of row + 1, not from the converted text shown in
      // the list.
      tb::CopyCutText(c.SearchZoneName, sizeof c.SearchZoneName, zone, GetApplicationTextEncoding());
      NowZSelect = row;
    }
  } else {
    c.choiceNetworkzone = 0;
  }
  return true;
}

void Setup_DDP_Update(DialogRef d) {
  BROADCAST_WND_INFO* rec = rec_of(d);
  if (!rec) return;
  Redraw(rec->zoneCList);
  Draw_Group_Frame_Item(d, kDdpGroup);
  // All three labels are drawn from the ini at each redraw.
  DrawLabel(d, kDdpChosenLabel, Ini_Text("[CONFIGTAB]", "ZONEUSE="));
  DrawLabel(d, kDdpEveryLabel, Ini_Text("[CONFIGTAB]", "ZONENOTUSE="));
  DrawLabel(d, kDdpLabel, Ini_Text("[CONFIGTAB]", "PROTOCOL2="));
}

// ---- Frame -----------------------------------------------------------------

void SubSet_Config_Function(CONF_TAB_CELL* cell, SInt16 pageID) {
  *cell = CONF_TAB_CELL{};
  // Any other page ID leaves every hook null.
  if (pageID == kBroadPageTcp)
    *cell = {nullptr, Config_TCP_Select_Item, Setup_TCP_Load_Value, Setup_TCP_Get_Value, Setup_TCP_Update};
  else if (pageID == kBroadPageDdp)
    *cell = {nullptr, Config_DDP_Select_Item, Setup_DDP_Load_Value, Setup_DDP_Get_Value, Setup_DDP_Update};
}

// Tab i is described by sconfInfo[i], so page_cell can index pages by tab number.
void SubBuild_Config_Tab(BROADCAST_WND_INFO* rec) {
  rec->confTab = NewSettingsTabs(rec->dlg, kTabItem, 250);
  if (!rec->confTab) return;
  struct Page {
    const char* title;
    SInt16 id;
  };
  const Page pages[2] = {{"TCP/IP", kBroadPageTcp}, {"AppleTalk", kBroadPageDdp}};
  // On 10.6 and later sconfInfo[1] stays zeroed, with enable 0.
  const int shown = before_106() ? 2 : 1;
  for (int i = 0; i < shown; ++i) {
    Str255 title;
    pstr::set(title, sizeof title, pages[i].title);
    CTAdd(rec->confTab, title, -1);
    SCONF_PAGE& p = rec->sconfInfo[i];
    p.enable = 1;
    p.contID = pages[i].id;
    tb::CopyCutText(p.contName, sizeof p.contName, pages[i].title);
    SubSet_Config_Function(&p.cellData, pages[i].id);
  }
  // Tab 0 is selected without a redraw; Open_Broadcast_Setup_Dialog loads page 0 next.
  CTSetCurSel(rec->confTab, 0, false);
  CTShow(rec->confTab, true);
}

// Order: track the press, store the old page's values (a refusal snaps the tab back), hide the old
// page's list, record the new tab, load the new page, then invalidate the whole dialog.
void Handle_SubConfig_Tab_Select(BROADCAST_WND_INFO* rec, EventRecord* event) {
  DialogRef d = rec->dlg;
  if (!rec->confTab || !event) return;
  // The tab control reads the mouse in the dialog's port.
  tb::PortSaver keep(GetDialogPort(d));
  const SInt16 old = rec->confOldSelect;
  const SInt16 now = TrackTabPress(d, rec->confTab, kTabItem, event, old);
  // A negative result leaves the page unchanged.
  if (now < 0) return;
  const CONF_TAB_CELL* cell = page_cell(rec, old);
  if (cell && cell->dlg_get_value && !cell->dlg_get_value(d)) {
    CTSetCurSel(rec->confTab, old, true);
    return;
  }
  // The TCP/IP list keeps its rows while hidden, because its rows are the edited list.
  if (old == 0 && rec->broadCList) CLShow(rec->broadCList, false);
  if (old == 1 && rec->zoneCList) {
    // The zone list is emptied because Build_Zone_CList refills it from a fresh read on return.
    if (CLGetCount(rec->zoneCList) > 0) CLDelRow(rec->zoneCList, CLGetCount(rec->zoneCList), 0);
    CLShow(rec->zoneCList, false);
  }
  rec->confOldSelect = now;
  SubLoad_Config_Dialog(rec, now);
  InvalidateAll(d);
}

// Clears the pointers only; Exit_Broadcast_Dialog disposes the lists and tabs first.
void Free_Broadcast_Table(BROADCAST_WND_INFO* rec) {
  rec->dlg = nullptr;
  rec->broadCList = nullptr;
  rec->zoneCList = nullptr;
  rec->confTab = nullptr;
  mainzone.reset();
  rec->using_ = 0;
}

}  // namespace

// ---- Interface ----------------------------------------------------------------

BROADCAST_WND_INFO* Get_Broadcast_Info(DialogRef dlg) {
  // Only records with using_ 1 match, and a null dialog matches none.
  if (!dlg) return nullptr;
  for (auto& r : gBroadInfo)
    if (r.using_ == 1 && r.dlg == dlg) return &r;
  return nullptr;
}

// Claims the first record that is neither in use nor holding a dialog. The working copy and the
// backup both take the configuration; a null configuration or a failed buffer allocation yields
// null.
BROADCAST_WND_INFO* Get_Broadcast_Table(DialogRef ownerDlg, const CONFIGURATION* configData) {
  if (!configData) return nullptr;
  for (auto& r : gBroadInfo) {
    if (r.using_ == 1 || r.dlg) continue;
    // Allocated zero-filled without throwing; a failure is caught on the next line.
    if (!mainzone) mainzone.reset(new (std::nothrow) UInt8[kZoneBufferBytes]());
    if (!mainzone) return nullptr;
    r = BROADCAST_WND_INFO{};
    r.configData = r.backData = *configData;
    r.ownerDlg = ownerDlg;
    r.using_ = 1;
    return &r;
  }
  return nullptr;
}

Boolean Open_Broadcast_Setup_Dialog(DialogRef dlgPtr, const CONFIGURATION* configData) {
  BROADCAST_WND_INFO* rec = Get_Broadcast_Table(dlgPtr, configData);
  if (!rec) return false;
  const DialogFont f = FontOf("BROADFONT=");
  rec->fontID = f.id;
  rec->fontFace = f.face;
  rec->fontSize = f.size;
  // Taken before any page can rewrite EnvInfo.
  backEnv = EnvInfo;
  Str255 title;
  pstr::set(title, sizeof title, Ini_Text("[TITLE]", "BROAD=", "Search Settings"));
  DialogRef d = Open_Usr_Dialog(kBroadDialogID, title, Handle_Broadcast_Select_Item, Handle_Broadcast_Window_Update,
                                nullptr, Handle_Broadcast_Window_Active, nullptr, Handle_Broadcast_Key_Input);
  if (!d) {
    // The dialog was never made, so only the record is released.
    Free_Broadcast_Table(rec);
    return false;
  }
  rec->dlg = d;
  Set_Content_Color(d);
  SetDialogDefaultItem(d, 1);
  // Registered before any page loads, because the page hooks find the record through rec_of.
  Set_Usr_Window_RefCon(d, rec);
  {
    // The font applies to the dialog's port; the saver restores the previous port at the end of
    // the block.
    tb::PortSaver keep(GetDialogPort(d));
    TextFont(rec->fontID);
    TextFace(rec->fontFace);
    TextSize(rec->fontSize);
  }
  SubBuild_Config_Tab(rec);
  rec->confOldSelect = 0;
  SubLoad_Config_Dialog(rec, 0);
  Set_String_To_Item(d, 1, "OK=", "[BUTTON]", IniFileName);
  Set_String_To_Item(d, 2, "CANCEL=", "[BUTTON]", IniFileName);
  Window_Select_Mode(d);
  ShowWindow(GetDialogWindow(d));
  SelectWindow(GetDialogWindow(d));
  return true;
}

// On OK the current page's values are stored, a protocol is required and the owner accepts the
// settings; any refusal keeps the dialog open. Both paths then save the list if changed, dispose,
// close and free.
Boolean Exit_Broadcast_Dialog(DialogRef dlgPtr, short isUpload) {
  BROADCAST_WND_INFO* rec = Get_Broadcast_Info(dlgPtr);
  if (!rec) return false;
  if (isUpload == 1) {
    const CONF_TAB_CELL* cell = page_cell(rec, rec->confOldSelect);
    if (cell && cell->dlg_get_value && !cell->dlg_get_value(dlgPtr)) return false;
    // Before 10.6 either protocol suffices. On 10.6 and later only Protocol_1 counts, and
    // Setup_TCP_Get_Value sets it to 1 there.
    if (rec->configData.Protocol_1 == 0 && (!before_106() || rec->configData.Protocol_2 == 0)) {
      alert(Ini_Text("[LABEL]", "STC_PROTO=", "Choose a protocol."));
      return false;
    }
    if (!Setup_SubConfiguration(rec->ownerDlg, &rec->configData, 1)) return false;
    Setup_Public_SubConfig(rec->ownerDlg, &rec->configData, 1);
  } else {
    // Leaving the TCP/IP page replaced the list in memory already; a
    // cancelled dialog changes nothing.
    EnvInfo = backEnv;
  }
  OSErr saved = noErr;
  // An unchanged list is not rewritten; after Cancel the lists are equal anyway.
  if (isUpload == 1 && !same_list(EnvInfo, backEnv)) Save_Broadcast_Data(&EnvInfo, &saved);
  if (rec->broadCList) CLDispose(rec->broadCList);
  if (rec->zoneCList) CLDispose(rec->zoneCList);
  if (rec->confTab) CTDispose(rec->confTab);
  Close_Usr_Dialog(dlgPtr);
  Free_Broadcast_Table(rec);
  Window_Select_Mode(nullptr);
  // saved stays noErr when nothing was written.
  Tell_Settings_Failure({saved});
  return true;
}

// The buffer is zeroed and filled by ZIP_GetZone, then ZIP_ZoneNameSet splits it into the table.
short DisplayZones(UInt8* buffer, char (*zoneSet)[kZoneNameEntry]) {
  if (!zoneSet) return -1;
  if (!buffer) {
    std::snprintf(zoneSet[0], kZoneNameEntry, "Error in getting zones : %d\n", -108);
    return -1;
  }
  OSStatus err = 0;
  std::memset(buffer, 0, kZoneBufferBytes);
  const short count = ZIP_GetZone(buffer, kZoneBufferBytes, ZIP_ZONE_LIST, &err, false);
  if (err < 0 || count < 0) {
    // Reports err when it is negative, otherwise the negative count.
    std::snprintf(zoneSet[0], kZoneNameEntry, "Error in getting zones : %d\n", int(err < 0 ? err : count));
    return -1;
  }
  // 1 when at least one name was stored, 0 when none.
  return ZIP_ZoneNameSet(std::span<const UInt8>(buffer, kZoneBufferBytes), count, zoneSet, kZoneSetMax) > 0 ? 1 : 0;
}

// Items 1 and 2 are OK and Cancel; the tab strip switches pages, and every other item goes to the
// current page's hook.
Boolean Handle_Broadcast_Select_Item(DialogRef dlg, EventRecord* event, DialogItemIndex item) {
  BROADCAST_WND_INFO* rec = rec_of(dlg);
  if (!rec) return true;
  switch (item) {
    // Exit's result is ignored; a refused OK simply leaves the dialog open.
    case 1: Exit_Broadcast_Dialog(dlg, 1); return true;
    case 2: Exit_Broadcast_Dialog(dlg, 0); return true;
    case kTabItem: Handle_SubConfig_Tab_Select(rec, event); return true;
    default:
      if (const CONF_TAB_CELL* cell = page_cell(rec, rec->confOldSelect); cell && cell->dlg_item_select)
        return cell->dlg_item_select(dlg, event, item);
      return true;
  }
}

short Handle_Broadcast_Window_Update(DialogRef dlg, EventRecord*) {
  BROADCAST_WND_INFO* rec = rec_of(dlg);
  const CONF_TAB_CELL* cell = rec ? page_cell(rec, rec->confOldSelect) : nullptr;
  // A dialog without a record is drawn with no tab strip and no page hook.
  UpdateTabbedDialog(dlg, rec ? rec->confTab : nullptr, cell ? cell->dlg_update : nullptr);
  return 1;
}

short Handle_Broadcast_Window_Active(DialogRef dlg, EventRecord* event) {
  Handle_Window_Active(dlg, event);
  return 1;
}

// Applies to every key in the dialog: Escape cancels, Return or Enter confirms, and Delete,
// digits, the dot and key codes 0x7B to 0x7E pass. Any other key beeps and is swallowed.
Boolean Handle_Broadcast_Key_Input(DialogRef dlg, EventRecord* event) {
  if (!event || (event->what != keyDown && event->what != autoKey)) return true;
  // The key code sits in bits 8 to 15 of the message, and the character in the low byte.
  const UInt8 key = UInt8((event->message & keyCodeMask) >> 8);
  const char ch = char(event->message & charCodeMask);
  if (key == kVK_Escape) {
    Invert_Button_Item(dlg, 2);
    Exit_Broadcast_Dialog(dlg, 0);
    // False keeps the key from reaching the dialog, which is already closing.
    return false;
  }
  if (key == kVK_Return || key == kVK_ANSI_KeypadEnter) {
    Invert_Button_Item(dlg, 1);
    Exit_Broadcast_Dialog(dlg, 1);
    return false;
  }
  if (key == kVK_Delete || (ch >= '0' && ch <= '9') || ch == '.' || (key >= 0x7B && key <= 0x7E)) return true;
  SysBeep(1);
  return false;
}

// The NetWare page: IPX in use, the print server name, the frame type, the
// mode (remote printer or print server), the queue name per port, and the
// remote-printer, print-server and NDS sub-dialogs.
#include <cstring>

#include "506Q_Lib/DialogItems.h"
#include "Admin/AdminApp.h"
#include "Admin/SetupBind.h"
#include "Admin/SetupPages.h"
#include "Admin/SetupWindow.h"
#include "common/Context.h"
#include "common/IniFile.h"
#include "toolbox/controls.h"
#include "toolbox/menus.h"

namespace {

// Each port's queue-name variable sits 256 ids after the previous port's: port 1 gives 4368, port
// 2 gives 4624, port 3 gives 4880.
UInt16 queue_var(short port) { return UInt16(4368 + 256 * (port - 1)); }

// The SettingsFont object lives until the function returns, so all five captions are set while it
// is in effect; each caption text is looked up by its key in the [BUTTON] or [LABEL] section of
// IniFileName.
void Setup_NetWare_Message(DialogRef d) {
  SettingsFont font(d);
  Set_String_To_Item(d, 7, "IPX_USE=", "[BUTTON]", IniFileName);
  Set_String_To_Item(d, 8, "NW_MACHINE_NAME=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 10, "PACKET_TYPE=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 12, "MODE=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 17, "PORT_NAME=", "[LABEL]", IniFileName);
}

// Only a pop-up value of 2 means print server; any other value, including 0, counts as mode 1
// (remote printer).
short mode_of(DialogRef d) { return Get_Item_Value(d, 13) == 2 ? 2 : 1; }

// Exactly one of the two detail buttons is visible: 14 in mode 1, 15 in mode 2. Button 16 needs
// both mode 2 and data for variable 540. The Boolean argument is ignored, and the mode is returned
// for callers that want it.
short Setup_NetWare_Label_Change(DialogRef d, Boolean) {
  const short mode = mode_of(d);
  if (mode == 1) {
    ShowDialogItem(d, 14);
    HideDialogItem(d, 15);
  } else {
    ShowDialogItem(d, 15);
    HideDialogItem(d, 14);
  }
  if (Check_Context_Data(540) && mode == 2)
    ShowDialogItem(d, 16);
  else
    HideDialogItem(d, 16);
  return mode;
}

// With fewer than two ports there is nothing to choose, so the freshly filled pop-up is hidden
// again.
void fill_ports(DialogRef d) {
  Set_Popup_PortList(d, 18, sPortList, iPortMax, iPortWidth);
  if (iPortMax < 2) HideDialogItem(d, 18);
}

// Edit box 19 shows the queue name of whichever port is passed; the store side returns nonzero
// when the text is refused.
void queue_load(DialogRef d, short port) { Set_Editbox_From_String(d, 19, queue_var(port)); }
short queue_store(DialogRef d, short port) { return Set_Editbox_To_String(d, 19, queue_var(port)); }
// Binds pop-up 18, label 17 and the two callbacks, so Set_Port_Items, Get_Port_Items and
// Change_Port_Items can move the queue name per port.
constexpr PORT_ITEMS kQueuePorts{18, 17, queue_load, queue_store};

// ---- Sub-dialogs -----------------------------------------------------------

void load_rows(DialogRef d, UInt16 first) {
  // Edit boxes 12 to 19 map to eight consecutive variables; for example, first = 545 fills item 12
  // from 545 and item 19 from 552.
  for (short i = 0; i < 8; ++i) Set_Editbox_From_String(d, short(12 + i), UInt16(first + i));
}

// Stops at the first refused row and reports the label eight items before the box. For example, a
// failure in box 14 (i = 2) reports label 6. Returns 1 only after all eight rows are stored.
short store_rows(DialogRef d, UInt16 first) {
  for (short i = 0; i < 8; ++i)
    if (Set_Editbox_To_String(d, short(12 + i), UInt16(first + i)) != 0) return Setup_Error_Message(d, short(4 + i)), 0;
  return 1;
}

void Setup_NetWare_RPrinter_Message(DialogRef d) {
  Set_String_To_Item(d, 21, "CONNECT_PSERV=", "[LABEL]", IniFileName);
  Fit_Group_Title(d, 21);
  Set_String_To_Item(d, 22, "TIMEOUT=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 24, "SEC=", "[LABEL]", IniFileName);
}

// The two grey frames of a sub-dialog; its group label (item 21) comes
// after the first in the item list, so it is drawn over it.
void frame_items(DialogRef d, short second) {
  for (short item : {short(20), second})
    SetDialogItem(d, item, userItem | itemDisable, reinterpret_cast<Handle>(Draw_Setup_Frame_Item), nullptr);
}

// The frames are installed before the captions so the group label (item 21) is set over an
// existing frame. The timeout goes in box 23 from variable 553, and rows from variables 545 to
// 552.
void Load_Value_NetWare_RPrinter(DialogRef d) {
  frame_items(d, 25);
  Setup_NetWare_RPrinter_Message(d);
  Set_Editbox_From_Int(d, 23, 553);
  load_rows(d, 545);
}

// The timeout is checked first; the rows are stored only if it is accepted.
short Get_Value_NetWare_RPrinter(DialogRef d) {
  if (Set_Editbox_To_Int(d, 23, 553) != 0) return Setup_Error_Message(d, 22), 0;
  return store_rows(d, 545);
}

void Setup_NetWare_PServer_Message(DialogRef d) {
  Set_String_To_Item(d, 21, "CONNECT_FSERV=", "[LABEL]", IniFileName);
  Fit_Group_Title(d, 21);
  Set_String_To_Item(d, 22, "PASSWORD=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 24, "POLLING=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 26, "SEC=", "[LABEL]", IniFileName);
}

// The password box 23 is loaded from variable 538, the polling box 25 from 539, and the rows from
// 529 to 536.
void Load_Value_NetWare_PServer(DialogRef d) {
  frame_items(d, 27);
  Setup_NetWare_PServer_Message(d);
  Set_Editbox_From_String(d, 23, 538);
  Set_Editbox_From_Int(d, 25, 539);
  load_rows(d, 529);
}

// Each step returns 0 on the first refusal, so later fields stay unstored; label 22 marks the
// password and label 24 marks the polling interval.
short Get_Value_NetWare_PServer(DialogRef d) {
  if (Set_Editbox_To_String(d, 23, 538) != 0) return Setup_Error_Message(d, 22), 0;
  if (Set_Editbox_To_Int(d, 25, 539) != 0) return Setup_Error_Message(d, 24), 0;
  return store_rows(d, 529);
}

// The sub-dialog open (138, 139 or 162) and its redraw.
short NetWare_Detail_Type = 0;
// Set to 1 before each sub-dialog opens; it is handed by address to Sub_Dialog_Frame_Event on
// every filtered event.
Boolean Flag_show_dialog = 0;

// Frame events are handled first. Only in the print-server sub-dialog (139) do key events check
// whether box 23 has focus (flag 102); if it does, the key is fed to Password_Input_Filter with
// ServerPassBuff. Returning false still lets the dialog process the key.
Boolean Handle_NetWare_Detail_Filter(DialogRef d, EventRecord* e, DialogItemIndex* item) {
  if (Sub_Dialog_Frame_Event(d, e, item, &Flag_show_dialog, nullptr)) return true;
  if (NetWare_Detail_Type == 139 && (e->what == keyDown || e->what == autoKey)) {
    SetPassFlag = Masked_Focus_Flag(d, 23, 102);
    if (SetPassFlag == 102) Password_Input_Filter(d, e, 0, MaxSerpass, ServerPassBuff, &ServerPass);
  }
  return false;
}

// A click in the password box puts the caret at its end. After any item click, the focus flag is
// recomputed so the filter knows where the keys go.
void pserver_item(DialogRef d, DialogItemIndex item) {
  if (item == 23) SelectDialogItemText(d, 23, 32767, 32767);
  SetPassFlag = Masked_Focus_Flag(d, 23, 102);
}

void Setup_NetWare_NDS_Message(DialogRef d) {
  Set_String_To_Item(d, 4, "BINDERY=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 6, "NDS_TREE=", "[LABEL]", IniFileName);
  Set_String_To_Item(d, 8, "NDS_CONTEXT=", "[LABEL]", IniFileName);
}

void Load_Value_NetWare_NDS(DialogRef d) {
  Setup_NetWare_NDS_Message(d);
  Set_Popup_From_Enum(d, 5, 540);
  Set_Editbox_From_String(d, 7, 541);
  Set_Editbox_From_String(d, 9, 542);
}

// The bindery pop-up is stored unconditionally; the tree and context are then validated in order,
// reporting label 6 or 8.
short Get_Value_NetWare_NDS(DialogRef d) {
  Set_Popup_To_Enum(d, 5, 540);
  if (Set_Editbox_To_String(d, 7, 541) != 0) return Setup_Error_Message(d, 6), 0;
  if (Set_Editbox_To_String(d, 9, 542) != 0) return Setup_Error_Message(d, 8), 0;
  return 1;
}

ModalFilterUPP g_netwareSubFilterProc = nullptr;

// A filter UPP is made for each opening and disposed afterwards, even for an item outside 14 to
// 16. NetWare_Detail_Type is set before the dialog runs, so the filter can tell which one is open,
// and it is reset to 0 afterwards.
void Open_NetWare_Detail_Dialog(short item) {
  Flag_show_dialog = 1;
  g_netwareSubFilterProc = NewModalFilterUPP(Handle_NetWare_Detail_Filter);
  switch (item) {
    case 14:
      NetWare_Detail_Type = 138;
      Run_Setup_Sub_Dialog(138, "RPRINTER=", Load_Value_NetWare_RPrinter, Get_Value_NetWare_RPrinter,
                           g_netwareSubFilterProc);
      break;
    case 15:
      NetWare_Detail_Type = 139;
      Run_Setup_Sub_Dialog(139, "BINDERY=", Load_Value_NetWare_PServer, Get_Value_NetWare_PServer,
                           g_netwareSubFilterProc, pserver_item);
      // After the print-server dialog closes, SetPassFlag is set to 99, away from the 102 focus
      // value.
      SetPassFlag = 99;
      break;
    case 16:
      NetWare_Detail_Type = 162;
      Run_Setup_Sub_Dialog(162, "NDS=", Load_Value_NetWare_NDS, Get_Value_NetWare_NDS, g_netwareSubFilterProc);
      break;
    default: break;
  }
  DisposeModalFilterUPP(g_netwareSubFilterProc);
  g_netwareSubFilterProc = nullptr;
  NetWare_Detail_Type = 0;
}

}  // namespace

// When TypeBit has neither bit 0x1 nor 0x4, checkbox 6 is forced on rather than read from variable
// 513.
void Setup_NetWare_Load_Value(DialogRef d) {
  if (!(TypeBit & 0x5))
    Set_Item_Value(d, 6, 1);
  else
    Set_Checkbox_From_EnumEnable(d, 6, 513);
  Set_Editbox_From_String(d, 9, 514);
  Set_Popup_From_Enum(d, 11, 515);
  // The mode pop-up: its two items from the ini.
  if (ControlRef c = Item_Control(d, 13)) {
    if (MenuRef m = GetControlPopupMenuHandle(c)) {
      // Removing every existing item lets repeated loads rebuild the menu without duplicates.
      DeleteMenuItems(m, 1, CountMenuItems(m));
      Str255 r, p;
      Get_Ini_Text(r, "[BUTTON]", "RPRINTER=", 0, "Remote Printer");
      Get_Ini_Text(p, "[BUTTON]", "PSERVER=", 0, "Print Server");
      // A blank one-character Pascal string is appended, then replaced with SetMenuItemText, so
      // AppendMenu never sees the ini text and does not parse it for menu metacharacters.
      static const UInt8 blank[] = {1, ' '};
      AppendMenu(m, blank);
      SetMenuItemText(m, 1, r);
      AppendMenu(m, blank);
      SetMenuItemText(m, 2, p);
      SetControlMinimum(c, 1);
      SetControlMaximum(c, 2);
    }
    // Stored text beginning with 'P' (as "PSERVER" does) selects item 2; anything else, including
    // an empty string, selects item 1.
    char mode[256] = "";
    context_show_varid(516, mode, sizeof mode);
    SetControlValue(c, mode[0] == 'P' ? 2 : 1);
  }
  Set_String_To_Item(d, 16, "NDS_SET=", "[BUTTON]", IniFileName);
  Set_String_To_Item(d, 14, "RPRINTER_DETAIL=", "[BUTTON]", IniFileName);
  Set_String_To_Item(d, 15, "BINDERY=", "[BUTTON]", IniFileName);
  // Ports are filled before the queue name is placed, and the detail buttons are captioned before
  // Setup_NetWare_Label_Change shows or hides them.
  fill_ports(d);
  Setup_NetWare_Set_PortName(d);
  Setup_NetWare_Label_Change(d, 0);
  Setup_NetWare_Message(d);
}

// Returns 1 for an item it handled and 0 otherwise.
Boolean Setup_NetWare_Item_Select(DialogRef d, EventRecord*, DialogItemIndex item) {
  switch (item) {
    case 6: {
      Toggle_Item(d, 6);
      Setup_NetWare_Label_Change(d, 0);
      // The queue name as typed stays, and so does the port it is for: the
      // refilled pop-up goes back to the port shown.
      fill_ports(d);
      if (ControlRef popup = Item_Control(d, 18); popup && GetControlReference(popup) >= 1)
        Select_Popup_Port(d, 18, short(GetControlReference(popup)));
      return 1;
    }
    case 13: Setup_NetWare_Label_Change(d, 0); return 1;
    case 14:
    case 15:
    case 16: Open_NetWare_Detail_Dialog(short(item)); return 1;
    case 18: Setup_NetWare_Change_PortName(d); return 1;
    default: return 0;
  }
}

// The checkbox is stored under the same TypeBit test that load uses. A refused machine name
// reports label 8, and the mode is written as a word whose first letter load reads back.
Boolean Setup_NetWare_Get_Value(DialogRef d) {
  if (TypeBit & 0x5) Set_Checkbox_To_EnumEnable(d, 6, 513);
  if (Set_Editbox_To_String(d, 9, 514) != 0) return Setup_Error_Message(d, 8), 0;
  Set_Popup_To_Enum(d, 11, 515);
  char msg[kCtxMessageSize];
  context_set_varid(516, mode_of(d) == 1 ? "RPRINTER" : "PSERVER", msg, sizeof msg);
  // The result is whatever Get_Port_Items returns for the queue names.
  return Get_Port_Items(d, kQueuePorts);
}

// The page has nothing to redraw on update.
void Setup_NetWare_Update_Value(DialogRef) {}

void Setup_NetWare_Set_PortName(DialogRef d) { Set_Port_Items(d, kQueuePorts); }
short Setup_NetWare_Change_PortName(DialogRef d) { return Change_Port_Items(d, kQueuePorts); }

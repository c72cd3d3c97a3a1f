// The General page (device password shown masked and its change dialog,
// a YES/NO switch, the LAN choice, printer names per port on some models,
// the wireless button) and what the pages' sub-dialogs share.
#include <algorithm>
#include <cstring>

#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "Admin/AdminApp.h"
#include "Admin/SetupBind.h"
#include "Admin/SetupPages.h"
#include "Admin/SetupWindow.h"
#include "common/AppWindows.h"
#include "common/IniFile.h"
#include "toolbox/controls.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

// The password change dialog's three typed secrets (current, new, repeated) and their lengths;
// each opening of the dialog empties them, and typed_of picks one by the focus code 105, 107 or
// 109.
char OldPassBuff[256], NewPassBuff[256], pNewPassBuff[256];
short OldPass = 0, NewPass = 0, pNewPass = 0;

// Draws text in grey inside the item's rectangle with a frame three pixels outside it, then
// restores the foreground colour; the PortSaver puts the previous port back when the function
// returns.
void Draw_ReadOnly_Value(DialogRef dialog, short item, const char* text) {
  Rect r;
  Get_Dialog_Item_Rect(dialog, item, &r);
  // Subtracting the offset draws at the place the item would have if shown; for example, a left
  // edge of 16400 becomes 16.
  if (r.left >= 16384) {  // hidden items report their place moved right
    r.left = SInt16(r.left - 16384);
    r.right = SInt16(r.right - 16384);
  }
  tb::PortSaver keep(GetDialogPort(dialog));
  RGBColor old, grey{0x8888, 0x8888, 0x8888};
  GetForeColor(&old);
  RGBForeColor(&grey);
  Str255 p;
  pstr::set(p, sizeof p, text);
  Draw_String_User_StringArea(dialog, p, &r, 0, 0, 0);
  Rect frame = r;
  InsetRect(&frame, -3, -3);
  FrameRect(&frame);
  RGBForeColor(&old);
}

namespace {

// The running sub-dialog's own key filter. Run_Setup_Sub_Dialog saves and restores it around its
// loop, so a sub-dialog opened from another gets its filter back afterwards.
ModalFilterProcPtr gSubFilter = nullptr;

// Return and Enter answer OK, Escape Cancel, each flashed; a filter of the
// sub-dialog (masked fields) sees the keys first.
Boolean sub_filter(DialogRef d, EventRecord* e, DialogItemIndex* item) {
  if (gSubFilter && gSubFilter(d, e, item)) return true;
  return Sub_Dialog_Button_Key(d, e, item);
}

}  // namespace

// Opens dialog id in front of all windows, titles it from [TITLE], labels OK and Cancel, then
// loops on ModalDialog. onItem sees every item except Cancel, including OK before collect runs. OK
// ends the dialog with 1 only when collect is absent or returns 1. Cancel ends it with 0, as does
// a dialog that cannot be created.
short Run_Setup_Sub_Dialog(SInt16 id, const char* titleKey, void (*load)(DialogRef), short (*collect)(DialogRef),
                           ModalFilterProcPtr filter, void (*onItem)(DialogRef, DialogItemIndex),
                           void (*unload)(DialogRef)) {
  DialogRef d = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!d) return 0;
  Str255 title = {0};
  if (titleKey) Get_Ini_Text(title, "[TITLE]", titleKey, 0);
  // The length byte is 0 when there is no key or no text, so the resource's own title stays.
  if (title[0]) SetWTitle(GetDialogWindow(d), title);
  Set_String_To_Item(d, 1, "OK=", "[BUTTON]", IniFileName);
  Set_String_To_Item(d, 2, "CANCEL=", "[BUTTON]", IniFileName);
  // Some sub-dialogs have a control of their own as item 3.
  DialogItemType kind = 0;
  Handle h = nullptr;
  Rect r;
  GetDialogItem(d, 3, &kind, &h, &r);
  // itemDisable is masked off so a disabled user item also gets the default-button drawing proc.
  if ((kind & ~itemDisable) == userItem)
    SetDialogItem(d, 3, kind, reinterpret_cast<Handle>(Draw_Dialog_Default_Button), nullptr);
  SetDialogDefaultItem(d, 1);
  if (load) load(d);
  ShowWindow(GetDialogWindow(d));
  const ModalFilterProcPtr outer = gSubFilter;
  gSubFilter = filter;
  short result = 0;
  for (;;) {
    DialogItemIndex item = 0;
    ModalDialog(sub_filter, &item);
    // Item 0 comes from a drag or redraw the filter swallowed; the loop simply waits again.
    if (onItem && item != 2) onItem(d, item);
    // Values a refused OK stored stay stored.
    if (item == 1 && (!collect || collect(d) == 1)) {
      result = 1;
      break;
    }
    if (item == 2) break;
  }
  gSubFilter = outer;
  if (unload) unload(d);
  DisposeDialog(d);
  return result;
}

// Handles the sub-dialog's frame events. Dragging its own window moves it and sets *redrawFlag;
// dragging any other window only beeps. Both report item 0 and true. An update of another window
// goes to Handle_Update and returns false. Its own update is redrawn here only while the flag is
// set; this function does not clear the flag.
Boolean Sub_Dialog_Frame_Event(DialogRef d, EventRecord* e, DialogItemIndex* item, Boolean* redrawFlag,
                               void (*redraw)(DialogRef)) {
  WindowRef own = GetDialogWindow(d);
  switch (e->what) {
    case mouseDown: {
      WindowRef hit = nullptr;
      if (FindWindow(e->where, &hit) != inDrag) return false;
      if (hit == own) {
        // Bounds this wide let the window be dragged anywhere on any screen.
        Rect bounds{-32000, -32000, 32000, 32000};
        DragWindow(hit, e->where, &bounds);
        if (redrawFlag) *redrawFlag = 1;
      } else {
        SysBeep(1);
      }
      *item = 0;
      return true;
    }
    case updateEvt:
      if (reinterpret_cast<WindowRef>(e->message) != own) {
        Handle_Update(e);
        return false;
      }
      if (!redrawFlag || !*redrawFlag) return false;
      BeginUpdate(own);
      Set_Content_Color(d);
      DrawDialog(d);
      SetDialogDefaultItem(d, 1);
      if (redraw) redraw(d);
      EndUpdate(own);
      *item = 0;
      return true;
    default: return false;
  }
}

// The key code sits in bits 8 to 15 of the message: 0x24 is Return, 0x4C Enter and 0x35 Escape.
// The matching button is flashed before the item is reported.
Boolean Sub_Dialog_Button_Key(DialogRef d, const EventRecord* e, DialogItemIndex* item) {
  if (e->what != keyDown && e->what != autoKey) return false;
  switch (UInt8((e->message & keyCodeMask) >> 8)) {
    case 0x24:
    case 0x4C: *item = 1; break;
    case 0x35: *item = 2; break;
    default: return false;
  }
  Invert_Button_Item(d, *item);
  return true;
}

// ---- General page ------------------------------------------------------------

namespace {

// Only the first five characters are compared, so any model name beginning "QSV-E" matches.
bool qsv_e() { return std::strncmp(Setup_Model(), "QSV-E", 5) == 0; }

// Each port's name setting lies 256 above the previous one: port 1 is 4369, port 2 is 4625, port 3
// is 4881.
UInt16 name_var(short port) { return UInt16(4369 + 256 * (port - 1)); }

void name_load(DialogRef d, short port) { Set_Editbox_From_String(d, 16, name_var(port)); }
short name_store(DialogRef d, short port) { return Set_Editbox_To_String(d, 16, name_var(port)); }
// Pop-up 18 picks the port, label 15 is named when a store is refused, and edit field 16 holds
// that port's name.
constexpr PORT_ITEMS kNamePorts{18, 15, name_load, name_store};

// The SettingsFont object keeps the settings font for these labels and puts the port's font back
// when it goes out of scope.
void Setup_General_Message(DialogRef d) {
  SettingsFont font(d);
  const char* f = IniFileName;
  Set_String_To_Item(d, 6, "ROOT=", "[LABEL]", f);
  Set_String_To_Item(d, 11, "HPC=", "[BUTTON]", f);
  Set_String_To_Item(d, 12, "LAN=", "[LABEL]", f);
  Set_String_To_Item(d, 9, "PASS=", "[BUTTON]", f);
  Set_String_To_Item(d, 14, "WIRELESS=", "[BUTTON]", f);
  Set_String_To_Item(d, 15, "GEN_PRINTER_NAME=", "[LABEL]", f);
  Set_String_To_Item(d, 17, "PORTNAME=", "[LABEL]", f);
}

// The typed text of the change dialog's field that has the keyboard.
struct Typed {
  char* buf;
  short* len;
};
// The codes match password_flag, which adds 100 to the item number; any other code yields nulls,
// and the filter then lets the key through unchanged.
Typed typed_of(int flag) {
  switch (flag) {
    case 105: return {OldPassBuff, &OldPass};
    case 107: return {NewPassBuff, &NewPass};
    case 109: return {pNewPassBuff, &pNewPass};
    default: return {nullptr, nullptr};
  }
}

// Set to 1 before the change dialog opens, so Sub_Dialog_Frame_Event redraws the dialog on its
// updates.
Boolean Flag_General_dialog = 0;
ModalFilterUPP g_generalPasswordFilterProc = nullptr;

// 100 + the item of the password field that has the keyboard, else 99.
int password_flag(DialogRef d) {
  const DialogItemIndex focus = GetDialogKeyboardFocusItem(d);
  // For example, focus on item 7 gives 107, the new password field.
  return focus == 5 || focus == 7 || focus == 9 ? 100 + focus : 99;
}

// Refreshes SetPassFlag from the focus on every key and feeds the key into that field's secret,
// with no minimum length and MaxSetpass as the limit. It returns false even for Return, Escape and
// Enter, so sub_filter still turns them into buttons.
Boolean Handle_General_Passward_Filter(DialogRef d, EventRecord* e, DialogItemIndex* item) {
  if (Sub_Dialog_Frame_Event(d, e, item, &Flag_General_dialog, nullptr)) return true;
  if (e->what != keyDown && e->what != autoKey) return false;
  SetPassFlag = password_flag(d);
  Typed t = typed_of(SetPassFlag);
  if (!t.buf) return false;
  // Return, Escape and Enter (result 1) are the caller's buttons.
  Password_Input_Filter(d, e, 0, MaxSetpass, t.buf, t.len);
  return false;
}

void Load_Value_General_Detail(DialogRef d) {
  const char* f = IniFileName;
  Set_String_To_Item(d, 4, "PASS1=", "[LABEL]", f);
  Set_String_To_Item(d, 6, "PASS2=", "[LABEL]", f);
  Set_String_To_Item(d, 8, "PASS3=", "[LABEL]", f);
  // Typing starts in the current-password field, item 5, whose code is 105.
  SetPassFlag = 105;
  SelectDialogItemText(d, 5, 0, 0);
}

void password_field(DialogRef d, DialogItemIndex item) {
  // A click in a password field moves the insertion point to the end of its text.
  if (item == 5 || item == 7 || item == 9) SelectDialogItemText(d, item, 32767, 32767);
  SetPassFlag = password_flag(d);
}

// Clears the three secrets and runs dialog 151. Afterwards no masked field has the keyboard, and
// page item 7 is reloaded from 264 whether the change was stored or cancelled.
void Open_General_Passward_Dialog(DialogRef d) {
  OldPass = NewPass = pNewPass = 0;
  std::memset(OldPassBuff, 0, sizeof OldPassBuff);
  std::memset(NewPassBuff, 0, sizeof NewPassBuff);
  std::memset(pNewPassBuff, 0, sizeof pNewPassBuff);
  Flag_General_dialog = 1;
  g_generalPasswordFilterProc = NewModalFilterUPP(Handle_General_Passward_Filter);
  Run_Setup_Sub_Dialog(151, "PASS=", Load_Value_General_Detail, Get_Value_General_Detail, g_generalPasswordFilterProc,
                       password_field);
  DisposeModalFilterUPP(g_generalPasswordFilterProc);
  g_generalPasswordFilterProc = nullptr;
  SetPassFlag = 99;
  Set_Editbox_From_String(d, 7, 264);
}

void password_alert(const char* key) {
  Str255 text, empty = {0};
  Get_Ini_Text(text, "[STATIC]", key, 26);
  Set_Alert_Dialog_Items_YesNo(kAlertMessage, 2, text, empty, empty, empty);
}

}  // namespace

// Checks each field with Check_password, naming labels 4, 6 and 8 in order. It then requires the
// current password to match the page's typed secret and the new password to match its repetition;
// each mismatch has its own alert. Returning 0 keeps the dialog open.
short Get_Value_General_Detail(DialogRef d) {
  const Typed fields[] = {{OldPassBuff, &OldPass}, {NewPassBuff, &NewPass}, {pNewPassBuff, &pNewPass}};
  const short labels[] = {4, 6, 8};
  for (int i = 0; i < 3; ++i)
    if (!Check_password(fields[i].buf)) return Setup_Error_Message(d, labels[i]), 0;
  if (Set_Editbox_To_String(d, 5, 264) != 0) return Setup_Error_Message(d, 4), 0;
  // Comparing lengths first means memcmp reads only typed bytes.
  if (OldPass != TcpipPass || std::memcmp(OldPassBuff, TcpipPassBuff, std::size_t(OldPass)) != 0) {
    password_alert("PASSWORD=");
    return 0;
  }
  if (NewPass != pNewPass || std::memcmp(NewPassBuff, pNewPassBuff, std::size_t(NewPass)) != 0) {
    password_alert("PASSWORD1=");
    return 0;
  }
  char old[256];
  std::memcpy(old, TcpipPassBuff, sizeof old);
  const short oldLen = TcpipPass;
  std::memset(TcpipPassBuff, 0, sizeof TcpipPassBuff);
  // The new secret becomes the device password's typed one, so storing field 7 to 264 sees it; a
  // refusal puts all 256 old bytes and the old length back.
  std::memcpy(TcpipPassBuff, NewPassBuff, std::size_t(NewPass));
  TcpipPass = NewPass;
  if (Set_Editbox_To_String(d, 7, 264) != 0) {
    Setup_Error_Message(d, 6);
    std::memcpy(TcpipPassBuff, old, sizeof old);
    TcpipPass = oldLen;
    return 0;
  }
  return 1;
}

void Setup_General_Setup(DialogRef d) {
  // Item 8 becomes a disabled user item drawn as a frame.
  SetDialogItem(d, 8, userItem | itemDisable, reinterpret_cast<Handle>(Draw_Setup_Frame_Item_B), nullptr);
}

void Setup_General_Load_Value(DialogRef d) {
  Set_Editbox_From_String(d, 7, 264);
  // A load result of 2 hides both the switch and the button beside it.
  if (Set_Checkbox_From_EnumYes(d, 10, 12288) == 2) {
    HideDialogItem(d, 10);
    HideDialogItem(d, 11);
  }
  if (qsv_e()) {
    int flags[kSetupPortMax] = {0};
    // A port's flag is Check_Context_Data of its name setting; ports beyond kSetupPortMax, or with
    // a flag of 0, are left out of the pop-up.
    for (short k = 0; k < iPortMax && k < kSetupPortMax; ++k) flags[k] = Check_Context_Data(name_var(k + 1));
    Set_Popup_PortListEx(d, 18, sPortList, iPortMax, iPortWidth, flags);
    // With fewer than two ports the pop-up and its label are hidden, but field 16 still loads
    // through Setup_General_Set_PortInfo.
    if (iPortMax < 2) {
      HideDialogItem(d, 17);
      HideDialogItem(d, 18);
    }
    Setup_General_Set_PortInfo(d);
  } else {
    for (short item : {15, 16, 17, 18}) HideDialogItem(d, item);
  }
  if (Check_Context_Data(12289)) {
    ShowDialogItem(d, 12);
    ShowDialogItem(d, 13);
    Set_Popup_From_Enum(d, 13, 12289);
  } else {
    HideDialogItem(d, 12);
    HideDialogItem(d, 13);
  }
  if (Check_Context_Data(12304))
    ShowDialogItem(d, 14);
  else
    HideDialogItem(d, 14);
  Setup_General_Message(d);
}

// Returns 1 for the switch and the port pop-up, which change page values, and 0 for buttons that
// run their own dialogs and for everything else. Toggling the switch re-reads the LAN pop-up,
// hiding it when its load gives less than 2.
Boolean Setup_General_Item_Select(DialogRef d, EventRecord*, DialogItemIndex item) {
  switch (item) {
    case 10:
      Toggle_Item(d, 10);
      if (Set_Popup_From_Enum(d, 13, 12289) < 2) {
        HideDialogItem(d, 12);
        HideDialogItem(d, 13);
      }
      if (Check_Context_Data(12304))
        ShowDialogItem(d, 14);
      else
        HideDialogItem(d, 14);
      return 1;
    case 18: Setup_General_Change_PortInfo(d); return 1;
    case 14: Open_Wireless_Setup_Dialog(); return 0;
    case 9: Open_General_Passward_Dialog(d); return 0;
    default: return 0;
  }
}

// On QSV-E the shown port's name is stored first. Every store's result is ignored, so this always
// returns 1.
Boolean Setup_General_Get_Value(DialogRef d) {
  if (qsv_e()) Setup_General_Get_PortInfo(d);
  Set_Checkbox_To_EnumYes(d, 10, 12288);
  Set_Popup_To_Enum(d, 13, 12289);
  return 1;
}

void Setup_General_Update_Value(DialogRef) {}

void Setup_General_Set_PortInfo(DialogRef d) { Set_Port_Items(d, kNamePorts); }
short Setup_General_Get_PortInfo(DialogRef d) { return Get_Port_Items(d, kNamePorts); }
short Setup_General_Change_PortInfo(DialogRef d) { return Change_Port_Items(d, kNamePorts); }

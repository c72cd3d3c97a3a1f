// The SMTP page: its working record, the default sender addresses per
// character code, the page's items and the write-back into the settings
// tables.
#include "Admin/SmtpPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "506Q_Lib/DialogItems.h"
#include "Admin/AdminApp.h"
#include "Admin/SetupBind.h"
#include "Admin/SetupPages.h"
#include "Admin/SetupWindow.h"
#include "common/AppFonts.h"
#include "common/Context.h"
#include "common/IniFile.h"
#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/textencoding.h"

// The page's working record: Get_SMTP_Infomartion fills it from the context, the page's handlers
// edit it, and Set_SMTP_Infomartion writes it back.
SMTP_MAIN_INFO gSmtpMBackup{};
// The default sender addresses built by Init_SMTP_Table. The rows taken come first, and the rest
// stay zeroed. Chenge_Send_Address reads row charCode - 1.
ADDRESS_DATA_INFO addrTbl[kAddressTableMax]{};

namespace {

// A group's five fields are the context variables that follow its enable variable: base + 1 up to
// base + 5. The fifth is the port.
constexpr UInt16 kVarSmtp = 0x2801, kVarCode = 0xEA02, kVarPrinter = 0xEA10, kVarConsum = 0xEA20;

enum : DialogItemIndex {
  kUse = 6, kUseCaption = 7, kCodeLabel = 8, kCode = 9, kPrnOn = 10, kPrnCaption = 11, kPrnForm = 12,
  kPrnAuthen = 23, kPrnGroup = 24, kPrnGroupTitle = 25, kConOn = 26, kConCaption = 27, kConForm = 28,
  kConAuthen = 39, kConGroup = 40, kConGroupTitle = 41,
};
// The printer group's third edit item, the one that holds its first sender address (edits[2] in
// printer()).
enum : DialogItemIndex { kPlace1Item = 18 };

// One group's fields: the record's strings, their edit items and labels.
struct Group {
  // Both Group builders below fill the parallel arrays edits, labels, keys and fields in the same
  // order: server, reply-to address, first and second sender address, port. Index 4 is read and
  // written as an integer.
  UInt16 base;  // the enable variable
  DialogItemIndex on, form, authen;
  DialogItemIndex edits[5], labels[5];
  const char* keys[5];
  SMTP_FIELD* fields[5];
  // Points at infoEnb or consEnb in the record.
  UInt8* enable;
};

// Built again on every call, with pointers into gSmtpMBackup. No state is kept between calls.
Group printer() {
  SMTP_MAIN_INFO& m = gSmtpMBackup;
  return {kVarPrinter, kPrnOn, kPrnForm, kPrnAuthen, {14, 16, 18, 20, 22}, {13, 15, 17, 19, 21},
          {"SMTPSERVER=", "REPLYTOADDR=", "SENDADDR1_FIX=", "SENDADDR2_OPT=", "PORT_NO="},
          {&m.infoSName, &m.infoAgency, &m.infoPlace1, &m.infoPlace2, &m.infoPort}, &m.infoEnb};
}
Group consum() {
  SMTP_MAIN_INFO& m = gSmtpMBackup;
  // Only the third and fourth label keys differ from the printer group's.
  return {kVarConsum, kConOn, kConForm, kConAuthen, {30, 32, 34, 36, 38}, {29, 31, 33, 35, 37},
          {"SMTPSERVER=", "REPLYTOADDR=", "SENDADDR1=", "SENDADDR2=", "PORT_NO="},
          {&m.consSName, &m.consAgency, &m.consPlace1, &m.consPlace2, &m.consPort}, &m.consEnb};
}
// The two groups are told apart by their enable variable alone.
bool is_printer(const Group& g) { return g.base == kVarPrinter; }
// The printer group's first sender address is read and written only once
// the user has unlocked it.
bool field_editable(const Group& g, int i) { return !(is_printer(g) && i == 2 && gSmtpMBackup.fixFlag != 1); }

// A group whose variable the context lacks is turned off, and its fields keep what the record held
// before, which is zeroed when Get_SMTP_Infomartion calls this. All five fields are read here, the
// locked one too.
void read_group(const Group& g) {
  if (!Check_Context_Data(g.base)) {
    *g.enable = 0;
    return;
  }
  *g.enable = Get_Context_Enable(g.base) ? 1 : 0;
  for (int i = 0; i < 5; ++i) {
    char text[256] = "";
    const UInt16 var = UInt16(g.base + 1 + i);
    if (i == 4) Get_Context_Int(var, text); else Get_Context_String(var, text);
    pstr::set(g.fields[i]->text, sizeof g.fields[i]->text, text);
  }
}

// A field's record: the box's bytes as read, or once the user has changed
// the field, the text typed; either reads as the field shows it.
std::string field_text(const Group& g, int i) { return Setting_Text(pstr::view(g.fields[i]->text)); }

// Copies the typed text of the editable fields into the record. The locked sender address keeps
// the value that was read.
void save_group(DialogRef d, const Group& g) {
  for (int i = 0; i < 5; ++i) {
    if (!field_editable(g, i)) continue;
    char text[256];
    Get_Item_Text(d, g.edits[i], text, sizeof text);
    pstr::set(g.fields[i]->text, sizeof g.fields[i]->text, text);
  }
}
// Puts the record back into the edit items and drops whatever was typed since the last save. The
// page uses this when a group's box is off.
void restore_group(DialogRef d, const Group& g) {
  for (int i = 0; i < 5; ++i)
    if (field_editable(g, i)) Set_Item_Text(d, g.edits[i], field_text(g, i).c_str());
}

// A caption of the page drawn black or grey.
void set_color(DialogRef d, DialogItemIndex item, const char* section, const char* key, bool black) {
  // Draw_Color_Label takes a grey flag, so the black argument is inverted.
  SettingsFont font(d);
  Draw_Color_Label(d, item, section, key, !black);
}

// An active group shows its editable fields as live edit items. Any other field has its edit item
// hidden and the record's text drawn in its place. The group's form and authentication buttons
// follow active.
void view_group(DialogRef d, const Group& g, bool active) {
  for (int i = 0; i < 5; ++i) set_color(d, g.labels[i], "[LABEL]", g.keys[i], active);
  for (int i = 0; i < 5; ++i) {
    const bool editable = active && field_editable(g, i);
    if (editable) {
      // Shown with what the user typed: the record catches up only when
      // the group is saved.
      ShowDialogItem(d, g.edits[i]);
    } else {
      HideDialogItem(d, g.edits[i]);
      Draw_ReadOnly_Value(d, g.edits[i], field_text(g, i).c_str());
    }
  }
  Hilite_Item(d, g.form, active);
  Hilite_Item(d, g.authen, active);
}

// A check box counts as on only at value 1.
bool box_on(DialogRef d, DialogItemIndex item) { return Get_Item_Value(d, item) == 1; }
// Both a control key and a shift key must be held, on either side. A null event never matches.
bool ctrl_shift(const EventRecord* e) {
  return e && (e->modifiers & (controlKey | rightControlKey)) && (e->modifiers & (shiftKey | rightShiftKey));
}

// The form and authentication buttons follow the SMTP box and the group's enable in the record,
// not the group's check box. A group the context lacks has its check box disabled.
void buttons(DialogRef d) {
  const bool smtp = box_on(d, kUse);
  Hilite_Item(d, kPrnForm, smtp && gSmtpMBackup.infoEnb);
  Hilite_Item(d, kPrnAuthen, smtp && gSmtpMBackup.infoEnb);
  Hilite_Item(d, kConForm, smtp && gSmtpMBackup.consEnb);
  Hilite_Item(d, kConAuthen, smtp && gSmtpMBackup.consEnb);
  if (!Check_Context_Data(kVarPrinter)) Hilite_Item(d, kPrnOn, false);
  if (!Check_Context_Data(kVarConsum)) Hilite_Item(d, kConOn, false);
}

}  // namespace

// Reloads every caption and group label from the settings file. Setup_SMTP_Update_ValueEX calls
// this on each refresh.
void Setup_SMTP_MessageEX(DialogRef d) {
  SettingsFont font(d);
  struct C {
    DialogItemIndex item;
    const char *section, *key;
  };
  constexpr C kCaptions[] = {{kUseCaption, "[BUTTON]", "SMTP_USE="}, {kCodeLabel, "[LABEL]", "CHAR_CODE="},
                             {kPrnCaption, "[BUTTON]", "MAILSEND="}, {kPrnForm, "[BUTTON]", "SENDFORM="},
                             {kPrnAuthen, "[BUTTON]", "AUTHEN="},    {kConCaption, "[BUTTON]", "ORDER="},
                             {kConForm, "[BUTTON]", "SENDFORM="},    {kConAuthen, "[BUTTON]", "AUTHEN="}};
  for (const C& c : kCaptions) Set_String_To_Item(d, c.item, c.key, c.section, IniFileName);
  for (const Group& g : {printer(), consum()})
    for (int i = 0; i < 5; ++i) Set_String_To_Item(d, g.labels[i], g.keys[i], "[LABEL]", IniFileName);
}

namespace {

// A group absent from the context counts as written. The enable is written before the fields, so
// it stays written even when a field is refused.
bool write_group(DialogRef d, const Group& g) {
  if (!Check_Context_Data(g.base)) return true;
  Set_Context_Enable(g.base, *g.enable != 0);
  for (int i = 0; i < 5; ++i) {
    // The same locked-field rule as field_editable: the locked sender address is never written
    // back.
    if (is_printer(g) && i == 2 && gSmtpMBackup.fixFlag != 1) continue;
    const UInt16 var = UInt16(g.base + 1 + i);
    short r;
    if (i == 4) {
      char msg[kCtxMessageSize];
      r = short(context_set_varid(var, pstr::str(g.fields[i]->text).c_str(), msg, sizeof msg));
      // Without MenuChangeAuthority, or once setup is cancelled, the port's result is forced to 0,
      // so no error message shows for it.
      if (!MenuChangeAuthority || gbSetupCancel) r = 0;
    } else {
      // An untouched text stays as the box's bytes; a changed one goes in
      // the language's encoding or is refused with the field's label.
      r = Set_Context_Text(var, field_text(g, i));
    }
    // With no dialog, a refused value is passed over and the next field is still written. With a
    // dialog, the label is shown in the message and writing stops.
    if (r != 0 && d) {
      Str255 label = {0};
      Load_File_To_PascalEx("[LABEL]", g.keys[i], label, 256, IniFileName);
      Setup_Label_Error_Message(pstr::str(label).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

void View_SMTP_Printer(DialogRef d, Boolean active) { view_group(d, printer(), active); }
void View_SMTP_Consum(DialogRef d, Boolean active) { view_group(d, consum(), active); }

// Clears the whole table, then walks the character-code enum. A value with a name and an [ADDRESS]
// entry takes the next row. For example, a value named A whose entry A=3 exists gets the address
// read from key ADDRESS3=. Skipped values take no row, so rows are numbered by the values
// accepted.
void Init_SMTP_Table() {
  for (ADDRESS_DATA_INFO& a : addrTbl) a = ADDRESS_DATA_INFO{};
  CONTEXT_ENTRY* e = get_context_by_varid(kVarCode);
  if (!e) return;
  int n = 0;
  // Stops at kAddressTableMax rows even when the enum has more values.
  for (int v = get_ctx_min(e); v <= get_ctx_max(e) && n < kAddressTableMax; ++v) {
    const std::string name(get_enum_name(v));
    if (name.empty()) continue;
    char number[32] = "";
    if (!Load_File_To_CstringEx("[ADDRESS]", (name + "=").c_str(), number, sizeof number, IniFileName)) continue;
    addrTbl[n].listNo = SInt16(n + 1);
    std::snprintf(addrTbl[n].encode, sizeof addrTbl[n].encode, "%s", name.c_str());
    char key[32];
    // std::atoi gives 0 for text with no leading number, which makes the key ADDRESS0=.
    std::snprintf(key, sizeof key, "ADDRESS%d=", std::atoi(number));
    // The result goes unchecked: a missing address leaves the row's address empty, as zeroed
    // above.
    Load_File_To_CstringEx("[ADDRESS]", key, addrTbl[n].addr, sizeof addrTbl[n].addr, IniFileName);
    ++n;
  }
}

// Resetting the record first zeroes userFlag, the form and authentication data and any field of a
// group the context lacks. A code of 0 or less becomes 1, so the code popup starts on its first
// item.
void Get_SMTP_Infomartion() {
  gSmtpMBackup = SMTP_MAIN_INFO{};
  gSmtpMBackup.smtpProto = Get_Context_Enable(kVarSmtp) ? 1 : 0;
  const short code = Get_Context_Enum(kVarCode);
  gSmtpMBackup.charCode = code > 0 ? code : 1;
  Init_SMTP_Table();
  read_group(printer());
  // The printer's first sender address starts locked on every load.
  gSmtpMBackup.fixFlag = 0;
  read_group(consum());
}

// Returns 1 when everything was written and 0 when a group was refused. The SMTP switch and the
// code are already written by then, and the consumables group is not tried after a printer
// failure.
short Set_SMTP_Infomartion(DialogRef dialog) {
  Set_Context_Enable(kVarSmtp, gSmtpMBackup.smtpProto != 0);
  if (Check_Context_Data(kVarCode)) Set_Context_Enum(kVarCode, gSmtpMBackup.charCode);
  if (!write_group(dialog, printer())) return 0;
  if (!write_group(dialog, consum())) return 0;
  return 1;
}

// Rebuilds the popup from the enum's values, one item per value that has an [ENCODE] entry. The
// first value with no name or no entry ends the list, so the values after it get no items. Returns
// the number of items, or 0 without the variable or the menu.
short Set_Popup_From_EnumEx(DialogRef d, short item, UInt16 var) {
  CONTEXT_ENTRY* e = get_context_by_varid(var);
  if (!e) return 0;
  ControlRef c = Item_Control(d, item);
  MenuRef m = c ? GetControlPopupMenuHandle(c) : nullptr;
  if (!m) return 0;
  DeleteMenuItems(m, 1, CountMenuItems(m));
  for (int v = get_ctx_min(e); v <= get_ctx_max(e); ++v) {
    const std::string name(get_enum_name(v));
    char shown[256] = "";
    if (name.empty() || !Load_File_To_CstringEx("[ENCODE]", (name + "=").c_str(), shown, sizeof shown, IniFileName))
      break;
    static const UInt8 blank[] = {1, ' '};
    // Each item is appended as a single space and then renamed, so the shown text is set as it
    // stands rather than parsed by AppendMenu.
    AppendMenu(m, blank);
    Str255 p;
    pstr::set(p, sizeof p, shown);
    SetMenuItemText(m, short(CountMenuItems(m)), p);
  }
  SetControlMinimum(c, 1);
  // The range counts every enum value even if fewer items were added. For example, values 1 to 5
  // give a maximum of 5.
  SetControlMaximum(c, short(get_ctx_max(e) - get_ctx_min(e) + 1));
  SetControlValue(c, gSmtpMBackup.charCode);
  return short(CountMenuItems(m));
}

// Returns 1 when the printer's first sender address was replaced by the newly chosen code's
// default, and 0 otherwise. It reads the old code from the record, so it must run before charCode
// is updated.
short Chenge_Send_Address(DialogRef d) {
  if (!Check_Context_Data(kVarPrinter)) return 0;
  char current[256];
  // Once unlocked, the address is read from the edit item as typed; while locked, from the record.
  if (gSmtpMBackup.fixFlag == 1) {
    Get_Item_Text(d, kPlace1Item, current, sizeof current);
  } else {
    const std::string s = Setting_Text(pstr::view(gSmtpMBackup.infoPlace1.text));
    tb::CopyCutText(current, sizeof current, s);
  }
  const short chosen = Get_Item_Value(d, kCode);
  if (chosen == gSmtpMBackup.charCode || current[0] == 0) return 0;
  // Codes outside the table have no default address: nothing to compare
  // with, nothing to put in.
  const int old = gSmtpMBackup.charCode - 1, now = chosen - 1;
  if (old < 0 || old >= kAddressTableMax || now < 0 || now >= kAddressTableMax) return 0;
  const char* def = addrTbl[old].addr;
  // Only a text equal to the old code's default, or a leading part of it, is replaced. With a
  // default a@b, both a@b and a@ pass, while a@bc and x@b do not.
  if (std::strncmp(current, def, std::strlen(current)) != 0 || std::strlen(current) > std::strlen(def)) return 0;
  pstr::set(gSmtpMBackup.infoPlace1.text, sizeof gSmtpMBackup.infoPlace1.text, addrTbl[now].addr);
  // The record always takes the new address. The edit item is changed only when it is shown, that
  // is, once unlocked.
  if (gSmtpMBackup.fixFlag == 1) Set_Item_Text(d, kPlace1Item, addrTbl[now].addr);
  return 1;
}

// Order matters here. The edit rects are stored first, the fields and check boxes are filled, then
// buttons sets the button states before the popup, the captions and the full refresh.
void Setup_SMTP_Load_ValueEX(DialogRef d) {
  for (const Group& g : {printer(), consum()}) {
    for (int i = 0; i < 5; ++i) {
      // Each field's rect is taken even for the locked field, which keeps its edit item empty.
      Get_Dialog_Item_Rect(d, g.edits[i], &g.fields[i]->rect);
      if (field_editable(g, i)) Set_Item_Text(d, g.edits[i], field_text(g, i).c_str());
    }
  }
  Set_Item_Value(d, kUse, gSmtpMBackup.smtpProto);
  Set_Item_Value(d, kPrnOn, gSmtpMBackup.infoEnb);
  Set_Item_Value(d, kConOn, gSmtpMBackup.consEnb);
  buttons(d);
  Set_Popup_From_EnumEx(d, kCode, kVarCode);
  Setup_SMTP_MessageEX(d);
  Setup_SMTP_Update_ValueEX(d);
}

// With SMTP off, every control except the SMTP box is disabled and both groups are drawn inactive,
// so the early return is needed. With SMTP on, a group is active only when the context offers it
// and its box is on.
void Setup_SMTP_Update_ValueEX(DialogRef d) {
  if (!d) return;
  buttons(d);
  Setup_SMTP_MessageEX(d);
  DrawGroup(d, &gSetFont, kPrnGroup, kPrnGroupTitle, "[LABEL]", "PRINTER_GROUP=", IniFileName);
  DrawGroup(d, &gSetFont, kConGroup, kConGroupTitle, "[LABEL]", "CONSUM_GROUP=", IniFileName);
  const bool smtp = box_on(d, kUse);
  set_color(d, kCodeLabel, "[LABEL]", "CHAR_CODE=", smtp);
  if (!smtp) {
    for (DialogItemIndex i : {kCode, kPrnOn, kPrnForm, kPrnAuthen, kConOn, kConForm, kConAuthen})
      Hilite_Item(d, i, false);
    set_color(d, kPrnCaption, "[BUTTON]", "MAILSEND=", false);
    set_color(d, kConCaption, "[BUTTON]", "ORDER=", false);
    View_SMTP_Printer(d, false);
    View_SMTP_Consum(d, false);
    return;
  }
  Hilite_Item(d, kCode, true);
  for (const Group& g : {printer(), consum()}) {
    const bool offered = Check_Context_Data(g.base);
    set_color(d, is_printer(g) ? kPrnCaption : kConCaption, "[BUTTON]",
              is_printer(g) ? "MAILSEND=" : "ORDER=", offered);
    if (offered) Hilite_Item(d, g.on, true);
    view_group(d, g, offered && box_on(d, g.on));
  }
}

Boolean Setup_SMTP_Item_SelectEX(DialogRef d, EventRecord* e, DialogItemIndex item) {
  // Runs before a group box changes. It keeps the text typed in groups whose box is on and throws
  // away the text of groups whose box is off.
  auto save_or_restore = [d] {
    for (const Group& g : {printer(), consum()}) {
      if (!box_on(d, g.on)) restore_group(d, g);
      else save_group(d, g);
    }
  };
  switch (item) {
    case kUse:
      // Turning SMTP off first saves the text typed in the groups still on, because they are
      // cleared just below.
      if (box_on(d, kUse))
        for (const Group& g : {printer(), consum()})
          if (Check_Context_Data(g.base) && box_on(d, g.on)) save_group(d, g);
      Toggle_Item(d, kUse);
      if (!box_on(d, kUse)) {
        Set_Item_Value(d, kPrnOn, 0);
        Set_Item_Value(d, kConOn, 0);
      }
      gSmtpMBackup.infoEnb = UInt8(box_on(d, kPrnOn));
      gSmtpMBackup.consEnb = UInt8(box_on(d, kConOn));
      Setup_SMTP_Update_ValueEX(d);
      return true;
    case kPrnOn:
      save_or_restore();
      // A control-shift click on the printer box while it is on and locked unlocks the first
      // sender address instead of toggling. The record's value is put into the edit item for
      // editing.
      if (ctrl_shift(e) && box_on(d, kPrnOn) && gSmtpMBackup.fixFlag == 0) {
        gSmtpMBackup.fixFlag = 1;
        Set_Item_Text(d, kPlace1Item, Setting_Text(pstr::view(gSmtpMBackup.infoPlace1.text)).c_str());
      } else {
        Toggle_Item(d, kPrnOn);
      }
      gSmtpMBackup.infoEnb = UInt8(box_on(d, kPrnOn));
      Setup_SMTP_Update_ValueEX(d);
      return true;
    case kConOn:
      save_or_restore();
      // A control-shift click on the consumables box changes nothing but the save or restore
      // above.
      if (!ctrl_shift(e)) Toggle_Item(d, kConOn);
      gSmtpMBackup.consEnb = UInt8(box_on(d, kConOn));
      Setup_SMTP_Update_ValueEX(d);
      return true;
    case kCode: {
      const short chosen = Get_Item_Value(d, kCode);
      // The send address is only followed when userFlag is 0. charCode is updated afterwards
      // because Chenge_Send_Address compares against the old code.
      if (gSmtpMBackup.userFlag == 0 && Chenge_Send_Address(d) == 1) Setup_SMTP_Update_ValueEX(d);
      gSmtpMBackup.charCode = chosen;
      return false;
    }
    case kPrnForm:
      // sendType tells the form dialog which group it edits.
      gSmtpMBackup.infoForm.sendType = kSendFormPrinter;
      Open_SMTP_SendForm_Dialog(d, &gSmtpMBackup.infoForm);
      return true;
    case kConForm:
      gSmtpMBackup.consForm.sendType = kSendFormConsum;
      Open_SMTP_SendForm_Dialog(d, &gSmtpMBackup.consForm);
      return true;
    case kPrnAuthen:
      // As the header states, sendType 1 picks the printer group's authentication and 2 the
      // consumables group's.
      gSmtpMBackup.infoAuthen.sendType = 1;
      Open_SMTP_Authen_Dialog(&gSmtpMBackup.infoAuthen);
      return false;
    case kConAuthen:
      gSmtpMBackup.consAuthen.sendType = 2;
      Open_SMTP_Authen_Dialog(&gSmtpMBackup.consAuthen);
      return false;
    default: return false;
  }
}

// Reads the check boxes into the record and keeps the typed text only for groups that are on while
// SMTP is on. A group absent from the context keeps its enable from the record. Always returns
// true.
Boolean Setup_SMTP_Get_ValueEX(DialogRef d) {
  gSmtpMBackup.smtpProto = UInt8(box_on(d, kUse));
  if (Check_Context_Data(kVarPrinter)) {
    gSmtpMBackup.infoEnb = UInt8(box_on(d, kPrnOn));
    if (gSmtpMBackup.smtpProto && gSmtpMBackup.infoEnb) save_group(d, printer());
  }
  if (Check_Context_Data(kVarConsum)) {
    gSmtpMBackup.consEnb = UInt8(box_on(d, kConOn));
    if (gSmtpMBackup.smtpProto && gSmtpMBackup.consEnb) save_group(d, consum());
  }
  return true;
}

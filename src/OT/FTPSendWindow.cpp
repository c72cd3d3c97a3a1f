// The send window: dialog 129 that shows one transfer's progress, with its
// Cancel button, and the alert that tells how the transfer ended.
#include <cstdio>
#include <string>
#include <vector>

#include "506Q_Lib/DialogItems.h"
#include "common/AppAlerts.h"
#include "common/AppMenus.h"
#include "common/AppWindows.h"
#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "OT/DrawUtil.h"
#include "OT/FTPSend.h"
#include "toolbox/controls.h"
#include "toolbox/dialogs.h"
#include "toolbox/files.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"
#include "toolbox/windows.h"

namespace {

// Item numbers of dialog 129; each label item comes just before the item it names, and every
// drawing call below picks its rectangle by these numbers.
enum : DialogItemIndex {
  kItemCancel = 1,
  kItemNameLabel = 2,
  kItemName = 3,
  kItemCountLabel = 4,
  kItemCount = 5,
  kItemSizeLabel = 6,
  kItemSize = 7,
  kItemBar = 8,
};

constexpr SInt16 kSendDialogID = 129;
constexpr SInt16 kOutcomeAlertID = 612;
// A failure is told with the stop sign, its files one a line.
constexpr SInt16 kFailureAlertID = 613;

// Returns the item's rectangle by value; it starts zeroed, so the caller gets an empty rect if
// Get_Dialog_Item_Rect leaves it untouched.
Rect itemRect(DialogRef dlg, DialogItemIndex item) {
  Rect r{};
  Get_Dialog_Item_Rect(dlg, item, &r);
  return r;
}

// A text of the program's ini file, empty when it is missing.
void iniText(const char* section, const char* key, const char* file, Str255 out) {
  out[0] = 0;
  Load_File_To_PascalEx(section, key, out, sizeof(Str255), file);
}

void drawItemText(DialogRef dlg, DialogItemIndex item, ConstStr255Param text) {
  Rect r = itemRect(dlg, item);
  Draw_String_User_Rect(dlg, text, &r, kDrawLeft, 0, true);
}

void drawProgress(SEND_WND_INFO* slot, ConstStr255Param sizeText, short percent) {
  // Does nothing once the window has closed; a null sizeText redraws only the bar, keeping the
  // text already shown.
  if (!slot->dlg) return;
  if (sizeText) drawItemText(slot->dlg, kItemSize, sizeText);
  Draw_Send_Byte_Bar(slot->dlg, kItemBar, percent);
}

void closeWindow(SEND_WND_INFO* slot) { Close_Usr_Dialog(slot->dlg); }

// The lines of a failure: the heading, the file that failed with the
// cause in the program's words, then the files not tried after it.
std::vector<std::string> failureLines(const SEND_WND_INFO* slot) {
  // Indexed by failure - 1: FTP_FAIL_UNREADABLE (1) picks "FTPERR1=", FTP_FAIL_CUT (6) picks
  // "FTPERR6="; the range test below keeps other values out of the table.
  static constexpr const char* kCauses[] = {"FTPERR1=", "FTPERR2=", "FTPERR3=", "FTPERR4=", "FTPERR5=", "FTPERR6="};
  char text[kIniLineMax + 1] = "";
  std::vector<std::string> lines;
  // The STRING05 heading is used only when it loads and files remain unsent; otherwise the
  // STRING03 heading replaces it.
  if (!Load_File_To_CstringEx("[STRING]", "STRING05=", text, sizeof text, MonFileName) || slot->notSent.empty())
    Load_File_To_CstringEx("[STRING]", "STRING03=", text, sizeof text, MonFileName);
  lines.push_back(text);
  std::string cause;
  text[0] = 0;
  if (slot->failure >= FTP_FAIL_UNREADABLE && slot->failure <= FTP_FAIL_CUT &&
      Load_File_To_CstringEx("[STRING]", kCauses[slot->failure - 1], text, sizeof text, MonFileName)) {
    char filled[kIniLineMax + 1];
    // Puts the box's reply code into the cause text; if formatting fails (negative result), the
    // unfilled text is used as it stands.
    cause = Format_Strings(filled, sizeof filled, text, {slot->failCode}) >= 0 ? filled : text;
  }
  for (const std::string& name : slot->notSent)
    lines.push_back(lines.size() == 1 && !cause.empty() ? name + ": " + cause : name);
  return lines;
}

void showOutcome(SEND_WND_INFO* slot, SInt16 result) {
  // A finished send reads STRING02; a cancelled one, and any other result that reaches this alert,
  // reads STRING04.
  const char* key = result == FTP_SEND_DONE ? "STRING02=" : "STRING04=";
  Str255 title;
  Str255 texts[4] = {};
  iniText("[TITLE]", "FTP=", IniFileName, title);
  // Only a failure lists files; other results show one text in alert 612.
  if (result != FTP_SEND_FAILED) {
    iniText("[STRING]", key, MonFileName, texts[0]);
    Open_Alert_Dialog_Movable(&slot->alertTbl, kOutcomeAlertID, 1, 1, IniFileName, title, texts[0], texts[1], texts[2],
                              texts[3]);
    return;
  }
  // Whole lines in the alert's four texts, the next text going on where
  // one is full; what the four cannot hold ends in an ellipsis line.
  std::size_t at = 0;
  std::string part;
  const std::vector<std::string> lines = failureLines(slot);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Every line but the first carries a leading return, even one that opens a new text.
    const std::string line = (i ? "\r" : "") + lines[i];
    const bool last = at == 3;
    // Each text holds at most 255 bytes. In the fourth text, 4 bytes are kept free for the return
    // and the 3-byte ellipsis. Example: part at 250 and a 10-byte line gives 260 > 255, so part
    // moves to its text and the line starts the next. A non-empty part is needed, so one overlong
    // line is kept and cut below.
    if (part.size() + line.size() + (last ? 4 : 0) > 255 && !part.empty()) {
      if (last) {
        part += "\r\xE2\x80\xA6";
        break;
      }
      pstr::set(texts[at++], sizeof texts[0], part);
      part.clear();
    }
    part += line;
  }
  // Whatever remains goes into the text reached, limited to 255 by tb::CharPrefix.
  pstr::set(texts[at], sizeof texts[0], tb::CharPrefix(part, 255));
  tb::TraceNote("ftp", "not sent: %s%s%s%s", pstr::str(texts[0]).c_str(), pstr::str(texts[1]).c_str(),
                pstr::str(texts[2]).c_str(), pstr::str(texts[3]).c_str());
  Open_Alert_Dialog_Movable(&slot->alertTbl, kFailureAlertID, 1, 1, IniFileName, title, texts[0], texts[1], texts[2],
                            texts[3]);
}

// Connects the send code to this window: labels through Setup_TCPftp_Update, menu changes through
// Setup_Menu_Status.
const FTP_SEND_VIEW kWindowView{drawProgress, Setup_TCPftp_Update, closeWindow, Setup_Menu_Status, showOutcome};

}  // namespace

short Open_Tcp_Dialog(DialogRef owner, UInt32 ipAddr, UInt16 fileCount) {
  SEND_WND_INFO* slot = Get_Send_Table(owner, ipAddr, fileCount);
  if (!slot) return 0;
  // The view is set on every open, before the first step could draw.
  FTP_Set_Send_View(&kWindowView);
  Str255 title;
  iniText("[STRING]", "FTP=", MonFileName, title);
  DialogRef dlg = Open_Usr_Dialog(kSendDialogID, title, Handle_TCPftp_Select_Item, Handle_TCPftp_Window_Update,
                                  nullptr, Handle_TCPftp_Window_Active, nullptr, nullptr);
  // If the dialog cannot open, the claimed slot's contexts are released and the slot is reset, so
  // it can be claimed again.
  if (!dlg) {
    Free_Send_Table(slot);
    Last_Table_Init(slot);
    return 0;
  }
  slot->dlg = dlg;
  Set_Content_Color(dlg);
  // Takes the first file into fileData before anything is drawn, so the labels and size have a
  // file to show.
  Get_File_Total_Size(slot, &slot->fileData);
  Handle_TCPftp_Load_Value(dlg);
  ShowWindow(GetDialogWindow(dlg));
  Setup_Menu_Status();
  return 1;
}

void Setup_TCPftp_Update(SEND_WND_INFO* slot) {
  if (!slot || !slot->dlg) return;
  DialogRef dlg = slot->dlg;
  Str255 text;
  iniText("[LABEL]", "STC_NAME=", IniFileName, text);
  drawItemText(dlg, kItemNameLabel, text);
  pstr::set(text, sizeof text, tb::SpecRealName(slot->fileData.fileSpec));
  drawItemText(dlg, kItemName, text);
  iniText("[LABEL]", "STC_NUM=", IniFileName, text);
  drawItemText(dlg, kItemCountLabel, text);
  char count[32];
  // Shows files sent over files in the job, e.g. "2 / 5".
  std::snprintf(count, sizeof count, "%d / %d", slot->fileData.send_cnt, slot->fileData.total_cnt);
  pstr::set(text, sizeof text, count);
  drawItemText(dlg, kItemCount, text);
  iniText("[LABEL]", "STC_TRANS=", IniFileName, text);
  drawItemText(dlg, kItemSizeLabel, text);
}

void Draw_Send_Byte_Bar(DialogRef dlg, DialogItemIndex item, short percent) {
  if (!dlg) return;
  // Percent is clamped to 0-100, so the blue part never leaves the item.
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  Rect r = itemRect(dlg, item);
  // The port, pen and both colours are saved here and restored at the end, leaving the dialog's
  // drawing state as it was.
  tb::PortSaver saved(GetDialogPort(dlg));
  PenState pen;
  GetPenState(&pen);
  RGBColor fore;
  RGBColor back;
  GetForeColor(&fore);
  GetBackColor(&back);
  // The blue part reaches the right edge at 100%, however wide the item.
  short filled = static_cast<short>(SInt32(r.right - r.left) * percent / 100);
  Rect blue = r;
  // Example: a 200-pixel item at 37% gives filled = 200 * 37 / 100 = 74, so 74 pixels are blue and
  // the other 126 white.
  blue.right = static_cast<short>(r.left + filled);
  Rect white = r;
  white.left = blue.right;
  const RGBColor kBlue{0, 0, 65535};
  const RGBColor kWhite{65535, 65535, 65535};
  const RGBColor kBlack{0, 0, 0};
  RGBForeColor(&kBlue);
  PaintRect(&blue);
  RGBForeColor(&kWhite);
  PaintRect(&white);
  Rect frame = r;
  // The frame is outset by one pixel, so it does not paint over the bar's edge pixels.
  InsetRect(&frame, -1, -1);
  PenNormal();
  RGBForeColor(&kBlack);
  FrameRect(&frame);
  RGBForeColor(&fore);
  RGBBackColor(&back);
  SetPenState(&pen);
}

void Handle_TCPftp_Load_Value(DialogRef dlg) {
  if (!dlg) return;
  ControlRef cancel = nullptr;
  // Without a Cancel control the caption is left as the resource has it.
  if (GetDialogItemAsControl(dlg, kItemCancel, &cancel) != noErr || !cancel) return;
  Str255 text;
  iniText("[BUTTON]", "CANCEL=", IniFileName, text);
  // An empty ini text falls back to "Cancel".
  if (text[0] == 0) pstr::set(text, sizeof text, "Cancel");
  SetControlTitle(cancel, text);
}

short Handle_TCPftp_Window_Update(DialogRef dlg, EventRecord*) {
  // If dlg belongs to no slot, the update still runs, but only the controls are drawn.
  SEND_WND_INFO* slot = Get_Send_Data_Table(dlg);
  WindowRef window = GetDialogWindow(dlg);
  BeginUpdate(window);
  Set_Content_Color(dlg);
  if (slot) {
    Setup_TCPftp_Update(slot);
    // The window was erased: the size text goes again even though it has not
    // changed.
    slot->percentStr[0] = 0;
    Draw_Send_Data(slot);
  }
  DrawControls(window);
  EndUpdate(window);
  return 1;
}

short Handle_TCPftp_Window_Active(DialogRef dlg, EventRecord* event) { return Handle_Window_Active(dlg, event); }

Boolean Handle_TCPftp_Select_Item(DialogRef dlg, EventRecord*, DialogItemIndex item) {
  SEND_WND_INFO* slot = Get_Send_Data_Table(dlg);
  if (!slot) return false;
  // Every item of a send window counts as handled; only Cancel has an effect.
  if (item == kItemCancel) FTP_Cancel_Send(slot);
  return true;
}

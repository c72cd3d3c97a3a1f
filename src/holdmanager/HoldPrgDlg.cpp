// The progress dialog: what the running command does, how far a transfer
// has come, and its Cancel button.
#include <cstring>

#include "holdmanager/HoldControls.h"
#include "holdmanager/HoldMainWnd.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

enum : DialogItemIndex { kPrgInfo = 1, kPrgCancel = 2, kPrgTitle = 3, kPrgTransfer = 4, kPrgBar = 5 };

// State of the one open progress dialog; the strings below hold what was last shown, so each text
// is redrawn only when it changes.
struct PRG_DLG_DATA {
  DLG_HANDLERS handlers;
  STC_DATA* texts;
  DialogRef dialog;
  SInt16 resID;
  UInt64 done, total;
  UInt16 command;
  ControlRef bar;
  EventHandlerRef evtHandler;
  std::string info, transfer, title;
  // The title's and the figures' forms from the string file, read once for
  // the command they were read for (the texts are set at every step).
  std::string titleForm, transferForm;
  // Paired with formsRead: the cached forms are read again when SetPrgCurrentCmd has changed the
  // command since they were read.
  UInt16 formsCommand;
  bool formsRead;
  // Last value given to the bar. OpenPrgDlg sets -1, so the first DrawProgressBar always sets the
  // bar.
  int percent;
  PRG_REQUEST* request;  // the request of the step in progress
};

// Null while no progress dialog is open; every handler and setter checks it first.
PRG_DLG_DATA* gPrg = nullptr;

// The progress dialog's own texts (the bar's label only in dialog 260).
const DLG_ITEM_TEXT gPrgDlgItem[] = {{kPrgCancel, "BUTTON", "CANCEL="}, {kPrgTitle, "LABEL", "STC_TITLE="}};

// Replaces the text of the item's static text in the list, or adds a new one at the default font
// size (12 when that size is zero), then sets its font from gDefaultFont and draws it.
void setText(PRG_DLG_DATA* p, DialogItemIndex item, const std::string& text) {
  Str255 s;
  SetPStrCut(s, text);
  int index = 0;
  for (STC_DATA* t = p->texts; t; t = t->next, ++index)
    if (t->item == item) {
      // Copies the Pascal string with its length byte: s[0] + 1 bytes.
      std::memcpy(t->text, s, s[0] + 1);
      STCDraw(t);
      return;
    }
  Str255 font{};
  STCAddList(&p->texts, p->dialog, UInt16(item), font, SInt16(gDefaultFont.fSize ? gDefaultFont.fSize : 12),
             gTextEncoding, s);
  for (STC_DATA* t = p->texts; t; t = t->next)
    if (t->item == item) {
      t->fontID = SInt16(gDefaultFont.fontID);
      STCDraw(t);
    }
}

// Rename and folder rename share one title. Any other command gives an empty key.
const char* titleKey(UInt16 command) {
  switch (command) {
    case CMD_DELETE: return "DELETE=";
    case CMD_RENAME:
    case CMD_FOLDER_RENAME: return "RENAME=";
    case CMD_PRINT: return "PRINT=";
    case CMD_DOWNLOAD: return "DOWNLOAD=";
    case CMD_MOVE: return "MOVE=";
    case CMD_UPLOAD: return "UPLOAD=";
  }
  return "";
}

// Redraws only its own dialog; the static texts are drawn after the dialog items, within the
// dialog's port.
void UpdatePrgDlg(DialogRef dialog) {
  if (!gPrg || gPrg->dialog != dialog) return;
  tb::PortSaver saver(GetDialogPort(dialog));
  DrawDialog(dialog);
  STCDrawList(gPrg->texts);
}

void SelectPrgDlg(DialogRef, DialogItemIndex item) {
  if (item != kPrgCancel) return;
  MAIN_DLG_DATA* m = GetMainDlgData();
  if (!m) return;
  // Upload: the line-printer job is closed; others end with the cancel code.
  CancelPrgCmd(&m->eng);
  // For an upload, the cancel only closes the job, so its remaining steps are run here to its end.
  if (m->eng.current == CMD_UPLOAD) CommandPendingLoop(&m->eng);
}

void MouseDownPrgDlg(EventRecord* event, DialogRef dialog) {
  if (!gPrg || gPrg->dialog != dialog || !event) return;
  // The close box cancels as the button does.
  if (TrackOneButtonPress(event, dialog, kPrgCancel) != OneButtonPress::none) SelectPrgDlg(dialog, kPrgCancel);
}

Boolean KeyDownPrgDlg(EventRecord* event, DialogRef dialog) {
  if (!gPrg || gPrg->dialog != dialog || !event) return false;
  // A key that is not Cancel's returns false and is left to the caller.
  if (!OneButtonKey(event, dialog, kPrgCancel)) return false;
  SelectPrgDlg(dialog, kPrgCancel);
  return true;
}

}  // namespace

DialogRef GetPrgDlgPtr() { return gPrg ? gPrg->dialog : nullptr; }

void SetPrgCmd(PRG_REQUEST* request) {
  if (gPrg) gPrg->request = request;
}

void SetPrgCurrentCmd(UInt16 command) {
  if (gPrg) gPrg->command = command;
}

// Returns 1 when the dialog is shown, 0 when it cannot be made. An open dialog is closed first.
int OpenPrgDlg(UInt16 command) {
  if (gPrg) ClosePrgDlg();
  auto* p = new (std::nothrow) PRG_DLG_DATA{};
  if (!p) return 0;
  p->command = command;
  // Download and upload use dialog 260, which has a transfer line and a bar. Other commands use
  // 261.
  p->resID = command == CMD_DOWNLOAD || command == CMD_UPLOAD ? 260 : 261;
  p->dialog = GetNewDialog(p->resID, nullptr, kFirstWindowOfClass);
  if (!p->dialog) {
    delete p;
    return 0;
  }
  p->handlers.update = UpdatePrgDlg;
  p->handlers.mouseDown = MouseDownPrgDlg;
  p->handlers.keyDown = KeyDownPrgDlg;
  WindowRef w = GetDialogWindow(p->dialog);
  p->evtHandler = BindDialogWindow(p->dialog, &p->handlers);
  gPrg = p;
  // The Cancel title from the string file replaces the resource's only when it is not empty. The
  // title label is set only in dialog 260.
  for (const DLG_ITEM_TEXT& t : gPrgDlgItem) {
    if (t.item == kPrgCancel) {
      Str255 title;
      HoldIniPText(t.section, t.key, title);
      if (ControlRef cancel = GetItemControl(p->dialog, kPrgCancel); cancel && title[0]) SetControlTitle(cancel, title);
    } else if (p->resID == 260) {
      setText(p, t.item, HoldIniText(t.section, t.key));
    }
  }
  SetDialogDefaultItem(p->dialog, kPrgCancel);
  if (p->resID == 260) {
    Rect r;
    GetDialogItemRect(p->dialog, kPrgBar, &r);
    p->bar = NewControl(w, &r, PText(""), true, 0, 0, 100, kControlProgressBarProc, 0);
  }
  p->percent = -1;
  if (MAIN_DLG_DATA* m = GetMainDlgData()) SetPrgCmd(m->eng.progress.get());
  // Reads the forms and sets the first title and empty texts before the window is shown.
  SetProgressDlgStrings("", "", 0);
  EnableMenu(0, 0);
  SetFrontDialog(p->dialog);
  ShowWindow(w);
  SelectWindow(w);
  return 1;
}

void ClosePrgDlg() {
  PRG_DLG_DATA* p = gPrg;
  if (!p) return;
  // Cleared first, so any handler reached while the dialog is taken down finds no dialog.
  gPrg = nullptr;
  ForgetDialog(p->dialog);
  STCDisposeList(&p->texts);
  if (p->evtHandler) RemoveEventHandler(p->evtHandler);
  DisposeDialog(p->dialog);
  delete p;
}

void SetProgressDlgStrings(const std::string& info, const std::string& transfer, int percent) {
  PRG_DLG_DATA* p = gPrg;
  if (!p) return;
  Str255 title;
  if (!p->formsRead || p->formsCommand != p->command) {
    p->formsRead = true;
    p->formsCommand = p->command;
    p->titleForm = HoldIniText("TITLE", titleKey(p->command));
    p->transferForm = HoldIniText("LABEL", "STC_TRANS=");
  }
  std::string t = p->titleForm;
  // Only transfers put the percentage in the title: at 37, the title form is formatted with 37.
  if (p->command == CMD_DOWNLOAD || p->command == CMD_UPLOAD) t = HoldFormat(t, {long(percent)});
  if (t != p->title) {
    p->title = t;
    pstr::set(title, sizeof title, t);
    SetDialogTitle(p->dialog, title);
  }
  if (info != p->info) {
    p->info = info;
    setText(p, kPrgInfo, info);
  }
  if (p->resID == 260) {
    // An empty transfer text blanks the line instead of showing the form with nothing in it.
    const std::string shown = transfer.empty() ? "" : HoldFormat(p->transferForm, {transfer});
    if (shown != p->transfer) {
      p->transfer = shown;
      setText(p, kPrgTransfer, shown);
    }
    DrawProgressBar(percent);
  }
}

void DrawProgressBar(int percent) {
  PRG_DLG_DATA* p = gPrg;
  // Does nothing in dialog 261, which has no bar, and does nothing when the percentage is
  // unchanged.
  if (!p || !p->bar || percent == p->percent) return;
  p->percent = percent;
  SetControl32BitMinimum(p->bar, 0);
  SetControl32BitMaximum(p->bar, 100);
  // Out-of-range values are clamped for display: 120 shows as 100, -5 as 0. The stored percent
  // keeps the value as given.
  SetControl32BitValue(p->bar, std::clamp(percent, 0, 100));
}

// The program's hooks into the window framework, its first dispatch stage,
// and its alerts with captions from the language ini.
#include <cstring>
#include <string>

#include "506Q_Lib/AppFiles.h"
#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "Admin/AdminApp.h"
#include "Admin/AdminMenu.h"
#include "Admin/MainWindow.h"
#include "Admin/SearchDialog.h"
#include "Admin/SetupWindow.h"
#include "common/AppAlerts.h"
#include "common/AppWindows.h"
#include "common/FailureText.h"
#include "common/IniFile.h"
#include "toolbox/dialogs.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/trace.h"
#include "toolbox/windows.h"

namespace {

// Activate and update events carry their window in the message field, so the cast is meaningful
// only for those kinds of event.
WindowRef event_window(const EventRecord* event) { return reinterpret_cast<WindowRef>(event->message); }

// The virtual key code sits in bits 8-15 of a key event's message; masking with keyCodeMask and
// shifting by 8 leaves just that byte, which is compared with kVK_Escape below.
UInt8 key_code(const EventRecord* event) { return static_cast<UInt8>((event->message & keyCodeMask) >> 8); }

// False whenever no main dialog is open, so callers need no null check of their own. Otherwise it
// is true only when the window under the event's mouse point is the main dialog's window.
bool in_main_window(const EventRecord* event) {
  DialogRef main = Get_Open_Main_Dialog();
  if (!main) return false;
  WindowRef window = nullptr;
  FindWindow(event->where, &window);
  return window && window == GetDialogWindow(main);
}

// The reversed alerts (604-607): item 1 is the cancelling button, so
// Return, Enter and Escape all answer it.
Boolean reversed_alert_filter(DialogRef dialog, EventRecord* event, DialogItemIndex* item) {
  // Only a key-down of Escape is taken here: item 1 flashes and is reported, because in these
  // alerts item 1 is the cancelling button. Every other event goes on to the cancel-alert filter.
  if (event && item && event->what == keyDown && key_code(event) == kVK_Escape) {
    Invert_Button_Item(dialog, 1);
    *item = 1;
    return true;
  }
  return Handle_CancelAlert_Filter(dialog, event, item);
}

// Shows one alert modally and returns the item hit, or 0 when the dialog could not be loaded. The
// button titles come from the [BUTTON] section of the language ini, and the given fallbacks are
// used when it lacks the keys.
short show_alert(SInt16 id, short hideItem, ConstStr255Param t0, ConstStr255Param t1, ConstStr255Param t2,
                 ConstStr255Param t3, const char* firstKey, const char* firstFallback, const char* secondKey,
                 const char* secondFallback, DialogItemIndex defaultItem) {
  // Alerts 604-607 swap the button roles. For id 605, first is 2 and second is 1, so the OK (or
  // Yes) caption goes on item 2 and Cancel (or No) on item 1.
  const bool reversed = id >= 604 && id <= 607;
  const DialogItemIndex first = reversed ? 2 : 1;
  const DialogItemIndex second = reversed ? 1 : 2;
  DialogRef dialog = GetNewDialog(id, nullptr, kFirstWindowOfClass);
  if (!dialog) return 0;
  static const UInt8 kEmpty[1] = {0};
  // ParamText takes four strings. Null arguments become the empty Pascal string, so unused ^0-^3
  // placeholders are blanked rather than keeping earlier text.
  ParamText(t0 ? t0 : kEmpty, t1 ? t1 : kEmpty, t2 ? t2 : kEmpty, t3 ? t3 : kEmpty);
  auto caption = [&](DialogItemIndex item, const char* key, const char* fallback) {
    Str255 text;
    Get_Ini_Text(text, "[BUTTON]", key, 0, fallback);
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == noErr && control) SetControlTitle(control, text);
  };
  caption(first, firstKey, firstFallback);
  // A hideItem of 2 hides the second button, leaving a single answer; any other value keeps it and
  // gives it its caption.
  if (hideItem == 2)
    HideDialogItem(dialog, second);
  else
    caption(second, secondKey, secondFallback);
  SysBeep(1);
  // A defaultItem of 0 makes the first button the default, which is item 2 in a reversed alert.
  // The Yes/No variant passes 1, so in a reversed alert its default is item 1, the No button.
  SetDialogDefaultItem(dialog, defaultItem ? defaultItem : first);
  ModalFilterUPP filter = New_Modal_Filter(reversed ? reversed_alert_filter : Handle_Alert_Filter);
  DialogItemIndex hit = 0;
  Show_Modal_Dialog(dialog, filter, &hit);
  // The filter UPP is released only after the modal loop has returned, and before the dialog
  // itself is disposed.
  Dispose_Modal_Filter(filter);
  DisposeDialog(dialog);
  return hit;
}

}  // namespace

void Set_Watch_Cursor() { SetCursor(&g_qdWatch); }
void Set_Arrow_Cursor() {
  Cursor arrow;
  SetCursor(GetQDGlobalsArrow(&arrow));
}

short Set_Alert_Dialog_Items(SInt16 id, short hideItem, ConstStr255Param t0, ConstStr255Param t1,
                             ConstStr255Param t2, ConstStr255Param t3) {
  // OK/Cancel captions, with the first button as the default.
  return show_alert(id, hideItem, t0, t1, t2, t3, "OK=", "OK", "CANCEL=", "Cancel", 0);
}

short Set_Alert_Dialog_Items_YesNo(SInt16 id, short hideItem, ConstStr255Param t0, ConstStr255Param t1,
                                   ConstStr255Param t2, ConstStr255Param t3) {
  // Yes/No captions, with item 1 always the default.
  return show_alert(id, hideItem, t0, t1, t2, t3, "YES=", "Yes", "NO=", "No", 1);
}

void Tell_Failure(const char* key, const char* fallback, OSErr err) {
  // The message is built from the [STATIC] key with the fallback and err. It is also written to
  // the trace before it is shown.
  const std::string text = Failure_Message("[STATIC]", key, fallback, err, kStaticFailureKeys, IniFileName);
  tb::TraceNote("admin", "told: %s", text.c_str());
  Str255 shown, empty = {0};
  pstr::set(shown, sizeof shown, text);
  // Only the first parameter carries text. hideItem 2 leaves the OK button alone.
  Set_Alert_Dialog_Items(kAlertMessage, 2, shown, empty, empty, empty);
}

Boolean Handle_Alert_Filter(DialogRef dialog, EventRecord* event, DialogItemIndex* item) {
  return Handle_Answer_Alert_Filter(dialog, event, item);
}

// Returns 1 only while a movable modal dialog is open and window is some other window; the
// mouse-down handler then beeps instead of acting. A null window, or no open dialog, gives 0.
short MovableDlg_Is_Open(WindowRef window) {
  if (!OpenMovableDlg) return 0;
  return window && GetDialogFromWindow(window) != OpenMovableDlg ? 1 : 0;
}

void Handle_Content(WindowRef window, EventRecord*) {
  // A click in a window behind the others only brings it to the front. Clicks on the front
  // window's items reach the dialogs through the dispatch stage instead.
  if (window && window != FrontWindow()) SelectWindow(window);
}

void Handle_Window_Close(WindowRef window, EventRecord* event) {
  if (!window || !event) return;
  // TrackGoAway follows the mouse until it is released. The window's registered close handler runs
  // only when the release happens inside the close box, and only for dialogs that have such a
  // handler.
  if (!TrackGoAway(window, event->where)) return;
  const WINDOW_USR_DATA* data = Get_Usr_Window_Data(window);
  if (data && data->isDialog && data->usrDlg->usrDialog.Handle_Window_Close)
    data->usrDlg->usrDialog.Handle_Window_Close(GetDialogFromWindow(window), event);
}

void Handle_Activate(EventRecord* event) {
  // The arrow cursor is restored for every activate, even when no event is given.
  Set_Arrow_Cursor();
  if (!event) return;
  WindowRef window = event_window(event);
  // The program's own windows take their controls along as they come to
  // the front or go behind.
  for (DialogRef own : {Get_Open_Main_Dialog(), Get_Open_Setup_Dialog(), Get_Open_Config_Dialog()}) {
    if (!own || window != GetDialogWindow(own)) continue;
    DialogRef hit = nullptr;
    DialogItemIndex item = 0;
    DialogSelect(event, &hit, &item);
    Handle_Window_Active(own, event);
    break;
  }
  Setup_Menu_Status();
}

void Handle_Mouse_Down(EventRecord* event) {
  if (!event) return;
  WindowRef window = nullptr;
  const WindowPartCode part = FindWindow(event->where, &window);
  // Clicks in the menu bar and in system windows are handled even while a movable dialog is open.
  // Window parts go on to the check below, and any other part, such as the desktop, is ignored.
  switch (part) {
    case inMenuBar:
      Handle_Menu_Choice(MenuSelect(event->where));
      return;
    case inSysWindow:
      System_Click(event, window);
      return;
    case inContent:
    case inDrag:
    case inGrow:
    case inGoAway:
    case inZoomIn:
    case inZoomOut:
    case inCollapseBox: break;
    default:
      return;
  }
  if (MovableDlg_Is_Open(window)) {
    SysBeep(1);
    return;
  }
  switch (part) {
    case inContent: Handle_Content(window, event); break;
    case inDrag: {
      // The window can be dragged anywhere within the bounds held in g_qdBitmap.
      Rect bounds = g_qdBitmap.bounds;
      DragWindow(window, event->where, &bounds);
      break;
    }
    case inGrow: {
      const WINDOW_USR_DATA* data = Get_Usr_Window_Data(window);
      // Dialogs that registered a resize handler resize themselves; every other window gets the
      // generic grow handling.
      if (data && data->isDialog && data->usrDlg->usrDialog.Handle_Window_Resize)
        data->usrDlg->usrDialog.Handle_Window_Resize(GetDialogFromWindow(window), event);
      else
        Handle_Grow_Window(window, event);
      break;
    }
    case inGoAway: Handle_Window_Close(window, event); break;
    case inCollapseBox:
      // The collapsed state toggles only when TrackBox reports that the release happened inside
      // the box.
      if (TrackBox(window, event->where, part)) CollapseWindow(window, !IsWindowCollapsed(window));
      break;
    // The remaining parts reaching here are inZoomIn and inZoomOut.
    default: Handle_Zoom_Window(window, event, part); break;
  }
}

namespace admin {

DialogRef Open_Usr_Dialog(SInt16 dialogID, ConstStr255Param title, UsrItemSelectProc itemSelect,
                          UsrDialogProc windowSelect, UsrDialogProc windowUpdate, UsrDialogProc windowActive,
                          UsrDialogProc windowClose, UsrKeyInputProc keyInput, UsrDialogProc windowResize) {
  // The framework's opener is handed windowUpdate before windowSelect. The queue entry's select
  // and update slots are then set explicitly, so each ends up holding the handler of its own name,
  // and the resize slot is added.
  DialogRef dialog = ::Open_Usr_Dialog(dialogID, title, itemSelect, windowUpdate, windowSelect, windowActive,
                                       windowClose, keyInput);
  if (!dialog) return nullptr;
  // When no queue entry is found, the dialog is still returned, but without its select, update and
  // resize slots set here.
  if (USR_WINDOW_QUEUE* entry = Search_Window_Data(dialog, nullptr)) {
    entry->usrWin.usrDialog.Handle_Window_Select = windowSelect;
    entry->usrWin.usrDialog.Handle_Window_Update = windowUpdate;
    entry->usrWin.usrDialog.Handle_Window_Resize = windowResize;
  }
  return dialog;
}

short Handle_Dialog_Event(EventRecord* event) {
  // Nothing is dispatched, and 0 is returned, when there is no event or no window is open.
  if (!event || !FrontWindow()) return 0;
  DialogRef hit = nullptr;
  DialogItemIndex item = 0;
  switch (event->what) {
    case nullEvent: {
      // Outside the main window, DialogSelect runs only when the event belongs to a dialog, and 0
      // is returned whatever happened.
      if (!in_main_window(event)) {
        if (IsDialogEvent(event)) DialogSelect(event, &hit, &item);
        // The tool bar still drops its hover when the mouse has left.
        if (DialogRef main = Get_Open_Main_Dialog()) Handle_Main_Mouse_Move(main, event);
        return 0;
      }
      DialogRef main = Get_Open_Main_Dialog();
      short r = Handle_Main_Mouse_Move(main, event);
      // When Get_Active_Application is nonzero, the column-cursor handler's result replaces the
      // hover result.
      if (Get_Active_Application()) r = Handle_Main_Column_Cursol(main, event);
      DialogSelect(event, &hit, &item);
      return r;
    }
    case mouseUp:
      // A mouse-up in the main window goes to its second item-select handler, which covers the
      // tool bar's release.
      if (in_main_window(event)) return Handle_Main_Select_Item2(Get_Open_Main_Dialog(), event);
      return 0;
    case autoKey: {
      // A held key repeats through the dialog's key handler as its first
      // press went: a masked field's filter must see every character the
      // field is given, or the repeats would be typed in clear.
      event->what = keyDown;
      const short r = ::Handle_Dialog_Event(event);
      // The event is restored to autoKey only when the handler left it as keyDown, so any kind the
      // handler set is kept.
      if (event->what == keyDown) event->what = autoKey;
      return r;
    }
    case osEvt:
    case kHighLevelEvent:
      // OS and high-level events are not handled in this stage.
      return 0;
    default:
      // Everything else as every program dispatches it: item clicks,
      // keys, updates and activates to the dialog's handlers.
      return ::Handle_Dialog_Event(event);
  }
}

}  // namespace admin

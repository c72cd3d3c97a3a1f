// The about box and the logo picture.
#include <algorithm>
#include <cstring>

#include "506Q_Lib/AppLocation.h"
#include "common/GWorldImage.h"
#include "common/IniFile.h"
#include "holdmanager/HoldControls.h"
#include "holdmanager/HoldMainWnd.h"
#include "toolbox/files.h"
#include "toolbox/icons.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

// The state of the one open about box. Its handlers, static texts and event handler are released
// together in CloseAboutDlg.
struct ABOUT_DLG_DATA {
  DLG_HANDLERS handlers;
  DialogRef dialog;
  STC_DATA* texts;
  EventHandlerRef evtHandler;
};

// Non-null while an about box is open; OpenAboutDlg refuses to open a second one.
ABOUT_DLG_DATA* gAbout = nullptr;

constexpr DialogItemIndex kAboutOK = 6;

}  // namespace

// Reads the [ANIME] settings from the ini file. The file path is taken relative to the
// application's folder, with "::Resources:Logo.bmp" used when FILE= is missing or empty. TIMER=
// defaults to 500. TRANSPARENT= gives true only for 1, so 0 or 2 give false, while a missing key
// gives true. Returns false if the spec or the BMP cannot be made, though interval and transparent
// are already set by then. Width and height come from the picture's bounds, and offset restarts at
// 0.
bool LoadLogo() {
  char file[256] = {};
  if (!Load_File_To_CstringEx("[ANIME]", "FILE=", file, sizeof file, gszIniFileName) || !file[0])
    std::strcpy(file, "::Resources:Logo.bmp");
  char number[32] = {};
  gAnimeInfo.interval = 500;
  if (Load_File_To_CstringEx("[ANIME]", "TIMER=", number, sizeof number, gszIniFileName) && number[0])
    gAnimeInfo.interval = UInt32(std::strtoul(number, nullptr, 10));
  gAnimeInfo.transparent = true;
  if (Load_File_To_CstringEx("[ANIME]", "TRANSPARENT=", number, sizeof number, gszIniFileName) && number[0])
    gAnimeInfo.transparent = std::strtol(number, nullptr, 10) == 1;
  Str255 path;
  pstr::set(path, sizeof path, file);
  FSSpec app, spec;
  if (GetAppLocation(&app) != noErr || FSMakeFSSpec(app.vRefNum, app.parID, path, &spec) != noErr) return false;
  GWorldPtr world = nullptr;
  if (NewGWorldFromBMP(&world, &spec) != noErr || !world) return false;
  Rect r;
  GetPortBounds(world, &r);
  gAnimeInfo.world = world;
  gAnimeInfo.width = r.right - r.left;
  gAnimeInfo.height = r.bottom - r.top;
  gAnimeInfo.offset = 0;
  return true;
}

// Calls for any other dialog are ignored. The texts are drawn after the items, and icon 128 is
// drawn in item 1's rectangle, then disposed.
void UpdateAboutDlg(DialogRef dialog) {
  if (!gAbout || gAbout->dialog != dialog) return;
  tb::PortSaver saver(GetDialogPort(dialog));
  DrawDialog(dialog);
  STCDrawList(gAbout->texts);
  Rect r;
  GetDialogItemRect(dialog, 1, &r);
  if (CIconHandle icon = GetCIcon(128)) {
    PlotCIcon(&r, icon);
    DisposeCIcon(icon);
  }
}

void CloseAboutDlg(DialogRef dialog) {
  if (!gAbout || gAbout->dialog != dialog) return;
  ABOUT_DLG_DATA* a = gAbout;
  // gAbout is cleared first, so any handler that runs during disposal sees no open box.
  gAbout = nullptr;
  ForgetDialog(dialog);
  STCDisposeList(&a->texts);
  if (a->evtHandler) RemoveEventHandler(a->evtHandler);
  DisposeDialog(dialog);
  delete a;
  // Menu 1000 is enabled again only when GetCountdDlg reports at most one.
  if (GetCountdDlg() <= 1)
    if (MenuRef menu = GetMenuHandle(1000)) EnableMenuItem(menu, 0);
}

void MouseDownAboutDlg(EventRecord* event, DialogRef dialog) {
  if (!gAbout || gAbout->dialog != dialog || !event) return;
  // The close box is tracked but does not close the box.
  if (TrackOneButtonPress(event, dialog, kAboutOK) == OneButtonPress::button) CloseAboutDlg(dialog);
}

// Returns true only when the key counted as OK and the box was closed.
Boolean KeyDownAboutDlg(EventRecord* event, DialogRef dialog) {
  if (!gAbout || gAbout->dialog != dialog || !event) return false;
  if (!OneButtonKey(event, dialog, kAboutOK)) return false;
  CloseAboutDlg(dialog);
  return true;
}

// Returns 0 when a box is already open, memory is short or dialog 250 cannot be made. Menu 1000
// stays disabled while the box is open.
int OpenAboutDlg() {
  if (gAbout) return 0;
  auto* a = new (std::nothrow) ABOUT_DLG_DATA{};
  if (!a) return 0;
  a->dialog = GetNewDialog(250, nullptr, kFirstWindowOfClass);
  if (!a->dialog) {
    delete a;
    return 0;
  }
  gAbout = a;
  a->handlers.update = UpdateAboutDlg;
  a->handlers.mouseDown = MouseDownAboutDlg;
  a->handlers.keyDown = KeyDownAboutDlg;
  WindowRef w = GetDialogWindow(a->dialog);
  a->evtHandler = BindDialogWindow(a->dialog, &a->handlers);
  EnableMenu(0, 0);
  if (MenuRef menu = GetMenuHandle(1000)) DisableMenuItem(menu, 0);
  Str255 t;
  HoldIniPText("BUTTON", "OK=", t);
  // The ini text replaces the OK caption only when it is non-empty.
  if (ControlRef ok = GetItemControl(a->dialog, kAboutOK); ok && t[0]) SetControlTitle(ok, t);
  SetDialogDefaultItem(a->dialog, kAboutOK);
  static const char* const lines[] = {"VemoHoldManager", "Version 1.6.0 R1", "Copyright the VemoPlex developers.",
                                      "All rights reserved."};
  Str255 font{};
  for (int i = 0; i < 4; ++i) {
    Str255 s;
    // The length byte comes from strlen, so each fixed line must stay under 256 characters.
    s[0] = UInt8(std::strlen(lines[i]));
    std::memcpy(s + 1, lines[i], s[0]);
    STCAddList(&a->texts, a->dialog, UInt16(2 + i), font, 11, gTextEncoding, s);
  }
  // The font ID of every text is replaced with the default font, overriding the empty font name
  // passed to STCAddList.
  for (STC_DATA* s = a->texts; s; s = s->next) s->fontID = SInt16(gDefaultFont.fontID);
  HoldIniPText("TITLE", "ABOUT=", t);
  if (t[0]) SetWTitle(w, t);
  SetFrontDialog(a->dialog);
  ShowWindow(w);
  SelectWindow(w);
  return 1;
}

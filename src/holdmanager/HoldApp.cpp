// The frame of the held-job manager: start-up from launch to the shown main
// window, the language choice, the window event handler, the idle timer
// that drives the logo, the print-box search, the command engine and the
// status line, and the shut-down.
#include "holdmanager/HoldApp.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "506Q_Lib/Bridge.h"
#include "common/GWorldImage.h"
#include "common/IniFile.h"
#include "common/SystemCheck.h"
#include "common/TextFormat.h"
#include "holdmanager/HoldControls.h"
#include "holdmanager/HoldDialogs.h"
#include "holdmanager/HoldMainWnd.h"
#include "toolbox/appearance.h"
#include "toolbox/appleevents.h"
#include "toolbox/bundle.h"
#include "toolbox/clock.h"
#include "toolbox/files.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"
#include "toolbox/windows.h"

// Language code for the running program; start-up replaces it with the programCode of the row that
// FindLangCode returns.
UInt8 gLangCode = 1;
UInt32 gTextEncoding = 0;
// Start-up sets this to 121 when isSystemVer() is below 96 and to 122 otherwise.
UInt8 gOSCode = 122;
char gszIniFileName[kHoldPathSize] = "";
char gszStrFileName[kHoldPathSize] = "";
FONT_DATA gDefaultFont{};
IconRef gFolderIcon = nullptr;
SInt16 gZoomBoxWidth = 15;
char gszStr00[257] = "";
// The idle step does nothing until start-up sets this, which it does as its last step; shut-down
// clears it.
bool gbStartIdleEvent = false;
// Count of boxes that SearchNotifier registered but addNewBoxes has not yet put in the pop-up.
// addNewBoxes lowers it once for each item it appends.
int gNewFound = 0;
NULL_EVT_HOOK gNullEvtHdlSub{};
Cursor gCurArrow{};
OTNotifyUPP vfmpNotifyUpp = nullptr;
// Logo strip state: an offscreen world holding the frames side by side, its size, the current
// frame's left edge, and the time in milliseconds the last frame was drawn.
ANIME_INFO gAnimeInfo{};

namespace {

constexpr UInt16 kJcpSearchPort = 19541;
constexpr short kSearchKind = 4;
// TickCount runs at 60 per second, so 90 ticks is a pause of 1.5 seconds after a search starts.
constexpr UInt32 kAutoPopupTicks = 90;
// Each logo frame is a 44-pixel-wide slice of the strip.
constexpr int kLogoFrameWidth = 44;
constexpr MenuID kMainMenu = 1000;
constexpr MenuCommand kAboutCommand = 'abou';
constexpr MenuCommand kQuitCommand = 'quit';

// Stack of open dialogs; the front one is at the back of the vector.
std::vector<DialogRef> gDlgList;
MAIN_DLG_DATA* gMainDlg = nullptr;
int gMainDlgNum = 0;
// The records of the main dialogs (the program makes one).
MAIN_DLG_DATA* gMainDlgDataArg[1] = {};
EventLoopTimerRef gIdleTimerRef = nullptr;
EventLoopTimerUPP gIdleTimerUpp = nullptr;
// The step that runs asked for the next one at once.
bool gIdleSoon = false;
EventRecord gCurrentEvent{};
// Stays -1 until start-up records the current resource file; shut-down closes it only when the
// value is positive.
SInt16 gResFile = -1;
// Guards HoldShutdown so its teardown runs at most once after a start-up.
bool gStarted = false;

// Used only for trace text; any combination of flags reads as "?".
const char* flagName(UInt16 f) {
  switch (f) {
    case 0: return "idle";
    case SEARCH_NEW: return "new";
    case SEARCH_START: return "start";
    case SEARCH_RUNNING: return "running";
  }
  return "?";
}

// The one place the search flags change.
void setSearchFlags(MAIN_DLG_DATA* m, UInt16 to, const char* why) {
  // Setting the same value again is neither traced nor stored.
  if (m->searchFlags == to) return;
  tb::TraceState("hold", "search", m, flagName(m->searchFlags), flagName(to), why);
  m->searchFlags = to;
}

// Points at the main dialog's found table while one exists; SearchNotifier writes into it and
// stops when it is null.
PBOXinfo* gFoundTable = nullptr;

void startSearch(MAIN_DLG_DATA* m) {
  UInt32 addrs[kJCPMaxTargets];
  // The address count is clamped to 1..kJCPMaxTargets. A count of 0 still sends to ulAddr[0], and
  // a count above the limit sends only to the first kJCPMaxTargets.
  const int count = std::clamp<int>(m->config.usAddrCount, 1, kJCPMaxTargets);
  for (int i = 0; i < count; ++i) addrs[i] = m->config.ulAddr[i];
  JCP_ClearContext(m->search);
  JCP_UDP_SetSearch(m->search, addrs, short(count), kJcpSearchPort);
  JCP_Search(m->search, kSearchKind, UInt32(-1), SearchNotifier, true);
  // The start time feeds both the re-search interval and the auto pop-up delay.
  m->lastSearch = TickCount();
}

// Runs the search as a small state machine on each idle call: NEW resets the device choice and
// becomes START; START ends any running search, then starts a new one and becomes RUNNING; RUNNING
// pumps the context until it completes, then the flags become 0.
void searchStep(MAIN_DLG_DATA* m) {
  if (!m->search || !m->searchFlags) return;
  if (m->searchFlags & SEARCH_NEW) {
    ResetDeviceChoice(m, true);
    setSearchFlags(m, SEARCH_START, "new search");
  } else if (m->config.ulReSearch && TickCount() - m->lastSearch > m->config.ulReSearch * 3600) {
    setSearchFlags(m, SEARCH_START, "re-search interval");
  }
  if (m->searchFlags & SEARCH_START) {
    // A search that still runs on the context is ended first: a new one on
    // an open endpoint would leave the old one behind.
    if (!JCP_IsTerminated(m->search)) {
      // The kill is sent once. Later steps only pump the context until it reports termination.
      if (!m->searchStopping) JCP_KillIOEvent(m->search);
      m->searchStopping = true;
      JCP_PendingLoop(m->search);
      // Still running: the flags stay START, and the next idle step tries again.
      if (!JCP_IsTerminated(m->search)) return;
    }
    m->searchStopping = false;
    startSearch(m);
    setSearchFlags(m, SEARCH_RUNNING, "started");
  } else if (m->searchFlags & SEARCH_RUNNING) {
    JCP_PendingLoop(m->search);
    if (m->search->isComplete || JCP_IsTerminated(m->search)) setSearchFlags(m, 0, "complete");
  }
}

// The pop-up items match the in-use found entries in table order. Entries beyond the current item
// count are appended; for example, with 3 in-use entries and 2 items, only the third is added.
void addNewBoxes(MAIN_DLG_DATA* m) {
  if (gNewFound <= 0) return;
  ControlRef pop = GetItemControl(m->dialog, kItemDevice);
  if (!pop) return;
  MenuRef menu = GetControlPopupMenuHandle(pop);
  int inUse = 0;
  for (const PBOXinfo& p : m->found)
    if (p.pbi_inuse) ++inUse;
  const bool wasEmpty = CountMenuItems(menu) == 0;
  int index = 0;
  for (const PBOXinfo& p : m->found) {
    if (!p.pbi_inuse) continue;
    // Relies on in-use entries keeping their order in the table, so that the first items still
    // name the first entries.
    if (index++ < CountMenuItems(menu)) continue;
    const std::string text = PBOXNameText(p, gTextEncoding) + " (" + DottedText(p.pbi_ip_addr) + ")";
    Str255 item;
    SetPStrCut(item, text);
    // Appended as text: a name may hold characters the menu would read as
    // item separators or marks.
    AppendMenuItemText(menu, PText(" "));
    SetMenuItemText(menu, CountMenuItems(menu), item);
    --gNewFound;
  }
  // Appending more items than were counted would drive the count negative, so it is held at 0. A
  // positive remainder makes the next step look again.
  gNewFound = std::max(gNewFound, 0);
  SetControl32BitMaximum(pop, inUse);
  if (wasEmpty && CountMenuItems(menu) > 0) {
    // No box is chosen yet (value 0): the pop-up shows none (its menu has
    // no title) until one is chosen, so that no box stands in it as the
    // chosen one while none is, before or after the menu was opened.
    SetMenuTitle(menu, PText(""));
    HiliteControl(pop, 0);
    SetControl32BitValue(pop, 0);
    Draw1Control(pop);
  }
  SetStatus(m->dialog, "STRING", 0, 0);
}

// Opens the device pop-up once per main dialog, as if clicked. This happens only after 90 ticks
// have passed since the last search, when the menu has items and none is chosen yet.
void autoDeviceChoice(MAIN_DLG_DATA* m) {
  ControlRef pop = GetItemControl(m->dialog, kItemDevice);
  if (!pop || m->popupOpened || TickCount() - m->lastSearch <= kAutoPopupTicks) return;
  MenuRef menu = GetControlPopupMenuHandle(pop);
  if (!menu || CountMenuItems(menu) < 1 || GetControl32BitValue(pop) != 0) return;
  // The menu opens for a person who looks at the window: it waits while
  // the program is in the background (another program has the keyboard)
  // or another of its windows is in front. Opened there it would hold the
  // desktop's mouse, so that the person's next click in the program they
  // use only closed it; and on a pop-up dimmed with its window it would not
  // open at all, and then never again.
  if (!IsWindowHilited(GetDialogWindow(m->dialog)) || !IsControlActive(pop)) return;
  m->popupOpened = true;
  Rect r;
  GetControlBounds(pop, &r);
  tb::PortSaver saver(GetDialogPort(m->dialog));
  // The press is placed 5 pixels inside the control's top-left corner, in the dialog port's local
  // coordinates set up by the saver.
  const ControlPartCode part = TrackControl(pop, Point{SInt16(r.top + 5), SInt16(r.left + 5)}, nullptr);
  // A tracked choice of 1 or more is passed on. Closing the menu without a choice leaves value 0.
  if (part && GetControl32BitValue(pop) >= 1) ChooseDevice(m, GetControl32BitValue(pop));
}

// Runs only while no drag is in progress and the main dialog is both the front window and the top
// of the dialog stack.
void idleCursor(MAIN_DLG_DATA* m) {
  if (m->dragging) return;
  WindowRef front = FrontWindow();
  if (front != GetDialogWindow(m->dialog) || GetFrontDialog() != m->dialog) return;
  Point pt;
  tb::PortSaver saver(GetDialogPort(m->dialog));
  Get_Mouse(&pt);
  if (OverColumnDivider(m, pt)) {
    // Shows cursor 161 over a column divider; if that resource is absent, the cursor stays as it
    // was.
    if (CursHandle c = GetCursor(161)) SetCursor(*c);
  } else {
    SetCursor(&gCurArrow);
  }
}

// Clears the menu-title highlight left by a menu command, whether or not the command was handled.
void unhighlight() { HiliteMenu(0); }

}  // namespace

void HoldIdleSoon() {
  gIdleSoon = true;
  // The next step runs after kIdleStartInterval instead of waiting for the timer's own interval.
  if (gIdleTimerRef) SetEventLoopTimerNextFireTime(gIdleTimerRef, kIdleStartInterval);
}

void IdleEventMainDlgX(EventLoopTimerRef timer, void*) {
  gIdleSoon = false;
  // When the step did work and nothing asked for an early step, the next one is pushed to
  // kIdleWorkedInterval.
  if (IdleEventMainDlg() && !gIdleSoon) SetEventLoopTimerNextFireTime(timer, kIdleWorkedInterval);
}

int CreateEventTimer(EventLoopTimerProcPtr routine, EventTimerInterval interval, void* userData,
                     EventLoopTimerUPP* routineOut, EventLoopTimerRef* timerOut) {
  EventLoopTimerUPP upp = NewEventLoopTimerUPP(routine);
  // The timer first fires at once and then every interval. On failure the UPP is disposed and 0 is
  // returned.
  if (InstallEventLoopTimer(GetCurrentEventLoop(), 0, interval, upp, userData, timerOut) != noErr) {
    DisposeEventLoopTimerUPP(upp);
    return 0;
  }
  if (routineOut) *routineOut = upp;
  return 1;
}

void DestroyEventTimer(EventLoopTimerUPP routine, EventLoopTimerRef timer) {
  // Either part may be null, and only what exists is removed.
  if (timer) RemoveEventLoopTimer(timer);
  if (routine) DisposeEventLoopTimerUPP(routine);
}

void RequestNewSearch(MAIN_DLG_DATA* m) {
  // The next idle step resets the device choice and starts the search over.
  if (m) setSearchFlags(m, SEARCH_NEW, "browse");
}

// ---- dialogs ----------------------------------------------------------------

DLG_HANDLERS* GetDlgHandlers(WindowRef window) {
  if (!window) return nullptr;
  // Reads the handler record that BindDialogWindow stored in the window's refCon.
  return reinterpret_cast<DLG_HANDLERS*>(GetWRefCon(window));
}

// A non-null dialog is pushed as the new front. Null pops the front and brings the next one
// forward; for example, [main, cfg] becomes [main], and main is selected.
void SetFrontDialog(DialogRef dialog) {
  if (dialog) {
    gDlgList.push_back(dialog);
    return;
  }
  if (!gDlgList.empty()) gDlgList.pop_back();
  if (!gDlgList.empty()) SelectWindow(GetDialogWindow(gDlgList.back()));
}

// An unknown dialog is ignored. Removing the top brings the next dialog forward; removing a lower
// one leaves the front as it is. With one dialog or none left, About is enabled again.
void ForgetDialog(DialogRef dialog) {
  auto it = std::find(gDlgList.begin(), gDlgList.end(), dialog);
  if (it == gDlgList.end()) return;
  if (it + 1 == gDlgList.end()) {
    SetFrontDialog(nullptr);
  } else {
    gDlgList.erase(it);
  }
  if (gDlgList.size() <= 1) EnableMenu(0, 1);
}

DialogRef GetFrontDialog() { return gDlgList.empty() ? nullptr : gDlgList.back(); }
int GetCountdDlg() { return int(gDlgList.size()); }
// Second from the top, or null when fewer than two dialogs are open.
DialogRef GetBehindDialog() { return gDlgList.size() < 2 ? nullptr : gDlgList[gDlgList.size() - 2]; }
DialogRef GetMainDlgPtr() { return gMainDlg ? gMainDlg->dialog : nullptr; }
MAIN_DLG_DATA* GetMainDlgData() { return gMainDlg; }

// which 0 means About in the main menu; which 1 means Quit in the application menu; any other
// value means Quit looked up in the main menu.
void EnableMenu(int which, int enable) {
  MenuRef menu = GetMenuHandle(kMainMenu);
  const MenuCommand cmd = which == 0 ? kAboutCommand : kQuitCommand;
  if (which == 1) menu = GetMenuHandle(kApplicationMenuID);
  if (!menu) return;
  if (enable)
    EnableMenuCommand(menu, cmd);
  else
    DisableMenuCommand(menu, cmd);
}

void SetDialogTitle(DialogRef dialog, ConstStr255Param text) {
  if (!dialog || !text) return;
  Str255 title, now;
  SetPStrCut(title, NameText(text, gTextEncoding));
  GetWTitle(GetDialogWindow(dialog), now);
  // The new title is compared byte for byte with the current one, and SetWTitle runs only when
  // they differ.
  if (now[0] == title[0] && std::memcmp(now + 1, title + 1, title[0]) == 0) return;
  SetWTitle(GetDialogWindow(dialog), title);
}

// Converts the configured seconds to milliseconds, with -1 for no time-out or no config. The cap
// of 2147483 seconds keeps the product within SInt32; for example, 30 becomes 30000.
SInt32 GetTimeoutValue(const HOLD_CONFIG* config) {
  if (!config || config->ulTimeOut == 0) return -1;
  return SInt32(std::min<UInt32>(config->ulTimeOut, 0x7FFFFFFF / 1000) * 1000);
}

// Reads from the strings file, whose path stays empty until start-up sets it.
std::string HoldIniText(const char* section, const char* key) { return HoldIniString(gszStrFileName, section, key); }

void HoldIniPText(const char* section, const char* key, Str255 out) { SetPStrCut(out, HoldIniText(section, key)); }

PText::PText(const char* text) { SetPStrCut(s, text ? text : ""); }

// ---- language ---------------------------------------------------------------

int GetLangCodeFromLocalizedString(char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  const std::string code = tb::LocalizedString("LANGUAGE_CODE", "");
  std::snprintf(buffer, size, "%s", code.c_str());
  // Returns 1 only when the whole code fit; with size 33, a 32-character code fits and a
  // 33-character one is cut.
  return code.size() < size ? 1 : 0;
}

// The table ends with a row whose code is empty. That row is returned when nothing matches or the
// code is null, so callers always get a row to read.
const LANG_CODE_ROW* FindLangCode(const char* code) {
  const LANG_CODE_ROW* row = langCodeTable;
  for (; row->code[0]; ++row)
    if (code && std::strcmp(row->code, code) == 0) return row;
  return row;
}

// ---- the event handler --------------------------------------------------------

EventHandlerRef InstallWndEvtHandler(WindowRef window) {
  static const EventTypeSpec kinds[] = {
      {kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowUpdate},
      {kEventClassWindow, kEventWindowActivated}, {kEventClassWindow, kEventWindowDeactivated},
      {kEventClassKeyboard, kEventRawKeyDown},    {kEventClassKeyboard, kEventRawKeyRepeat},
      {kEventClassMouse, kEventMouseDown},
  };
  EventHandlerRef ref = nullptr;
  if (InstallWindowEventHandler(window, NewEventHandlerUPP(EventLoopX), UInt32(std::size(kinds)), kinds, nullptr,
                                &ref) != noErr)
    return nullptr;
  return ref;
}

EventHandlerRef BindDialogWindow(DialogRef dialog, DLG_HANDLERS* handlers) {
  WindowRef w = GetDialogWindow(dialog);
  // The handlers are stored before the event handler is installed, so the first event already
  // finds them.
  SetWRefCon(w, reinterpret_cast<long>(handlers));
  Set_Content_Color(dialog);
  return InstallWndEvtHandler(w);
}

OSStatus EventLoopX(EventHandlerCallRef, EventRef event, void*) {
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  EventRecord rec{};
  ConvertEventRefToEventRecord(event, &rec);
  // A copy of each event is kept so that handlers can read it through GetCurrentEventRecord.
  SetCurrentEventRecord(&rec);
  if (cls == kEventClassCommand) {
    HICommand cmd{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof cmd, nullptr, &cmd);
    OSStatus result = eventNotHandledErr;
    // Only About and Quit are handled; any other command is passed on as unhandled.
    if (cmd.commandID == kAboutCommand) {
      OpenAboutDlg();
      result = noErr;
    } else if (cmd.commandID == kQuitCommand) {
      QuitHoldManager();
      result = noErr;
    }
    unhighlight();
    return result;
  }
  WindowRef window = nullptr;
  // Window events name their window directly, key presses go to the front window, and mouse events
  // carry the window as a separate parameter.
  if (cls == kEventClassWindow)
    GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window, nullptr, &window);
  else if (cls == kEventClassKeyboard)
    window = FrontWindow();
  else
    GetEventParameter(event, kEventParamWindowRef, typeWindowRef, nullptr, sizeof window, nullptr, &window);
  DLG_HANDLERS* h = GetDlgHandlers(window);
  // A window without a handler record is left to the next handler.
  if (!h) return eventNotHandledErr;
  DialogRef dialog = GetDialogFromWindow(window);
  switch (cls) {
    case kEventClassKeyboard:
      // The key handler returns true when it consumed the key.
      if (h->keyDown && h->keyDown(&rec, dialog)) return noErr;
      return eventNotHandledErr;
    case kEventClassMouse:
      // Only the front dialog acts: a press in a window under it brings it
      // back, so that no window comes up looking ready while it cannot act.
      if (DialogRef top = GetFrontDialog(); top && top != dialog && IsWindowVisible(GetDialogWindow(top))) {
        SelectWindow(GetDialogWindow(top));
        return noErr;
      }
      if (h->mouseDown) h->mouseDown(&rec, dialog);
      // The press is reported as unhandled even after the dialog's handler has run, so the next
      // handler in the chain also gets it.
      return eventNotHandledErr;
    case kEventClassWindow: {
      ControlRef root = nullptr;
      GetRootControl(window, &root);
      if (kind == kEventWindowUpdate) {
        if (!h->update) return eventNotHandledErr;
        // BeginUpdate and EndUpdate bracket the drawing, limiting it to the update region and then
        // clearing that region.
        BeginUpdate(window);
        h->update(dialog);
        EndUpdate(window);
        return noErr;
      }
      // Any window event other than an update that reaches this point is an activation or a
      // deactivation.
      const bool active = kind == kEventWindowActivated;
      if (root) {
        if (active)
          ActivateControl(root);
        else
          DeactivateControl(root);
      }
      if (h->activate) h->activate(dialog, active);
      return noErr;
    }
  }
  return eventNotHandledErr;
}

// ---- idle step ------------------------------------------------------------------

bool IdleEventMainDlg() {
  // Runs the idle step in a fixed order: logo frame, search, command engine, status line, new
  // boxes, cursor, automatic pop-up, and finally the installed hook. New boxes come after the
  // search step, so boxes found during it are shown in the same step.
  MAIN_DLG_DATA* m = gMainDlg;
  if (!gbStartIdleEvent || !m) return false;
  if (m->eng.busy == 1) {
    // Ticks times 50/3 gives milliseconds; for example, 60 ticks is 1000.
    const UInt32 now = TickCount() * 50 / 3;
    if (now - gAnimeInfo.lastFrame > gAnimeInfo.interval) {
      NextLogoFrame(m->eng.busy);
      DrawLogo(m->dialog);
      gAnimeInfo.lastFrame = now;
    }
  }
  searchStep(m);
  // Whether the command engine did work decides how soon the timer fires next.
  const bool worked = CommandPendingLoop(&m->eng);
  if (m->statusRedraw) DrawStatusLine(m);
  addNewBoxes(m);
  idleCursor(m);
  autoDeviceChoice(m);
  if (gNullEvtHdlSub.proc) gNullEvtHdlSub.proc(gNullEvtHdlSub.arg);
  return worked;
}

void SearchNotifier(JCPEPInfo* context, void* reply, void*, short status) {
  // Only FOUND notifications with a reply are taken, and only while a found table exists.
  if (!context || !reply || status != JCP_NOTIFY_FOUND || !gFoundTable) return;
  const auto* r = static_cast<const jcp_reply*>(reply);
  if (HoldReplyCapability(r) < 0) return;
  // Only a successful registration counts as a new box for the pop-up.
  if (hold::RegisterPBOX(gFoundTable, kFoundBoxes, r, nullptr, PBOXAddrBlock{}, 2)) ++gNewFound;
}

int HoldReplyCapability(const jcp_reply* r) {
  // Rejects replies whose check or rule fields differ from 2 and 38150, and replies whose address
  // has a top byte of 0.
  if (r->jcpr_chk != 2 || r->jcpr_rule != 38150 || (r->jcpr_ip_addr >> 24) == 0) return -1;
  const UInt8* t = r->jcpr_machine_type;
  if (std::memcmp(t, "VEMO", 4) != 0) return -1;
  int cap = 0;
  // The capability byte is read only for the two accepted layouts; any other layout leaves it at
  // 0, and the reply is rejected.
  if (t[8] == '[' || std::memcmp(t + 10, "QSV-B", 5) == 0) cap = t[15];
  // All three bits of 0x23 must be set; for example, 0x27 passes and 0x21 fails.
  if ((cap & 0x23) != 0x23) return -1;
  return cap;
}

// ---- logo -------------------------------------------------------------------------

void NextLogoFrame(int busy) {
  // With a 220-pixel strip, last is 176, so busy 1 cycles through 0, 44, 88 and 132; busy 2 shows
  // the frame at 176, and any other value shows the frame at 0.
  const int last = std::max(0, gAnimeInfo.width - kLogoFrameWidth);
  if (busy == 1) {
    gAnimeInfo.offset += kLogoFrameWidth;
    if (gAnimeInfo.offset >= last) gAnimeInfo.offset = 0;
  } else {
    gAnimeInfo.offset = busy == 2 ? last : 0;
  }
}

void DrawLogo(DialogRef dialog) {
  if (!gAnimeInfo.world || !dialog) return;
  Rect item;
  GetDialogItemRect(dialog, kItemLogo, &item);
  // The source is the current frame's slice of the strip, and the destination has the same size at
  // the logo item's top-left corner.
  Rect src{0, SInt16(gAnimeInfo.offset), SInt16(gAnimeInfo.height), SInt16(gAnimeInfo.offset + kLogoFrameWidth)};
  Rect dst{item.top, item.left, SInt16(item.top + gAnimeInfo.height), SInt16(item.left + kLogoFrameWidth)};
  tb::PortSaver saver(GetDialogPort(dialog));
  CopyBits(GetPortBitMapForCopyBits(gAnimeInfo.world), GetPortBitMapForCopyBits(GetDialogPort(dialog)), &src, &dst,
           srcCopy, nullptr);
}

// ---- start-up and shut-down ----------------------------------------------------------

void QuitHoldManager() {
  // A question or message left open goes with the window; its answer is
  // no answer (nothing it would start starts).
  while (SUB_DLG* d = FrontSubDlg()) CloseSubDlg(d, d->id);
  // Counts down the main dialogs; the second argument is true only on the last pass (i is 1).
  for (int i = gMainDlgNum; i > 0; --i)
    if (gMainDlg) CloseMainDlg(gMainDlg->dialog, i == 1);
}

// Returns 0 when the main dialog cannot be made. gStarted is already set by then, so shut-down
// still tears down what was started.
int HoldStartup() {
  gMainDlgNum = 0;
  Initialize_ToolBox();
  gResFile = CurResFile();
  gStarted = true;
  // The cache removal is registered as a closing step, and shut-down also runs it directly.
  tb::AddClosingStep(HoldCacheRemove);
  OT_Init();
  Get_NameCheck_Info();

  char path[kHoldPathSize] = {};
  Get_Localize_Strings(path, sizeof path);
  std::snprintf(gszIniFileName, sizeof gszIniFileName, "::Resources:%s", "Holdmng.ini");
  tb::CopyCutText(gszStrFileName, sizeof gszStrFileName, HoldFormat(path, {"Hmgstr.ini"}));

  char code[33] = {};
  GetLangCodeFromLocalizedString(code, sizeof code);
  const LANG_CODE_ROW* row = FindLangCode(code);
  gLangCode = row->programCode;
  gTextEncoding = row->encoding;
  gOSCode = isSystemVer() < 96 ? 121 : 122;

  std::memset(&gDefaultFont, 0, sizeof gDefaultFont);
  Get_Font_Infomation("DEFAULT=", &gDefaultFont, gszStrFileName);
  // The default font size is at least 9, converted to Fixed; for example, 12 becomes 12 << 16.
  TXNMacOSPreferredFontDescription font{gDefaultFont.fontID, Fixed(std::max<int>(gDefaultFont.fSize, 9)) << 16, 0, 0};
  TXNInitTextension(&font, 1, 0);
  Get_QDGlobals_Arrow(&gCurArrow);

  MenuRef menu = NewMenu(kMainMenu, PText("\x14"));
  InsertMenu(menu, 0);
  Str255 about;
  HoldIniPText("BUTTON", "BTN_ABOUT=", about);
  // Each insert at 0 goes to the top: the separator first, then a blank item above it. Item 1 then
  // takes the About text through SetMenuItemText, which reads no menu metacharacters.
  InsertMenuItemText(menu, PText("-"), 0);
  InsertMenuItemText(menu, PText(" "), 0);
  SetMenuItemText(menu, 1, about);
  SetMenuItemCommandID(menu, 1, kAboutCommand);
  DrawMenuBar();

  LoadLogo();
  tb::CopyCutText(gszStr00, sizeof gszStr00, HoldIniText("STRING", "STR00="));
  vfmpNotifyUpp = VFMPNotifyProc;
  GetIconRef(kOnSystemDisk, kSystemIconsCreator, kGenericFolderIcon, &gFolderIcon);
  // 15 is kept if the theme metric cannot be read.
  SInt32 metric = 15;
  GetThemeMetric(kThemeMetricScrollBarWidth, &metric);
  gZoomBoxWidth = SInt16(metric);

  gMainDlg = CreateMainDlg();
  if (!gMainDlg) return 0;
  gFoundTable = gMainDlg->found;
  gMainDlgNum = 1;
  gMainDlgDataArg[0] = gMainDlg;
  SetFrontDialog(gMainDlg->dialog);
  // The NEW flag makes the first idle step start a search. Idle work is enabled only after
  // everything above is in place.
  setSearchFlags(gMainDlg, SEARCH_NEW, "start-up");
  gbStartIdleEvent = true;
  return 1;
}

int HoldInstallIdleTimer() {
  // The timer carries no user data; the idle step reads the globals.
  return CreateEventTimer(IdleEventMainDlgX, kIdleInterval, nullptr, &gIdleTimerUpp, &gIdleTimerRef);
}

void HoldShutdown() {
  if (!gStarted) return;
  gStarted = false;
  // The timer goes first, so no idle step runs while the rest is torn down.
  DestroyEventTimer(gIdleTimerUpp, gIdleTimerRef);
  gIdleTimerRef = nullptr;
  gIdleTimerUpp = nullptr;
  if (gMainDlg) CloseMainDlg(gMainDlg->dialog, 0);
  gbStartIdleEvent = false;
  gDlgList.clear();
  OT_Deinit();
  HoldCacheRemove();
  vfmpNotifyUpp = nullptr;
  TXNTerminateTextension();
  if (gAnimeInfo.world) DisposeGWorld(gAnimeInfo.world);
  gAnimeInfo = ANIME_INFO{};
  if (gFolderIcon) ReleaseIconRef(gFolderIcon);
  gFolderIcon = nullptr;
  gFoundTable = nullptr;
  DeinitThumbnail();
  // Closed only when start-up recorded a positive reference number.
  if (gResFile > 0) CloseResFile(gResFile);
  gResFile = -1;
}

void MainDlgClosed(MAIN_DLG_DATA* m) {
  // Only the main dialog's own close clears the globals, and with them the found table that
  // SearchNotifier writes to.
  if (m == gMainDlg) {
    gMainDlg = nullptr;
    gMainDlgDataArg[0] = nullptr;
    gMainDlgNum = 0;
    gFoundTable = nullptr;
  }
  ForgetDialog(m->dialog);
}

int HoldManagerMain() {
  // The event loop runs only when both start-up and the timer succeed; shut-down runs either way.
  if (HoldStartup() && HoldInstallIdleTimer()) RunApplicationEventLoop();
  HoldShutdown();
  return 0;
}

// ---- the program's copy of the event being handled ---------------------------------

const EventRecord* GetCurrentEventRecord() { return &gCurrentEvent; }
void SetCurrentEventRecord(const EventRecord* event) {
  // A null event keeps the previous copy.
  if (event) gCurrentEvent = *event;
}

// Development trace: a line break and the text appended to a file of that
// name on the desktop.
int WriteDebugFile(const char* text, long length, const char* fileName) {
  if (!text || !fileName) return 0;
  const char* home = std::getenv("HOME");
  // Without HOME, the path is taken relative to the current directory.
  std::string path = std::string(home ? home : ".") + "/Desktop/" + fileName;
  // Appended only to a file of its own: never through a link, never into a
  // pipe that would hold the program.
  tb::UniqueFd fd;
  if (tb::OpenLocalFileToWrite(path, O_CREAT | O_APPEND, fd) != noErr) return 0;
  std::FILE* f = ::fdopen(fd.get(), "ab");
  if (!f) return 0;
  // Once fdopen succeeds, the stream owns the descriptor and fclose closes it; if fdopen fails,
  // the guard still closes it.
  fd.release();
  // A negative length means the text ends at its first NUL.
  const std::size_t n = length < 0 ? std::strlen(text) : std::size_t(length);
  std::fputc('\n', f);
  const std::size_t written = std::fwrite(text, 1, n, f);
  std::fclose(f);
  // The returned count excludes the leading line break.
  return int(written);
}

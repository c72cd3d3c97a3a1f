// The installer's own library services.
#include "Installer/InstLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "FanctionLib/CEdit.h"
#include "Installer/InstWindows.h"
#include "OT/PBoxTable.h"
#include "toolbox/appleevents.h"
#include "toolbox/controls.h"
#include "toolbox/files.h"
#include "toolbox/fileservices.h"
#include "toolbox/gestalt.h"
#include "toolbox/loginitems.h"
#include "toolbox/pictures.h"
#include "toolbox/processes.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"
#include "toolbox/types.h"

// Holds the three callbacks; Create_Folder_Hooks fills it and Dispose_Folder_Hooks sets it back to
// a value-initialised FOLDER_HOOKS.
FOLDER_HOOKS gFolderHooks{};

void Create_Folder_Hooks() { gFolderHooks = FOLDER_HOOKS{FilterAllFiles, MyDlgHook, MyModalFilter}; }

void Dispose_Folder_Hooks() { gFolderHooks = FOLDER_HOOKS{}; }

// Returns true for a null item or one whose path cannot be found. Otherwise it returns true only
// for items that are not directories. The error_code overload makes is_directory return false
// instead of throwing when the path cannot be read, so such an item counts as a file.
Boolean FilterAllFiles(const FSSpec* item) {
  std::string path;
  if (!item || tb::SpecToPath(*item, path) != noErr) return true;
  std::error_code ec;
  return !std::filesystem::is_directory(path, ec);
}

// Passes every item through unchanged.
short MyDlgHook(short item, DialogRef, void*) { return item; }

// Hands update events to inst::Update_Window, but only those for windows other than the dialog's
// own (or every update event when there is no dialog). Returning false always leaves the event to
// the Dialog Manager's default handling.
Boolean MyModalFilter(DialogRef dialog, EventRecord* event, short*, void*) {
  if (event && event->what == updateEvt &&
      (!dialog || reinterpret_cast<WindowRef>(event->message) != GetDialogWindow(dialog)))
    inst::Update_Window(event);
  return false;
}

// Two specs match on volume, parent directory and name length, then byte by byte after tolower.
// For example "Desktop" and "DESKTOP" match, but names with the same letters and different lengths
// never do.
Boolean SameFile(const FSSpec* a, const FSSpec* b) {
  if (!a || !b || a->vRefNum != b->vRefNum || a->parID != b->parID || a->name[0] != b->name[0]) return false;
  for (int i = 1; i <= a->name[0]; ++i)
    if (std::tolower(a->name[i]) != std::tolower(b->name[i])) return false;
  return true;
}

// Rebuilds the spec through FSMakeFSSpec. fnfErr still yields a usable spec for a file that does
// not exist yet, so it is copied back too. With any other error the caller's spec is left as it
// was and the error is returned.
OSErr MakeCanonFSSpec(FSSpec* spec) {
  if (!spec) return paramErr;
  FSSpec made{};
  OSErr e = FSMakeFSSpec(spec->vRefNum, spec->parID, spec->name, &made);
  if (e == noErr || e == fnfErr) *spec = made;
  return e;
}

OSErr GetDeskFolderSpec(FSSpec* spec) {
  if (!spec) return paramErr;
  SInt16 vol = 0;
  SInt32 dir = 0;
  // Asks for the folder on the system disk without creating it; the desktop folder is looked up by
  // name inside it.
  OSErr e = FindFolder(kOnSystemDisk, 'cusr', false, &vol, &dir);
  if (e != noErr) return e;
  Str255 name;
  pstr::set(name, sizeof name, "Desktop");
  return FSMakeFSSpec(vol, dir, name, spec);
}

// Builds a title such as Select "Docs". The text before the closing quote is cut by tb::CharPrefix
// to 254, so with the quote it still fits a 255-byte Pascal string.
void SetSelectButtonName(DialogRef dialog, DialogItemIndex button, ConstStr255Param name) {
  DialogItemType type;
  Handle h = nullptr;
  Rect r;
  GetDialogItem(dialog, button, &type, &h, &r);
  if (!h) return;
  std::string title = "Select \"" + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
  title = std::string(tb::CharPrefix(title, 254)) + "\"";
  Str255 p;
  pstr::set(p, sizeof p, title);
  SetControlTitle(reinterpret_cast<ControlRef>(h), p);
}

Boolean ShouldHiliteSelect(const FSSpec* spec) {
  FSSpec desk{};
  // A null spec gives false. If the desktop folder cannot be found, any non-null spec gives true.
  if (!spec || GetDeskFolderSpec(&desk) != noErr) return spec != nullptr;
  FSSpec canon = *spec;
  // The canonical form makes SameFile compare like with like. Its error is ignored, so on failure
  // the spec is compared as given.
  MakeCanonFSSpec(&canon);
  return !SameFile(&canon, &desk);
}

// Flashes the button so a keyboard choice looks like a click: highlight, wait 5 ticks, then
// unhighlight.
void HitButton(DialogRef dialog, DialogItemIndex button) {
  DialogItemType type;
  Handle h = nullptr;
  Rect r;
  GetDialogItem(dialog, button, &type, &h, &r);
  if (!h) return;
  HiliteControl(reinterpret_cast<ControlRef>(h), kControlButtonPart);
  UInt32 final = 0;
  Delay(5, &final);
  HiliteControl(reinterpret_cast<ControlRef>(h), 0);
}

OSType ResType_CharToBin(const char* four) {
  // A shorter text is padded with blanks; nothing past its end is read.
  OSType t = 0;
  bool ended = !four;
  // Each byte is shifted in from the right, so the first character ends in the high byte: "TX"
  // becomes the bytes T, X, blank, blank. A null pointer gives four blanks.
  for (int i = 0; i < 4; ++i) {
    ended = ended || four[i] == 0;
    t = (t << 8) | (ended ? UInt8(' ') : UInt8(four[i]));
  }
  return t;
}

// Rewrites the string in place, changing each "@LAN" to "%s", so the text can be used as a printf
// format. For example "a@LANb" becomes "a%sb". Four bytes become two, so out never passes in and
// the terminator always fits.
void SetLanguage(char* text) {
  if (!text) return;
  char* out = text;
  for (const char* in = text; *in;) {
    if (std::strncmp(in, "@LAN", 4) == 0) {
      *out++ = '%';
      *out++ = 's';
      in += 4;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
}

namespace {

// The gap in pixels between the view rectangle and the text's destination rectangle.
constexpr SInt16 kTextInset = 4;

// The text rectangle of the view: its rectangle less the bars it has.
Rect textRect(const CEDIT_DATA* view, bool withVBar) {
  Rect r = view->rect;
  // withVBar false keeps the full width, for a view whose vertical bar turns out not to be needed.
  if (view->isVScroll && withVBar) r.right = SInt16(r.right - kCEBarWidth);
  if (view->isHScroll) r.bottom = SInt16(r.bottom - kCEBarWidth);
  return r;
}

}  // namespace

// Lays the text out first as if the vertical bar were shown. If CTESetTextVScroll returns false,
// the view is placed again at full width. The text is set again in its final rectangle, TECalText
// recomputes the line breaks, and then both bars and the indicator rectangle are refreshed.
void inst::CTESetText(CEDIT_DATA* view, const char* text, long length) {
  if (!view || !view->hTEdit) return;
  // The text stands clear of the view's frame, a few pixels in.
  const auto place = [view](const Rect& r) {
    Rect dest = r;
    InsetRect(&dest, kTextInset, kTextInset);
    CESetViewRect(view, &r);
    CESetDestRect(view, &dest);
  };
  place(textRect(view, true));
  TESetText(text, length, view->hTEdit);
  if (view->isVScroll && !CTESetTextVScroll(view)) place(textRect(view, false));
  // Setting the text a second time lays it out in the rectangle chosen above, which may differ
  // from the one used for measuring.
  TESetText(text, length, view->hTEdit);
  TECalText(view->hTEdit);
  if (view->isVScroll) CTESetTextVScroll(view);
  if (view->isHScroll) CTESetTextHScroll(view);
  CCalcScrollIndicatorRect(view);
  // A bar the text does not need is not shown.
  CEShowVScroll(view, view->bShow && view->vScrShow);
  CEShowHScroll(view, view->bShow && view->hScrShow);
}

// The four rectangle accessors share one result convention: -1 for a null view, -2 for a view
// without a TextEdit handle, 0 on success.
SInt16 CESetViewRect(CEDIT_DATA* view, const Rect* rect) {
  if (!view) return -1;
  if (!view->hTEdit) return -2;
  (**view->hTEdit).viewRect = *rect;
  return 0;
}

SInt16 CESetDestRect(CEDIT_DATA* view, const Rect* rect) {
  if (!view) return -1;
  if (!view->hTEdit) return -2;
  (**view->hTEdit).destRect = *rect;
  return 0;
}

SInt16 CEGetViewRect(CEDIT_DATA* view, Rect* rect) {
  if (!view) return -1;
  if (!view->hTEdit) return -2;
  *rect = (**view->hTEdit).viewRect;
  return 0;
}

SInt16 CEGetDestRect(CEDIT_DATA* view, Rect* rect) {
  if (!view) return -1;
  if (!view->hTEdit) return -2;
  *rect = (**view->hTEdit).destRect;
  return 0;
}

SInt16 inst::System_Check() {
  SInt32 cpu = 0;
  Gestalt('cput', &cpu);
  // The Gestalt result is not checked, so cpu keeps its starting 0 if the call fails. Only its low
  // byte is traced.
  tb::TraceNote("install", "OS=0x%02X : CPU=0x%02X : A=0x%02X", unsigned(isSystemVer()), unsigned(cpu & 0xFF), 0u);
  return SInt16(cpu);
}

SInt16 inst::isSystemVer() { return 97; }

// Draws a progress bar. With a width of 200 and a total of 3, step is 66, so count 2 fills 132.
// Count 3 meets count >= n and fills all 200 rather than 198. A total of 0 or less is treated as
// 1.
void Draw_Copy_Bar(DialogRef dialog, DialogItemIndex item, int count, int total) {
  DialogItemType type;
  Handle h;
  Rect r;
  GetDialogItem(dialog, item, &type, &h, &r);
  const int width = r.right - r.left;
  const int n = total > 0 ? total : 1;
  const int step = width / n;
  const int done = step * count >= width || count >= n ? width : step * count;
  Rect inside = r;
  InsetRect(&inside, 1, 1);
  EraseRect(&inside);
  Rect part = inside;
  // The fill starts at the inner left edge but is measured against the outer width, so it is
  // clamped to the inner right edge.
  part.right = SInt16(std::min<int>(inside.left + done, inside.right));
  // Picture 128 is stretched into the filled part. Without it, the part is painted solid.
  if (PicHandle pic = GetPicture(128)) {
    DrawPicture(pic, &part);
  } else {
    PaintRect(&part);
  }
  FrameRect(&r);
}

// Addresses an Apple event to the Finder by its signature, puts the FSSpec in as the direct
// object, and sends it without waiting for a reply. It returns the first error met. All three
// descriptors start out initialised, so disposing them is harmless even when a step failed before
// they were filled.
OSErr SendFinderOpenDoc(const FSSpec* item) {
  if (!item) return paramErr;
  OSType finder = kFinderSignature;
  AEDesc target;
  AEInitializeDesc(&target);
  OSErr e = AECreateDesc(typeApplSignature, &finder, sizeof finder, &target);
  if (e != noErr) return e;
  AppleEvent event, reply;
  AEInitializeDesc(&event);
  AEInitializeDesc(&reply);
  e = AECreateAppleEvent('FNDR', 'sope', &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  if (e == noErr) e = AEPutParamPtr(&event, keyDirectObject, typeFSS, item, sizeof *item);
  if (e == noErr) e = AESend(&event, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr);
  AEDisposeDesc(&event);
  AEDisposeDesc(&reply);
  AEDisposeDesc(&target);
  return e;
}

namespace {

// The monitor beside the installer's bundle.
std::string monitorBesideInstaller() {
  std::string exe = tb::ApplicationPath();
  std::filesystem::path p(exe);
  // .../<folder>/vemoplexinstall.app/Contents/MacOS/vemoplexinstall
  return (p.parent_path().parent_path().parent_path().parent_path() / "VEMO-MONITOR.app").string();
}

// Climbs the path until a component is named after the monitor bundle or its executable. It stops
// at the root, whose parent is itself. For example
// .../VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR stops at once on its last component.
bool startsMonitor(const LoginItem& item) {
  std::filesystem::path p(item.path);
  while (!p.empty() && p.filename() != "VEMO-MONITOR.app" && p.filename() != "VEMO-MONITOR" && p.has_parent_path() &&
         p.parent_path() != p)
    p = p.parent_path();
  return p.filename() == "VEMO-MONITOR.app" || p.filename() == "VEMO-MONITOR";
}

}  // namespace

OSStatus Set_Startup_File(bool add) {
  const std::string monitor = monitorBesideInstaller();
  if (add) return tb::AddLoginItemPath(monitor, false);
  std::vector<LoginItem> items;
  OSStatus e = LIAECopyLoginItems(&items);
  // From the end, so the indexes of the items still to look at stay put.
  for (long i = long(items.size()) - 1; e == noErr && i >= 0; --i)
    if (items[std::size_t(i)].ours && items[std::size_t(i)].path.rfind(monitor, 0) == 0) e = LIAERemove(i);
  return e;
}

OSStatus Delete_Startup_Data() {
  std::vector<LoginItem> items;
  OSStatus e = LIAECopyLoginItems(&items);
  for (long i = long(items.size()) - 1; e == noErr && i >= 0; --i)
    if (items[std::size_t(i)].ours && startsMonitor(items[std::size_t(i)])) e = LIAERemove(i);
  return e;
}

// Writes an INI-style text with CRLF line ends and keys UDP00 to UDP99, so at most 100 addresses
// are written. Each address is cut to 31 characters and a null address becomes empty. The longest
// line is 6 + 31 + 2 bytes, well inside the 64-byte buffer.
OSErr Save_Config_Data(const char* const* addresses, int count) {
  std::string text = "[SYSTEM]\r\n";
  for (int i = 0; i < count && i < 100; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "UDP%02d=%.31s\r\n", i, addresses[i] ? addresses[i] : "");
    text += line;
  }
  std::filesystem::path exe(tb::ApplicationPath());
  FSSpec spec;
  OSErr e = tb::PathToSpec((exe.parent_path() / "ConfigData").string(), &spec);
  // fnfErr is accepted because the file may not exist yet; the atomic write creates it next to the
  // executable.
  if (e != noErr && e != fnfErr) return e;
  return tb::WriteFileAtomically(spec, std::span<const UInt8>(reinterpret_cast<const UInt8*>(text.data()), text.size()),
                                 'VMxi', 'TEXT');
}

int Get_Print_Data(const PBOXinfo* table, int count, int n, PBOXinfo* out) {
  // Returns 1 and copies entry n only when it lies in 0..count-1 and is in use; otherwise returns
  // 0 and leaves out untouched.
  if (!table || !out || n < 0 || n >= count || !table[n].pbi_inuse) return 0;
  *out = table[n];
  return 1;
}

// Moves the selection in column 0 by delta, clamped to the rows. With 5 rows and row 3 selected,
// delta 4 gives row 4. With nothing selected, delta -1 gives clamp(-2) = row 0. An empty list
// returns -1.
short Chenge_List_Select_Cell(ListHandle list, short delta) {
  if (!list) return -1;
  ListBounds bounds;
  GetListDataBounds(list, &bounds);
  if (bounds.bottom <= 0) return -1;
  Cell c{0, 0};
  const short now = LGetSelect(true, &c, list) ? c.v : -1;
  const short next = short(std::clamp(now + delta, 0, bounds.bottom - 1));
  if (now >= 0) LSetSelect(false, Cell{now, 0}, list);
  LSetSelect(true, Cell{next, 0}, list);
  return next;
}

short Get_List_Cell(ListHandle list, Cell cell, char* out, std::size_t size) {
  if (!out || size == 0) return 0;
  // Clearing the output first means every early return leaves an empty string.
  out[0] = 0;
  if (!list) return 0;
  // The whole cell first, so the cut sees where its last character ends.
  std::string whole(32767, '\0');
  // 32767 is the largest length an SInt16 can carry; a negative length coming back is treated as
  // empty.
  SInt16 len = SInt16(whole.size());
  LGetCell(whole.data(), &len, cell, list);
  return short(tb::CopyCutText(out, size, std::string_view(whole).substr(0, std::size_t(std::max<SInt16>(len, 0)))));
}

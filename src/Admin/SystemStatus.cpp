// The system status window: the status text a box reports, line by line in
// a scrolling list; up to eight windows, one per box; Review asks again.
#include "Admin/SystemStatus.h"

#include <cstdio>
#include <cstring>

#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "Admin/AdminApp.h"
#include "Admin/AdminMenu.h"
#include "Admin/DeviceCommand.h"
#include "Admin/IpSetup.h"
#include "common/AppWindows.h"
#include "common/IniFile.h"
#include "common/StrConv.h"
#include "toolbox/lists.h"
#include "toolbox/resources.h"
#include "toolbox/textencoding.h"

// One slot per open status window. A slot is in use while using_ is nonzero and is reset to zeros
// when its window closes.
SYSTEM_WND_INFO SystemTbl[kSystemWindowMax]{};

namespace {

constexpr SInt16 kSystemDialog = 400;
// The width of the list's scroll-bar strip. It is used both for the list's layout and for the
// click test.
constexpr short kScrollWidth = 15;

// Finds the slot of an open window by its dialog, or null.
SYSTEM_WND_INFO* slot_of(DialogRef d) {
  for (SYSTEM_WND_INFO& s : SystemTbl)
    if (s.using_ && s.dlg == d) return &s;
  return nullptr;
}

// Windows are found again by the box's Ethernet address: each keeps its own
// copy of the box's entry.
SYSTEM_WND_INFO* Search_System_Table(const PBOXinfo* box) {
  // Compares the whole node address, so two entries for one box map to the same window.
  for (SYSTEM_WND_INFO& s : SystemTbl)
    if (s.using_ && std::memcmp(s.pbox.pbi_nodeaddr, box->pbi_nodeaddr, sizeof box->pbi_nodeaddr) == 0) return &s;
  return nullptr;
}

// Takes the first free slot, resets it and marks it used before returning it. When all
// kSystemWindowMax slots are taken, it returns null and Open_System_Window fails.
SYSTEM_WND_INFO* Get_System_Table() {
  for (SYSTEM_WND_INFO& s : SystemTbl)
    if (!s.using_) {
      s = SYSTEM_WND_INFO{};
      s.using_ = 1;
      return &s;
    }
  return nullptr;
}

// Redraws the list and a frame one pixel outside the list's item.
void Draw_System_Usr_Item(DialogRef d, DialogItemIndex item) {
  SYSTEM_WND_INFO* s = slot_of(d);
  if (!s || !s->hList) return;
  tb::PortSaver keep(GetDialogPort(d));
  LUpdate(nullptr, s->hList);
  Rect r;
  Get_Dialog_Item_Rect(d, item, &r);
  InsetRect(&r, -1, -1);
  FrameRect(&r);
}

Boolean Handle_System_Select_Item(DialogRef d, EventRecord* event, DialogItemIndex item) {
  SYSTEM_WND_INFO* s = slot_of(d);
  if (!s) return 1;
  // Item 1, Review, asks the box again. Item 2 is the list. Every click is reported as handled.
  if (item == 1) {
    Update_System_Window_Info(s);
  } else if (item == 2 && event && s->hList) {
    tb::PortSaver keep(GetDialogPort(d));
    Point local = event->where;
    GlobalToLocal(&local);
    Rect r;
    Get_Dialog_Item_Rect(d, 2, &r);
    // Only the scroll bar: the lines themselves cannot be selected.
    if (local.h >= r.right - kScrollWidth) LClick(local, event->modifiers, s->hList);
  }
  return 1;
}

short Handle_System_Window_Close(DialogRef d, EventRecord*) {
  Exit_System_Dialog(d);
  return 0;
}

}  // namespace

short Get_System_Open_Count() {
  short n = 0;
  for (const SYSTEM_WND_INFO& s : SystemTbl) n += s.using_ ? 1 : 0;
  return n;
}

// The text starts at byte 2; bytes 0 and 1 are skipped, as the fallback in
// Update_System_Window_Info shows by writing a Pascal string at byte 1. CR and LF both end a line,
// and runs of them collapse. For example, A CR LF CR LF B gives the rows A and B. A zero byte or
// the end of the buffer stops the split.
void Split_System_Status(const UInt8* status, std::size_t size, std::vector<std::string>& lines) {
  lines.clear();
  std::size_t i = 2;
  // Blank lines give no rows, those before the first row too.
  while (i < size && (status[i] == 13 || status[i] == 10)) ++i;
  while (i < size && status[i]) {
    std::size_t start = i;
    while (i < size && status[i] && status[i] != 13 && status[i] != 10) ++i;
    lines.emplace_back(reinterpret_cast<const char*>(status + start), i - start);
    while (i < size && (status[i] == 13 || status[i] == 10)) ++i;
  }
}

void Update_System_Window_Info(SYSTEM_WND_INFO* s) {
  if (!s || !s->dlg) return;
  if (s->hList) {
    ListBounds b;
    GetListDataBounds(s->hList, &b);
    // Deletes every row from row 0 on, since the data bounds' bottom is the row count.
    if (b.bottom > 0) LDelRow(b.bottom, 0, s->hList);
  }
  Force_Update_Window();
  // The buffer is zeroed before each request so that no text from an earlier answer remains behind
  // the new one.
  std::memset(s->portStatus, 0, sizeof s->portStatus);
  Str255 arg;
  const SInt16 saved = CurResFile();
  // The string list is read from the application's resource file. The current resource file is
  // restored afterwards.
  UseResFile(Appl_Rsrc_Fork_No);
  GetIndString(arg, kStrStatusWindow, 2);
  char argText[256];
  // Turns the Pascal argument into a C string for GetPortStatus.
  std::memcpy(argText, arg + 1, arg[0]);
  argText[arg[0]] = 0;
  Set_Watch_Cursor();
  // One byte stays free so the text always ends inside the buffer.
  const long n = GetPortStatus(&s->pbox, argText, s->portStatus, long(sizeof s->portStatus - 1));
  Set_Arrow_Cursor();
  // On no answer, the third string is copied with its length byte at byte 1, so its text lands at
  // byte 2, where the split starts.
  if (n <= 0) {
    Str255 none;
    GetIndString(none, kStrStatusWindow, 3);
    std::memcpy(s->portStatus + 1, none, std::size_t(none[0]) + 1);
  }
  UseResFile(saved);
  std::vector<std::string> lines;
  Split_System_Status(s->portStatus, sizeof s->portStatus, lines);
  // Without a list, the status is still read into the slot but not shown.
  if (!s->hList) return;
  // The box writes its status in the language's encoding (its name, a
  // client's job names); the rows read as the whole text does.
  const char* text = reinterpret_cast<const char*>(s->portStatus + 2);
  // The encoding is judged once from the whole text and applied to every row.
  const TextEncoding in = tb::ReadingEncoding(std::string_view(text, strnlen(text, sizeof s->portStatus - 2)),
                                              GetApplicationTextEncoding());
  for (std::size_t r = 0; r < lines.size(); ++r) {
    const std::string row = tb::ConvertFromEncoding(lines[r], in);
    LAddRow(1, SInt16(r), s->hList);
    LSetCell(row.data(), SInt16(tb::CharCutLength(row, 255)), Cell{SInt16(r), 0}, s->hList);
  }
  InvalWindowRect(GetDialogWindow(s->dlg), nullptr);
}

// Returns 1 when a window was opened or an existing one brought to the front, and 0 otherwise. A
// TCP/IP box must pass Check_IPAddress first. The title is the first string followed by the
// Ethernet address in parentheses.
short Open_System_Window(PBOXinfo* box) {
  if (!box) return 0;
  if (box->protocol_Type_Num == PBOX_PROTO_TCPIP && Check_IPAddress(box) != 1) return 0;
  if (SYSTEM_WND_INFO* open = Search_System_Table(box)) {
    SelectWindow(GetDialogWindow(open->dlg));
    return 1;
  }
  SYSTEM_WND_INFO* s = Get_System_Table();
  if (!s) return 0;
  s->pbox = *box;
  Str255 first;
  const SInt16 saved = CurResFile();
  UseResFile(Appl_Rsrc_Fork_No);
  GetIndString(first, kStrStatusWindow, 1);
  UseResFile(saved);
  char mac[20], title[300];
  mactoa(box->pbi_nodeaddr, mac);
  std::snprintf(title, sizeof title, "%.*s(%s)", int(first[0]), reinterpret_cast<const char*>(first + 1), mac);
  Str255 ptitle;
  pstr::set(ptitle, sizeof ptitle, title);
  DialogRef d = admin::Open_Usr_Dialog(kSystemDialog, ptitle, Handle_System_Select_Item, nullptr, nullptr, nullptr,
                                       Handle_System_Window_Close, nullptr, nullptr);
  if (!d) {
    // A dialog that failed to open gives its slot back.
    s->using_ = 0;
    return 0;
  }
  s->dlg = d;
  Set_Usr_Window_RefCon(d, s);
  Create_System_Message_List(s);
  Update_System_Window_Info(s);
  Set_String_To_Item(d, 1, "REVIEW=", "[BUTTON]", IniFileName);
  ShowWindow(GetDialogWindow(d));
  Setup_Menu_Status();
  return 1;
}

void Create_System_Message_List(SYSTEM_WND_INFO* s) {
  DialogRef d = s->dlg;
  Rect r;
  Get_Dialog_Item_Rect(d, 2, &r);
  // Item 2 becomes a user item drawn by Draw_System_Usr_Item.
  SetDialogItem(d, 2, userItem, reinterpret_cast<Handle>(Draw_System_Usr_Item), &r);
  // Room on the right for the vertical scroll bar.
  Rect view = r;
  view.right = SInt16(view.right - kScrollWidth);
  // One column and no rows. Rows are added by Update_System_Window_Info.
  ListBounds bounds{0, 0, 0, 1};
  // Cells are 16 pixels high and as wide as the view. The list draws, has no grow box and scrolls
  // only vertically.
  s->hList =
      LNew(&view, &bounds, Point{16, SInt16(view.right - view.left)}, 0, GetDialogWindow(d), true, false, false, true);
}

// Disposes the list before the dialog closes, then resets the slot so Get_System_Table can reuse
// it.
short Exit_System_Dialog(DialogRef d) {
  SYSTEM_WND_INFO* s = slot_of(d);
  if (s && s->hList) LDispose(s->hList);
  Close_Usr_Dialog(d);
  if (s) *s = SYSTEM_WND_INFO{};
  Setup_Menu_Status();
  return 1;
}

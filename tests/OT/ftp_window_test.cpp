// The send window end to end, headless: opened by the host for its files,
// driven by the program's event loop and idle step against the emulated
// box, cancelled with its button, and ending in the outcome alert.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "common/AppWindows.h"
#include "ftp_harness.h"
#include "stub_host.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/resources.h"
#include "toolbox/testdriver.h"
#include "toolbox/windows.h"

namespace ftptest {
namespace {

// Holds a Str255 filled from a string view by pstr::set within the buffer's size. It converts to
// the Pascal string pointer that toolbox calls take, so a temporary can be passed inline.
struct PStr {
  Str255 s;
  explicit PStr(std::string_view t) { pstr::set(s, sizeof s, t); }
  operator const unsigned char*() const { return s; }
};

// The three outcomes as SetUp writes them into monitor.ini under STRING02 to STRING04; AlertSays
// compares the alert's drawing against these texts.
const char* const kAllSent = "All files were sent.";
const char* const kFailed = "The files could not be sent.";
const char* const kCancelled = "Sending was cancelled.";

class FtpWindowTest : public FtpTest {
 protected:
  // Each test gets fresh resources, event state and ini files. Window() and Alert() find dialogs
  // by titles written here: "FTP send" from monitor.ini's FTP key, and "Send files" from
  // lang.ini's FTP title.
  void SetUp() override {
    FtpTest::SetUp();
    testhost::Reset();
    tb::ResetResources();
    // The resource file must open, because GetNewDialog in AlertSays builds its reference dialog
    // from it.
    ASSERT_GT(tb::OpenApplicationResources(FTP_WINDOW_TEST_RSRC), 0);
    tb::ResetEventState();
    testsupport::WriteFile(dir_ / "lang.ini",
                           "[BUTTON]\nOK=Fine\nCANCEL=Stop\n"
                           "[LABEL]\nSTC_NAME=File:\nSTC_NUM=Files:\nSTC_TRANS=Sent:\n"
                           "[TITLE]\nFTP=Send files\n");
    testsupport::WriteFile(dir_ / "monitor.ini",
                           std::string("[STRING]\nFTP=FTP send\nSTRING02=") + kAllSent + "\nSTRING03=" + kFailed +
                               "\nSTRING04=" + kCancelled + "\n");
    // The program reads its words from the files these two globals name; snprintf cuts a path
    // longer than the buffer instead of writing past it.
    std::snprintf(IniFileName, sizeof IniFileName, "%s", (dir_ / "lang.ini").c_str());
    std::snprintf(MonFileName, sizeof MonFileName, "%s", (dir_ / "monitor.ini").c_str());
  }
  // The loop closes the queue's head window until the queue is empty, so it ends only once each
  // close has taken its window off the queue.
  void TearDown() override {
    FtpTest::TearDown();
    while (Win_Que_Base) Close_Usr_Window(static_cast<USR_WINDOW_QUEUE*>(Win_Que_Base->q_body)->wndPtr);
    // The saved movable dialog is cleared before every window is disposed, so no pointer to a
    // disposed window carries into the next test.
    OpenMovableDlg = nullptr;
    tb::DisposeAllWindows();
    tb::ResetResources();
    tb::ResetEventState();
  }

  // One pass of the program's loop: every queued event through the two
  // dispatch stages, then the idle step.
  static void Pass() {
    EventRecord e;
    // A 1 from the dialog stage means it took the event; only other results reach the window
    // stage.
    while (GetNextEvent(everyEvent, &e))
      if (Handle_Dialog_Event(&e) != 1) Handle_Window_Event(&e);
    // The idle step runs on each pass even when no event is queued, so PumpUntil loops keep the
    // send going between clicks.
    Update_Send_Window();
  }
  static DialogRef Window() { return tb::FindDialogByTitle("FTP send"); }
  static DialogRef Alert() { return tb::FindDialogByTitle("Send files"); }
  // Pumps Pass until a dialog titled "Send files" exists or ms milliseconds pass, 20000 by
  // default; false means it never appeared.
  bool RunUntilAlert(int ms = 20000) { return PumpUntil([] { return Alert() != nullptr; }, ms, Pass); }

  // Whether the alert's text item shows message as its first text (the
  // other three empty): it looks as that item of a fresh alert that holds
  // the text itself.
  static bool AlertSays(const std::string& message) {
    DialogRef alert = Alert();
    // A second copy of alert 612 is the reference: its item 3 takes the message, then both are
    // drawn the same way.
    DialogRef ref = GetNewDialog(612, nullptr, nullptr);
    if (!alert || !ref) return false;
    DialogItemType kind;
    Handle h;
    Rect r;
    GetDialogItem(ref, 3, &kind, &h, &r);
    SetDialogItemText(h, PStr(message + "|||"));
    GrafPtr saved;
    GetPort(&saved);
    // Both ports erase rect r, the reference item's frame, to white before drawing, so only the
    // drawn text can differ; the caller's port is restored afterwards.
    for (DialogRef d : {alert, ref}) {
      SetPortDialogPort(d);
      BackColor(whiteColor);
      EraseRect(&r);
      DrawDialog(d);
    }
    SetPort(saved);
    // One differing pixel anywhere in r makes the result false.
    bool same = true;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        same = same && tb::PortPixel(GetDialogPort(alert), x, y) == tb::PortPixel(GetDialogPort(ref), x, y);
    DisposeDialog(ref);
    return same;
  }

  DialogPtr OwnerWith(int n, const std::vector<FSSpec>& files) {
    DialogPtr owner = reinterpret_cast<DialogPtr>(Owner(n));
    stubhost::SetFiles(owner, files);
    return owner;
  }
};

TEST_F(FtpWindowTest, ThreeFilesAreSentAndTheAlertSaysSo) {
  StartBox();
  // Three files of different sizes, with the 10-byte one between two large ones, all sent through
  // one window.
  std::vector<std::string> bytes = {Bytes(70000, 31), Bytes(10, 32), Bytes(40000, 33)};
  DialogPtr owner = OwnerWith(1, {MakeFile("a.prn", bytes[0]), MakeFile("b.prn", bytes[1]), MakeFile("c.prn", bytes[2])});
  // The host's menu-flag history is counted before opening, so the check after opening can see
  // that it grew.
  size_t menusBefore = testhost::host().appliMenuFlags.size();
  // The last argument is the number of files, 3 here; a result of 1 means the window opened.
  ASSERT_EQ(Open_Tcp_Dialog(owner, box_, 3), 1);
  DialogRef dlg = Window();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(IsWindowVisible(GetDialogWindow(dlg)));
  // Item 1 is the window's button, labelled from lang.ini's CANCEL key.
  EXPECT_EQ(tb::DialogItemText(dlg, 1), "Stop");
  EXPECT_GT(testhost::host().appliMenuFlags.size(), menusBefore);  // the menus were brought up to date
  // Do_Ftp_Dialog_Open reports 1 while the owner's send window is open and 0 once it has closed
  // behind the alert.
  EXPECT_EQ(Do_Ftp_Dialog_Open(owner), 1);

  ASSERT_TRUE(RunUntilAlert());
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(AlertSays(kAllSent));
  EXPECT_EQ(Do_Ftp_Dialog_Open(owner), 0);
  // What box 0 received, checked in order and byte for byte against what was written.
  auto got = emu_.Ftp().Files(0);
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::string(got[i].data.begin(), got[i].data.end()) == bytes[i]);
  EXPECT_EQ(stubhost::Lists(owner)->sent, (std::vector<std::string>{"a.prn", "b.prn", "c.prn"}));
  EXPECT_TRUE(stubhost::Lists(owner)->toSend.empty());

  // The alert's button closes it.
  ASSERT_TRUE(tb::ClickDialogItem(Alert(), 1));
  // The click is only queued; one pass dispatches it and closes the alert.
  Pass();
  EXPECT_EQ(Alert(), nullptr);
}

TEST_F(FtpWindowTest, CancelInTheDataPhaseClosesBothConnections) {
  StartBox();
  // 8 << 20 is 8 MiB, so the transfer is still under way when the button is clicked.
  DialogPtr owner = OwnerWith(1, {MakeFile("big.prn", Bytes(8 << 20, 34))});
  ASSERT_EQ(Open_Tcp_Dialog(owner, box_, 1), 1);
  SEND_WND_INFO* slot = Get_Send_Data_Table(Window());
  ASSERT_NE(slot, nullptr);
  // Waits until some bytes count as sent, so the click lands in the data phase and not while
  // connecting.
  ASSERT_TRUE(PumpUntil([&] { return slot->fileData.sendSize > 0; }, 10000, Pass));
  ASSERT_TRUE(tb::ClickDialogItem(Window(), 1));
  ASSERT_TRUE(RunUntilAlert());
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(AlertSays(kCancelled));
  // The box may see its connections close after the alert shows, so this pumps until none are
  // open.
  EXPECT_TRUE(PumpUntil([&] { return emu_.Ftp().OpenConnections(0) == 0; }));
  ASSERT_EQ(emu_.Ftp().Files(0).size(), 1u);
  EXPECT_FALSE(emu_.Ftp().Files(0)[0].complete);
  EXPECT_TRUE(stubhost::Lists(owner)->sent.empty());
}

// A failed transfer names, in the monitor's words in either language and
// beside the stop sign (alert 613), the files it did not send: the one that
// failed with why, then those not tried after it.
TEST_F(FtpWindowTest, AFailureNamesTheFilesNotSentAndWhy) {
  const struct {
    int code;                  // the box's reply after the data; -1: it answers no FTP
    const char *files, *sent;  // "gone.prn" is deleted before Send
    std::string en, ja;        // the lines after the heading
  } cases[] = {
      {-1, "a.prn", "", "a.prn: the printer cannot be reached or refused the connection",
       "a.prn: プリンタに接続できないか、接続を拒否されました"},
      {552, "a.prn b.prn", "", "a.prn: the printer refused the file (552)\rb.prn",
       "a.prn: プリンタがファイルを受け付けませんでした (552)\rb.prn"},
      {0, "b.prn gone.prn", "b.prn", "gone.prn: the file is empty or cannot be read",
       "gone.prn: ファイルが空か、読み込めません"},
  };
  const std::string monitor = std::string(std::getenv("VEMO_SOURCE_DIR")) + "/resources/VEMO-MONITOR/";
  for (const auto& c : cases) {
    // Each case gets its own emulator and box, so one case's fault never reaches the next.
    pboxemu::Emulator emu;
    emu.AddBox();
    // Code -1 leaves FTP off so the box answers none; a positive code makes the DATA command get
    // that error reply; 0 gives a working server.
    if (c.code >= 0) emu.Ftp().Enable();
    if (c.code > 0)
      emu.Ftp().SetFault(-1, {.mode = pboxemu::FtpFault::ErrorReply, .command = "DATA", .code = c.code, .text = ""});
    ASSERT_TRUE(emu.Start());
    box_ = emu.BoxAddress(0);
    for (const auto& [language, told] : {std::pair{"English", "These files were not sent:\r" + c.en},
                                         std::pair{"Japanese", "次のファイルを送信できませんでした:\r" + c.ja}}) {
      SCOPED_TRACE(told);
      // Points the program at the real monitor words for this language in the source tree named by
      // VEMO_SOURCE_DIR.
      std::snprintf(MonFileName, sizeof MonFileName, "%s", (monitor + language + "/Monitor.ini").c_str());
      std::vector<FSSpec> files;
      std::istringstream names(c.files);
      // Each name gets a 20000-byte file; gone.prn is then deleted, so it is listed but cannot be
      // read when its turn comes.
      for (std::string name; names >> name;) files.push_back(MakeFile(name, Bytes(20000, 40)));
      std::filesystem::remove(dir_ / "gone.prn");
      DialogPtr owner = OwnerWith(1, files);
      ASSERT_EQ(Open_Tcp_Dialog(owner, box_, UInt16(files.size())), 1);
      ASSERT_TRUE(RunUntilAlert());
      // The four ParamText slots, joined, must give the heading and the lines after it exactly.
      EXPECT_EQ(tb::ParamTextValue(0) + tb::ParamTextValue(1) + tb::ParamTextValue(2) + tb::ParamTextValue(3), told);
      // Some send-table slot must hold this alert as dialog 613.
      EXPECT_TRUE(std::any_of(std::begin(SendTbl), std::end(SendTbl), [](const SEND_WND_INFO& s) {
        return s.alertTbl.dlg == Alert() && s.alertTbl.dlgID == 613;
      }));
      std::string sent;
      // Joins the sent names with single spaces to compare with the case's sent field.
      for (const std::string& name : stubhost::Lists(owner)->sent) sent += (sent.empty() ? "" : " ") + name;
      EXPECT_EQ(sent, c.sent);
      // The alert is closed before the next language, so Alert() then finds only the new one.
      ASSERT_TRUE(tb::ClickDialogItem(Alert(), 1));
      Pass();
    }
  }
}

TEST_F(FtpWindowTest, NinthWindowIsRefused) {
  for (int i = 0; i < kSendTableSize; ++i)
    ASSERT_EQ(Open_Tcp_Dialog(OwnerWith(i, {MakeFile("f" + std::to_string(i), "x")}), 0x7F000001, 1), 1) << i;
  int dialogs = tb::DialogCount();
  // One window past the table is refused with 0 and creates no dialog.
  EXPECT_EQ(Open_Tcp_Dialog(OwnerWith(9, {MakeFile("f9", "x")}), 0x7F000001, 1), 0);
  EXPECT_EQ(tb::DialogCount(), dialogs);
}

TEST_F(FtpWindowTest, BarFillsItsShareOfTheItem) {
  DialogPtr owner = OwnerWith(1, {MakeFile("a.prn", "data")});
  ASSERT_EQ(Open_Tcp_Dialog(owner, 0x7F000001, 1), 1);
  DialogRef dlg = Window();
  DialogItemType kind;
  Handle h;
  Rect r;
  GetDialogItem(dlg, 8, &kind, &h, &r);
  const int width = r.right - r.left;
  const int y = (r.top + r.bottom) / 2;
  auto pixel = [&](int x, int yy) { return tb::PortPixel(GetDialogPort(dlg), x, yy); };
  const UInt32 blue = tb::PackPixel(0, 0, 255), white = tb::PackPixel(255, 255, 255), black = tb::PackPixel(0, 0, 0);
  // The filled width is width * min(percent, 100) / 100, rounded down: with a 200-pixel item, 37
  // gives 74 blue pixels, and 150 fills like 100.
  for (short percent : {0, 37, 100, 150}) {
    Draw_Send_Byte_Bar(dlg, 8, percent);
    int filled = width * std::min<int>(percent, 100) / 100;
    int blues = 0;
    for (int x = r.left; x < r.right; ++x) blues += pixel(x, y) == blue;
    EXPECT_EQ(blues, filled) << percent;
    // Only a full bar reaches the item's last column; the pixels just left of the item and just
    // above its right edge must be the black frame.
    EXPECT_EQ(pixel(r.right - 1, y), percent >= 100 ? blue : white);
    EXPECT_EQ(pixel(r.left - 1, y), black);
    EXPECT_EQ(pixel(r.right, r.top - 1), black);
  }
}

TEST_F(FtpWindowTest, UpdateRedrawsTheSizeText) {
  DialogPtr owner = OwnerWith(1, {MakeFile("a.prn", Bytes(3000, 35))});
  ASSERT_EQ(Open_Tcp_Dialog(owner, 0x7F000001, 1), 1);
  DialogRef dlg = Window();
  SEND_WND_INFO* slot = Get_Send_Data_Table(dlg);
  ASSERT_NE(slot, nullptr);
  Draw_Send_Data(slot);
  DialogItemType kind;
  Handle h;
  Rect r;
  GetDialogItem(dlg, 7, &kind, &h, &r);
  // The item counts as drawn when any pixel in item 7 differs from the port's back color.
  auto inked = [&] {
    RGBColor back;
    GetPortBackColor(GetDialogPort(dlg), &back);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (tb::PortPixel(GetDialogPort(dlg), x, y) != tb::PixelOf(back)) return true;
    return false;
  };
  EXPECT_TRUE(inked());
  Rect all;
  GetWindowPortBounds(GetDialogWindow(dlg), &all);
  // The whole window is invalidated and only events are dispatched, with no idle step, so the text
  // can come back only through the update's redraw.
  InvalWindowRect(GetDialogWindow(dlg), &all);
  EventRecord e;
  while (GetNextEvent(everyEvent, &e))
    if (Handle_Dialog_Event(&e) != 1) Handle_Window_Event(&e);
  EXPECT_TRUE(inked());
  // 3000 bytes over 1024 is 2.9297, shown as 2.92 KB, with nothing sent yet.
  EXPECT_EQ(pstr::str(slot->percentStr), "0.00 Byte / 2.92 KB ( 0 % )");
}

}  // namespace
}  // namespace ftptest

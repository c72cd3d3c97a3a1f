// The sub-dialogs opened from the program's main window against an
// emulated box: the window's buttons open them for the rows selected in its
// lists, a refusal of the box reaches the user through the message box, and
// the Options button opens the configuration dialog on the window's settings;
// the names a box holds, in each language, through the lists and dialogs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "box_names.h"
#include "drawn_text.h"
#include "FanctionLib/CList.h"
#include "hold_harness.h"
#include "hold_program_fixture.h"
#include "holdmanager/HoldApp.h"
#include "holdmanager/HoldConfigDlg.h"
#include "holdmanager/HoldDialogs.h"
#include "holdmanager/HoldMainWnd.h"
#include "holdmanager/Thumbnail.h"
#include "toolbox/bundle.h"
#include "toolbox/carbonevents.h"
#include "toolbox/menus.h"
#include "toolbox/navigation.h"
#include "toolbox/resources.h"
#include "toolbox/testdriver.h"

namespace {

namespace fs = std::filesystem;

// What the tests below share: the sub-dialogs closed and the chooser's
// answers dropped whatever the test left, and the steps they drive the
// window and its dialogs by.
class SubDialogTest : public holdtest::ProgramTest {
 protected:
  void TearDown() override {
    while (SUB_DLG* d = FrontSubDlg()) CloseSubDlg(d, d->id);
    tb::ClearChooserAnswers();
    ProgramTest::TearDown();
  }
  pboxemu::HeldJob Held(UInt32 id) {
    for (auto& j : emu_.Hold().Jobs(0))
      if (j.id == id) return j;
    return {};
  }
  bool MessageUp() {
    return Loop([] { return SubDlgInFront(kMsgDlgID); }, 3000);
  }
  // The row of a job (by its id on the box) selected in a list of the tab.
  void Select(int tab, CLIST_DATA* list, UInt32 id) {
    if (M()->curTab != tab) ChangeTabPage(M()->dialog, M()->curTab, tab);
    ASSERT_TRUE(Loop([&] { return M()->curTab == tab && M()->eng.current == 0 && CLGetCount(list) > 0; }));
    CLClearSelect(list, nullptr);
    for (SInt16 r = 0; r < CLGetCount(list); ++r)
      if (const auto* j = reinterpret_cast<const JOB_ENTRY*>(CLGetReference(list, r)); j && VFMPGet32(j->jobId) == id)
        CLSetSelect(list, Cell{r, 0}, true, true);
    ChangeBtnState(M(), M()->tab0Info, false, 0);
  }
  // The files chosen (the chooser answered), each listed, and uploaded with
  // Yes to the question: the box has taken them all.
  void UploadFiles(const std::vector<std::string>& paths) {
    tb::AnswerNextChooser(paths);
    Click(M()->dialog, kT1Select);
    ASSERT_EQ(CLGetCount(M()->tab1PCFile), SInt16(paths.size()));
    ChangeBtnState(M(), M()->tab0Info, false, 0);
    Click(M()->dialog, kT1Upload);
    ASSERT_TRUE(MessageUp());
    Click(FrontSubDlg()->dialog, 3);  // Yes
    ASSERT_TRUE(
        Loop([&] { return emu_.Hold().LprSessions(0).size() == paths.size() && M()->eng.current == 0; }, 20000));
  }
};

class HoldWindowDialogs : public SubDialogTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    pboxemu::HeldJob j;
    j.folder = 1, j.name = "plan.txt", j.owner = "alice", j.size = 2048, j.pages = 3;
    std::vector<UInt32> ids;
    StartWithOneBox({j}, &ids);
    if (!ids.empty()) job_ = ids[0];
  }

  void TearDown() override {
    if (M() && !HasFatalFailure()) ExpectMainWindowLive();
    SubDialogTest::TearDown();
  }

  pboxemu::HeldJob Job() { return Held(job_); }

  UInt32 job_ = 0;
};

TEST_F(HoldWindowDialogs, TheWindowsButtonsOpenTheDialogsForTheSelectedJob) {
  // Second tab: rename, information with the page thumbnail.
  Select(2, M()->tab1HMFile, job_);
  Click(M()->dialog, kT1Rename);
  ASSERT_TRUE(SubDlgInFront(kRenDlgID));
  EXPECT_EQ(SubFieldText(SubDlgField(FrontSubDlg(), 2)), "plan.txt");
  Retype(2, "plan-v2.txt");
  tb::PressNamedKey("Return");
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(Job().name, "plan-v2.txt");
  EXPECT_EQ(SubDlgCount(), 0);
  ExpectMainWindowLive();

  Select(2, M()->tab1HMFile, job_);
  Click(M()->dialog, kT1Info);
  ASSERT_TRUE(InfoDialogOpen());
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(CLGetCount(M()->tab0Info), 6) << "the window's detail page is filled too";
  // The dialog's own detail list starts at its top: no empty header band.
  const Rect list = ItemRectOf(FrontSubDlg()->dialog, 6);
  EXPECT_TRUE(testsupport::DarkInkIn(
      GetDialogPort(FrontSubDlg()->dialog),
      Rect{SInt16(list.top + 1), SInt16(list.left + 2), SInt16(list.top + 15), SInt16(list.left + 60)}))
      << "the first row";
  tb::PressNamedKey("Escape");
  Pass();
  EXPECT_FALSE(InfoDialogOpen());
  ExpectMainWindowLive();

  // A refused information request: its message, and OK closes the dialog too.
  emu_.Hold().SetFault(0, {pboxemu::HoldFault::Result, CMD_INFO, 0, 1, 254});
  Select(2, M()->tab1HMFile, job_);
  Click(M()->dialog, kT1Info);
  ASSERT_TRUE(Loop([] { return SubDlgInFront(kMsgDlgID); }));
  Click(FrontSubDlg()->dialog, 4);
  EXPECT_FALSE(InfoDialogOpen());
  EXPECT_EQ(SubDlgCount(), 0);
  ExpectMainWindowLive();

  // First tab: print, then download into a chosen file.
  Select(1, M()->tab0File, job_);
  Click(M()->dialog, kT0Print);
  ASSERT_TRUE(SubDlgInFront(kPrnDlgID));
  tb::PressNamedKey("Return");
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(emu_.Hold().Requests(0).back()[2], 6);
  ExpectMainWindowLive();
  const std::string target = (dir_.path() / "plan.prn").string();
  tb::AnswerNextChooser({target});
  Click(M()->dialog, kT0Download);
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(fs::file_size(target), 2048u);
  ExpectMainWindowLive();

  // A refusal of the box shows its message; OK closes it.
  emu_.Hold().SetFault(0, {pboxemu::HoldFault::Result, CMD_PRINT, 0, 1, 254});
  Click(M()->dialog, kT0Print);
  tb::PressNamedKey("Return");
  ASSERT_TRUE(Loop([] { return SubDlgInFront(kMsgDlgID); }));
  EXPECT_EQ(tb::DialogItemText(FrontSubDlg()->dialog, 2), "The print server refused the request.");
  Click(FrontSubDlg()->dialog, 4);
  EXPECT_EQ(SubDlgCount(), 0);
  ExpectMainWindowLive();

  // Back on the second tab: move to the other folder.
  Select(2, M()->tab1HMFile, job_);
  Click(M()->dialog, kT1Move);
  ASSERT_TRUE(SubDlgInFront(kMovDlgID));
  ClickInItem(FrontSubDlg()->dialog, 3, 18 + 9, 30);  // the second folder's row
  Click(FrontSubDlg()->dialog, 4);
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(Job().folder, 2u);
  ExpectMainWindowLive();

  // Two files chosen and uploaded into the folder the tab shows.
  std::vector<std::string> files = {(dir_.path() / "a.txt").string(), (dir_.path() / "b.txt").string()};
  for (auto& f : files) testsupport::WriteFile(f, "held text " + f);
  ASSERT_NO_FATAL_FAILURE(UploadFiles(files));
  // The box files "hold_N" into its N-th folder by name: here the folder's id.
  int uploaded = 0;
  for (auto& j : emu_.Hold().Jobs(0))
    uploaded += UInt32(M()->folderValue[1]) == j.folder && (j.name == "a.txt" || j.name == "b.txt");
  EXPECT_EQ(uploaded, 2);
  ExpectMainWindowLive();

  // Options: the window's settings; Apply keeps the dialog open.
  Click(M()->dialog, kItemOptions);
  ASSERT_TRUE(ConfigDialog());
  EXPECT_EQ(M()->cfgDlg, ConfigDialog());
  Retype(12, "60", ConfigDialog());
  IdleSubDlg();
  Click(ConfigDialog()->dialog, 4);
  EXPECT_EQ(M()->config.ulTimeOut, 60u);
  ASSERT_TRUE(ConfigDialog());
  Click(ConfigDialog()->dialog, 3);
  EXPECT_EQ(ConfigDialog(), nullptr);
  EXPECT_EQ(M()->cfgDlg, nullptr);
}

// A folder renamed from the configuration dialog, confirmed with OK (the
// dialog closes before the rename's progress dialog opens) and with Apply
// (the dialog stays under it): afterwards the window answers again.
TEST_F(HoldWindowDialogs, AFolderRenameConfirmedWithOKOrApplyLeavesTheWindowAnswering) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Apply");
    Click(M()->dialog, kItemOptions);
    ASSERT_TRUE(ConfigDialog());
    ClickConfigTab(2);
    Retype(9, ok ? "Plans" : "Drafts", ConfigDialog());
    Click(ConfigDialog()->dialog, ok ? 2 : 4);
    ASSERT_TRUE(LoopUntilIdle());
    EXPECT_TRUE(std::ranges::any_of(emu_.Hold().Folders(0),
                                    [&](const auto& f) { return f.name == (ok ? "1_Plans" : "1_Drafts"); }));
    if (!ok) {
      ASSERT_TRUE(ConfigDialog());
      EXPECT_EQ(FrontWindow(), GetDialogWindow(ConfigDialog()->dialog));
      tb::PressNamedKey("Escape");
      ASSERT_TRUE(Loop([] { return ConfigDialog() == nullptr; }));
    }
    EXPECT_EQ(ConfigDialog(), nullptr);
    ExpectMainWindowLive();
  }
}

// The preview's page buttons: a press released inside one turns to the
// first, previous, next or last page, whose picture is fetched; a disabled
// button and a press released outside leave the page as it is.
TEST_F(HoldWindowDialogs, ThePreviewsPageButtonsTurnThePages) {
  // A click on the job's row shows its details and its first page.
  ClickInItem(M()->dialog, kT0List, 18 + 9, 40);
  ASSERT_TRUE(Loop([&] { return CLGetCount(M()->tab0Info) == 6 && M()->eng.current == 0; }));
  auto pageRow = [&] { return CellText(M()->tab0Info, 2, 1); };
  ASSERT_EQ(pageRow(), "1 / 3");
  const struct {
    DialogItemIndex button;
    const char* page;
  } presses[] = {{kT0Next, "2 / 3"}, {kT0Last, "3 / 3"},  {kT0Next, "3 / 3"},
                 {kT0Prev, "2 / 3"}, {kT0First, "1 / 3"}, {kT0Prev, "1 / 3"}};
  for (const auto& p : presses) {
    ASSERT_TRUE(tb::ClickDialogItem(M()->dialog, p.button));
    ASSERT_TRUE(LoopUntilIdle());
    EXPECT_EQ(pageRow(), p.page) << "after button " << p.button;
  }
  // Pressed on Next, released outside it.
  const Rect next = ItemRectOf(M()->dialog, kT0Next);
  Point in{SInt16((next.top + next.bottom) / 2), SInt16((next.left + next.right) / 2)};
  Point out{SInt16(next.bottom + 40), in.h};
  {
    tb::PortSaver saver(GetDialogPort(M()->dialog));
    LocalToGlobal(&in);
    LocalToGlobal(&out);
  }
  tb::MouseDownAt(in);
  tb::MouseUpAt(out);
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(pageRow(), "1 / 3");
  // Each page's picture was asked for once (the page follows the job's id).
  std::vector<int> pages;
  for (auto& r : emu_.Hold().Requests(0))
    if (r.size() > 16 && r[2] == CMD_THUMBNAIL) pages.push_back(r[15] << 8 | r[16]);
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));

  // No page turns while a command runs, one of a dialog's here: the buttons
  // are off and drawn so, and come back when it has ended.
  emu_.Hold().SetFault(0, {pboxemu::HoldFault::Silent});
  Click(M()->dialog, kT0Print);
  tb::PressNamedKey("Return");
  Pass();
  ASSERT_EQ(M()->eng.current, CMD_PRINT);
  for (const PAGE_BTN& b : gMainDlgBtn) EXPECT_EQ(b.state, kPageBtnDisabled) << b.index;
  EXPECT_FALSE(testsupport::DarkInkIn(GetDialogPort(M()->dialog), next)) << "Next drawn as off";
  tb::PressNamedKey("Escape");
  ASSERT_TRUE(LoopUntilIdle());
  EXPECT_EQ(gMainDlgBtn[kPageNext].state, kPageBtnNormal);
  emu_.Hold().SetFault(0, {});
}

// The held-job manager's rows of the crossings table
// (tests/support/box_names.h), each driven through the program with every
// name of the names table in English and in Japanese. Jobs carry each name
// twice: with the language code of the client that wrote it, and with a
// code the program does not know, which reads in the program's language.
using testsupport::BoxName;
class HoldCrossings : public SubDialogTest, public ::testing::WithParamInterface<testsupport::CrossingParam> {
 protected:
  const int lang_ = std::get<1>(GetParam());
  const testsupport::ScopedSystemLanguage language_{lang_ == testsupport::kJapanese ? "ja" : "en"};
  std::string SelectedText(CLIST_DATA* list, SInt16 col) {
    Cell c{0, 0};
    return CLGetSelect(list, &c, true) ? CellText(list, c.v, col) : "(none selected)";
  }
  // The texts the front dialog shows once drawn.
  std::vector<std::string> FrontDrawn() {
    Pass();
    std::vector<std::string> out;
    for (const tb::DrawnText& t : tb::DrawnTexts(GetDialogWindow(FrontSubDlg()->dialog))) out.push_back(t.text);
    return out;
  }
  // A typed name refused: the message (answered) is the name's, naming the
  // first character beyond ASCII, the one that cannot be held.
  void ExpectRefused(const std::string& typed) {
    ASSERT_TRUE(MessageUp());
    const std::string format = HoldIniText("MESSAGE", "STR316="), text = tb::DialogItemText(FrontSubDlg()->dialog, 2);
    EXPECT_EQ(text.substr(0, format.find('%')), format.substr(0, format.find('%')));
    std::size_t i = 0;
    while (i < typed.size() && UInt8(typed[i]) < 0x80) ++i;
    EXPECT_NE(text.find(typed.substr(i, i < typed.size() ? tb::CharByteCount(typed, i) : 0)), std::string::npos)
        << text;
    tb::PressNamedKey("Return");
    Pass();
  }

  // Each name as a job's name and owner, once in its client's language and
  // once in an unknown one; the program started, the box's jobs listed,
  // and each job checked in turn.
  struct Listed {
    const BoxName* n;
    bool own;  // with its client's code
    std::string shown;
    UInt32 id;
  };
  void ForEachNamedJob(const std::function<void(const Listed&)>& check) {
    std::vector<Listed> listed;
    std::vector<pboxemu::HeldJob> jobs;
    for (const BoxName& n : testsupport::BoxNames())
      for (bool own : {true, false}) {
        pboxemu::HeldJob j;
        j.folder = 1, j.name = n.held, j.owner = n.held, j.size = 100, j.language = UInt8(own ? n.client : 14);
        jobs.push_back(j);
        listed.push_back({&n, own, own ? n.meant : n.shown[lang_], 0});
      }
    std::vector<UInt32> ids;
    StartWithOneBox(jobs, &ids);
    ASSERT_EQ(ids.size(), listed.size());
    for (std::size_t i = 0; i < listed.size() && !HasFatalFailure(); ++i) {
      SCOPED_TRACE(std::string(listed[i].n->what) +
                   (listed[i].own ? ", in its client's language" : ", in no known language"));
      listed[i].id = ids[i];
      check(listed[i]);
    }
  }
  testsupport::DrawnTextReport report_;  // the texts drawn are recorded

 public:
  void DevicePopup() {
    const auto& names = testsupport::BoxNames();
    for (const BoxName& n : names) AddHoldBox(0x23, n.held);
    emu_.Hold().Enable();
    std::string err;
    ASSERT_TRUE(emu_.Start(&err)) << err;
    ASSERT_EQ(HoldStartup(), 1);
    ASSERT_TRUE(Loop([&] { return PopupCount(kItemDevice) == int(names.size()); }, 15000, kClockStill));
    const std::vector<std::string> items = PopupTexts(kItemDevice);
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(std::ranges::count(items, names[i].shown[lang_] + " (" + DottedText(emu_.BoxAddress(int(i))) + ")"), 1)
          << names[i].what;
  }

  void JobLists() {
    ForEachNamedJob([&](const Listed& l) {
      Select(1, M()->tab0File, l.id);
      EXPECT_EQ(SelectedText(M()->tab0File, 0), l.shown);
      EXPECT_EQ(SelectedText(M()->tab0File, 1), l.shown);
      // The print dialog and the delete question name it so.
      Click(M()->dialog, kT0Print);
      ASSERT_TRUE(SubDlgInFront(kPrnDlgID));
      EXPECT_TRUE(std::ranges::any_of(FrontDrawn(), [&](const std::string& t) { return t.find(l.shown) != t.npos; }));
      tb::PressNamedKey("Escape");
      Pass();
      Select(2, M()->tab1HMFile, l.id);
      EXPECT_EQ(SelectedText(M()->tab1HMFile, 0), l.shown);
      Click(M()->dialog, kT1Delete);
      ASSERT_TRUE(MessageUp());
      EXPECT_NE(tb::DialogItemText(FrontSubDlg()->dialog, 2).find(l.shown), std::string::npos);
      Click(FrontSubDlg()->dialog, 4);  // No
      EXPECT_EQ(SubDlgCount(), 0);
    });
  }

  void Information() {
    ForEachNamedJob([&](const Listed& l) {
      Select(2, M()->tab1HMFile, l.id);
      Click(M()->dialog, kT1Info);
      ASSERT_TRUE(LoopUntilIdle());
      ASSERT_TRUE(InfoDialogOpen());
      EXPECT_EQ(std::ranges::count(FrontDrawn(), l.shown), 2) << "name and owner";
      for (SInt16 row : {0, 1}) EXPECT_EQ(CellText(M()->tab0Info, row, 1), l.shown) << row;
      tb::PressNamedKey("Escape");
      Pass();
    });
  }

  void Rename() {
    ForEachNamedJob([&](const Listed& l) {
      const BoxName& n = *l.n;
      // Only the owner changed: the name goes back as the box's bytes, and
      // reads as before once listed again.
      Select(2, M()->tab1HMFile, l.id);
      Click(M()->dialog, kT1Rename);
      ASSERT_TRUE(SubDlgInFront(kRenDlgID));
      EXPECT_EQ(SubFieldText(SubDlgField(FrontSubDlg(), 2)), l.shown);
      EXPECT_EQ(SubFieldText(SubDlgField(FrontSubDlg(), 4)), l.shown);
      Retype(4, "owner");
      tb::PressNamedKey("Return");
      ASSERT_TRUE(LoopUntilIdle());
      EXPECT_EQ(Held(l.id).name, n.held);
      EXPECT_EQ(Held(l.id).owner, "owner");
      Select(2, M()->tab1HMFile, l.id);
      EXPECT_EQ(SelectedText(M()->tab1HMFile, 0), l.shown);
      // A new name: in the job's language's encoding, else the program's; or
      // refused, naming the character that cannot be held.
      Click(M()->dialog, kT1Rename);
      Retype(2, n.typed);
      tb::PressNamedKey("Return");
      if (const std::optional<std::string>& written = l.own ? n.writtenForClient[lang_] : n.written[lang_]) {
        ASSERT_TRUE(LoopUntilIdle());
        EXPECT_EQ(Held(l.id).name, *written);
        Select(2, M()->tab1HMFile, l.id);
        EXPECT_EQ(SelectedText(M()->tab1HMFile, 0), n.typed);
      } else {
        ExpectRefused(n.typed);
        ASSERT_TRUE(SubDlgInFront(kRenDlgID));
        tb::PressNamedKey("Escape");
        Pass();
        EXPECT_EQ(Held(l.id).name, n.held);
      }
      EXPECT_EQ(SubDlgCount(), 0);
    });
  }

  void Folders() {
    // A folder of each name (in no known language: the program's), and a
    // job in the first folder.
    const auto& names = testsupport::BoxNames();
    std::vector<pboxemu::HeldFolder> folders;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < names.size(); ++i) {
      folders.push_back({UInt32(i + 1), std::to_string(i + 1) + "_" + names[i].held, 0, 0});
      shown.push_back(std::to_string(i + 1) + "_" + names[i].shown[lang_]);
    }
    pboxemu::HeldJob job;
    job.folder = 1, job.name = "plan", job.owner = "alice", job.size = 100;
    std::vector<UInt32> ids;
    StartWithOneBox({job}, &ids, folders);
    ASSERT_EQ(ids.size(), 1u);
    // The folder pop-up, in the order of the names' bytes as the box holds them.
    ChangeTabPage(M()->dialog, M()->curTab, 2);
    ASSERT_TRUE(Loop([&] { return M()->eng.current == 0 && PopupCount(kT1Folder) == int(names.size()); }));
    EXPECT_EQ(PopupTexts(kT1Folder), shown);
    // The move dialog lists them so (a move names folders by number only).
    ChangeTabPage(M()->dialog, M()->curTab, 1);
    Select(2, M()->tab1HMFile, ids[0]);
    Click(M()->dialog, kT1Move);
    ASSERT_TRUE(SubDlgInFront(kMovDlgID));
    const std::vector<std::string> drawn = FrontDrawn();
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(std::ranges::count(drawn, shown[i]), 1) << names[i].what;
    Click(FrontSubDlg()->dialog, 5);
    ASSERT_EQ(SubDlgCount(), 0);
    // The configuration's folder page: the name after the prefix, a new one
    // in the program's encoding or refused naming the character.
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i].what);
      Click(M()->dialog, kItemOptions);
      ASSERT_TRUE(ConfigDialog());
      ClickConfigTab(2);
      DialogRef d = ConfigDialog()->dialog;
      ClickInItem(d, 6, 18 * int(i) + 9, 30);
      EXPECT_EQ(SubFieldText(SubDlgField(ConfigDialog(), 9)), names[i].shown[lang_]);
      Retype(9, names[i].typed, ConfigDialog());
      Click(d, 2);
      if (const std::optional<std::string>& written = names[i].written[lang_]) {
        ASSERT_TRUE(LoopUntilIdle());
        EXPECT_TRUE(std::ranges::any_of(emu_.Hold().Folders(0), [&](const pboxemu::HeldFolder& f) {
          return f.id == i + 1 && f.name == std::to_string(i + 1) + "_" + *written;
        }));
      } else {
        ExpectRefused(names[i].typed);
        Click(ConfigDialog()->dialog, 3);
      }
      ASSERT_EQ(ConfigDialog(), nullptr);
    }
  }

  void DownloadName() {
    ForEachNamedJob([&](const Listed& l) {
      Select(1, M()->tab0File, l.id);
      UInt8 proposed[258];
      JOB_ENTRY job{};
      ASSERT_TRUE(gHoldHost.firstFileJob(&job));
      Get_Download_FileName(job.name, proposed, LangCodeEncoding(job.lang, gTextEncoding));
      EXPECT_EQ(pstr::str(proposed), l.shown + ".prn");
    });
  }

  void Upload() {
    StartWithOneBox({});
    // Every name as typed for a local file, and one with control characters
    // and a direction mark: one upload, nothing refused.
    std::vector<std::string> paths, uploaded;  // each file's, and the name it is uploaded as
    auto file = [&](const std::string& name, const std::string& as) {
      paths.push_back((dir_.path() / name).string());
      testsupport::WriteFile(paths.back(), std::to_string(uploaded.size()));
      uploaded.push_back(as);
    };
    for (const BoxName& n : testsupport::BoxNames()) file(n.typed, n.uploaded[lang_]);
    file("x\033\001\u202Etxt.prn", "x___txt.prn");
    ChangeTabPage(M()->dialog, M()->curTab, 2);
    ASSERT_TRUE(Loop([&] { return M()->curTab == 2 && M()->eng.current == 0; }));
    ASSERT_NO_FATAL_FAILURE(UploadFiles(paths));
    for (const pboxemu::LprSession& session : emu_.Hold().LprSessions(0)) {
      const std::string& want = uploaded[std::size_t(std::stoi(std::string(session.data.begin(), session.data.end())))];
      EXPECT_NE(session.control.find("\nJ" + want + "\n"), std::string::npos) << session.control;
      EXPECT_NE(session.control.find("\nN" + want + "\n"), std::string::npos) << session.control;
    }
  }
};

VEMO_CROSSINGS_TEST(HoldCrossings, testsupport::Program::Hold, {"DevicePopup", &HoldCrossings::DevicePopup},
                    {"JobLists", &HoldCrossings::JobLists}, {"Information", &HoldCrossings::Information},
                    {"Rename", &HoldCrossings::Rename}, {"Folders", &HoldCrossings::Folders},
                    {"DownloadName", &HoldCrossings::DownloadName}, {"Upload", &HoldCrossings::Upload});

}  // namespace

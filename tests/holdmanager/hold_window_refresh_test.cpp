// The main window and the command engine together, driven by clicks and
// keys through the program's own loop against the emulated box: what the
// window shows after a failed refresh, an upload asked for while a refresh
// runs, the folders of a newer box listed one at a time, and a person
// quicker than a box slow to answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "drawn_text.h"
#include "FanctionLib/CList.h"
#include "hold_program_fixture.h"
#include "toolbox/dialogs.h"
#include "toolbox/navigation.h"
#include "toolbox/testdriver.h"

namespace {

class HoldWindow : public holdtest::LiveProgramTest {
 protected:
  // A click on an item of the main window, the loop run until it did what
  // it should.
  void Click(DialogItemIndex item, const std::function<bool()>& until) {
    ASSERT_TRUE(tb::ClickDialogItem(M()->dialog, item));
    ASSERT_TRUE(Loop(until, 5000)) << "item " << item;
  }
  bool MessageShown() { return GetFrontDialog() != M()->dialog; }
  // The message box in front answered with Return; its text.
  std::string AnswerMessage() {
    DialogRef box = GetFrontDialog();
    if (!MessageShown()) return "";
    std::string text = tb::DialogItemText(box, 2);
    tb::PressNamedKey("Return");
    Loop([&] { return GetFrontDialog() != box; }, 2000);
    return text;
  }
  // The request codes the box received from index from on, with the list
  // kind for codes 1 and 2 (12: code 1 of kind 2).
  std::vector<int> Requests(std::size_t from) {
    std::vector<int> out;
    const auto all = emu_.Hold().Requests(0);
    for (std::size_t i = from; i < all.size(); ++i) {
      const auto& r = all[i];
      out.push_back(r.size() < 3 ? -1 : r[2] == 1 || r[2] == 2 ? r[2] * 10 + r.back() : r[2]);
    }
    return out;
  }
  std::size_t RequestCount() { return emu_.Hold().Requests(0).size(); }
  bool Idle() { return M()->eng.current == 0; }
};

TEST_F(HoldWindow, AFailedRefreshLeavesNoJobOrFolderOfTheBoxInTheWindow) {
  StartBoxes();
  StartAndChooseFirstBox();
  struct {
    const char* what;
    pboxemu::HoldFaultSpec fault;
    const char* key;
  } cases[] = {
      {"refused", {pboxemu::HoldFault::Result, 2, 0, 1, 254, 0}, "STR254="},
      {"cut off in the list", {pboxemu::HoldFault::Reset, 1, 0, 1, 0, 20}, "STR004="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(CLGetCount(M()->tab0File), 2);
    ASSERT_EQ(PopupCount(kT0Folder), 2);
    emu_.Hold().Touch(0);  // the lists are read again, not only their change numbers
    emu_.Hold().SetFault(0, c.fault);
    Click(kT0Renew, [&] { return Idle() && MessageShown(); });
    EXPECT_EQ(AnswerMessage(), HoldText(&M()->eng, "MESSAGE", c.key));
    EXPECT_EQ(M()->eng.busy, 2);
    EXPECT_EQ(CLGetCount(M()->tab0File), 0);
    EXPECT_EQ(CLGetCount(M()->tab0Info), 0);
    EXPECT_EQ(PopupCount(kT0Folder), 0);
    EXPECT_EQ(GetControl32BitValue(Item(kT0Folder)), 0);
    // Renew lists everything again.
    Click(kT0Renew, [&] { return Idle() && CLGetCount(M()->tab0File) == 2; });
    EXPECT_FALSE(MessageShown());
    EXPECT_EQ(PopupCount(kT0Folder), 2);
  }
}

TEST_F(HoldWindow, AnUploadAskedForDuringARefreshEndsTheRefreshThenWaitsForTheBox) {
  StartBoxes();
  StartAndChooseFirstBox();
  ChangeTabPage(M()->dialog, 1, 2);
  ASSERT_TRUE(Loop([&] { return Idle() && CLGetCount(M()->tab1HMFile) == 2; }));
  const auto file = dir_.path() / "upload.prn";
  testsupport::WriteFile(file, std::string(50000, 'x'));
  tb::AnswerNextChooser({file.string()});
  Click(kT1Select, [&] { return CLGetCount(M()->tab1PCFile) == 1; });

  // The box takes the next request and never answers it: the refresh runs on.
  emu_.Hold().SetFault(0, {pboxemu::HoldFault::Silent, 0, 0, 1});
  emu_.Hold().Touch(0);
  const std::size_t before = RequestCount();
  Click(kT1Renew, [&] { return RequestCount() > before; });
  ASSERT_EQ(M()->eng.current, CMD_REFRESH);

  // Upload, Yes: the refresh ends first; the upload has the command.
  Click(kT1Upload, [&] { return MessageShown(); });
  EXPECT_EQ(AnswerMessage(), HoldFormat(HoldText(&M()->eng, "LABEL", "STC_UPLOAD_CHK1="), {"upload.prn"}));
  EXPECT_EQ(M()->eng.list, nullptr);
  EXPECT_NE(GetPrgDlgPtr(), nullptr);
  const std::size_t atUpload = RequestCount();

  // The file goes whole; the box's own list is asked for once the wait's
  // three seconds have passed, then the lists are read again.
  ASSERT_TRUE(Loop([&] { return M()->eng.current == CMD_REFRESH; }));
  const UInt32 sent = TickCount();
  ASSERT_TRUE(Loop([&] { return RequestCount() > atUpload; }));
  EXPECT_GT(TickCount() - sent, 180u);
  ASSERT_TRUE(Loop([&] { return Idle() && CLGetCount(M()->tab1HMFile) == 3; }));
  EXPECT_EQ(Requests(atUpload), (std::vector<int>{21, 11, 23, 13, 22, 12}));
  EXPECT_FALSE(MessageShown());
  EXPECT_NE(M()->eng.busy, 2);
  const auto sessions = emu_.Hold().LprSessions(0);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_TRUE(sessions[0].complete);
  EXPECT_EQ(sessions[0].data.size(), 50000u);
  EXPECT_EQ(CLGetCount(M()->tab1PCFile), 0);

  // A box slow to file the job: the progress dialog says so while the
  // program waits, and Escape ends the wait.
  emu_.Hold().SetFilingDelay(0, 100000);
  tb::AnswerNextChooser({file.string()});
  Click(kT1Select, [&] { return CLGetCount(M()->tab1PCFile) == 1; });
  Click(kT1Upload, [&] { return MessageShown(); });
  AnswerMessage();
  ASSERT_TRUE(Loop([&] { return M()->eng.current == CMD_REFRESH && M()->eng.list; }));
  ASSERT_NE(GetPrgDlgPtr(), nullptr);
  Str255 title;
  GetWTitle(GetDialogWindow(GetPrgDlgPtr()), title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]),
            HoldFormat(HoldText(&M()->eng, "TITLE", "UPLOAD="), {100}));
  tb::PressNamedKey("Escape");
  ASSERT_TRUE(Loop([&] { return GetPrgDlgPtr() == nullptr; }, 2000));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(M()->eng.list, nullptr);
  EXPECT_EQ(M()->statusText, HoldText(&M()->eng, "MESSAGE", "STR007="));
}

TEST_F(HoldWindow, EachFolderOfANewerBoxListsItsOwnJobsWhateverItsId) {
  StartBoxes(0, /*newer=*/true, /*designId=*/100, /*salesId=*/200);
  StartAndChooseFirstBox();
  EXPECT_EQ(CLGetCount(M()->tab0File), 2);
  struct {
    MenuItemIndex folder;
    int rows;
    std::vector<int> requests;
  } steps[] = {
      // The folders' change number, then the folder's: "2_Sales" is not
      // listed yet; "1_Design" and then "2_Sales" are unchanged.
      {2, 1, {23, 22, 12}},
      {1, 2, {23, 22}},
      {2, 1, {23, 22}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.folder);
    const std::size_t before = RequestCount();
    ASSERT_TRUE(tb::ChooseDialogPopupItem(M()->dialog, kT0Folder, s.folder));
    ASSERT_TRUE(Loop([&] { return M()->folderValue[0] == s.folder && RequestCount() > before && Idle(); }));
    EXPECT_EQ(Requests(before), s.requests);
    EXPECT_EQ(CLGetCount(M()->tab0File), s.rows);
  }
}

// A person quicker than two boxes that take 1.5 s over every answer: a tab
// change, a choice of the other box or Renew, alone or two of them in
// either order, while each of the lists is read (a change number or the
// list itself, on the first page and on the box's own job list). Once the
// window is idle (and Renew pressed when it was stopped, which leaves it
// empty), it shows the lists as the chosen box holds them; no message was
// needed and every request either box logged was one it can answer. A
// job's information or page picture broken off so is fetched again.
TEST_F(HoldWindow, NoOrderOfClicksAgainstASlowBoxLeavesTheWindowShowingWhatTheBoxDoesNotHold) {
  testsupport::DrawnTextReport report;  // the tabs are found as drawn
  auto job = [](UInt32 folder, const char* name, bool listed = false) {
    pboxemu::HeldJob j;
    j.folder = folder, j.name = name, j.owner = "alice", j.size = 1536, j.listed = listed;
    return j;
  };
  const std::vector<pboxemu::HeldFolder> folders[] = {{{200, "2_Sales", 0, 0}, {100, "1_Design", 0, 0}},
                                                      {{7, "Archive", 0, 0}}};
  const std::vector<pboxemu::HeldJob> jobs[] = {
      {job(100, "plan.txt"), job(200, "budget.xls"), job(100, "notes.txt"), job(100, "queued.prn", true)},
      {job(7, "old.txt"), job(7, "older.txt"), job(7, "waiting.prn", true)}};
  auto& h = emu_.Hold();
  for (int b = 0; b < 2; ++b) AddHoldBox(0xA3);
  h.Enable();
  for (int b = 0; b < 2; ++b) {
    h.SetNewer(b, true);
    for (const auto& f : folders[b]) h.AddFolder(b, f);
    for (const auto& j : jobs[b]) h.AddJob(b, j);
  }
  std::string err;
  ASSERT_TRUE(emu_.Start(&err)) << err;
  StartAndChooseFirstBox();
  for (int b = 0; b < 2; ++b) h.SetFault(b, {pboxemu::HoldFault::Late, 0, 0, -1, 0, 0, 90});

  auto chosen = [&] { return M()->deviceAddr == emu_.BoxAddress(1) ? 1 : 0; };
  auto settle = [&] { return Loop([&] { return Idle(); }, 15000, 30); };
  // Each page's (from 1) folder pop-up and Renew.
  const DialogItemIndex pops[] = {0, kT0Folder, kT1Folder}, renews[] = {0, kT0Renew, kT1Renew, kT2Renew};
  // The page's folder pop-up (the chosen folder marked) and job list.
  auto shown = [&] {
    std::string out;
    const std::vector<std::string> items =
        M()->curTab == 3 ? std::vector<std::string>{} : PopupTexts(pops[M()->curTab]);
    for (std::size_t i = 0; i < items.size(); ++i)
      out += items[i] + (SInt32(i + 1) == GetControl32BitValue(Item(pops[M()->curTab])) ? "* " : " ");
    for (const std::string& n : SortedRows(std::array{M()->tab0File, M()->tab1HMFile, M()->tab2Job}[M()->curTab - 1]))
      out += "| " + n;
    return out;
  };
  // The same as the box holds it: its folders by name, the first chosen
  // (each choice of a box starts from its first folder), and that
  // folder's jobs; on the third page its own job list.
  auto held = [&](int box) {
    std::string out;
    std::vector<std::string> rows;
    auto fs = h.Folders(box);
    std::ranges::sort(fs, {}, &pboxemu::HeldFolder::name);
    for (std::size_t i = 0; i < fs.size() && M()->curTab != 3; ++i) out += fs[i].name + (i == 0 ? "* " : " ");
    for (const auto& j : h.Jobs(box))
      if (M()->curTab == 3 ? j.listed : !j.listed && !fs.empty() && j.folder == fs[0].id) rows.push_back(j.name);
    std::ranges::sort(rows);
    for (const std::string& n : rows) out += "| " + n;
    return out;
  };
  // Every request a box logged that it cannot answer: a list or change
  // number of a kind it does not know, or of a folder it does not hold.
  auto invalid = [&](int box) {
    std::vector<std::string> out;
    const auto fs = h.Folders(box);
    for (const auto& r : h.Requests(box)) {
      if (r.size() < 3 || (r[0] << 8 | r[1]) + 2u != r.size()) {
        out.push_back("a cut frame");
      } else if (r[2] == VFMP_LIST || r[2] == VFMP_CHANGE) {
        const UInt8 kind = r.back();
        const UInt32 folder = r.size() == 16 ? VFMPGet32(&r[7]) : 0;
        const bool known = std::ranges::any_of(fs, [&](const auto& f) { return f.id == folder; });
        if (kind < 1 || kind > 3 || (kind == 2) != (r.size() == 16) || (kind == 2 && !known))
          out.push_back("code " + std::to_string(r[2]) + " kind " + std::to_string(kind) + " folder " +
                        std::to_string(folder));
      }
    }
    return out;
  };

  // A click on the tab (from 1) as drawn.
  auto clickTab = [&](int to) {
    int i = 0;
    for (const auto& t : testsupport::ClickTargets(M()->dialog))
      if (t.kind == testsupport::ClickTarget::Kind::kTab && ++i == to) {
        ASSERT_TRUE(tb::ClickInWindow(GetDialogWindow(M()->dialog), t.centre()));
      }
    Pass();
  };
  // The clicks: T a tab (the next page: the second reads what the first
  // does, the third the box's own list), B the tab back to the page left,
  // D the other box, R Renew (Stop while a list is read).
  int from = 1;
  auto act = [&](char a) {
    if (a == 'D') {
      ASSERT_TRUE(tb::ChooseDialogPopupItem(M()->dialog, kItemDevice, MenuItemIndex(2 - chosen())));
    } else if (a == 'R') {
      ASSERT_TRUE(tb::ClickDialogItem(M()->dialog, renews[M()->curTab]));
    } else {
      const int to = a == 'B' ? from : M()->curTab % 3 + 1;
      from = M()->curTab;
      clickTab(to);
      return;
    }
    Pass();
  };
  // The reads: the folders' change number and list, the first folder's,
  // on the first page; the box's own list's on the third.
  const struct {
    int tab;
    std::vector<int> codes;
  } reads[] = {{1, {23, 13, 22, 12}}, {3, {21, 11}}};
  for (const auto& read : reads)
    for (std::size_t at = 0; at < read.codes.size(); ++at)
      for (const std::string order : {"T", "D", "R", "TB", "TD", "DT", "TR", "RT", "DR", "RD"}) {
        SCOPED_TRACE("page " + std::to_string(read.tab) + ", read " + std::to_string(read.codes[at]) + ", " + order);
        if (M()->curTab != read.tab) {
          clickTab(read.tab);
          ASSERT_TRUE(settle());
        }
        ASSERT_EQ(M()->curTab, read.tab);
        // The box's lists change: each is read whole again.
        const int box = chosen();
        h.Touch(box);
        const std::size_t before = h.Requests(box).size();
        act('R');
        ASSERT_TRUE(Loop([&] { return h.Requests(box).size() > before + at; }, 15000, 10));
        const auto r = h.Requests(box)[before + at];
        ASSERT_EQ(r[2] * 10 + r.back(), read.codes[at]);
        for (char a : order) act(a);
        ASSERT_TRUE(settle());
        EXPECT_FALSE(MessageShown()) << AnswerMessage();
        if (M()->statusText == HoldText(&M()->eng, "MESSAGE", "STR007=")) {
          // Stopped: nothing of either box is shown; Renew reads it.
          EXPECT_EQ(shown(), "");
          act('R');
          ASSERT_TRUE(settle());
          EXPECT_FALSE(MessageShown()) << AnswerMessage();
        }
        EXPECT_EQ(shown(), held(chosen()));
        EXPECT_NE(M()->eng.busy, 2);
      }

  // A job's information, then its page picture, broken off by a tab change
  // and back: once the first page has read its lists, the detail and the
  // preview are those of the job selected.
  if (M()->curTab != 1) clickTab(1);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(M()->bPreview);
  for (const HoldCommand during : {CMD_INFO, CMD_THUMBNAIL}) {
    SCOPED_TRACE(during);
    const SInt16 row = during == CMD_INFO ? 0 : 1;
    ClickInItem(M()->dialog, kT0List, 18 + 18 * row + 9, 40);
    ASSERT_TRUE(Loop([&] { return M()->eng.current == during && M()->eng.running; }, 15000, 10));
    act('T');
    act('B');
    ASSERT_TRUE(settle());
    EXPECT_FALSE(MessageShown()) << AnswerMessage();
    ASSERT_EQ(CLGetCount(M()->tab0Info), 6);
    EXPECT_EQ(CellText(M()->tab0Info, 0, 1), CellText(M()->tab0File, row));
    ASSERT_EQ(GetCountPtrList(M()->eng.thumbs), 1);
    EXPECT_NE(static_cast<THUMB_ENTRY*>(GetPtrList(M()->eng.thumbs, 0))->picture, nullptr);
  }
  for (int b = 0; b < 2; ++b) EXPECT_EQ(invalid(b), std::vector<std::string>{}) << "box " << b;
  for (int b = 0; b < 2; ++b) h.SetFault(b, {});
}

}  // namespace

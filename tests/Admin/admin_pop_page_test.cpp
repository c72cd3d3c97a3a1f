// The POP page and its account detail dialog, loaded directly (no tab
// offers them) over synthetic settings tables.
#include <gtest/gtest.h>

#include <string>

#include "506Q_Lib/DialogItems.h"
#include "Admin/AdminApp.h"
#include "Admin/PopPage.h"
#include "Admin/SetupBind.h"
#include "Admin/SetupWindow.h"
#include "admin_harness.h"
#include "common/Context.h"
#include "pboxemu/settings.h"
#include "toolbox/events.h"
#include "toolbox/resources.h"
#include "toolbox/testdriver.h"

namespace {

// Fixture for the POP page. SetUp loads the resources, adds the dialog check commands, grants
// menu-change authority and clears the setup-cancel flag. Each test then calls Open to build its
// settings and load the page.
class PopPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(admintest::LoadForLoopbackSearch(60));
    admintest::AddDialogCheckCommands();
    MenuChangeAuthority = 1;
    gbSetupCancel = 0;
  }
  // Builds the POP settings table: the use switch (optional), the interval, the time zone, and
  // user 1's account variables. It points the tables at that settings table, sets TypeBit, and
  // then opens and loads the page. TypeBit must be set before Setup_POP_Load_Value, because the
  // first test shows the use box depends on it.
  void Open(bool withUse, UInt16 typeBit) {
    pboxemu::SettingsBuilder b;
    // Without withUse, variable 0x2001 is absent from the table, and the first test expects the
    // use box to be hidden.
    if (withUse) b.Enum(0x2001, {"ENABLE", "DISABLE"}, 1, "POP ");
    // Limits are 1 to 60, so the later entry of 61 is out of range.
    b.Number('B', 0x2005, 10, 1, 60, "INTV");
    b.String('E', 0x2002, 16, "+0900", "TZ  ");
    b.Enum(0x2101, {"ENABLE", "DISABLE"}, 0, "U1  ");
    b.String('E', 0x2102, 32, "pop.example.com", "PSRV");
    b.Number('W', 0x2103, 110, 1, 65535, "PPRT");
    b.String('E', 0x2104, 32, "user", "PLOG");
    // The password comes from pass_, so a test can store an unusual one by setting pass_ before
    // calling Open.
    b.String('X', 0x2105, 16, pass_.c_str(), "PPAS");
    b.Number('B', 0x2107, 0, 0, 1, "APOP");
    b.Number('B', 0x2108, 1, 0, 1, "DELE");
    b.Number('W', 0x210B, 100, 1, 9999, "SIZE");
    b.String('E', 0x210C, 32, "", "FILT");
    // blocks_ is a fixture member, so the table stays alive for the whole test until TearDown
    // clears the tables.
    blocks_ = b.Build();
    admintest::PointTablesAt(blocks_);
    TypeBit = typeBit;
    d = admintest::PageDialog(kPopPageID);
    ASSERT_NE(d, nullptr);
    Setup_POP_Load_Value(d);
  }
  // The dialog is disposed first, then queued events are flushed and the globals, tables, network,
  // clock and resources are reset, so the next test starts clean.
  void TearDown() override {
    if (d) DisposeDialog(d);
    FlushEvents(everyEvent, 0);
    TypeBit = 0;
    admintest::ClearTables();
    DeinitNetwork();
    tb::UseVirtualClock(false);
    tb::ResetResources();
  }
  // Runs the account dialog of user 1 from its button, driven by script.
  void Account(const std::string& script) {
    // The script must be loaded before the button is handled, because the dialog's modal loop
    // reads its events from it. The script must have run out by the time the handler returns.
    tb::LoadScriptText(script);
    EventRecord e{};
    // Item 17 is user 1's account button, the same index that Load_Value_POP_Detail and
    // Get_Value_POP_Detail take below.
    EXPECT_TRUE(Setup_POP_Item_Select(d, &e, 17));
    EXPECT_FALSE(tb::ScriptRunning());
  }
  std::string pass_ = "pw";
  pboxemu::SettingsBlocks blocks_;
  DialogRef d = nullptr;
};

TEST_F(PopPage, UseBoxFollowsTheOfferedTransports) {
  struct Case {
    bool withUse;
    UInt16 typeBit;
    bool boxShown;
    short box;
    std::string stored;  // 2001 after the page is left with the box ticked on
  };
  // Three cases. With bit 0x0001 the box shows unticked and stores ENABLE once ticked. With no
  // transport bit it shows ticked and stores DISABLE. Without the variable it is hidden and
  // nothing is stored.
  for (const Case& c : {Case{true, 0x0001, true, 0, "ENABLE"}, Case{true, 0x0000, true, 1, "DISABLE"},
                        Case{false, 0x0001, false, 0, ""}}) {
    Open(c.withUse, c.typeBit);
    Rect r;
    Get_Dialog_Item_Rect(d, 6, &r);
    // Hidden items are moved far to the right, so a left edge of 16384 or more means the item is
    // not shown.
    EXPECT_EQ(r.left < 16384, c.boxShown) << c.typeBit;  // hidden items move far right
    EXPECT_EQ(Get_Item_Value(d, 6), c.box);
    EXPECT_EQ(tb::DialogItemText(d, 9), "10");
    EXPECT_EQ(tb::DialogItemText(d, 12), "+0900");
    EXPECT_EQ(tb::DialogItemText(d, 13), "ON");
    EXPECT_EQ(tb::DialogItemText(d, 14), "OFF");
    // The box is ticked before the page is left, so the stored value in each case comes from a
    // ticked box.
    Set_Item_Value(d, 6, 1);
    EXPECT_TRUE(Setup_POP_Get_Value(d));
    if (c.withUse) {
      EXPECT_EQ(admintest::Shown(0x2001), c.stored);
    }
    // d is nulled after each dispose, so TearDown does not dispose the same dialog twice.
    DisposeDialog(d);
    d = nullptr;
  }
}

TEST_F(PopPage, RefusedIntervalKeepsThePageAndWhatCameBefore) {
  // The interval of 61 is over its limit of 60. The Return pressed beforehand dismisses the alert.
  Open(true, 0x0001);
  Set_Item_Value(d, 6, 1);
  Set_Item_Text(d, 9, "61");
  Set_Item_Text(d, 12, "+0100");
  tb::PressNamedKey("Return");
  EXPECT_FALSE(Setup_POP_Get_Value(d));
  // The values are taken in order, so the use switch is already written when the interval is
  // refused. The interval and the time zone keep their earlier values.
  EXPECT_EQ(admintest::Shown(0x2001), "ENABLE");  // written before the refusal
  EXPECT_EQ(admintest::Shown(0x2005), "10");
  // String values read back quoted, numbers unquoted.
  EXPECT_EQ(admintest::Shown(0x2002), "\"+0900\"");
}

TEST_F(PopPage, DetailDialogWritesItsValuesOnOk) {
  Open(true, 0x0001);
  // A behind-window of -1 places the dialog in front of all other windows.
  DialogRef detail = GetNewDialog(kPopDetailDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(detail, nullptr);
  // The detail dialog shows the table's values: APOP 0, delete 1, size 100.
  Load_Value_POP_Detail(detail, 17);
  EXPECT_EQ(Get_Item_Value(detail, 4), 0);
  EXPECT_EQ(Get_Item_Value(detail, 6), 1);
  EXPECT_EQ(tb::DialogItemText(detail, 9), "100");
  Set_Item_Value(detail, 4, 1);
  Set_Item_Value(detail, 6, 0);
  Set_Item_Text(detail, 9, "2048");
  Set_Item_Text(detail, 11, "invoice");
  // The edits are written to variables 0x2107, 0x2108, 0x210B and 0x210C.
  EXPECT_EQ(Get_Value_POP_Detail(detail, 17), 1);
  EXPECT_EQ(admintest::Shown(0x2107), "1");
  EXPECT_EQ(admintest::Shown(0x2108), "0");
  EXPECT_EQ(admintest::Shown(0x210B), "2048");
  EXPECT_EQ(admintest::Shown(0x210C), "\"invoice\"");
  EXPECT_EQ(Get_Value_POP_Detail(detail, 5), 1);  // not an account button: nothing to take
  DisposeDialog(detail);
}

TEST_F(PopPage, AccountDialogKeepsDetailValuesAndMaskedKeysAcrossTheDetailDialog) {
  Open(true, 0x0001);
  // The detail dialog as drawn: the filter group framed in grey, its title
  // over the frame.
  admintest::ScriptChecks().push_back([] {
    DialogRef detail = tb::FindDialogByTitle("Account Details");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(admintest::FramedAt(detail, 12, 0));
    EXPECT_EQ(admintest::InkOf(detail, 13), admintest::Ink::kBlack);
  });
  // Password keys, the detail dialog accepted, more password keys, Cancel.
  Account(
      "wait-window \"POP User 1\"\nclick-item \"POP User 1\" 11\ntype ab\nadvance 60\n"
      "click-item \"POP User 1\" 14\nwait-window \"Account Details\"\nwait 5\ncheck\n"
      "click-item \"Account Details\" 4\n"
      "advance 60\nclick-item \"Account Details\" 1\nwait-window \"POP User 1\"\ntype c\n"
      "expect-item-text \"POP User 1\" 11 *****\nadvance 60\nclick-item \"POP User 1\" 2\n");
  // The password buffer gathers every typed key, even across the detail dialog: "pw", then "ab",
  // then "c" gives "pwabc".
  EXPECT_STREQ(PUserPassBuff, "pwabc");
  EXPECT_EQ(admintest::Shown(0x2107), "1");  // the detail dialog wrote it
  auto stored = [] {
    char out[256];
    Get_Context_String(0x2105, out);
    return std::string(out);
  };
  // The stored password still reads "pw", though the detail dialog's value was kept.
  EXPECT_EQ(stored(), "pw");  // Cancel wrote nothing of its own
  EXPECT_EQ(tb::DialogItemText(d, 13), "ON");
  // OK takes the masked password and the rest.
  Account(
      "wait-window \"POP User 1\"\nclick-item \"POP User 1\" 11\ntype z\nadvance 60\n"
      "type-item \"POP User 1\" 13 5\nadvance 60\nclick-item \"POP User 1\" 1\n");
  EXPECT_EQ(stored(), "pwz");
  EXPECT_EQ(admintest::Shown(0x2103), "1105");
}

TEST_F(PopPage, AccountDialogByKeyboardStoresWhatItShows) {
  // The account dialog walked with Tab and Shift-Tab, left with Return: the
  // password typed over, its Delete, its stars, and every field stored.
  Open(true, 0x0001);
  // Each entry gives a dialog item, its variable and the text typed. The password entry's text
  // ends in a backspace, which deletes its X, and carries extra text and a flag. FinalText gives
  // the text each field should end with.
  const std::vector<admintest::WalkField> fields = {
      {7, 0x2102, "pop.test"}, {9, 0x2104, "login"}, {11, 0x2105, "secretX\b", "k3y", true}, {13, 0x2103, "995"}};
  // The walk starts from field 0, and Return accepts the dialog, which then takes every field.
  Account("wait-window \"POP User 1\"\n" + admintest::WalkScript("POP User 1", fields, 0) + "key Return\n");
  for (const admintest::WalkField& f : fields) {
    char stored[256];
    // The port is stored as a number, so it is read with Get_Context_Int; the rest are strings.
    if (f.var == 0x2103)
      Get_Context_Int(f.var, stored);
    else
      Get_Context_String(f.var, stored);
    EXPECT_EQ(stored, admintest::FinalText(f)) << "variable " << f.var;
  }
}

TEST_F(PopPage, AStoredPasswordWithAControlCharacterGoesBackUntouchedAndIsRefusedOnceTyped) {
  pass_ = "p\x01";
  Open(true, 0x0001);
  const std::string w = "wait-window \"POP User 1\"\n", ok = "click-item \"POP User 1\" 1\n";
  // The first run edits only the server field, and OK is accepted with the control-character
  // password left as it was.
  Account(w + "type-item \"POP User 1\" 7 x\nadvance 60\n" + ok);
  EXPECT_EQ(admintest::Shown(0x2102), "\"pop.example.comx\"");
  // The second run types into the password. OK is refused with an alert titled VEMO-ADMIN, the
  // alert is dismissed, and Cancel closes the account dialog.
  Account(w + "click-item \"POP User 1\" 11\ntype z\n" + ok + "wait-window VEMO-ADMIN\nclick-item VEMO-ADMIN 1\n" + w +
          "advance 60\nclick-item \"POP User 1\" 2\n");
  char stored[256];
  Get_Context_String(0x2105, stored);
  // After the refused edit and the Cancel, the stored password still holds the control character.
  EXPECT_STREQ(stored, "p\x01");
}

}  // namespace

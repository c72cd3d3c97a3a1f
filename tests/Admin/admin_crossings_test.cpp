// The administration program's rows of the crossings table
// (tests/support/box_names.h), each driven with every name of the names
// table in English and in Japanese against an emulated box: what the
// program shows, what SAVE EEP_DATA then carries, a text left as it was
// going back as the box's bytes, and a typed one the setting cannot take
// refused with its field's label before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Admin/AdminApp.h"
#include "Admin/MainWindow.h"
#include "Admin/SearchDialog.h"
#include "Admin/SystemStatus.h"
#include "admin_harness.h"
#include "atalk_harness.h"
#include "box_names.h"
#include "common/IniFile.h"
#include "settle.h"
#include "toolbox/lists.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"

namespace {

using testsupport::BoxName;
using testsupport::BoxNames;
using Param = testsupport::CrossingParam;

constexpr UInt16 kPrinterName = 0x1111, kSmtp = 0x2801, kMailOn = 0xEA10, kReplyTo = 0xEA12, kAuthenOn = 0xEA16,
                 kAuthenUser = 0xEA17, kSubject = 0xEA19;

class AdminCrossings : public admintest::LoopbackProgramTest, public ::testing::WithParamInterface<Param> {
 protected:
  AdminCrossings()
      : LoopbackProgramTest(std::get<1>(GetParam()) == testsupport::kJapanese ? "Japanese" : "English"),
        lang_(std::get<1>(GetParam())) {}
  void TearDown() override {
    for (SYSTEM_WND_INFO& s : SystemTbl)
      if (s.using_) Exit_System_Dialog(s.dlg);
    if (DialogRef d = Get_Open_Setup_Dialog()) Close_Setup_Dialog(d);
    admintest::EndProgram(emu);
  }

  // One box of the model with every settings page (QSV-E), started.
  void StartBox() {
    pboxemu::BoxSpec s;
    s.model = pboxemu::Model::QSV_E;
    emu.AddBox(s);
    std::string err;
    ASSERT_TRUE(emu.Start(&err)) << err;
  }
  // The box holds these values (as it would once another client wrote them).
  void Hold(const std::vector<std::pair<UInt16, std::string>>& values) {
    pboxemu::SettingsBlocks b = emu.Settings(0);
    b.image = emu.Image(0);
    admintest::PointTablesAt(b);
    char msg[kCtxMessageSize];
    for (const auto& [var, text] : values) ASSERT_GE(context_set_varid(var, text.c_str(), msg, sizeof msg), 0) << msg;
    admintest::ClearTables();
    emu.SetSettings(0, b);
  }
  // The bytes the box holds for a string setting.
  std::string Held(UInt16 var) {
    pboxemu::SettingsBlocks b = emu.Settings(0);
    b.image = emu.Image(0);
    admintest::Tables t(b);
    char out[256] = "";
    Get_Context_String(var, out);
    return out;
  }
  int Saves() { return emu.Executed(0, "SAVE EEP_DATA"); }

  void Open(const char* tab) {
    ASSERT_NE(open(0), nullptr);
    ASSERT_TRUE(admintest::ClickSetupTab(admintest::SetupTabIndex(tab))) << tab;
    pump();
  }
  // The alerts to come, answered by item; the script must be through.
  static std::string Answers(const std::string& items) {
    std::string s;
    for (char c : items) s += std::string("wait-window VEMO-ADMIN\nclick-item VEMO-ADMIN ") + c + "\n";
    return s;
  }
  static std::string Ini(const char* section, const char* key) {
    char text[256] = "";
    Load_File_To_CstringEx(section, key, text, sizeof text, IniFileName);
    return text;
  }
  // OK on the settings window with its changes: saved (the question and
  // the restart answered), or refused with the label's message (the window
  // stays, and Cancel then leaves it with nothing to discard). Nothing is
  // sent for a refusal.
  void Ok(bool saved, const char* labelKey = "") {
    const int before = Saves();
    tb::LoadScriptText(Answers(saved ? "12" : "1"));
    click(1);
    EXPECT_FALSE(tb::ScriptRunning());
    if (!saved) {
      EXPECT_NE(tb::ParamTextValue(0).find(Ini("[LABEL]", labelKey)), std::string::npos) << tb::ParamTextValue(0);
      if (Get_Open_Setup_Dialog()) click(2);
    }
    EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
    EXPECT_EQ(Saves(), before + (saved ? 1 : 0));
  }
  // A string setting ("E") takes printable ASCII only: anything else
  // typed is refused whether the encoding holds it or not.
  static bool SettingTakes(const BoxName& n) { return testsupport::IsAscii(n.typed); }
  void SubDialogText(const char* titleKey, short button, short field, UInt16 var, const BoxName& n,
                     const std::optional<std::string>& written, const char* labelKey, std::function<void()> check);

 public:
  void BoxList();
  void SettingString();
  void PortNames();
  void SmtpFields();
  void SmtpUntouchedOk();
  void SmtpAuthenUser();
  void MailForm();
  void SystemStatus();
  void Zones();

 protected:
  int lang_;
};

void AdminCrossings::BoxList() {
  for (const BoxName& n : BoxNames()) {
    pboxemu::BoxSpec d;
    d.name = n.held;
    emu.AddBox(d);
  }
  std::string err;
  ASSERT_TRUE(emu.Start(&err)) << err;
  ASSERT_EQ(Open_Main_Window(), 1);
  for (int i = 0; i < 5; ++i) {
    ottest::Settle(emu, [] { Update_Main_Dialog(); });
    tb::AdvanceTicks(31);
  }
  Update_Main_Dialog();
  ASSERT_EQ(CLGetCount(mainTbl.pservList), int(BoxNames().size()));
  for (const BoxName& n : BoxNames()) EXPECT_GE(admintest::MainListRow(n.shown[lang_]), 0) << n.what;
}

void AdminCrossings::SettingString() {
  StartBox();
  auto clock = ottest::SettledClock(emu);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    Hold({{kPrinterName, n.held}});
    Open("General");
    EXPECT_EQ(text(16), n.shown[lang_]);
    click(1);  // nothing changed: no question, nothing saved
    EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
    EXPECT_EQ(Held(kPrinterName), n.held);
    Open("General");
    retype(16, n.typed);
    // A refused name is told and the page goes on: the box keeps its bytes.
    const bool takes = SettingTakes(n);
    Ok(takes, "GEN_PRINTER_NAME=");
    EXPECT_EQ(Held(kPrinterName), takes ? n.typed : n.held);
  }
}

void AdminCrossings::PortNames() {
  StartBox();
  auto clock = ottest::SettledClock(emu);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    std::vector<UInt8> list(1 + 2 * 32, 0);
    list[0] = 2;
    std::memcpy(&list[1], n.held.data(), n.held.size());
    std::memcpy(&list[33], "system", 6);
    emu.SetCommandReply(0, "GET PORT_NAME", list);
    Open("General");
    MenuRef m = GetControlPopupMenuHandle(Item_Control(Get_Open_Setup_Dialog(), 18));
    ASSERT_NE(m, nullptr);
    Str255 item;
    GetMenuItemText(m, 1, item);
    EXPECT_EQ(pstr::str(item), n.shown[lang_]);
    click(2);
    EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
  }
}

void AdminCrossings::SmtpFields() {
  StartBox();
  auto clock = ottest::SettledClock(emu);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    Hold({{kSmtp, "ENABLE"}, {kMailOn, "ENABLE"}, {kReplyTo, n.held}});
    Open("SMTP");
    EXPECT_EQ(text(16), n.shown[lang_]);
    retype(16, n.typed);
    Ok(SettingTakes(n), "REPLYTOADDR=");
    EXPECT_EQ(Held(kReplyTo), SettingTakes(n) ? n.typed : n.held);
  }
}

void AdminCrossings::SmtpUntouchedOk() {
  StartBox();
  auto clock = ottest::SettledClock(emu);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    // The texts of both groups as another client wrote them; SMTP off, the
    // page never shown: its record is written back all the same.
    std::vector<std::pair<UInt16, std::string>> values{{kPrinterName, "P"}};
    for (UInt16 var : {0xEA11, 0xEA12, 0xEA13, 0xEA14, 0xEA21, 0xEA22, 0xEA23, 0xEA24}) values.push_back({var, n.held});
    Hold(values);
    Open("General");
    retype(16, "Q");
    Ok(true);
    EXPECT_EQ(Held(kPrinterName), "Q");
    for (UInt16 var : {0xEA11, 0xEA12, 0xEA13, 0xEA14, 0xEA21, 0xEA22, 0xEA23, 0xEA24}) EXPECT_EQ(Held(var), n.held);
  }
}

// A sub-dialog of the SMTP page (opened by its button) over a text the box
// holds in var: shown (check, run inside the dialog), its OK as it opened
// leaving the box's bytes, and a typed text in the field written as
// `written` or refused with the label (the dialog then left by Cancel, with
// nothing to save).
void AdminCrossings::SubDialogText(const char* titleKey, short button, short field, UInt16 var, const BoxName& n,
                                   const std::optional<std::string>& written, const char* labelKey,
                                   std::function<void()> check) {
  const std::string title = "\"" + Ini("[TITLE]", titleKey) + "\"";
  Open("SMTP");
  admintest::ScriptChecks().push_back(std::move(check));
  tb::LoadScriptText("wait-window " + title + "\ncheck\nclick-item " + title + " 1\n");
  click(button);
  EXPECT_FALSE(tb::ScriptRunning());
  click(1);
  EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
  EXPECT_EQ(Held(var), n.held);
  Open("SMTP");
  const std::string typing = "wait-window " + title + "\nclick-item " + title + " " + std::to_string(field) +
                             "\nkey a cmd\ntype " + n.typed + "\nclick-item " + title + " 1\n";
  tb::LoadScriptText(typing + (written ? "" : Answers("1") + "click-item " + title + " 2\n"));
  click(button);
  EXPECT_FALSE(tb::ScriptRunning());
  if (written) {
    Ok(true);
  } else {
    EXPECT_NE(tb::ParamTextValue(0).find(Ini("[LABEL]", labelKey)), std::string::npos);
    click(1);
    EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
  }
  EXPECT_EQ(Held(var), written ? *written : n.held);
}

void AdminCrossings::SmtpAuthenUser() {
  StartBox();
  auto clock = ottest::SettledClock(emu);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    Hold({{kSmtp, "ENABLE"}, {kMailOn, "ENABLE"}, {kAuthenOn, "ENABLE"}, {kAuthenUser, n.held}});
    SubDialogText("SMTP_AUTHEN1=", 23, 6, kAuthenUser, n,
                  SettingTakes(n) ? std::optional<std::string>(n.typed) : std::nullopt, "SMTPAUTH_USER=", [&] {
                    DialogRef d = tb::FindDialogByTitle(Ini("[TITLE]", "SMTP_AUTHEN1="));
                    EXPECT_EQ(tb::DialogItemText(d, 6), n.shown[lang_]);
                  });
  }
}

void AdminCrossings::MailForm() {
  Init_MLTE_Item();
  StartBox();
  auto clock = ottest::SettledClock(emu);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    Hold({{kSmtp, "ENABLE"}, {kMailOn, "ENABLE"}, {kSubject, n.held}});
    // The form takes any text the encoding holds.
    SubDialogText("FORM_PRINTER=", 12, 5, kSubject, n, n.written[lang_], "SUBJECT=", [&] {
      Handle h = nullptr;
      ASSERT_EQ(TXNGetDataEncoded(SendForm_Field(0), kTXNStartOffset, kTXNEndOffset, &h, kTXNTextData), noErr);
      EXPECT_EQ(std::string(*h, std::size_t(GetHandleSize(h))), n.shown[lang_]);
      DisposeHandle(h);
    });
  }
  Terminate_MLTE_Item();
}

void AdminCrossings::SystemStatus() {
  StartBox();
  auto clock = ottest::SettledClock(emu);
  int slot = 0;
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    const std::string reply = std::string("\0\0", 2) + "Status\r\nName: " + n.held + "\r\n";
    emu.SetCommandReply(0, "GET STATUS:PORT1", std::vector<UInt8>(reply.begin(), reply.end()));
    PBOXinfo b = admintest::BoxInfo(emu, 0);
    ASSERT_EQ(Open_System_Window(&b), 1);
    for (slot = 0; slot < kSystemWindowMax && !SystemTbl[slot].using_; ++slot) {
    }
    ASSERT_LT(slot, kSystemWindowMax);
    ListHandle list = SystemTbl[slot].hList;
    char cell[256];
    SInt16 len = sizeof cell;
    LGetCell(cell, &len, Cell{1, 0}, list);
    EXPECT_EQ(std::string(cell, std::size_t(len)), "Name: " + n.shown[lang_]);
    Exit_System_Dialog(SystemTbl[slot].dlg);
  }
}

void AdminCrossings::Zones() {
  // The search settings are saved into a suite and preferences of the test's own.
  const testsupport::TempDir home;
  const testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").c_str());
  std::filesystem::create_directories(tb::PreferencesFolderPath());
  admintest::PlaceProgramIn(home.path());
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    atalktest::AppleTalkEnv env("myzone = Office\nzone = Office\nzone = " + n.held + "\n");
    ConfigData.Protocol_2 = 1;
    ConfigData.choiceNetworkzone = 0;
    ASSERT_EQ(Open_Configuration(), 1);
    DialogRef d = Get_Open_Config_Dialog();
    ASSERT_TRUE(admintest::ClickTab(configTbl.tabData, GetDialogWindow(d), 1));
    pump();
    ASSERT_NE(configTbl.zoneList, nullptr);
    SInt16 row = -1;
    for (SInt16 r = 0; r < CLGetCount(configTbl.zoneList); ++r) {
      Str255 text;
      SInt16 len = sizeof text - 1;
      CLGetCellOne(configTbl.zoneList, text, &len, Cell{r, 0});
      if (pstr::str(text) == n.shown[lang_]) row = r;
    }
    ASSERT_GE(row, 0) << "the zone is not listed as the language reads it";
    // That zone chosen: the search asks for it as the network named it.
    EventRecord e{};
    e.what = mouseDown;
    Handle_Config_Select_Item(d, &e, 10);
    CLClearSelect(configTbl.zoneList, nullptr);
    CLSetSelect(configTbl.zoneList, Cell{row, 0}, true, false);
    EXPECT_EQ(Exit_Config_Dialog(d, 1), 1);
    EXPECT_EQ(ConfigData.choiceNetworkzone, 1);
    EXPECT_EQ(std::string(ConfigData.SearchZoneName), n.held);
  }
  admintest::PlaceProgramIn("");
}

TEST_P(AdminCrossings, EveryNameCrossesAsTheLanguagesEncodingHasIt) {
  static const std::map<std::string, void (AdminCrossings::*)()> drivers = {
      {"BoxList", &AdminCrossings::BoxList},
      {"SettingString", &AdminCrossings::SettingString},
      {"PortNames", &AdminCrossings::PortNames},
      {"SmtpFields", &AdminCrossings::SmtpFields},
      {"SmtpUntouchedOk", &AdminCrossings::SmtpUntouchedOk},
      {"SmtpAuthenUser", &AdminCrossings::SmtpAuthenUser},
      {"MailForm", &AdminCrossings::MailForm},
      {"SystemStatus", &AdminCrossings::SystemStatus},
      {"Zones", &AdminCrossings::Zones},
  };
  testsupport::RunCrossing(this, drivers, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Crossings, AdminCrossings, testsupport::CrossingParams(testsupport::Program::Admin),
                         testsupport::CrossingName);

}  // namespace

// The administration program's rows of the crossings table
// (tests/support/box_names.h), each driven with every name of the names
// table in English and in Japanese against an emulated box: what the
// program shows, what SAVE EEP_DATA then carries, a text left as it was
// going back as the box's bytes, and a typed one the setting cannot take
// refused with its field's label before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Admin/SystemStatus.h"
#include "admin_harness.h"
#include "atalk_harness.h"
#include "box_names.h"
#include "common/IniFile.h"
#include "toolbox/lists.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"

namespace {

using testsupport::BoxName;
using testsupport::BoxNames;
using Values = std::vector<std::pair<UInt16, std::string>>;

constexpr UInt16 kPrinterName = 0x1111, kReplyTo = 0xEA12, kAuthenUser = 0xEA17, kSubject = 0xEA19;
const Values kSmtpOn = {{0x2801, "ENABLE"}, {0xEA10, "ENABLE"}};

// What a sub-dialog shows in its field: the dialog item's text; the mail
// form's first subject, as its text object holds it.
std::string ItemText(const std::string& title, short field) {
  return tb::DialogItemText(tb::FindDialogByTitle(title), field);
}
std::string FormSubject(const std::string&, short) {
  Handle h = nullptr;
  EXPECT_EQ(TXNGetDataEncoded(SendForm_Field(0), kTXNStartOffset, kTXNEndOffset, &h, kTXNTextData), noErr);
  const std::string text = h ? std::string(*h, std::size_t(GetHandleSize(h))) : "";
  DisposeHandle(h);
  return text;
}

class AdminCrossings : public admintest::LoopbackProgramTest,
                       public ::testing::WithParamInterface<testsupport::CrossingParam> {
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

  // Drives each name in turn against one box of the model with every
  // settings page (QSV-E), started, on a settled clock.
  void ForEachName(const std::function<void(const BoxName&)>& drive) {
    pboxemu::BoxSpec s;
    s.model = pboxemu::Model::QSV_E;
    emu.AddBox(s);
    std::string err;
    ASSERT_TRUE(emu.Start(&err)) << err;
    auto clock = ottest::SettledClock(emu);
    for (const BoxName& n : BoxNames()) {
      SCOPED_TRACE(n.what);
      drive(n);
      if (HasFatalFailure()) return;
    }
  }
  pboxemu::SettingsBlocks Blocks() {
    pboxemu::SettingsBlocks b = emu.Settings(0);
    b.image = emu.Image(0);
    return b;
  }
  // The box holds these values (as it would once another client wrote them).
  void Hold(const Values& values) {
    pboxemu::SettingsBlocks b = Blocks();
    admintest::PointTablesAt(b);
    char msg[kCtxMessageSize];
    for (const auto& [var, text] : values) ASSERT_GE(context_set_varid(var, text.c_str(), msg, sizeof msg), 0) << msg;
    admintest::ClearTables();
    emu.SetSettings(0, b);
  }
  // The bytes the box holds for a string setting.
  std::string Held(UInt16 var) {
    admintest::Tables t(Blocks());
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
  // The next alert, answered by the item; the script must be through.
  static std::string Answer(char item) {
    return std::string("wait-window VEMO-ADMIN\nclick-item VEMO-ADMIN ") + item + "\n";
  }
  static std::string Ini(const char* section, const char* key) {
    char text[256] = "";
    Load_File_To_CstringEx(section, key, text, sizeof text, IniFileName);
    return text;
  }
  // The last alert named the field by its label.
  static void Told(const char* labelKey) {
    EXPECT_NE(tb::ParamTextValue(0).find(Ini("[LABEL]", labelKey)), std::string::npos) << tb::ParamTextValue(0);
  }
  // OK on the settings window with its changes: saved (the question and
  // the restart answered), or refused with the label's message (the window
  // stays, and Cancel then leaves it with nothing to discard). Nothing is
  // sent for a refusal.
  void Ok(bool saved, const char* labelKey = "") {
    const int before = Saves();
    tb::LoadScriptText(Answer('1') + (saved ? Answer('2') : ""));
    click(1);
    EXPECT_FALSE(tb::ScriptRunning());
    if (!saved) {
      Told(labelKey);
      if (Get_Open_Setup_Dialog()) click(2);
    }
    EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
    EXPECT_EQ(Saves(), before + (saved ? 1 : 0));
  }
  // A text field over what the box holds in var (with the other values),
  // each name in turn: on the tab's page, or in its sub-dialog that
  // `button` opens (its title the [TITLE] key, the text shown read inside
  // it). Shown; OK with nothing changed leaving the box's bytes; the typed
  // text stored as the names table writes it (anyText), or as a string
  // setting ("E") takes it: printable ASCII only, anything else refused
  // whether the encoding holds it or not, with the label's message (the
  // sub-dialog then left by Cancel, with nothing to save). A masked field shows a
  // star a character, and its typed text is one key after the bytes it can hold.
  void Text(const char* tab, short field, const char* labelKey, Values values, UInt16 var, short button = 0,
            const char* titleKey = "", std::string (*shown)(const std::string&, short) = ItemText, bool anyText = false,
            bool masked = false) {
    const std::string title = Ini("[TITLE]", titleKey), quoted = "\"" + title + "\"";
    values.push_back({var, ""});
    ForEachName([&](const BoxName& n) {
      if (masked && n.held.size() >= Limit(var)) return;
      const std::string typed = masked ? n.held + "x" : n.typed, &s = n.shown[lang_];
      const auto chars = std::count_if(s.begin(), s.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; });
      const std::string want = masked ? std::string(std::size_t(chars), '*') : s;
      std::optional<std::string> written = n.written[lang_];
      const bool ascii = std::all_of(typed.begin(), typed.end(), [](unsigned char c) { return c < 0x80; });
      if (!anyText) written = ascii ? std::optional(typed) : std::nullopt;
      values.back().second = n.held;
      Hold(values);
      const int before = Saves();
      Open(tab);
      if (button) {
        admintest::ScriptChecks().push_back([=] { EXPECT_EQ(shown(title, field), want); });
        tb::LoadScriptText("wait-window " + quoted + "\ncheck\nclick-item " + quoted + " 1\n");
        click(button);
        EXPECT_FALSE(tb::ScriptRunning());
      } else {
        EXPECT_EQ(text(field), want);
      }
      click(1);  // no question, nothing saved
      EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
      EXPECT_EQ(Saves(), before);
      EXPECT_EQ(Held(var), n.held);
      Open(tab);
      if (!button) {
        masked ? (click(field), tb::TypeText("x"), pump()) : retype(field, n.typed);
        Ok(written.has_value(), labelKey);
      } else {
        tb::LoadScriptText("wait-window " + quoted + "\nclick-item " + quoted + " " + std::to_string(field) +
                           (masked ? "\ntype x" : "\nkey a cmd\ntype " + n.typed) + "\nclick-item " + quoted + " 1\n" +
                           (written ? "" : Answer('1') + "click-item " + quoted + " 2\n"));
        click(button);
        EXPECT_FALSE(tb::ScriptRunning());
        if (written) {
          Ok(true);
        } else {
          Told(labelKey);
          click(1);
          EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
        }
      }
      EXPECT_EQ(Held(var), written.value_or(n.held));
    });
  }

  // The setting's max (its bytes and the end).
  std::size_t Limit(UInt16 var) {
    admintest::Tables t(Blocks());
    return get_ctx_max(get_context_by_varid(var));
  }

  const int lang_;

 public:
  void BoxList() {
    for (const BoxName& n : BoxNames()) {
      pboxemu::BoxSpec d;
      d.name = n.held;
      emu.AddBox(d);
    }
    std::string err;
    ASSERT_TRUE(emu.Start(&err)) << err;
    ASSERT_NO_FATAL_FAILURE(admintest::OpenMainWindow(emu, 5));
    ASSERT_EQ(CLGetCount(mainTbl.pservList), int(BoxNames().size()));
    for (const BoxName& n : BoxNames()) EXPECT_GE(admintest::MainListRow(n.shown[lang_]), 0) << n.what;
  }
  void SettingString() { Text("General", 16, "GEN_PRINTER_NAME=", {}, kPrinterName); }
  void SmtpFields() { Text("SMTP", 16, "REPLYTOADDR=", kSmtpOn, kReplyTo); }
  void PortNames() {
    ForEachName([&](const BoxName& n) {
      const std::string list = '\2' + n.held + std::string(32 - n.held.size(), '\0') + "system" + std::string(26, '\0');
      emu.SetCommandReply(0, "GET PORT_NAME", std::vector<UInt8>(list.begin(), list.end()));
      Open("General");
      MenuRef m = GetControlPopupMenuHandle(Item_Control(Get_Open_Setup_Dialog(), 18));
      ASSERT_NE(m, nullptr);
      Str255 item;
      GetMenuItemText(m, 1, item);
      EXPECT_EQ(pstr::str(item), n.shown[lang_]);
      click(2);
      EXPECT_EQ(Get_Open_Setup_Dialog(), nullptr);
    });
  }
  void SmtpUntouchedOk() {
    const UInt16 texts[] = {0xEA11, 0xEA12, 0xEA13, 0xEA14, 0xEA21, 0xEA22, 0xEA23, 0xEA24};
    ForEachName([&](const BoxName& n) {
      // The texts of both groups as another client wrote them; SMTP off, the
      // page never shown: its record is written back all the same.
      Values values{{kPrinterName, "P"}};
      for (UInt16 var : texts) values.push_back({var, n.held});
      Hold(values);
      Open("General");
      retype(16, "Q");
      Ok(true);
      EXPECT_EQ(Held(kPrinterName), "Q");
      for (UInt16 var : texts) EXPECT_EQ(Held(var), n.held);
    });
  }
  void SnmpCommunity() { Text("SNMP", 7, "AUTHENTIC_COMMUNITY=", {}, 274, 0, "", ItemText, false, true); }
  void SmtpAuthenPassword() {
    Text("SMTP", 8, "SMTPAUTH_PASS=", {kSmtpOn[0], kSmtpOn[1], {0xEA16, "ENABLE"}}, 0xEA18, 23,
         "SMTP_AUTHEN1=", ItemText, false, true);
  }
  void SmtpAuthenUser() {
    Text("SMTP", 6, "SMTPAUTH_USER=", {kSmtpOn[0], kSmtpOn[1], {0xEA16, "ENABLE"}}, kAuthenUser, 23, "SMTP_AUTHEN1=");
  }
  void MailForm() {
    Init_MLTE_Item();
    Text("SMTP", 5, "SUBJECT=", kSmtpOn, kSubject, 12, "FORM_PRINTER=", FormSubject, true);
    Terminate_MLTE_Item();
  }
  void SystemStatus() {
    ForEachName([&](const BoxName& n) {
      const std::string reply = std::string("\0\0", 2) + "Status\r\nName: " + n.held + "\r\n";
      emu.SetCommandReply(0, "GET STATUS:PORT1", std::vector<UInt8>(reply.begin(), reply.end()));
      PBOXinfo b = admintest::BoxInfo(emu, 0);
      ASSERT_EQ(Open_System_Window(&b), 1);
      SYSTEM_WND_INFO* w = std::find_if(SystemTbl, SystemTbl + kSystemWindowMax, [](auto& s) { return s.using_; });
      ASSERT_NE(w, SystemTbl + kSystemWindowMax);
      char cell[256];
      SInt16 len = sizeof cell;
      LGetCell(cell, &len, Cell{1, 0}, w->hList);
      EXPECT_EQ(std::string(cell, std::size_t(len)), "Name: " + n.shown[lang_]);
      Exit_System_Dialog(w->dlg);
    });
  }
  void Zones() {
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
      const int row = admintest::ListRow(configTbl.zoneList, n.shown[lang_]);
      ASSERT_GE(row, 0) << "the zone is not listed as the language reads it";
      // That zone chosen: the search asks for it as the network named it.
      EventRecord e{};
      e.what = mouseDown;
      Handle_Config_Select_Item(d, &e, 10);
      CLClearSelect(configTbl.zoneList, nullptr);
      CLSetSelect(configTbl.zoneList, Cell{SInt16(row), 0}, true, false);
      EXPECT_EQ(Exit_Config_Dialog(d, 1), 1);
      EXPECT_EQ(ConfigData.choiceNetworkzone, 1);
      EXPECT_EQ(std::string(ConfigData.SearchZoneName), n.held);
    }
    admintest::PlaceProgramIn("");
  }
};

VEMO_CROSSINGS_TEST(AdminCrossings, testsupport::Program::Admin, {"BoxList", &AdminCrossings::BoxList},
                    {"SettingString", &AdminCrossings::SettingString}, {"PortNames", &AdminCrossings::PortNames},
                    {"SmtpFields", &AdminCrossings::SmtpFields}, {"SmtpUntouchedOk", &AdminCrossings::SmtpUntouchedOk},
                    {"SmtpAuthenUser", &AdminCrossings::SmtpAuthenUser}, {"MailForm", &AdminCrossings::MailForm},
                    {"SnmpCommunity", &AdminCrossings::SnmpCommunity},
                    {"SmtpAuthenPassword", &AdminCrossings::SmtpAuthenPassword},
                    {"SystemStatus", &AdminCrossings::SystemStatus}, {"Zones", &AdminCrossings::Zones});

}  // namespace

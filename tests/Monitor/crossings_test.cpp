// The status monitor's rows of the crossings table
// (tests/support/box_names.h), each driven with every name of the names
// table in English and in Japanese against emulated boxes: what the
// windows and dialogs show of a box's texts, the zone chosen kept as the
// network named it, and the name STOR gives the box for a local file.
#include <unistd.h>

#include <map>
#include <tuple>

#include "box_names.h"
#include "dialogs_harness.h"
#include "Monitor/DetailsDialog.h"
#include "Monitor/DialogUtil.h"
#include "Monitor/FtpPage.h"
#include "Monitor/SearchSetup.h"
#include "Monitor/StatusViews.h"

namespace montest {
namespace {

using testsupport::BoxName;
using testsupport::BoxNames;
using Param = testsupport::CrossingParam;

class MonitorCrossings : public MonitorDialogs, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override {
    lang_ = std::get<1>(GetParam());
    const char* language = lang_ == testsupport::kJapanese ? "Japanese" : "English";
    tb::SetSystemLanguage(lang_ == testsupport::kJapanese ? "ja" : "en");
    MonitorDialogs::SetUp();
    std::snprintf(IniFileName, sizeof IniFileName, "%s/Contents/Resources/%s/Popmon.ini", Bundle().c_str(), language);
    std::snprintf(MonFileName, sizeof MonFileName, "%s/Contents/Resources/%s/Monitor.ini", Bundle().c_str(), language);
  }
  void TearDown() override {
    MonitorDialogs::TearDown();
    tb::SetSystemLanguage("");
  }
  // One box for each name, named so.
  void StartNamedBoxes(bool ftp = false) {
    for (const BoxName& n : BoxNames()) {
      pboxemu::BoxSpec spec;
      spec.name = n.held;
      emu.AddBox(spec);
    }
    if (ftp) emu.Ftp().Enable();
    std::string err;
    ASSERT_TRUE(emu.Start(&err)) << err;
  }
  // Box i as a search lists it, with the name it holds.
  PBOXinfo NamedBox(int i) {
    PBOXinfo box = Box(i);
    std::memset(box.pbi_machine_name, 0, sizeof box.pbi_machine_name);
    std::memcpy(box.pbi_machine_name, BoxNames()[i].held.data(), BoxNames()[i].held.size());
    return box;
  }
  STATUS_WND_INFO* OpenNamed(int i) {
    std::array<UInt8, kPBOXRecordFileSize> rec{};
    PackPBOXinfo(NamedBox(i), std::span<UInt8, kPBOXinfoPackedSize>(rec.data(), kPBOXinfoPackedSize));
    EXPECT_EQ(Open_Status_Window(rec.data(), rec.size()), 1);
    const PBOXinfo box = NamedBox(i);
    return Search_Status_Table(&box);
  }

 public:
  void WindowTitle();
  void PrinterList();
  void InformationPage();
  void Zones();
  void FtpStor();

 protected:
  int lang_ = 0;
};

void MonitorCrossings::WindowTitle() {
  tb::UseVirtualClock(true);
  StartNamedBoxes();
  for (std::size_t i = 0; i < BoxNames().size(); ++i) {
    const BoxName& n = BoxNames()[i];
    STATUS_WND_INFO* w = OpenNamed(int(i));
    ASSERT_NE(w, nullptr);
    char ip[20];
    iptoa(Box(int(i)).pbi_ip_addr, ip);
    Str255 title;
    GetWTitle(GetDialogWindow(w->dlg), title);
    EXPECT_EQ(pstr::str(title), std::string(lang_ == testsupport::kJapanese ? "ステータスモニタ" : "Status Monitor") +
                                    " - " + n.shown[lang_] + "(" + ip + ")")
        << n.what;
    Close_All_Status_Window();
  }
}

void MonitorCrossings::PrinterList() {
  StartNamedBoxes();
  STATUS_WND_INFO* w = OpenNamed(0);
  ASSERT_NE(w, nullptr);
  CONFIG_WND_INFO* c = OpenOptions(w);
  ASSERT_TRUE(WaitForRows(c, BoxNames().size()));
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    // Listed as the language reads the name; the details of that box name
    // it so in their title.
    Choose(c, n.shown[lang_]);
    Click(c->dlg, kOptDetails);
    DETAILS_WND_INFO* d = Get_Details_Info(OpenMovableDlg);
    ASSERT_NE(d, nullptr);
    Str255 title;
    GetWTitle(GetDialogWindow(d->dlg), title);
    EXPECT_NE(pstr::str(title).find(n.shown[lang_] + "("), std::string::npos) << pstr::str(title);
    Click(d->dlg, 2);
  }
}

void MonitorCrossings::InformationPage() {
  tb::UseVirtualClock(true);
  StartNamedBoxes();
  for (std::size_t i = 0; i < BoxNames().size(); ++i) {
    const BoxName& n = BoxNames()[i];
    SCOPED_TRACE(n.what);
    // The box reports its name as its AppleTalk printer name.
    STATUS_WND_INFO* w = OpenNamed(int(i));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunUntil([&] { return w->powerCheck != 0; }));
    ClickTabOf(w->tabData, w->dlg, 1, 19);
    EXPECT_TRUE(RunUntil([&] {
      return Get_TextEdit_Data(w->textData).find(" : " + n.shown[lang_] + "\r") != std::string::npos;
    })) << Get_TextEdit_Data(w->textData);
    Close_All_Status_Window();
  }
}

void MonitorCrossings::Zones() {
  StartNamedBoxes();
  STATUS_WND_INFO* w = OpenNamed(0);
  ASSERT_NE(w, nullptr);
  for (const BoxName& n : BoxNames()) {
    SCOPED_TRACE(n.what);
    testsupport::WriteFile(dir_.path() / "atalk.conf",
                           "network = " + std::to_string(1 + getpid() % 0xFE00) +
                               "\nnode = 7\nmyzone = Office\nzone = Office\nzone = " + n.held + "\n");
    testsupport::ScopedEnv atalk("TOOLBOX_APPLETALK_CONF", (dir_.path() / "atalk.conf").c_str());
    tb::ReloadAppleTalkConfig();
    CONFIG_WND_INFO* c = OpenOptions(w);
    Click(c->dlg, kOptSetup);
    BROADCAST_WND_INFO* b = Get_Broadcast_Info(OpenMovableDlg);
    ASSERT_NE(b, nullptr);
    ClickTabOf(b->confTab, b->dlg, 1);
    const auto rows = Rows(b->zoneCList);
    const auto at = std::find(rows.begin(), rows.end(), n.shown[lang_]);
    ASSERT_NE(at, rows.end()) << "the zone is not listed as the language reads it";
    // That zone chosen: the search asks for it as the network named it.
    Click(b->dlg, 7);
    CLClearSelect(b->zoneCList, nullptr);
    CLSetSelect(b->zoneCList, Cell{SInt16(at - rows.begin()), 0}, true, false);
    Click(b->dlg, 1);
    EXPECT_EQ(c->configData.choiceNetworkzone, 1);
    EXPECT_EQ(std::string(c->configData.SearchZoneName), n.held);
    Click(c->dlg, kConfigCancel);
  }
}

void MonitorCrossings::FtpStor() {
  StartNamedBoxes(true);
  STATUS_WND_INFO* w = OpenNamed(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(RunUntil([&] { return w->powerCheck != 0; }));
  ClickTabOf(w->tabData, w->dlg, 2, 19);
  // Each name as typed for a local file, and one with control characters
  // and a direction mark.
  std::vector<std::string> paths, sent;
  for (const BoxName& n : BoxNames()) {
    paths.push_back((dir_.path() / "out" / n.typed).string());
    sent.push_back(n.stored[lang_]);
  }
  paths.push_back((dir_.path() / "out" / "x\033\001\u202Etxt.prn").string());
  sent.push_back("x___txt.prn");
  for (const std::string& p : paths) testsupport::WriteFile(p, "data");
  tb::AnswerNextChooser(paths);
  EventRecord e = Away();
  Status_Ftp_Select_Item(w->dlg, &e, kFtpSelect);
  EXPECT_FALSE(Alert([&] { Status_Ftp_Select_Item(w->dlg, &e, kFtpSend); }).empty());
  ASSERT_TRUE(RunUntil([&] { return !Do_Ftp_Dialog_Open(w->dlg) && !tb::ParamTextValue(0).empty(); }, 30000));
  std::vector<std::string> got;
  for (const pboxemu::FtpReceivedFile& f : emu.Ftp().Files(0)) got.push_back(f.name);
  EXPECT_EQ(got, sent);
}

TEST_P(MonitorCrossings, EveryNameCrossesAsTheLanguagesEncodingHasIt) {
  static const std::map<std::string, void (MonitorCrossings::*)()> drivers = {
      {"WindowTitle", &MonitorCrossings::WindowTitle},
      {"PrinterList", &MonitorCrossings::PrinterList},
      {"InformationPage", &MonitorCrossings::InformationPage},
      {"Zones", &MonitorCrossings::Zones},
      {"FtpStor", &MonitorCrossings::FtpStor},
  };
  testsupport::RunCrossing(this, drivers, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Crossings, MonitorCrossings, testsupport::CrossingParams(testsupport::Program::Monitor),
                         testsupport::CrossingName);

}  // namespace
}  // namespace montest

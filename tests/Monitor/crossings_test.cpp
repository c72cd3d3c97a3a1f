// The status monitor's rows of the crossings table
// (tests/support/box_names.h), each driven with every name of the names
// table in English and in Japanese against emulated boxes: what the
// windows and dialogs show of a box's texts, the zone chosen kept as the
// network named it, and the name STOR gives the box for a local file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

class MonitorCrossings : public MonitorDialogs, public ::testing::WithParamInterface<testsupport::CrossingParam> {
 protected:
  void SetUp() override {
    tb::SetSystemLanguage(japanese() ? "ja" : "en");
    MonitorDialogs::SetUp();
    const std::string texts = Bundle() + "/Contents/Resources/" + (japanese() ? "Japanese" : "English");
    std::snprintf(IniFileName, sizeof IniFileName, "%s/Popmon.ini", texts.c_str());
    std::snprintf(MonFileName, sizeof MonFileName, "%s/Monitor.ini", texts.c_str());
  }
  void TearDown() override {
    MonitorDialogs::TearDown();
    tb::SetSystemLanguage("");
  }
  bool japanese() const { return lang_ == testsupport::kJapanese; }
  static std::string Title(DialogRef d) {
    Str255 title;
    GetWTitle(GetDialogWindow(d), title);
    return pstr::str(title);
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
  // The status window of box i as a search lists it, with the name it holds.
  STATUS_WND_INFO* OpenNamed(int i) {
    named_ = Box(i);
    std::memset(named_.pbi_machine_name, 0, sizeof named_.pbi_machine_name);
    std::memcpy(named_.pbi_machine_name, BoxNames()[i].held.data(), BoxNames()[i].held.size());
    std::array<UInt8, kPBOXRecordFileSize> rec{};
    PackPBOXinfo(named_, std::span<UInt8, kPBOXinfoPackedSize>(rec.data(), kPBOXinfoPackedSize));
    EXPECT_EQ(Open_Status_Window(rec.data(), rec.size()), 1);
    return Search_Status_Table(&named_);
  }
  // Each name's box in a status window of its own, in turn.
  void ForEachWindow(const std::function<void(STATUS_WND_INFO*, const BoxName&, int)>& check) {
    tb::UseVirtualClock(true);
    StartNamedBoxes();
    for (int i = 0; i < int(BoxNames().size()); ++i) {
      SCOPED_TRACE(BoxNames()[i].what);
      STATUS_WND_INFO* w = OpenNamed(i);
      ASSERT_NE(w, nullptr);
      check(w, BoxNames()[i], i);
      Close_All_Status_Window();
    }
  }

  const int lang_ = std::get<1>(GetParam());
  PBOXinfo named_{};

 public:
  void WindowTitle() {
    ForEachWindow([&](STATUS_WND_INFO* w, const BoxName& n, int i) {
      char ip[20];
      iptoa(Box(i).pbi_ip_addr, ip);
      EXPECT_EQ(Title(w->dlg), std::string(japanese() ? "ステータスモニタ" : "Status Monitor") + " - " +
                                   n.shown[lang_] + "(" + ip + ")");
    });
  }
  void PrinterList() {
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
      EXPECT_NE(Title(d->dlg).find(n.shown[lang_] + "("), std::string::npos) << Title(d->dlg);
      Click(d->dlg, 2);
    }
  }
  void InformationPage() {
    // The box reports its name as its AppleTalk printer name.
    ForEachWindow([&](STATUS_WND_INFO* w, const BoxName& n, int) {
      ASSERT_TRUE(RunUntil([&] { return w->powerCheck != 0; }));
      ClickTabOf(w->tabData, w->dlg, 1, 19);
      EXPECT_TRUE(RunUntil([&] {
        return Get_TextEdit_Data(w->textData).find(" : " + n.shown[lang_] + "\r") != std::string::npos;
      })) << Get_TextEdit_Data(w->textData);
    });
  }
  void Zones() {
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
  void FtpStor() {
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
    // Names a file spec holds only shortened go whole, a Japanese character "_" in English.
    for (const std::string& name : testsupport::LongFileNames()) {
      paths.push_back((dir_.path() / "out" / name).string());
      std::string english;
      for (std::size_t i = 0; i < name.size(); i += UInt8(name[i]) < 0x80 ? 1 : 3)
        english += name[i] & 0x80 ? '_' : name[i];
      std::string sjis;
      ASSERT_TRUE(tb::TextToEncoding(name, kTextEncodingMacJapanese, &sjis));
      sent.push_back(japanese() ? sjis : english);
    }
    for (const std::string& p : paths) testsupport::WriteFile(p, "data");
    tb::AnswerNextChooser(paths);
    EventRecord e = Away();
    Status_Ftp_Select_Item(w->dlg, &e, kFtpSelect);
    ASSERT_EQ(CLGetCount(w->fSelectList), SInt16(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i) {
      unsigned char cell[257];  // a whole Str255 and its NUL
      SInt16 len = sizeof cell;
      CLGetCellOne(w->fSelectList, cell, &len, Cell{SInt16(i), 0});
      EXPECT_EQ(pstr::str(cell), paths[i].substr(paths[i].rfind('/') + 1));  // whole, however long
    }
    EXPECT_FALSE(Alert([&] { Status_Ftp_Select_Item(w->dlg, &e, kFtpSend); }).empty());
    ASSERT_TRUE(RunUntil([&] { return !Do_Ftp_Dialog_Open(w->dlg) && !tb::ParamTextValue(0).empty(); }, 30000));
    std::vector<std::string> got;
    for (const pboxemu::FtpReceivedFile& f : emu.Ftp().Files(0)) got.push_back(f.name);
    EXPECT_EQ(got, sent);
  }
};

VEMO_CROSSINGS_TEST(MonitorCrossings, testsupport::Program::Monitor, {"WindowTitle", &MonitorCrossings::WindowTitle},
                    {"PrinterList", &MonitorCrossings::PrinterList},
                    {"InformationPage", &MonitorCrossings::InformationPage}, {"Zones", &MonitorCrossings::Zones},
                    {"FtpStor", &MonitorCrossings::FtpStor});

}  // namespace
}  // namespace montest

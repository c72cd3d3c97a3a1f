// The status and information texts from the monitor's ini files: the
// shipped English and Japanese files, and a small fixture for the rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/AppGlobals.h"
#include "common/IniFile.h"
#include "Monitor/ReplyDecode.h"
#include "Monitor/StatusDisplay.h"
#include "Monitor/StatusText.h"
#include "pboxemu/monitor_replies.h"
#include "test_support.h"

namespace {

// Reads a length-prefixed string: the first byte is the count and the characters follow. For
// example, {7,'1','.','4','3',' ','M','B'} gives "1.43 MB".
std::string Text(const UInt8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Each test points the global MonFileName at one ini file, either a written fixture or a shipped
// language file, before it calls the text functions.
class Texts : public ::testing::Test {
 protected:
  // snprintf cuts a path that is too long to MonFileName's size and always ends it with a
  // terminator.
  void Use(const std::string& path) { std::snprintf(MonFileName, sizeof MonFileName, "%s", path.c_str()); }
  void UseFixture() {
    testsupport::WriteFile(dir_ / "Monitor.ini",
                           "[MAIN]\r\nMESSAGE01=Ready\r\nMESSAGE02=A\\nB\\nC\r\nCOMMENT07=\r\nCOMMENT08=Busy\r\n"
                           "COMMENT01=Fine\r\nLINE01=12\r\nLINE03=7\r\nPROCESSING=Receiving: %s\r\nWARNING=Low\r\n"
                           "[DETAIL]\r\nSIZE004=A4\r\nSIZE005=B4\\nlong\r\n[PAPER]\r\nAUTO=Auto\r\nSIZE000=None\r\n"
                           "SIZE?\?\?=Size \r\n");
    Use((dir_ / "Monitor.ini").string());
  }
  // Empties the global name, so that after this fixture's temporary folder is gone, no later test
  // still finds its path there.
  ~Texts() override { MonFileName[0] = 0; }
  testsupport::TempDir dir_;
};

// A decoded state of the emulator's printer.
struct Printer {
  VEMOINFO info{};
  NICINFO nic{};
  // Builds the emulator's status reply for one state and copies it into a zeroed 1024-byte buffer.
  // The decoder is then handed the buffer from offset 13 onward, after Set_Macintosh_Memory has
  // seen the same span.
  explicit Printer(pboxemu::PrinterState state, int icType) {
    std::vector<UInt8> reply = pboxemu::StatusReply(false, pboxemu::StatusForState(state, icType));
    std::vector<UInt8> buf(1024, 0);
    std::copy(reply.begin(), reply.end(), buf.begin());
    std::span<UInt8> data(buf.data() + 13, buf.size() - 13);
    Set_Macintosh_Memory(data);
    StatusMemory saved{};
    GetVemoStatus(data, &info, &saved, &nic);
  }
};

}  // namespace

TEST_F(Texts, MessagesCommentsAndAdditions) {
  UseFixture();
  UInt8 out[256];
  SInt32 line = 0;
  // The expected line counts are the fixture's LINE03 (7) and LINE01 (12) values, matching
  // MESSAGE02's three lines and MESSAGE01's one.
  FirstOpenMessage(nullptr, "MESSAGE02", out, &line);
  EXPECT_EQ(Text(out), "A\rB\rC");
  EXPECT_EQ(line, 7);
  ErrorMessage(nullptr, "MESSAGE01", out, &line);
  EXPECT_EQ(Text(out), "Ready");
  EXPECT_EQ(line, 12);
  // A key missing from the file gives an empty text, not an error.
  FirstMessage(nullptr, "MESSAGE99", out, &line);
  EXPECT_EQ(Text(out), "");

  // The size text handed in as the PROCESSING line's %s, length-prefixed.
  const UInt8 size[] = {7, '1', '.', '4', '3', ' ', 'M', 'B'};
  struct Case {
    const char* key;
    UInt8 warning;
    const char* want;
  };
  // COMMENT07 is empty, so the processing line stands alone with no leading CR. A warning of 1
  // adds WARNING after a blank line, or alone when the comment key is missing. A warning of 0 adds
  // nothing to COMMENT01.
  const Case cases[] = {
      {"COMMENT07", 0, "Receiving: 1.43 MB"},  // empty text: no leading break
      {"COMMENT08", 0, "Busy\rReceiving: 1.43 MB"},
      {"COMMENT01", 1, "Fine\r\rLow"},
      {"COMMENT99", 1, "Low"},
      {"COMMENT01", 0, "Fine"},
  };
  for (const Case& c : cases) {
    FirstOpenComment(nullptr, c.key, size, out, c.warning);
    EXPECT_EQ(Text(out), c.want) << c.key;
  }
  // The empty entry stays empty here: FirstComment adds no processing line.
  FirstComment("COMMENT07", out);
  EXPECT_EQ(Text(out), "");

  // As the expected table reads, each digit d of a count up to four digits becomes picture 290+d
  // and the unused leading places 300: 1020 gives 291,290,292,290. 12345 gives 299 in all four
  // places, and 65535 gives 300 in all four.
  const std::pair<UInt16, std::array<SInt16, 4>> copies[] = {{65535, {300, 300, 300, 300}},
                                                             {7, {300, 300, 300, 297}},
                                                             {12345, {299, 299, 299, 299}},
                                                             {1020, {291, 290, 292, 290}}};
  for (const auto& [count, want] : copies) {
    SInt16 places[4];
    CopiesPictures(count, places);
    EXPECT_EQ((std::array<SInt16, 4>{places[0], places[1], places[2], places[3]}), want) << count;
  }
}

TEST_F(Texts, PaperTextsAndIcons) {
  UseFixture();
  struct Case {
    const char* name;
    int trays;
    PPRINFO first;
    const char* text;
    UInt32 icon;
  };
  const Case cases[] = {
      {"listed size", 1, {0, 0, 5, 4, 0}, "A4", 511},        {"other size", 1, {0, 0, 5, 5, 0}, "B4\rlong", 510},
      {"typed, listed", 1, {2, 0, 5, 4, 0}, "A4", 513},      {"typed, unknown", 1, {1, 0, 5, 77, 0}, "Size 77", 512},
      {"no tray selected", 2, {0, 1, 5, 4, 0}, "Auto", 510}, {"no trays", 0, {0, 0, 5, 4, 0}, "None", 510},
  };
  for (const Case& c : cases) {
    VEMOINFO v{};
    v.CmPprNum = c.trays;
    v.pPpr[0] = c.first;
    v.pPpr[1] = c.first;
    UInt8 out[32];
    UInt32 icon = 0;
    SInt32 line = -5;
    GetPaperSize(&v, out, &icon, &line);
    EXPECT_EQ(Text(out), c.text) << c.name;
    EXPECT_EQ(icon, c.icon) << c.name;
  }
}

// The shipped language files hold a message and a comment for every state
// the display can choose, in both languages.
TEST_F(Texts, ShippedFilesHoldEveryKey) {
  for (const char* lang : {"English", "Japanese"}) {
    std::string path = std::string(MONITOR_LANG_DIR) + "/" + lang + "/Monitor.ini";
    // n = -1 checks the bare "MESSAGE=" and "COMMENT=" keys, then 00 to 28 are checked in turn,
    // all under [MAIN].
    for (int n = -1; n <= 28; ++n) {
      for (const char* prefix : {"MESSAGE", "COMMENT"}) {
        char key[16], value[512];
        if (n < 0)
          std::snprintf(key, sizeof key, "%s=", prefix);
        else
          std::snprintf(key, sizeof key, "%s%02d=", prefix, n);
        EXPECT_TRUE(Load_File_To_CstringEx("[MAIN]", key, value, sizeof value, path.c_str())) << lang << key;
      }
    }
    for (const STATICON& row : gStatIcon) {  // an animated message (pictures 152-162) has the dots' full stops
      char key[16], value[512] = "";
      std::snprintf(key, sizeof key, "MESSAGE%02d=", row.statusID);
      // The result is not checked: value starts empty, so a missing key passes this test and only
      // the loop above reports it.
      Load_File_To_CstringEx("[MAIN]", key, value, sizeof value, path.c_str());
      const std::string_view v = value;
      EXPECT_FALSE(row.mainIcon >= 152 && row.mainIcon <= 162 && (v.ends_with(".") || v.ends_with("。")))
          << lang << key << v;
    }
    char folder[64];
    std::string popmon = std::string(MONITOR_LANG_DIR) + "/" + lang + "/Popmon.ini";
    // The folder name must be the same in every language's Popmon.ini.
    ASSERT_TRUE(Load_File_To_CstringEx("[MACSTR]", "FOLDER=", folder, sizeof folder, popmon.c_str()));
    EXPECT_STREQ(folder, "MONITOR-STATUS");
  }
}

TEST_F(Texts, DetailTextGolden) {
  Use(std::string(MONITOR_LANG_DIR) + "/English/Monitor.ini");
  Printer ready(pboxemu::PrinterState::Ready, 2);
  NETINFO net{};
  const UInt8 mac[6] = {0, 0x80, 0x92, 1, 2, 3};
  std::memcpy(net.pMac, mac, 6);
  // Comma operator: two assignments, giving 127.0.0.5. The subnet's zero bytes read 255.0.0.0.
  net.pIp[0] = 127, net.pIp[3] = 5;
  net.pSubnet[0] = 255;
  std::strcpy(net.szApple, "Office");
  // Sections 4, 3, 2 and 1 are compared against fixed English output. The network text is compared
  // only from its "\rNetwork" heading on.
  std::string version = DispInfoStat(4, &ready.info, &ready.nic, &net);
  EXPECT_EQ(version,
            "*****************************\r**** Printer Information ****\r*****************************\r"
            "Version\r Controller       : 2.60\r Print server     : NIC 2.10\r Interface        : 1.20\r"
            " Controller type  : VEMOPLEX-QSV-C\r\r\r");
  std::string network = DispInfoStat(3, &ready.info, &ready.nic, &net);
  EXPECT_EQ(network.substr(network.find("\rNetwork")),
            "\rNetwork\r General\r     -Ethernet address : 00:80:92:01:02:03\r TCP/IP\r"
            "     -IP address       : 127.0.0.5\r     -Subnet mask      : 255.0.0.0\r AppleTalk\r"
            "     -Printer name     : Office\r\r\r");
  std::string printer = DispInfoStat(2, &ready.info, &ready.nic, &net);
  EXPECT_NE(printer.find("\r Density : Standard\r"), std::string::npos) << printer;  // one drum: on the heading
  EXPECT_NE(printer.find(" Memory : 64 MB\r"), std::string::npos);
  EXPECT_NE(printer.find(" Disposal box : 300 sheets\r"), std::string::npos);
  EXPECT_NE(printer.find("     -Paper size   : A4\r"), std::string::npos);
  EXPECT_EQ(printer.find("Version"), std::string::npos);
  // No text while the printer sleeps; no controller line for unknown types.
  Printer asleep(pboxemu::PrinterState::Sleeping, 2);
  EXPECT_EQ(DispInfoStat(1, &asleep.info, &asleep.nic, &net), "");
  // Controller type 8 drops only the controller-type line from the version text.
  ready.info.IcType = 8;
  EXPECT_EQ(DispInfoStat(4, &ready.info, &ready.nic, &net).find("Controller type"), std::string::npos);
  // The Japanese title's frame is as wide as its 22 columns, on the page and so in the saved file.
  Use(std::string(MONITOR_LANG_DIR) + "/Japanese/Monitor.ini");
  testsupport::ScopedSystemLanguage ja("ja");
  EXPECT_TRUE(
      DispInfoStat(4, &ready.info, &ready.nic, &net).starts_with(std::string(22, '*') + "\r**** プリンタ情報 ****\r"));
}

// The display record for printer states decoded from the emulator's replies.
TEST_F(Texts, DisplayFillPerState) {
  Use(std::string(MONITOR_LANG_DIR) + "/English/Monitor.ini");
  struct Case {
    pboxemu::PrinterState state;
    UInt8 nicStat;
    const char* key;
    UInt8 warning;
    UInt16 pop;
    UInt32 power;
    const char* data;
  };
  using S = pboxemu::PrinterState;
  // nicStat 255 turns even a Ready printer into MESSAGE22 with a communication-error pop state and
  // power icon 0. Only Printing carries the 1.43 MB data text.
  const Case cases[] = {
      {S::Ready, 0, "MESSAGE01", 0, kPopReady, 131, "0.00 Byte"},
      {S::TonerLow, 0, "MESSAGE01", 1, kPopReady, 131, "0.00 Byte"},
      {S::PaperOut, 0, "MESSAGE02", 0, kPopSupply, 131, "0.00 Byte"},
      {S::CoverOpen, 0, "MESSAGE03", 0, kPopError, 131, "0.00 Byte"},
      {S::Printing, 0, "MESSAGE09", 0, kPopBusy, 131, "1.43 MB"},
      {S::Sleeping, 0, "MESSAGE05", 0, kPopSleep, 0, "0.00 Byte"},
      {S::Ready, 255, "MESSAGE22", 0, kPopCommError, 0, "0.00 Byte"},
  };
  for (const Case& c : cases) {
    // Controller type 4 here, where the Printer helper above uses 2.
    pboxemu::PrinterStatus st = pboxemu::StatusForState(c.state, 4);
    st.nicStat = c.nicStat;
    std::vector<UInt8> reply = pboxemu::StatusReply(false, st);
    std::vector<UInt8> buf(1024, 0);
    std::copy(reply.begin(), reply.end(), buf.begin());
    std::span<UInt8> data(buf.data() + 13, buf.size() - 13);
    Set_Macintosh_Memory(data);
    VEMOINFO v{};
    NICINFO nic{};
    StatusMemory saved{};
    VEMOSTATUSSET set{};
    int result = GetVemoStatus(data, &v, &saved, &nic);
    Disp_Main_Stat(&v, &nic, &set, result, 0);
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Text(set.mesKey), c.key);
    EXPECT_EQ(set.warning, c.warning);
    EXPECT_EQ(v.PopStat, c.pop);
    EXPECT_EQ(set.powerIcon, c.power);
    EXPECT_EQ(Text(set.szData), c.data);
    // Only the plain ready case checks the detail fields and then feeds the identical reply a
    // second time.
    if (c.state == S::Ready && c.nicStat == 0) {
      EXPECT_EQ(Text(set.szMemory), "30 %");
      EXPECT_EQ(Text(set.szSize), "A4");
      EXPECT_EQ(set.paper, 511u);
      EXPECT_EQ(set.SubDpiX, 600);
      EXPECT_EQ(set.SubPageNum, 12);
      // The same reply again leaves the view as it stands.
      std::copy(reply.begin(), reply.end(), buf.begin());
      Set_Macintosh_Memory(data);
      // mesKey is emptied first, so a rewrite would show. The same reply decodes to result 0, and
      // Disp_Main_Stat then leaves mesKey empty.
      set.mesKey[0] = 0;
      result = GetVemoStatus(data, &v, &saved, &nic);
      EXPECT_EQ(result, 0);
      Disp_Main_Stat(&v, &nic, &set, result, 0);
      EXPECT_EQ(set.mesKey[0], 0);
    }
  }
}

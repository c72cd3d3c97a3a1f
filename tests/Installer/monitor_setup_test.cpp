// The monitor set-up's pieces without the wizard: the address and interval
// rules, the event flags, the printer list's rows, the alias file with the
// login item, the files the answer no deletes, and the polling service
// against an emulated box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "box_names.h"
#include "FanctionLib/CList.h"
#include "Installer/InstApp.h"
#include "Installer/JCPSocket.h"
#include "pboxemu/emulator.h"
#include "test_support.h"
#include "toolbox/loginitems.h"
#include "toolbox/netconfig.h"
#include "toolbox_fixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::WriteFile;

TEST(MonitorSetupRules, BroadcastAddressesAndIntervals) {
  struct Address {
    const char* typed;
    const char* listed;  // "" refused
  } addresses[] = {
      {"192.168.1.255", "192.168.1.255"},
      {"010.001.002.003", "10.1.2.3"},
      {"255.255.255.255", "255.255.255.255"},
      {"256.1.1.1", ""},
      {"1..2.3", ""},
      {"1.2.3.4x", ""},
      {"1.2.3", ""},
      {"1.2.3.4.5", ""},
      {"0.0.0.0", ""},
      {".1.2.3", ""},
      {"1.2.3.", ""},
      {"", ""},
      {" 1.2.3.4", ""},
      {"99999999999.1.1.1", ""},
  };
  for (const auto& a : addresses) EXPECT_EQ(Normal_Broadcast_Address(a.typed), a.listed) << a.typed;

  // The field ok is 1 where the text must pass as a number between 500 and 15000, and 0 where it
  // must be refused.
  struct Interval {
    const char* text;
    short ok;
  } intervals[] = {{"500", 1},
                   {"15000", 1},
                   {"3000", 1},
                   {"499", 0},
                   {"15001", 0},
                   {" 500", 0},
                   {"+500", 0},
                   {"", 0},
                   {"5 00", 0},
                   {"99999999999", 0},
                   // Leading zeros are digits; a value past a long is refused, never wrapped.
                   {"0000000500", 1},
                   {"0000000000000000000000015000", 1},
                   {"000000000015001", 0},
                   {"18446744073709552116", 0},
                   {"9223372036854775807", 0},
                   {"92233720368547758070", 0}};
  for (const auto& i : intervals) {
    long n = -1;
    // The bounds go highest first: with 15000 and 500, "499" and "15001" fail while "500" and
    // "15000" pass; n starts at -1 so a result written on success stands apart from the initial
    // value.
    EXPECT_EQ(Str_To_Num(testsupport::PStr(i.text), &n, 15000, 500), i.ok) << i.text;
  }
}

// Ten events are written as POP_00 to POP_09; a key POP_10 follows, and the count of 10 shows it
// is not taken.
TEST(MonitorSetupRules, OnlyTheFirstEightEventsAreStored) {
  testsupport::TempDir dir;
  std::string text = "[POPUP]\r\n";
  for (int i = 0; i < 10; ++i) text += "POP_0" + std::to_string(i) + "=Event " + std::to_string(i) + "\r\n";
  text += "POP_10=Never read\r\n";
  WriteFile(dir / "MESSAGE.INI", text);
  // The reader finds the file through the shared instData.messSpec, which is cleared at the end so
  // no later test reads this temporary file.
  instData.messSpec = (dir / "MESSAGE.INI").string();
  EVENT_DATA events[kEventMax];
  // With a mask of 0xFF only rows 0 to 7 come enabled, one row per bit; rows 8 and 9 are read but
  // start off.
  ASSERT_EQ(Build_Event_Data(events, 0xFF), 10);
  EXPECT_STREQ(events[9].cEventName, "Event 9");
  // The icon of row i is 150 + i, so event 9 carries 159; rows 0 to 7 match the cicn resources 150
  // to 157 checked in the next test.
  EXPECT_EQ(events[9].iconID, 159);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(events[i].bEnable, i < 8) << i;
  // Events 8 and 9 armed and event 0 not: only event 0's bit changes.
  events[0].bEnable = 0;
  events[8].bEnable = events[9].bEnable = 1;
  EXPECT_EQ(Event_Flags(events, 10, 0xFF), 0xFE);
  instData.messSpec.clear();
}

// Row i of the events page arms bit i of the monitor's events, so the page
// names each row as the monitor names that bit, in every language, with
// the monitor's icon.
TEST(MonitorSetupRules, TheEventsPageNamesTheMonitorsOwnEvents) {
  // Sources come from VEMO_SOURCE_DIR when it is set and from the working directory otherwise, so
  // the resource files below resolve either way.
  const fs::path src = std::getenv("VEMO_SOURCE_DIR") ? std::getenv("VEMO_SOURCE_DIR") : ".";
  // Collects the values of keys built from format with 0, 1, 2 and so on, and stops at the first
  // index not found; for example "POP%02d=" with 3 gives "POP03=". A key counts only where it
  // starts a line, since the search includes the newline before it.
  const auto values = [](const fs::path& file, const char* format) {
    std::vector<std::string> out;
    const std::string text = ReadFile(file);
    for (int i = 0;; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, format, i);
      const std::size_t at = text.find(std::string("\n") + key);
      if (at == std::string::npos) break;
      const std::size_t from = at + 1 + std::strlen(key);
      // Each value runs to the next CR or LF, or to the end of the text when neither follows.
      out.push_back(text.substr(from, text.find_first_of("\r\n", from) - from));
    }
    return out;
  };
  for (const char* language : {"English", "Japanese"}) {
    SCOPED_TRACE(language);
    const auto monitor = values(src / "resources/VEMO-MONITOR" / language / "Popmon.ini.in", "POP%02d=");
    EXPECT_EQ(monitor.size(), 8u);
    // The installer's file spells its keys POP_%02d, but must list the monitor's eight names in
    // the same order.
    EXPECT_EQ(values(src / "resources/vemoplexinstall" / language / "MESSAGE.INI", "POP_%02d="), monitor);
  }
  const std::string installer = ReadFile(src / "resources/vemoplexinstall/Installer.r.in");
  const std::string monitor = ReadFile(src / "resources/VEMO-MONITOR/Monitor.r.in");
  // Only each icon's declaration line is compared; a missing declaration gives an empty string, so
  // the line before the comparison makes sure two missing icons cannot pass as equal.
  for (int id = 150; id < 158; ++id) {
    const std::string line = "resource 'cicn' " + std::to_string(id) + " {";
    const auto picture = [&](const std::string& text) {
      const std::size_t at = text.find(line);
      return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_FALSE(picture(monitor).empty()) << id;
    EXPECT_EQ(picture(installer), picture(monitor)) << id;
  }
}

// Every test gets a folder holding the monitor's startup program as an empty file, and its own
// XDG_CONFIG_HOME under the temporary folder.
class MonitorFolder : public ::testing::Test {
 protected:
  MonitorFolder() {
    WriteFile(folder / "VEMO-MONITOR.app/Contents/VEMO-MONITOR Startup.app/Contents/MacOS/VEMO-MONITOR Startup", "");
  }
  // An in-use box whose node address ends in last; with 0x0C its alias name is
  // "VEMOMON-00;80;92;0A;0B;0C", each byte in hex separated by semicolons.
  PBOXinfo printer(UInt8 last) {
    PBOXinfo p{};
    p.pbi_inuse = 1;
    const UInt8 mac[6] = {0x00, 0x80, 0x92, 0x0A, 0x0B, last};
    std::memcpy(p.pbi_nodeaddr, mac, 6);
    p.protocol_Type_Num = 2;
    return p;
  }
  std::size_t loginItems() {
    std::vector<LoginItem> items;
    EXPECT_EQ(LIAECopyLoginItems(&items), noErr);
    return items.size();
  }

  // dir is declared first because config and folder are built from its path.
  testsupport::TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  fs::path folder = dir / "VEMOPLEX";
};

// Adding a printer appends it and renumbers the aliases from ALIAS00; adding one already listed
// moves it to the end. Removing one closes the gap, and the single login item stays while any
// alias remains.
TEST_F(MonitorFolder, AliasFileRenumbersAndTheLoginItemFollowsIt) {
  const PBOXinfo a = printer(0x0C), b = printer(0x0D);
  const std::string nameA = "VEMOMON-00;80;92;0A;0B;0C", nameB = "VEMOMON-00;80;92;0A;0B;0D";
  struct Step {
    const PBOXinfo* pbox;
    short add;
    std::string alias;
    std::size_t items;
  } steps[] = {
      {&a, 1, "ALIAS00=" + nameA + "\r\n", 1},
      {&b, 1, "ALIAS00=" + nameA + "\r\nALIAS01=" + nameB + "\r\n", 1},
      {&a, 1, "ALIAS00=" + nameB + "\r\nALIAS01=" + nameA + "\r\n", 1},  // set again: last
      {&a, 0, "ALIAS00=" + nameB + "\r\n", 1},                           // another printer keeps it
      {&b, 0, "", 0},                                                    // the last one goes
  };
  for (const auto& s : steps) {
    Set_Startup_Data(folder.string(), s.pbox, nullptr, s.add);
    EXPECT_EQ(ReadFile(folder / "Alias Data"), "[ALIAS]\r\n" + s.alias);
    EXPECT_EQ(loginItems(), s.items);
  }
}

TEST_F(MonitorFolder, TheAnswerNoDeletesTwoFilesAndOneAddressWritesNoList) {
  for (const char* name : {"Brdadr", "MONITOR Data", "Alias Data", "VEMOMON-00;80;92;0A;0B;0C"})
    WriteFile(folder / name, "old");
  // Only "Brdadr" and "MONITOR Data" are removed; the alias file and the pointer file stay.
  Delete_Data_File(folder.string());
  EXPECT_FALSE(fs::exists(folder / "Brdadr"));
  EXPECT_FALSE(fs::exists(folder / "MONITOR Data"));
  EXPECT_TRUE(fs::exists(folder / "Alias Data"));
  EXPECT_TRUE(fs::exists(folder / "VEMOMON-00;80;92;0A;0B;0C"));

  // A list of entry 0 only leaves "Brdadr" as it was; a printer not in use
  // writes no pointer file; without a folder nothing is written there.
  WriteFile(folder / "Brdadr", "old");
  SETUPINFO list{};
  std::strcpy(list.broadcast[0], "255.255.255.255");
  list.tcp_count = 1;
  CONFIGURATION config{};
  config.statUpdate = 3000;
  PBOXinfo none{};
  Write_Monitor_Setup(folder.string(), none, config, list);
  EXPECT_EQ(ReadFile(folder / "Brdadr"), "old");
  EXPECT_FALSE(fs::exists(folder / "MONITOR Data"));
  EXPECT_TRUE(fs::exists(folder / "VEMOMON-00;00;00;00;00;00"));
  // With two entries only entry 1 is written, as UDP00; entry 0, the all-ones address, never
  // appears in "Brdadr".
  std::strcpy(list.broadcast[1], "10.1.2.3");
  list.tcp_count = 2;
  Write_Monitor_Setup("", printer(0x0C), config, list);
  EXPECT_EQ(ReadFile(folder / "Brdadr"), "old");
  Write_Monitor_Setup(folder.string(), printer(0x0C), config, list);
  EXPECT_EQ(ReadFile(folder / "Brdadr"), "[SYSTEM]\r\nUDP00=10.1.2.3\r\n");
}

// The search page's list of printers in a window of its own, filled from
// a search's table of the boxes found.
class PrinterList : public testsupport::ToolboxFixture {
 protected:
  // The list is kept in the shared instTbl.printList, with three columns of 150 each; TearDown
  // disposes it and resets it to null so the next test starts without it.
  void SetUp() override {
    ToolboxFixture::SetUp();
    window_ = NewTestWindow(Rect{40, 40, 300, 560}, "list");
    instTbl.printList = CLNew(window_, &kListRect, Point{15, 150}, false, true, false);
    ASSERT_TRUE(instTbl.printList);
    for (const char* title : {"Name", "IP", "Ethernet"})
      CLAddColumn(instTbl.printList, testsupport::PStr(title), 150, 0);
  }
  void TearDown() override {
    if (instTbl.printList) CLDispose(instTbl.printList);
    instTbl.printList = nullptr;
    ToolboxFixture::TearDown();
  }
  // The table's box i in use, named name, at 127.0.0.(i + 1).
  void Found(std::size_t i, const std::string& name) {
    table_[i].pbi_inuse = 1;
    std::memcpy(table_[i].pbi_machine_name, name.data(), name.size());
    table_[i].pbi_nodeaddr[5] = UInt8(i + 1);
    table_[i].pbi_ip_addr = 0x7F000001 + UInt32(i);
  }
  static std::string CellText(SInt16 row, SInt16 column) {
    Str255 p = {0};
    // The length passed in is the largest the Pascal buffer can hold, 255 bytes after the length
    // byte.
    SInt16 len = sizeof p - 1;
    CLGetCellOne(instTbl.printList, p, &len, Cell{row, column});
    return pstr::str(p);
  }
  static constexpr Rect kListRect{10, 10, 200, 500};
  WindowRef window_ = nullptr;
  PBOXinfo table_[kFoundBoxMax] = {};
};

TEST_F(PrinterList, RowsAreAddedOnceAndFollowAnAddressChange) {
  Found(0, "First");
  Found(1, "Second");
  // The found-box lock is held around every call to Build_Printer_List, here for the rest of the
  // test.
  std::lock_guard<std::mutex> hold(Found_Box_Lock());
  // The last argument is the count of boxes to add; the first call adds both rows and returns 2,
  // and repeating it adds none because both boxes are already listed.
  EXPECT_EQ(Build_Printer_List(table_, kFoundBoxMax, 2), 2);
  EXPECT_EQ(Build_Printer_List(table_, kFoundBoxMax, 2), 0);
  EXPECT_EQ(CellText(1, 0), "Second");
  EXPECT_EQ(CellText(1, 1), "127.0.0.2");
  EXPECT_EQ(CellText(1, 2), "00:00:00:00:00:02");
  // The row's reference is the box's index in the table, 1 for "Second".
  EXPECT_EQ(CLGetReference(instTbl.printList, SInt16(1)), 1);
  // The new address is shown at once.
  auto pixels = [&] {
    std::vector<UInt32> out;
    for (int y = kListRect.top; y < kListRect.bottom; ++y)
      for (int x = kListRect.left; x < kListRect.right; ++x) out.push_back(tb::PortPixel(GetWindowPort(window_), x, y));
    return out;
  };
  const std::vector<UInt32> before = pixels();
  table_[1].pbi_ip_addr = 0x7F000009;
  // A call with nothing to add still updates the row whose address changed, without a new row, and
  // redraws it, so the pixels of the list differ.
  EXPECT_EQ(Build_Printer_List(table_, kFoundBoxMax, 0), 0);
  EXPECT_EQ(CLGetCount(instTbl.printList), 2);
  EXPECT_EQ(CellText(1, 1), "127.0.0.9");
  EXPECT_NE(pixels(), before);
}

// The installer's row of the crossings table (tests/support/box_names.h):
// the boxes a search found listed by name as each language reads it.
class InstallerCrossings : public PrinterList, public ::testing::WithParamInterface<testsupport::CrossingParam> {
  // The system language follows the parameter's second element: "ja" for kJapanese and "en"
  // otherwise.
  const testsupport::ScopedSystemLanguage language_{std::get<1>(GetParam()) == testsupport::kJapanese ? "ja" : "en"};

 public:
  // Every name is stored in the table as the box holds it; row i must then show that name as the
  // parameter's language reads it.
  void BoxList() {
    const auto& names = testsupport::BoxNames();
    for (std::size_t i = 0; i < names.size(); ++i) Found(i, names[i].held);
    {
      std::lock_guard<std::mutex> hold(Found_Box_Lock());
      EXPECT_EQ(Build_Printer_List(table_, kFoundBoxMax, int(names.size())), int(names.size()));
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(CellText(SInt16(i), 0), names[i].shown[std::get<1>(GetParam())]) << names[i].what;
  }
};

VEMO_CROSSINGS_TEST(InstallerCrossings, testsupport::Program::Installer, {"BoxList", &InstallerCrossings::BoxList});

TEST_F(PrinterList, ADeletedRowHandsTheSelectionToTheNextOrTheLast) {
  CLIST_DATA* list = CLNew(window_, &kListRect, Point{15, 480}, false, true, false);
  ASSERT_TRUE(list);
  // The texts "row 0" to "row 2" already sort in that order, so sorting keeps each row at its
  // index.
  CLAddColumn(list, testsupport::PStr(""), 480, kCLNoHeader | kCLSortText);
  for (SInt16 row = 0; row < 3; ++row) Set_Page_List_Text(list, row, 0, "row " + std::to_string(row));
  EXPECT_EQ(Page_List_Selected(list), -1);
  // A list with no selection and a null list both give -1.
  EXPECT_EQ(Page_List_Selected(nullptr), -1);
  CLSetSelect(list, Cell{1, 0}, true, false);
  Delete_Page_List_Row(list, 1);  // the row behind moves up and is selected
  EXPECT_EQ(Page_List_Selected(list), 1);
  EXPECT_EQ(Page_List_Text(list, 1, 0), "row 2");
  Delete_Page_List_Row(list, 1);  // the last gone: the new last
  EXPECT_EQ(Page_List_Selected(list), 0);
  EXPECT_EQ(Page_List_Text(list, 0, 0), "row 0");
  Delete_Page_List_Row(list, 0);  // none left, none selected
  EXPECT_EQ(CLGetCount(list), 0);
  EXPECT_EQ(Page_List_Selected(list), -1);
  // Reading a row that does not exist gives an empty string.
  EXPECT_EQ(Page_List_Text(list, 0, 0), "");
  CLDispose(list);
}

TEST(InstallerPolling, ABoxThatAnswersPollingGivesZero) {
  // A private port map keeps the emulator's ports apart from other tests, and the network
  // configuration is reloaded so the new mapping applies.
  ScopedEnv ports("TOOLBOX_PORTMAP", pboxemu::PrivatePortMap().c_str());
  tb::ReloadNetConfig();
  pboxemu::Emulator emu;
  emu.AddBox();
  std::string err;
  ASSERT_TRUE(emu.Start(&err)) << err;
  PBOXinfo box{};
  box.pbi_inuse = 1;
  box.pbi_ip_addr = emu.BoxAddress(0);
  EXPECT_EQ(PollToPBOX(&box), 0);
  // A null box gives -1.
  EXPECT_EQ(PollToPBOX(nullptr), -1);
  bool polled = false;
  // The emulator records each request to box 0; at least one must be a POLLING command.
  for (const auto& r : emu.Requests(0)) polled = polled || r.command == "POLLING";
  EXPECT_TRUE(polled);
  emu.Stop();
}

}  // namespace

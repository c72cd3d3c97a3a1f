// Menus and commands from the language file: the bar as the file builds
// it, the rules that enable items, the search switches, the web-page
// document and the status monitor's launch record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Admin/AdminApp.h"
#include "Admin/AdminMenu.h"
#include "Admin/DeviceCommand.h"
#include "Admin/MainWindow.h"
#include "Admin/SearchConfig.h"
#include "admin_harness.h"
#include "pboxemu/emulator.h"
#include "suite/SuiteNames.h"
#include "test_support.h"
#include "toolbox/clock.h"
#include "toolbox/dialogs.h"
#include "toolbox/files.h"
#include "toolbox/fileservices.h"
#include "toolbox/finder.h"
#include "toolbox/menus.h"
#include "toolbox/netconfig.h"
#include "toolbox/pump.h"
#include "toolbox/recorder.h"
#include "toolbox/resources.h"
#include "toolbox/testdriver.h"

namespace {

namespace fs = std::filesystem;

using admintest::Bundle;

// Fixture for the menu tests. It gives the program a suite folder of its own, installs the menu
// bar, starts an emulator with two boxes and opens the main window. Every test begins with both
// boxes listed and none selected.
class AdminMenus : public ::testing::Test {
 protected:
  // ports_ is declared after dir and before emu, so the port-map variable is already set when the
  // emulator is constructed, and it stays set until the emulator is destroyed.
  AdminMenus() : ports_("TOOLBOX_PORTMAP", pboxemu::PrivatePortMap().c_str()) {}

  void SetUp() override {
    // A suite of the test's own, so the program's folder can take files.
    fs::create_directories(dir / "suite/VEMO-ADMIN.app/Contents/MacOS");
    // The empty file stands as the program's executable, so the application path and the folders
    // found from it lie inside the test's temporary directory.
    testsupport::WriteFile(dir / "suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "");
    tb::SetApplicationPath((dir / "suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN").string());
    ASSERT_NO_FATAL_FAILURE(admintest::LoadForLoopbackSearch(60));
    // Install_Menu reports success with 1, and the bar must exist before Setup_Menu_Status or any
    // enabling check can run.
    ASSERT_EQ(Install_Menu(), 1);
    // c keeps BoxSpec's default model, which the enable test treats as a restartable QSV-C. a is
    // set to QSV_A, the model whose restart item stays off.
    pboxemu::BoxSpec c, a;
    c.name = "Box C";
    a.model = pboxemu::Model::QSV_A;
    a.name = "Box A";
    emu.AddBox(c);
    emu.AddBox(a);
    std::string err;
    ASSERT_TRUE(emu.Start(&err)) << err;
    ASSERT_NO_FATAL_FAILURE(admintest::OpenMainWindow(emu, 4));
    // The search must have found both emulated boxes before any test selects one by name.
    ASSERT_EQ(CLGetCount(mainTbl.pservList), 2);
  }
  // The application path is cleared so a later test cannot resolve its suite from this test's
  // temporary directory.
  void TearDown() override {
    admintest::EndProgram(emu);
    tb::SetApplicationPath("");
  }

  // Clears the selection, then selects, in column 0, each row whose column 1 text equals name.
  // Several rows can match, and no match leaves nothing selected. The menus are recomputed
  // afterwards, because enabling is only re-evaluated by Setup_Menu_Status.
  void select(const char* name) {
    CLClearSelect(mainTbl.pservList, nullptr);
    for (SInt16 r = 0; r < CLGetCount(mainTbl.pservList); ++r) {
      Str255 s;
      SInt16 len = 255;
      // len carries the buffer capacity in and the length out; the cell text comes back as a
      // Pascal string, with its length in s[0].
      CLGetCellOne(mainTbl.pservList, s, &len, Cell{r, 1});
      if (std::string(reinterpret_cast<char*>(s + 1), s[0]) == name)
        CLSetSelect(mainTbl.pservList, Cell{r, 0}, true, false);
    }
    Setup_Menu_Status();
  }
  // Takes a menu ID and a 1-based item index, in the same form used throughout these tests.
  static bool enabled(SInt16 menu, short item) { return IsMenuItemEnabled(GetMenuHandle(menu), MenuItemIndex(item)); }

  testsupport::TempDir dir;
  testsupport::ScopedEnv ports_;
  pboxemu::Emulator emu;
};

TEST_F(AdminMenus, TheBarAndItsEnableRules) {
  ASSERT_TRUE(GetMenuHandle(128) && GetMenuHandle(129) && GetMenuHandle(132));
  EXPECT_EQ(CountMenuItems(GetMenuHandle(129)), 3);  // Search Again, a divider, Quit
  Str255 text;
  GetMenuItemText(GetMenuHandle(131), 4, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Restart Print Server...");
  CharParameter key = 0;
  GetItemCmd(GetMenuHandle(129), 3, &key);
  EXPECT_EQ(key, 'Q');

  // With nothing selected, only the always-available items should be on.
  Setup_Menu_Status();
  EXPECT_TRUE(enabled(129, 1));
  EXPECT_FALSE(enabled(130, 1));  // the system status needs one selected box
  EXPECT_FALSE(enabled(131, 4));
  select("Box C");
  EXPECT_TRUE(enabled(130, 1));
  EXPECT_TRUE(enabled(131, 4));  // QSV-C may be restarted
  select("Box A");
  EXPECT_TRUE(enabled(130, 1));
  EXPECT_FALSE(enabled(131, 4));  // QSV-A never, whatever its capability byte
  // The monitor's program is not beside this suite: its item is off.
  EXPECT_FALSE(enabled(130, 2));
}

TEST_F(AdminMenus, SearchSwitchesAreSavedAndTheWebPageOpens) {
  // Starting from 0 makes the command's switch-on visible as a change to 1.
  ConfigData.Protocol_2 = 0;
  EXPECT_EQ(admin::Execution_Internal_Fanction(admin::kCmdDdp), 0);
  EXPECT_EQ(ConfigData.Protocol_2, 1);
  const std::string prefs = tb::PreferencesFolderPath() + "/" + suite::kAdminPrefsName;
  // Running the command also saves the switch, so the admin preferences file must exist
  // afterwards.
  EXPECT_TRUE(fs::exists(prefs));

  select("Box C");
  // Clearing the records means only documents opened by this click are counted below.
  tb::ClearRecords();
  admin::Click_Menu_Bar_Item(130, 3);
  const fs::path page = dir / "suite/Server Home Page";
  // The file written beside the suite must match, byte for byte, the text Home_Page_Text builds
  // for the first box's address.
  EXPECT_EQ(testsupport::ReadFile(page), admin::Home_Page_Text(emu.BoxAddress(0)));
  EXPECT_NE(admin::Home_Page_Text(0x0A00000C).find("http://10.0.0.12/index.htm\">\r</HEAD>\r</HTML>\r"),
            std::string::npos);
  // The document is opened asynchronously: the loop pumps events up to 50 times before the record
  // is checked.
  for (int i = 0; i < 50 && tb::RecordedOpenedDocuments().empty(); ++i) tb::Pump(2);
  const auto opened = tb::RecordedOpenedDocuments();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(fs::path(opened[0]).filename(), "Server Home Page");

  // A page that cannot be written (the program's folder read-only) is told
  // and not opened; one that nothing on the computer opens (the desktop's
  // opener ends with 3) is told too.
  const auto told = [] {
    tb::LoadScriptText("key Return\n");
    admin::Click_Menu_Bar_Item(130, 3);
    return tb::ParamTextValue(0);
  };
  tb::ClearRecords();
  // The page is removed first, so its absence afterwards shows the failed write left nothing
  // behind.
  fs::remove(page);
  tb::SetReadOnlyFolders({(dir / "suite").string()});
  EXPECT_EQ(told(), "The print server's home page could not be written: the folder cannot be written to.");
  tb::SetReadOnlyFolders({});
  EXPECT_FALSE(fs::exists(page));
  EXPECT_TRUE(tb::RecordedOpenedDocuments().empty());
  // The fake opener exits with 3 and is put alone on PATH. The finder mode is set to kRun for this
  // check only and set back to kAuto after it.
  testsupport::WriteFile(dir / "bin/xdg-open", "#!/bin/sh\nexit 3\n");
  fs::permissions(dir / "bin/xdg-open", fs::perms(0755));
  const testsupport::ScopedEnv path("PATH", (dir / "bin").c_str());
  tb::SetFinderMode(tb::FinderMode::kRun);
  EXPECT_EQ(told(), "The print server's home page could not be opened: no program on this computer opens it.");
  tb::SetFinderMode(tb::FinderMode::kAuto);
}

TEST_F(AdminMenus, TheMonitorGetsTheLaunchRecordWithTheOldPortAndTheLanguage) {
  const fs::path monitor = dir / "suite/VEMO-MONITOR.app/Contents";
  // The script writes the launch event to a temporary name, then renames it, so AwaitFile never
  // reads a half-written file.
  testsupport::WriteFile(monitor / "PkgInfo", "APPLVMxm");
  testsupport::WriteFile(monitor / "MacOS/VEMO-MONITOR",
                         "#!/bin/sh\nprintf '%s' \"$VEMO_LAUNCH_EVENT\" > \"$ADMIN_TEST_MONITOR_OUT.tmp\"\n"
                         "mv \"$ADMIN_TEST_MONITOR_OUT.tmp\" \"$ADMIN_TEST_MONITOR_OUT\"\n");
  fs::permissions(monitor / "MacOS/VEMO-MONITOR", fs::perms::owner_all);
  testsupport::ScopedEnv out("ADMIN_TEST_MONITOR_OUT", (dir / "monitor.hex").c_str());
  // The language string and the old-version switch are set before the launch, because both are
  // expected inside the record.
  std::strcpy(languStr, "Japanese:");
  ConfigData.oldVerCompati = 1;
  select("Box C");
  // With the monitor's bundle now beside the suite, its item is enabled, unlike in the first test.
  EXPECT_TRUE(enabled(130, 2));
  admin::Click_Menu_Bar_Item(130, 2);
  const std::string hex = testsupport::AwaitFile(dir / "monitor.hex");
  std::string event;
  // Each pair of hex digits becomes one byte. The loop needs i+1 < size, so a trailing odd digit
  // is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) event.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  const auto at = event.find("Box C");
  ASSERT_NE(at, std::string::npos);
  // The record is taken as the 436 bytes starting 4 before the box name. The 16-bit big-endian
  // field at offset 62 and the string at offset 180 are the values checked.
  const std::string record = event.substr(at - 4, 436);
  ASSERT_EQ(record.size(), 436u);
  EXPECT_EQ(be::get16(record.data() + 62), 9);
  EXPECT_STREQ(record.c_str() + 180, "Japanese:");
}

}  // namespace

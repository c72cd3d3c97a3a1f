// Every program of the suite that has a window, started from the build the
// way a user starts it, each driven by a script: ending by the system's quit
// request with the screen written at exit and its sockets on loopback,
// every tab strip of the suite shown in English and Japanese, its titles
// whole in their tabs, and every file it reads at start replaced in turn by
// what else may stand at its name.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pboxemu/emulator.h"
#include "test_support.h"
#include "toolbox/dialogs.h"
#include "toolbox/files.h"
#include "toolbox/icons.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::WriteFile;

const fs::path kBuild = std::getenv("VEMO_BUILD_DIR") ? std::getenv("VEMO_BUILD_DIR") : ".";

struct Program {
  const char* path;    // below the build folder
  const char* window;  // the title of the window it opens first
  const char* onQuit;  // script lines that answer a quit question, if it asks one
  bool searches;       // it searches for boxes on its own: a datagram socket is open
  const char* search;  // script lines that start a search anew, where one ends soon
};

// clang-format off
const Program kPrograms[] = {
    {"suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "VEMO-ADMIN [ User Mode ]",
     "wait-window VEMO-ADMIN 20000\nkey Return\n", true, "key r cmd\n"},
    {"suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", "Status Monitor", "", false, ""},
    {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "VemoHoldManager", "", true, ""},
    {"suite/upcaster.app/Contents/MacOS/upcaster", "upcaster", "", true, ""},
    {"disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", "VEMOPLEX Installer", "", false, ""},
    {"disc/setup.app/Contents/MacOS/setup", "VEMOPLEX", "", false, ""},
};
// clang-format on

std::string dotted(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." + std::to_string(a >> 8 & 255) + "." +
         std::to_string(a & 255);
}

// The local addresses of the process's Internet sockets ("udp
// 127.0.0.1:4321"), as the system's socket tables list those of its
// descriptors.
std::vector<std::string> boundAddresses(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::set<std::string> inodes;
  std::error_code ec;
  for (const fs::directory_entry& fd : fs::directory_iterator(proc / "fd", ec)) {
    const std::string link = fs::read_symlink(fd.path(), ec).string();
    if (link.starts_with("socket:[")) inodes.insert(link.substr(8, link.size() - 9));
  }
  std::vector<std::string> out;
  for (const char* table : {"udp", "tcp", "udp6", "tcp6"}) {
    std::ifstream in(proc / "net" / table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::string slot, local, field, inode;
      row >> slot >> local;
      for (int i = 0; i < 7; ++i) row >> field;  // remote, state, queues, timers, retransmits, uid, time-out
      row >> inode;
      if (!inodes.contains(inode)) continue;
      const std::size_t colon = local.find(':');
      const unsigned port = unsigned(std::stoul(local.substr(colon + 1), nullptr, 16));
      std::string host = local.substr(0, colon);
      if (host.size() == 8) host = dotted(ntohl(std::uint32_t(std::stoul(host, nullptr, 16))));  // IPv4
      out.push_back(std::string(table) + " " + host + ":" + std::to_string(port));
    }
  }
  return out;
}

// One run's surroundings: a fresh home and settings folder, the language,
// and the script (tour.txt) the program follows.
struct Sandbox {
  explicit Sandbox(const char* language) : lang("TOOLBOX_LANG", language) {}
  void Script(const std::string& text) const { WriteFile(dir / "tour.txt", text); }
  testsupport::TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  ScopedEnv home{"HOME", (dir / "home").c_str()};
  ScopedEnv lang;
  ScopedEnv script{"TOOLBOX_SCRIPT", (dir / "tour.txt").c_str()};
};

// Starts the program with its standard error on a pipe, in the environment
// given (NAME=value, the whole of it; this process's by default); once the
// script has logged "ready", sends quitSignal (SIGTERM as the system does at shut-down); watch, when given, looks at
// the process before and after. A program still running 20 seconds later,
// or without its "ready" a minute after its start, is killed, as the system
// would. The exit status (128 + a signal that ended it), or -1.
int runUntilReadyThenTerminate(const fs::path& exe, std::string* err,
                               const std::function<void(pid_t, bool sent)>& watch = {},
                               std::vector<std::string> env = {}, int quitSignal = SIGTERM) {
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawnattr_t attr;  // the terminal's signals as from one, even when the test runs in the background
  posix_spawnattr_init(&attr);
  sigset_t terminal;
  sigemptyset(&terminal);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) sigaddset(&terminal, sig);
  posix_spawnattr_setsigdefault(&attr, &terminal);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, &attr, argv, env.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  bool sent = false;
  auto killAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[512];
  ssize_t n = 1;
  while (rc == 0 && n > 0) {
    pollfd in{fds[0], POLLIN, 0};
    if (poll(&in, 1, 1000) == 0) {
      if (std::chrono::steady_clock::now() > killAt) kill(pid, SIGKILL);
      continue;
    }
    if ((n = read(fds[0], buf, sizeof buf)) <= 0) break;
    err->append(buf, std::size_t(n));
    if (!sent && err->find("ready") != std::string::npos) {
      if (watch) watch(pid, false);
      sent = kill(pid, quitSignal) == 0;
      if (watch) watch(pid, true);
      killAt = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    }
  }
  close(fds[0]);
  return rc == 0 ? testsupport::WaitExit(pid) : -1;
}

TEST(SuiteEndToEnd, EachProgramQuitBySystemRequestEndsCleanlyAndWritesItsScreen) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.path);
    const Sandbox box("en");
    ScopedEnv record("TOOLBOX_RECORD_FILE", (box.dir / "record.txt").c_str());
    const fs::path shot = box.dir / "exit.png";
    ScopedEnv screenshot("TOOLBOX_SCREENSHOT", shot.c_str());
    box.Script("wait-window \"" + std::string(p.window) + "\" 20000\n" + p.search + "wait 3\nlog ready\n" + p.onQuit);
    std::string err;
    // Confined to loopback, every socket it opens is bound there; one that
    // searches is looked at once its search is out.
    std::vector<std::string> sockets;
    const auto lookAtSockets = [&](pid_t pid, bool sent) {
      for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5); !sent;) {
        sockets = boundAddresses(pid);
        const bool datagram = std::ranges::any_of(sockets, [](const std::string& s) { return s.starts_with("udp"); });
        if (datagram || !p.searches || std::chrono::steady_clock::now() > end) break;
        usleep(2000);
      }
      if (sent) return;  // a second start, meanwhile, brings the running copy forward and ends
      std::string second;
      EXPECT_EQ(testsupport::RunProgram({(kBuild / p.path).string()}, &second), 0) << second;
      EXPECT_NE(second.find("already runs"), std::string::npos) << second;
      const auto front = [&] {
        return testsupport::ReadFile(box.dir / "record.txt").find("front\n") != std::string::npos;
      };
      EXPECT_TRUE(testsupport::PumpUntil(front, 5000)) << "the first copy did not come forward";
      EXPECT_EQ(kill(pid, 0), 0) << "the first copy ended";
    };
    EXPECT_EQ(runUntilReadyThenTerminate(kBuild / p.path, &err, lookAtSockets), 0) << err;
    if (p.searches) {
      EXPECT_TRUE(std::ranges::any_of(sockets, [](const std::string& s) { return s.starts_with("udp "); }))
          << "no search under way";
    }
    for (const std::string& s : sockets)
      EXPECT_TRUE(s.find(" 127.") != std::string::npos) << s << " is not on loopback";

    const auto image = testsupport::ReadPNG(shot);
    if (!image) {
      ADD_FAILURE() << "no screen written at exit\n" << err;
      continue;
    }
    // The menu bar, drawn at exit with the fonts of its titles: the right
    // end bare, the program's name in dark ink at the left.
    EXPECT_EQ(testsupport::RgbAt(*image, image->width - 5, 5)[0], 0xF2);
    int ink = 0;
    for (int y = 2; y < 16; ++y)
      for (int x = 10; x < 100; ++x) ink += testsupport::RgbAt(*image, x, y)[0] < 0x60;
    EXPECT_GT(ink, 20);
  }
}

// Every program started by a relative path from another folder (the
// command's own path, a relative TOOLBOX_APP_PATH, or through a link to its
// bundle) takes its own path as absolute and finds its files: it reaches a
// page that shows its texts (the installer its programs page); the manual
// opener opens the manual, and the monitor's start-up program starts the
// monitor, which shows its own. Each again through a link to its file (a command in ~/bin).
TEST(SuiteEndToEnd, EachProgramStartedByARelativePathFindsItsFiles) {
  enum class Start { kCommand, kEnvironment, kLink, kFileLink };
  struct Case {
    const char* path;  // below the build folder
    Start start;
    std::string script;  // what it does once its first window stands
  };
  const std::string next = "click-window \"VEMOPLEX Installer\" 500 355\nwait 5\n";
  // Each then quits as a person quits it, answering its question.
  const std::string
      monitor = "wait-window \"Status Monitor\" 20000\nwait-text No printer is selected.\nlog shown\nkey q cmd\n",
      asked = "log shown\nkey q cmd\nwait 5\nkey Return\n";
  // clang-format off
  const Case kCases[] = {
      {"suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", Start::kLink, "wait-window \"VEMO-ADMIN [ User Mode ]\" 20000\nwait-text Ethernet Address\n" + asked},
      {"suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", Start::kEnvironment, monitor},
      {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", Start::kCommand, "wait-window VemoHoldManager 20000\nwait-text Download...\nlog shown\nkey q cmd\n"},
      {"suite/upcaster.app/Contents/MacOS/upcaster", Start::kLink, "wait-window upcaster 20000\nwait-text File to send\nlog shown\nkey q cmd\n"},
      {"disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", Start::kEnvironment, "wait-window \"VEMOPLEX Installer\" 20000\n" + next + next + next + "wait-text Tick the programs to install.\nwait-text VemoHoldManager\n" + asked},
      {"disc/setup.app/Contents/MacOS/setup", Start::kCommand, "wait-window VEMOPLEX 20000\nwait-text Install the programs\n" + asked},
      {"disc/vemomanual.app/Contents/MacOS/vemomanual", Start::kCommand, ""},
      {"suite/VEMO-MONITOR.app/Contents/VEMO-MONITOR Startup.app/Contents/MacOS/VEMO-MONITOR Startup", Start::kEnvironment, monitor},
  };
  // clang-format on
  std::vector<Case> runs(std::begin(kCases), std::end(kCases));
  for (Case c : kCases) runs.push_back((c.start = Start::kFileLink, c));
  for (const Case& c : runs) {
    SCOPED_TRACE(std::string(c.path) + (c.start == Start::kFileLink ? " through a link to it" : ""));
    const Sandbox box("en");
    box.Script(c.script);
    ScopedEnv monitorScript("TOOLBOX_SCRIPT_VMxm", (box.dir / "tour.txt").c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (box.dir / "run").c_str());
    ScopedEnv record("TOOLBOX_RECORD_FILE", (box.dir / "record.txt").c_str());
    // The program is started from a folder of its own, by a path relative
    // to it: to the build's bundle, or to a link to it in that folder.
    const fs::path from = box.dir / "here";
    fs::create_directories(from / "linked");
    fs::path exe = fs::absolute(kBuild / c.path);
    if (c.start == Start::kLink) {
      fs::path bundle = exe;
      while (bundle.extension() != ".app") bundle = bundle.parent_path();
      fs::create_directory_symlink(bundle, from / "linked" / bundle.filename());
      exe = from / "linked" / bundle.filename() / fs::relative(exe, bundle);
    } else if (c.start == Start::kFileLink) {
      fs::create_symlink(exe, from / "linked" / "command");
      exe = from / "linked" / "command";
    }
    const std::string relative = fs::relative(exe, from).string();
    ASSERT_FALSE(relative.starts_with("/"));
    ScopedEnv app("TOOLBOX_APP_PATH", c.start == Start::kEnvironment ? relative.c_str() : nullptr);
    std::string err;
    EXPECT_EQ(testsupport::RunProgram({relative}, &err, from), 0) << err;
    if (!c.script.empty()) {
      EXPECT_NE(err.find("script: shown"), std::string::npos) << err;
    } else {
      // The manual of the language, named by the bundle's own strings.
      const std::string opened = testsupport::ReadFile(box.dir / "record.txt");
      EXPECT_NE(
          opened.find("open\t" + fs::absolute(kBuild / "disc/Manuals/English/index.html").lexically_normal().string()),
          std::string::npos)
          << opened << err;
    }
  }
}

// A document handed to the desktop's opener that cannot open it (the
// opener ends with 3, as xdg-open does when nothing opens the document) is
// told as an opener that cannot be started is: the held-job manager's help
// and the start menu's manual in either language, the manual opener (which
// has no window) on its standard error; nothing is said to be opened. So
// are the held-job manager's options that cannot be saved (the settings
// folder read-only), with the reason.
TEST(SuiteEndToEnd, ADocumentTheOpenerCannotOpenAndSettingsThatCannotBeSavedAreTold) {
  struct Case {
    const char* path;  // below the build folder
    const char* language;
    const char* told;  // what shows, or what the standard error holds
    std::string open;  // script lines that ask for the document (none: no window)
    std::string quit;  // and that quit
  };
  const char* kHelp = "wait-window VemoHoldManager 20000\nclick-item VemoHoldManager 7\n";
  const char* kManual =
      "wait-window VEMOPLEX 20000\nclick-window VEMOPLEX 300 200\nwait 3\nclick-window VEMOPLEX 165 135\n";
  const char* kQuitMenu = "click-window VEMOPLEX 570 410\nwait 3\nkey Return\n";
  const std::string kOptionsOk = "wait-window VemoHoldManager 20000\nclick-item VemoHoldManager 6\nwait 5\nclick-item ";
  // clang-format off
  const Case kCases[] = {
      {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "en", "The help page could not be opened.", kHelp, "key q cmd\n"},
      {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "ja", "ヘルプのページを開けませんでした。", kHelp, "key q cmd\n"},
      {"disc/setup.app/Contents/MacOS/setup", "en", "The item could not be opened.", kManual, kQuitMenu},
      {"disc/setup.app/Contents/MacOS/setup", "ja", "項目を開けませんでした。", kManual, kQuitMenu},
      {"disc/vemomanual.app/Contents/MacOS/vemomanual", "en", "could not be opened", "", ""},
      {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "en", "The settings could not be saved: the folder cannot be written to.", kOptionsOk + "Options 2\n", "key q cmd\n"},
      {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "ja", "設定を保存できませんでした: フォルダに書き込めません。", kOptionsOk + "オプション 2\n", "key q cmd\n"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.language);
    const Sandbox box(c.language);
    const fs::path bin = box.dir / "bin";
    WriteFile(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    ScopedEnv path("PATH", bin.c_str()), finder("TOOLBOX_FINDER", "run");
    const fs::path prefs = box.dir / "config/vemo/Preferences";
    fs::create_directories(prefs);
    ScopedEnv locked("TOOLBOX_READONLY_FOLDERS", prefs.c_str());
    if (!c.open.empty()) box.Script(c.open + "wait-text " + c.told + "\nkey Return\nwait 3\nlog told\n" + c.quit);
    std::string err;
    EXPECT_EQ(testsupport::RunProgram({(kBuild / c.path).string()}, &err), 0) << err;
    EXPECT_NE(err.find(c.open.empty() ? c.told : "script: told"), std::string::npos) << err;
  }
}

TEST(SuiteEndToEnd, EachMainWindowCollapsesByItsBoxAndComesBackWholeByASecondClick) {
  struct Case {
    const char* path;
    const char* window;
    const char* lock;  // script lines that stand a movable dialog over the window, if the program has one
    int lockBeeps;     // the beeps a click on the window's box then gives
  };
  // clang-format off
  const std::string next = "click-window \"VEMOPLEX Installer\" 500 355\nwait 3\n";
  const std::string toSearchSettings = next + next + next + next + next + next + "wait 20\n" + next +
                                       "click-window \"VEMOPLEX Installer\" 230 295\n";
  const Case kCases[] = {
      {"suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "VEMO-ADMIN [ User Mode ]", "menu 131 3\n", 1},
      {"suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", "Status Monitor", "click-window \"Status Monitor\" 70 315\n", 1},
      // A press on a window under a dialog brings the dialog forward instead.
      {"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "VemoHoldManager", "click-window VemoHoldManager 364 398\n", 0},
      {"suite/upcaster.app/Contents/MacOS/upcaster", "upcaster", "menu File Settings...\n", 1},
      {"disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", "VEMOPLEX Installer", toSearchSettings.c_str(), 1},
      {"disc/setup.app/Contents/MacOS/setup", "VEMOPLEX", nullptr, 0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const Sandbox box("en");
    fs::create_directories(box.dir.path() / "home");
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    const std::string w = "\"" + std::string(c.window) + "\"";
    const fs::path collapsed = box.dir / "collapsed.png", whole = box.dir / "whole.png";
    const auto clickBox = [&](const std::string& expect) {
      return "click-box " + w + " collapse\nwait 3\nexpect-collapsed " + w + " " + expect + "\n";
    };
    std::string script = "wait-window " + w + " 20000\nwait 3\n" + clickBox("yes") + "window-shot " + w + " " +
                         collapsed.string() + "\n" + clickBox("no") + "window-shot " + w + " " + whole.string() +
                         "\nexpect-beeps 0\n";
    // With a movable dialog over it, the window is inactive: its box is not
    // drawn, and a click where it stood is refused as any click there is.
    if (c.lock) script += c.lock + ("wait 5\n" + clickBox("no")) + "expect-beeps " + std::to_string(c.lockBeeps) + "\n";
    box.Script(script + "exit 0\n");
    std::string err;
    const int status = testsupport::RunProgram({(kBuild / c.path).string()}, &err);
    EXPECT_EQ(status, 0) << err;
    if (status != 0) continue;
    // Collapsed, the window is its title bar and the border around it.
    const auto shut = testsupport::ReadPNG(collapsed), open = testsupport::ReadPNG(whole);
    if (!shut || !open) {
      ADD_FAILURE() << "no window shot";
      continue;
    }
    EXPECT_EQ(shut->height, 22);
    EXPECT_EQ(shut->width, open->width);
    EXPECT_GT(open->height, 100);
  }
}

// A window's tab strips as the shot shows them: each tab is found by the
// fill of the tab pictures (the selected tab's and the others'), and its
// title is whole when it keeps off the tab's top border and a row of fill
// stays clear below it, inside the part of the tab that shows (the page
// frame covers the tab's foot).
struct TabProbe {
  int tabs = 0;
  std::string cut;  // "x..x rows y..y of fill, ink y..y" for each cut tab
};

TabProbe probeTabs(const tb::Image& im) {
  using RGB = std::array<int, 3>;
  auto fill = [&](int x, int y) {
    const RGB c = testsupport::RgbAt(im, x, y);
    return c == RGB{0xFF, 0xF0, 0xA0} || c == RGB{0xB0, 0xC0, 0xD0};
  };
  auto ink = [&](int x, int y) {
    const RGB c = testsupport::RgbAt(im, x, y);
    return !fill(x, y) && c != RGB{0x20, 0x40, 0x80} && c[0] + c[1] + c[2] < 480;
  };
  TabProbe probe;
  for (int y = 0; y < im.height;) {
    // A band of rows that hold tab fill.
    auto fillIn = [&](int row) {
      int n = 0;
      for (int x = 0; x < im.width; ++x) n += fill(x, row);
      return n;
    };
    if (fillIn(y) < 6) {
      ++y;
      continue;
    }
    int bottom = y;
    while (bottom + 1 < im.height && fillIn(bottom + 1) >= 6) ++bottom;
    // Each run of columns with fill in the band is one tab (a border
    // column parts two tabs).
    for (int x = 0; x < im.width;) {
      auto filled = [&](int col) {
        for (int row = y; row <= bottom; ++row)
          if (fill(col, row)) return true;
        return false;
      };
      if (!filled(x)) {
        ++x;
        continue;
      }
      const int left = x;
      while (x < im.width && filled(x)) ++x;
      int top = bottom, foot = y, inkTop = bottom + 1, inkFoot = y - 1;
      for (int row = y; row <= bottom; ++row)
        for (int col = left; col < x; ++col) {
          if (fill(col, row)) top = std::min(top, row), foot = std::max(foot, row);
          if (ink(col, row)) inkTop = std::min(inkTop, row), inkFoot = std::max(inkFoot, row);
        }
      // A title cut at its head runs over the tab's top border.
      bool overBorder = false;
      for (int col = left; col < x && top > 0; ++col) overBorder = overBorder || ink(col, top - 1);
      ++probe.tabs;
      if (inkFoot - inkTop < 4 || overBorder || inkFoot >= foot)
        probe.cut += std::to_string(left) + ".." + std::to_string(x) + " rows " + std::to_string(top) + ".." +
                     std::to_string(foot) + " of fill, ink " + std::to_string(inkTop) + ".." + std::to_string(inkFoot) +
                     "\n";
    }
    y = bottom + 1;
  }
  return probe;
}

struct Shot {
  std::string window;
  int tabs;
};

struct TabCase {
  const char* path;
  const char* lang;
  std::string script;  // with "SHOT n" where window shot n is taken
  std::vector<Shot> shots;
};

// Runs each case's program by its script, ended by the script (its windows
// still open), and probes every shot's tabs.
void checkTabStrips(const std::vector<TabCase>& cases) {
  for (const TabCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.lang);
    const Sandbox box(c.lang);
    const fs::path& dir = box.dir.path();
    fs::create_directories(dir / "home");
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    std::string script = c.script;
    for (std::size_t n = 0; n < c.shots.size(); ++n) {
      const std::string mark = "SHOT " + std::to_string(n) + "\n";
      const auto at = script.find(mark);
      ASSERT_NE(at, std::string::npos) << mark;
      script.replace(at, mark.size(),
                     "wait-window \"" + c.shots[n].window + "\" 20000\nwait 5\nwindow-shot \"" + c.shots[n].window +
                         "\" " + (dir / (std::to_string(n) + ".png")).string() + "\n");
    }
    box.Script(script + "exit 0\n");
    std::string err;
    ASSERT_EQ(testsupport::RunProgram({(kBuild / c.path).string()}, &err), 0) << err;
    for (std::size_t n = 0; n < c.shots.size(); ++n) {
      SCOPED_TRACE(c.shots[n].window);
      const auto image = testsupport::ReadPNG(dir / (std::to_string(n) + ".png"));
      ASSERT_TRUE(image);
      const TabProbe probe = probeTabs(*image);
      EXPECT_EQ(probe.tabs, c.shots[n].tabs);
      EXPECT_EQ(probe.cut, "");
    }
  }
}

TEST(SuiteEndToEnd, MonitorTabTitlesFitTheirTabs) {
  // The status window, its Options dialog (Options), and the search
  // settings that dialog opens (Search Settings...).
  const std::string path = "suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR";
  auto tour = [](const std::string& status, const std::string& options) {
    return "SHOT 0\nclick-window \"" + status + "\" 70 315\nSHOT 1\nclick-window \"" + options + "\" 218 215\nSHOT 2\n";
  };
  checkTabStrips({
      {path.c_str(),
       "en",
       tour("Status Monitor", "Options"),
       {{"Status Monitor", 3}, {"Options", 1}, {"Search Settings", 2}}},
      {path.c_str(), "ja", tour("ステータスモニタ", "設定"), {{"ステータスモニタ", 3}, {"設定", 1}, {"検索設定", 2}}},
  });
}

TEST(SuiteEndToEnd, AdministrationSearchSettingsTabTitlesFitTheirTabs) {
  const std::string path = "suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN";
  auto tour = [](const std::string& main) { return "wait-window \"" + main + "\" 20000\nmenu 131 3\nSHOT 0\n"; };
  checkTabStrips({
      {path.c_str(), "en", tour("VEMO-ADMIN [ User Mode ]"), {{"Search Settings", 3}}},
      {path.c_str(), "ja", tour("VEMO-ADMIN [ ユーザーモード ]"), {{"検索の設定", 3}}},
  });
}

TEST(SuiteEndToEnd, HeldJobManagerTabTitlesFitTheirTabs) {
  // The main window and its Options dialog (Options...).
  const std::string path = "suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager";
  const std::string tour = "SHOT 0\nclick-window VemoHoldManager 364 398\nSHOT 1\n";
  checkTabStrips({
      {path.c_str(), "en", tour, {{"VemoHoldManager", 3}, {"Options", 2}}},
      {path.c_str(), "ja", tour, {{"VemoHoldManager", 3}, {"オプション", 2}}},
  });
}

TEST(SuiteEndToEnd, InstallerSearchSettingsTabTitlesFitTheirTabs) {
  // Through the wizard with the tools as they stand ticked, the copy, then
  // the printer page's settings button.
  const std::string path = "disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall";
  const std::string title = "\"VEMOPLEX Installer\"";
  auto click = [&](int x, int y) {
    return "click-window " + title + " " + std::to_string(x) + " " + std::to_string(y) + "\nwait 3\n";
  };
  const std::string next = click(500, 355);
  const std::string toPrinters = next + next + next + next + next + next + "wait 20\n" + next;
  const std::string start = "wait-window " + title + " 20000\n";
  checkTabStrips({
      {path.c_str(), "en", start + toPrinters + click(230, 295) + "SHOT 0\n", {{"Search Settings", 1}}},
      {path.c_str(), "ja", start + click(300, 117) + toPrinters + click(230, 295) + "SHOT 0\n", {{"検索の設定", 1}}},
  });
}

}  // namespace

namespace {

class AlertIcons : public testsupport::ToolboxFixture {};

TEST_F(AlertIcons, EveryProgramsAlertShowsTheStopNoteOrCautionIcon) {
  // Each alert of each program as it opens: the picture in its icon item
  // must be the system's stop, note or caution icon, as the alert's role
  // asks (messages a note, questions and refusals a caution, failures to
  // reach a box a stop).
  struct Alerts {
    const char* rsrc;
    std::vector<std::pair<short, short>> icons;  // alert, icon id
  };
  const Alerts programs[] = {
      {"suite/VEMO-ADMIN.app/Contents/Resources/VEMO-ADMIN.rsrc",
       {{601, kNoteIcon}, {602, kCautionIcon}, {603, kStopIcon}, {604, kCautionIcon}, {607, kCautionIcon}}},
      {"suite/VEMO-MONITOR.app/Contents/Resources/VEMO-MONITOR.rsrc",
       {{601, kNoteIcon}, {602, kCautionIcon}, {603, kCautionIcon}, {605, kCautionIcon}, {612, kNoteIcon}}},
      {"suite/upcaster.app/Contents/Resources/upcaster.rsrc",
       {{601, kCautionIcon}, {602, kCautionIcon}, {603, kNoteIcon}}},
      {"disc/vemoplexinstall.app/Contents/Resources/vemoplexinstall.rsrc", {{602, kCautionIcon}, {603, kNoteIcon}}},
      {"disc/setup.app/Contents/Resources/setup.rsrc", {{602, kCautionIcon}}},
  };
  for (const Alerts& program : programs) {
    FSSpec spec;
    ASSERT_EQ(tb::PathToSpec((kBuild / program.rsrc).string(), &spec), noErr) << program.rsrc;
    const SInt16 file = FSpOpenResFile(&spec, fsRdPerm);
    ASSERT_NE(file, -1) << program.rsrc;
    UseResFile(file);
    for (auto [id, icon] : program.icons) {
      SCOPED_TRACE(std::string(program.rsrc) + " alert " + std::to_string(id));
      DialogRef d = GetNewDialog(id, nullptr, reinterpret_cast<WindowRef>(-1));
      ASSERT_TRUE(d);
      ShowWindow(GetDialogWindow(d));
      SetPortDialogPort(d);
      DrawDialog(d);
      Rect at{};
      for (DialogItemIndex i = 1; i <= CountDITL(d); ++i) {
        DialogItemType kind;
        Handle h;
        Rect r;
        GetDialogItem(d, i, &kind, &h, &r);
        if ((kind & 127) == kIconDialogItem) at = r;
      }
      ASSERT_FALSE(EmptyRect(&at)) << "no icon item";
      // The port's pixels against each alert icon laid on white: the one
      // it matches (nearly every pixel within a few levels).
      short matched = -1;
      for (short kind : {kStopIcon, kNoteIcon, kCautionIcon}) {
        const auto want = tb::AlertIconImage(kind);
        ASSERT_TRUE(want && want->width == at.right - at.left && want->height == at.bottom - at.top);
        int same = 0;
        for (int y = 0; y < want->height; ++y)
          for (int x = 0; x < want->width; ++x) {
            const std::size_t p = std::size_t(y * want->width + x);
            const int a = want->alpha.empty() ? 255 : want->alpha[p];
            UInt8 r, g, b, sr, sg, sb;
            tb::UnpackPixel(want->pixels[p], r, g, b);
            tb::UnpackPixel(tb::PortPixel(GetDialogPort(d), at.left + x, at.top + y), sr, sg, sb);
            auto over = [&](int c) { return (c * a + 255 * (255 - a)) / 255; };
            same += std::abs(over(r) - sr) <= 8 && std::abs(over(g) - sg) <= 8 && std::abs(over(b) - sb) <= 8;
          }
        if (same * 100 >= want->width * want->height * 95) matched = kind;
      }
      EXPECT_EQ(matched, icon);
      DisposeDialog(d);
    }
    CloseResFile(file);
  }
}

}  // namespace

// ---- Files read at start that are not what they seem -------------------------

namespace {

// One program run among others side by side: its environment, and what came
// of it.
struct Launch {
  std::string exe;
  std::vector<std::string> env;  // NAME=value, the whole of it
  int status = -1;
  double toWindow = -1;      // seconds from its start to the script's "ready"
  double toEnd = -1;         // and to its end
  long long bytesRead = -1;  // what it had read by then
  std::string err;
};

// The bytes a running process has read so far (rchar), -1 when unknown.
long long bytesReadBy(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Runs the launches as runUntilReadyThenTerminate does, `parallel` at a time.
void runSideBySide(std::vector<Launch>& launches, int parallel) {
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < parallel; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < launches.size();) {
        Launch& l = launches[i];
        const auto start = std::chrono::steady_clock::now();
        const auto since = [&] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        l.status = runUntilReadyThenTerminate(
            l.exe, &l.err,
            [&](pid_t pid, bool sent) {
              if (sent) return;
              l.toWindow = since();
              l.bytesRead = bytesReadBy(pid);
            },
            l.env);
        l.toEnd = since();
      }
    });
  for (std::thread& w : workers) w.join();
}

// What an item of a folder tree is, links not followed; a folder's time
// and size change with its names and are left out. The home and runtime
// folders start empty and belong to the program.
struct Item {
  mode_t mode = 0;
  off_t size = 0;
  std::int64_t mtime = 0;
  std::string target;
  bool operator==(const Item&) const = default;
};

std::map<std::string, Item> snapshot(const fs::path& root) {
  std::map<std::string, Item> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().lexically_relative(root).string();
    if (name == "home" || name == "run" || name == "tour.txt") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (lstat(it->path().c_str(), &st) != 0) continue;
    Item item{st.st_mode, S_ISDIR(st.st_mode) ? 0 : st.st_size,
              S_ISDIR(st.st_mode) ? 0 : std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, ""};
    if (S_ISLNK(st.st_mode)) item.target = fs::read_symlink(it->path(), ec).string();
    out[name] = item;
  }
  return out;
}

// A program and the files it reads at start, below a sandbox laid out as
// the build is (suite/, disc/) with its settings folder (config/).
struct StartFiles {
  std::string exe;
  std::string window;
  std::string onQuit;
  std::vector<std::string> reads;
  std::vector<std::string> own;  // what it may write (some of them it reads too)
  // Files without which it ends at once, without a window, as it should.
  std::vector<std::string> needed = {};
  // Its preference file, which it makes anew where no file stands at the name.
  std::string remade = {};
};

// The printer the monitor opens at start: the pointer file names its
// status-data file.
const char kStatusName[] = "VEMOMON-00;80;92;0A;0B;0C";

std::string statusRecord(UInt32 address) {
  std::string r(184, '\0');
  r[0] = 1;                              // in use
  r[3] = 1;                              // hash
  std::memcpy(&r[4], "Front desk", 10);  // name
  std::memcpy(&r[36], "QSV-D", 5);       // model text
  std::memcpy(&r[56], "\x00\x80\x92\x0A\x0B\x0C", 6);
  std::memcpy(&r[62], "\x4C\x55", 2);  // JCP port 19541
  be::put32(&r[66], address);
  r[179] = 2;  // found over TCP/IP
  return r;
}

// The bundle of exe mirrored into the sandbox (folders made, every file a
// link to the build's), the shared files beside it, naming the box at
// address, and the settings.
void layOut(const fs::path& box, const std::string& exe, UInt32 address = 0x7F000001) {
  const fs::path bundle = fs::path(exe).parent_path().parent_path().parent_path();
  for (const auto& e : fs::recursive_directory_iterator(kBuild / bundle)) {
    const fs::path at = box / bundle / fs::relative(e.path(), kBuild / bundle);
    if (e.is_directory())
      fs::create_directories(at);
    else
      fs::create_symlink(e.path(), at);
  }
  std::string pointer(256, '\0');
  pointer[0] = char(sizeof kStatusName - 1);
  std::memcpy(&pointer[1], kStatusName, sizeof kStatusName - 1);
  WriteFile(box / "suite/MONITOR Data", pointer);
  WriteFile(box / "suite" / kStatusName, statusRecord(address));
  WriteFile(box / "suite/Brdadr", "[SYSTEM]\r\nUDP00=" + dotted(address) + "\r\n");
  WriteFile(box / "suite/ConfigData", "[SYSTEM]\r\nUDP00=" + dotted(address) + "\r\n");
  WriteFile(box / "config/vemo/appletalk.conf",
            "network = " + std::to_string(pboxemu::PrivateAppleTalkNetwork()) + "\n");
  fs::create_directories(box / "home");
  fs::create_directories(box / "run");
}

Launch launchIn(const fs::path& box, const StartFiles& p) {
  WriteFile(box / "tour.txt", "wait-window \"" + p.window + "\" 25000\nwait 3\nlog ready\n" + p.onQuit);
  const std::map<std::string, std::string> own = {
      {"XDG_CONFIG_HOME", (box / "config").string()}, {"HOME", (box / "home").string()},
      {"XDG_RUNTIME_DIR", (box / "run").string()},    {"TOOLBOX_SCRIPT", (box / "tour.txt").string()},
      {"TOOLBOX_APP_PATH", (box / p.exe).string()},   {"TOOLBOX_LANG", "en"},
      {"TOOLBOX_PORTMAP", pboxemu::PrivatePortMap()},
  };
  Launch l;
  l.exe = (box / p.exe).string();
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('='));
    if (!own.contains(name) && name != "TOOLBOX_SCREENSHOT" && name != "TOOLBOX_APPLETALK_CONF") l.env.push_back(var);
  }
  for (const auto& [name, value] : own) l.env.push_back(name + "=" + value);
  return l;
}

}  // namespace

TEST(SuiteEndToEnd, FilesReadAtStartThatAreNotWhatTheySeemNeitherHoldNorChangeTheProgram) {
  const std::string prefs = "config/vemo/Preferences";
  const std::string admin = "suite/VEMO-ADMIN.app/Contents/", monitor = "suite/VEMO-MONITOR.app/Contents/",
                    hold = "suite/VemoHoldManager.app/Contents/", upc = "suite/upcaster.app/Contents/",
                    inst = "disc/vemoplexinstall.app/Contents/", setup = "disc/setup.app/Contents/";
  std::vector<StartFiles> programs = {
      {admin + "MacOS/VEMO-ADMIN",
       "VEMO-ADMIN [ User Mode ]",
       "wait-window VEMO-ADMIN 20000\nkey Return\n",
       {admin + "PkgInfo", admin + "Resources/English/Admin.ini", admin + "Resources/en.lproj/Localizable.strings",
        prefs + "/VEMO-ADMIN Preferences", prefs + "/VEMO-ADMIN Mode", "suite/ConfigData",
        "config/vemo/appletalk.conf"},
       {prefs, prefs + "/VEMO-ADMIN Preferences"},
       {},
       prefs + "/VEMO-ADMIN Preferences"},
      {monitor + "MacOS/VEMO-MONITOR",
       "Status Monitor*",
       "",
       {monitor + "PkgInfo", monitor + "Resources/English/Monitor.ini", monitor + "Resources/English/Popmon.ini",
        monitor + "Resources/SOUND/BEEP.WAV", monitor + "Resources/en.lproj/Localizable.strings",
        prefs + "/VEMO-MONITOR Preferences", "suite/MONITOR Data", "suite/" + std::string(kStatusName),
        "suite/VEMO-MONITOR-00;80;92;0A;0B;0C", "suite/Brdadr", "config/vemo/appletalk.conf"},
       {prefs, prefs + "/VEMO-MONITOR Preferences", "suite/MONITOR Data", "suite/" + std::string(kStatusName),
        "suite/VEMO-MONITOR-00;80;92;0A;0B;0C"},
       {},
       prefs + "/VEMO-MONITOR Preferences"},
      {hold + "MacOS/VemoHoldManager",
       "VemoHoldManager",
       "",
       {hold + "PkgInfo", hold + "Resources/English/Hmgstr.ini", hold + "Resources/Holdmng.ini",
        hold + "Resources/Logo.bmp", hold + "Resources/en.lproj/Localizable.strings", prefs + "/VemoHoldManagerPrefs"},
       {prefs, prefs + "/VemoHoldManagerPrefs"}},
      {upc + "MacOS/upcaster",
       "upcaster",
       "",
       {upc + "PkgInfo", upc + "Resources/English/ftpup.ini", upc + "Resources/en.lproj/Localizable.strings",
        prefs + "/upcaster Preferences", "suite/ConfigData"},
       {prefs, prefs + "/upcaster Preferences"},
       {},
       prefs + "/upcaster Preferences"},
      {inst + "MacOS/vemoplexinstall", "VEMOPLEX Installer", "", {inst + "PkgInfo", inst + "MacOS/Language.INI"}, {}},
      {setup + "MacOS/setup",
       "VEMOPLEX",
       "",
       {setup + "PkgInfo", setup + "Resources/UserLangu.ini"},
       {},
       {setup + "Resources/UserLangu.ini", setup + "Resources/pictures/cont.bmp",
        setup + "Resources/pictures/cont2.bmp"}},
  };
  // Every picture and menu file of the disc menu's.
  for (const auto& e : fs::recursive_directory_iterator(kBuild / setup / "Resources"))
    if (e.path().extension() == ".bmp" || e.path().filename() == "MENU.INI")
      programs.back().reads.push_back(fs::relative(e.path(), kBuild).string());

  // New files are the user's own.
  const mode_t mask = 027;
  const mode_t savedMask = umask(mask);
  std::vector<std::unique_ptr<testsupport::TempDir>> boxes;
  auto sandbox = [&](const StartFiles& p) {
    boxes.push_back(std::make_unique<testsupport::TempDir>());
    layOut(boxes.back()->path(), p.exe);
    return boxes.back()->path();
  };

  // Each program as built, twice: how long it takes to its window here and
  // now, and the good files it makes.
  std::vector<Launch> clean;
  std::vector<fs::path> cleanBox;
  for (int round = 0; round < 2; ++round)
    for (const StartFiles& p : programs) {
      cleanBox.push_back(sandbox(p));
      clean.push_back(launchIn(cleanBox.back(), p));
    }
  runSideBySide(clean, 4);
  std::map<std::string, double> slowest;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const StartFiles& p = programs[i % programs.size()];
    ASSERT_EQ(clean[i].status, 0) << p.exe << "\n" << clean[i].err;
    ASSERT_GE(clean[i].toWindow, 0) << p.exe << "\n" << clean[i].err;
    slowest[p.exe] = std::max(slowest[p.exe], clean[i].toWindow);
  }

  struct Case {
    const StartFiles* program;
    std::string file;
    testsupport::Hostile kind;
    fs::path box;
    std::map<std::string, Item> before;
  };
  std::vector<Case> cases;
  std::vector<Launch> runs;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const StartFiles& p = programs[i];
    for (const std::string& file : p.reads) {
      const std::string good = testsupport::ReadFile(cleanBox[i] / file);
      for (testsupport::Hostile kind : testsupport::kHostileKinds) {
        const fs::path box = sandbox(p);
        testsupport::MakeHostile(box / file, kind, good);
        cases.push_back({&p, file, kind, box, snapshot(box)});
        runs.push_back(launchIn(box, p));
      }
    }
  }
  runSideBySide(runs, 4);
  umask(savedMask);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Launch& r = runs[i];
    SCOPED_TRACE(c.program->exe + " with " + c.file + " " + testsupport::HostileName(c.kind));
    EXPECT_EQ(r.status, 0) << r.err;
    // A picture too long is read for what its header names; a text file too
    // long is none.
    const bool unreadable = c.kind != testsupport::Hostile::Oversize || c.file.ends_with(".ini");
    if (unreadable && std::ranges::find(c.program->needed, c.file) != c.program->needed.end()) {
      EXPECT_EQ(r.toWindow, -1) << "a window without a file it needs\n" << r.err;
      EXPECT_LT(r.toEnd, slowest[c.program->exe] + 2.0);
    } else {
      EXPECT_GE(r.toWindow, 0) << "no window\n" << r.err;
      EXPECT_LT(r.toWindow, slowest[c.program->exe] + 2.0);
      // Nothing read without end, nor a gigabyte file to its end.
      EXPECT_TRUE(r.bytesRead >= 0 && r.bytesRead < (64 << 20)) << r.bytesRead;
    }
    // Only its own files change, and what it writes is a regular file of
    // its own, whatever stood at the name before.
    const auto after = snapshot(c.box);
    if (c.file == c.program->remade && c.kind != testsupport::Hostile::Directory) {
      EXPECT_TRUE(after.contains(c.file) && S_ISREG(after.at(c.file).mode)) << "not made anew";
    }
    std::set<std::string> names;
    for (const auto& [name, item] : c.before) names.insert(name);
    for (const auto& [name, item] : after) names.insert(name);
    for (const std::string& name : names) {
      const auto was = c.before.find(name), is = after.find(name);
      if (was != c.before.end() && is != after.end() && was->second == is->second) continue;
      if (std::ranges::find(c.program->own, name) == c.program->own.end()) {
        ADD_FAILURE() << name << " changed";
        continue;
      }
      if (is == after.end()) {
        EXPECT_TRUE(S_ISREG(was->second.mode)) << name << " removed";
        continue;
      }
      if (S_ISDIR(is->second.mode) && was == c.before.end()) {
        EXPECT_EQ(is->second.mode & 07777, 0777 & ~mask) << name;
        continue;
      }
      EXPECT_TRUE(S_ISREG(is->second.mode)) << name;
      EXPECT_EQ(is->second.mode & 07777, 0666 & ~mask) << name;
    }
  }
}

// ---- A quit request in every nested loop ---------------------------------------

namespace {

// A program the nested loops are in: its first window, and the script
// lines that answer its quit question, where it asks one.
struct LoopProgram {
  const char* exe;     // below the sandbox, laid out as the build is
  const char* window;  // @W@ in a nested loop's lines stands for its title as it shows it
  const char* onQuit;
};
// The administration program asks before it quits, in a modal alert.
const LoopProgram kAdmin{"suite/VEMO-ADMIN.app/Contents/MacOS/VEMO-ADMIN", "VEMO-ADMIN [ User Mode ]",
                         "wait 10\nwait-modal 20000\nkey Return\n"};
const LoopProgram kMonitor{"suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR", "Status Monitor*", ""};
const LoopProgram kHold{"suite/VemoHoldManager.app/Contents/MacOS/VemoHoldManager", "VemoHoldManager", ""};
const LoopProgram kUpcaster{"suite/upcaster.app/Contents/MacOS/upcaster", "upcaster", ""};
const LoopProgram kInstaller{"disc/vemoplexinstall.app/Contents/MacOS/vemoplexinstall", "VEMOPLEX Installer", ""};
const LoopProgram kSetup{"disc/setup.app/Contents/MacOS/setup", "VEMOPLEX", ""};

// A nested loop of a program: the script lines that leave it there, in
// the window, menu or press it is in.
struct NestedLoop {
  const char* name;
  const LoopProgram* program;
  std::string open;
  int signal = SIGTERM;         // the quit request's: the terminal closing, its interrupt and quit keys ask so too
  bool unaddressedBox = false;  // a second box, found by its Ethernet address only
};

std::ostream& operator<<(std::ostream& out, const NestedLoop& l) { return out << l.name; }

// A click, a press held, or a click in a window (verb "click-window
// \"TITLE\""), at a point.
std::string at(const std::string& verb, int x, int y) {
  return verb + " " + std::to_string(x) + " " + std::to_string(y) + "\nwait 5\n";
}
const std::string kInAdmin = "click-window \"VEMO-ADMIN [ User Mode ]\"", kInMonitor = "click-window \"@W@\"",
                  kInstallerNext = at("click-window \"VEMOPLEX Installer\"", 500, 355);
const std::string kSettingsTitle = "\"Print Server Settings\"", kInSettings = "click-window " + kSettingsTitle,
                  kAdminSettings = at(kInAdmin, 200, 69) + "menu 132 1\nwait-window " + kSettingsTitle + " 10000\n";
// The held-job manager's printer pop-up, which opens by itself once a box
// is found, opened first and its box chosen.
const std::string kHoldChosen =
    "wait-item VemoHoldManager 3 20000\nclick-item VemoHoldManager 3\nsleep 2500\nkey Return\nsleep 1500\n";
const std::string kHoldJob = "click-item VemoHoldManager 14 30 28\nwait 10\n";  // its first job selected

// clang-format off
const NestedLoop kNestedLoops[] = {
    {"AdminAbout", &kAdmin, "menu 128 1\nwait 5\n"},
    {"AdminAlert", &kAdmin, at(kInAdmin, 200, 69) + "menu 131 1\nwait-window VEMO-ADMIN\n"},
    {"AdminMenu", &kAdmin, at("click", 166, 8)},
    {"AdminColumnDivider", &kAdmin, at("press", 189, 109)},
    {"AdminDrag", &kAdmin, at("press", 360, 48)},
    {"AdminCloseBox", &kAdmin, at("press", 54, 49)},
    {"AdminStatusScroll", &kAdmin, at(kInAdmin, 200, 69) + "menu 130 1\nwait 30\n" + at("press", 482, 322)},
    {"AdminIpSetup", &kAdmin, at(kInAdmin, 200, 87) + "menu 131 1\nwait-window \"IP Address Setup\"\n", SIGTERM, true},
    {"AdminMailForm", &kAdmin, kAdminSettings + at(kInSettings, 332, 20) + "click-item " + kSettingsTitle + " 6\nclick-item " + kSettingsTitle + " 26\nclick-item " + kSettingsTitle + " 28\nwait-window \"Consumables Mail\"\n"},
    {"AdminPasswordSubDialog", &kAdmin, kAdminSettings + "click-item " + kSettingsTitle + " 9\nwait-window \"Change Password\"\n"},
    {"AdminDnsSubDialog", &kAdmin, kAdminSettings + at(kInSettings, 105, 20) + "click-item " + kSettingsTitle + " 20\nwait-window \"DNS Settings\"\n"},
    {"MonitorSaveChooser", &kMonitor, at(kInMonitor, 110, 19) + at(kInMonitor, 369, 49) + "wait-window Save\n"},
    {"MonitorSelectChooser", &kMonitor, at(kInMonitor, 168, 19) + at(kInMonitor, 69, 243) + "wait-window Open\n"},
    {"MonitorInfoPopup", &kMonitor, at(kInMonitor, 110, 19) + at(kInMonitor, 140, 49)},
    {"MonitorInfoScroll", &kMonitor, at(kInMonitor, 110, 19) + at("press", 472, 306)},
    {"MonitorMenu", &kMonitor, at("click", 184, 8)},
    {"MonitorAbout", &kMonitor, "menu 128 1\nwait 5\n"},
    {"MonitorButton", &kMonitor, at("press", 429, 374)},
    {"MonitorDrag", &kMonitor, at("press", 250, 48)},
    {"MonitorCollapseBox", &kMonitor, at("press", 486, 49)},
    {"MonitorCloseBox", &kMonitor, at("press", 73, 49)},
    {"MonitorTerminalClosed", &kMonitor, "", SIGHUP},
    {"MonitorInterruptInMenu", &kMonitor, at("click", 184, 8), SIGINT},
    {"MonitorQuitKeyInSaveChooser", &kMonitor, at(kInMonitor, 110, 19) + at(kInMonitor, 369, 49) + "wait-window Save\n", SIGQUIT},
    {"HoldMenu", &kHold, kHoldChosen + at("click", 171, 8)},
    {"HoldPrinterPopup", &kHold, kHoldChosen + at("press", 476, 200)},
    {"HoldButton", &kHold, kHoldChosen + at("press", 756, 581)},
    {"HoldDrag", &kHold, kHoldChosen + at("press", 511, 172)},
    {"HoldCloseBox", &kHold, kHoldChosen + at("press", 233, 173)},
    {"HoldOptionsSubDialog", &kHold, kHoldChosen + at("click", 583, 581) + "wait-window Options\n"},
    {"HoldDownloadChooser", &kHold, kHoldChosen + kHoldJob + "click-item VemoHoldManager 22\nwait-window Save\n"},
    {"HoldUploadChooser", &kHold, kHoldChosen + at("click-window VemoHoldManager", 175, 45) + "click-item VemoHoldManager 14\nwait-window Open\n"},
    {"HoldProgressDialog", &kHold, kHoldChosen + kHoldJob + "chooser-answer @B@/job.prn\nclick-item VemoHoldManager 22\nsleep 1500\n"},
    {"UpcasterChooser", &kUpcaster, at("click-window upcaster", 307, 49) + "wait-window Open\n"},
    {"UpcasterMenu", &kUpcaster, at("click", 137, 8)},
    {"UpcasterExitQuestion", &kUpcaster, at("click", 277, 374) + "wait-window upcaster\n"},
    {"UpcasterColumnDivider", &kUpcaster, at("press", 166, 167)},
    {"UpcasterDrag", &kUpcaster, at("press", 240, 48)},
    {"UpcasterCloseBox", &kUpcaster, at("press", 73, 49)},
    {"InstallerQuitAlert", &kInstaller, "menu 129 1\nwait 5\n"},
    {"InstallerFolderChooser", &kInstaller, kInstallerNext + kInstallerNext + kInstallerNext + kInstallerNext + at("click-window \"VEMOPLEX Installer\"", 480, 170) + "wait-window \"Choose a Folder\"\n"},
    {"InstallerMenu", &kInstaller, at("click", 185, 8)},
    {"InstallerButton", &kInstaller, at("press", 541, 394)},
    {"InstallerDrag", &kInstaller, at("press", 320, 28)},
    {"InstallerCollapseBox", &kInstaller, at("press", 586, 29)},
    {"SetupQuitQuestion", &kSetup, "menu 129 1\nwait 5\n"},
    {"SetupMenu", &kSetup, at("click", 116, 8)},
    {"SetupDrag", &kSetup, at("press", 512, 172)},
    {"SetupCloseBox", &kSetup, at("press", 206, 173)},
};
// clang-format on

class QuitInANestedLoop : public testing::TestWithParam<NestedLoop> {};

// Each program in each of its nested loops (a chooser, a modal dialog or
// alert, a menu held open, a press held on a control, a title bar or a
// box, a transfer's progress): the system's or the terminal's quit request ends the loop as its cancel would, and
// the program quits through its own closing steps, asking first where it
// does, soon and with nothing left behind: the monitor's status-sharing
// file gone, its printer's status data written, and (the sanitizers
// checking every exit) nothing leaked.
TEST_P(QuitInANestedLoop, EndsTheLoopAndTheProgramThroughItsClosingSteps) {
  const NestedLoop& loop = GetParam();
  const LoopProgram& program = *loop.program;
  const std::string portMap = pboxemu::PrivatePortMap() + "," + pboxemu::HoldPortMap();
  const ScopedEnv ports("TOOLBOX_PORTMAP", portMap.c_str());
  pboxemu::Emulator emu(pboxemu::PickBaseAddress());
  // A box of the model the monitor's printer names, holding jobs (the
  // capability bits the held-job manager lists a box by).
  pboxemu::BoxSpec spec;
  spec.name = "Front desk";
  spec.model = pboxemu::Model::QSV_D;
  spec.machineType = pboxemu::ModelMachineType(spec.model);
  spec.hasMachineType = true;
  spec.machineType[15] |= 0x23;
  emu.AddBox(spec);
  if (loop.unaddressedBox) emu.AddBox({.name = "New box", .noAddress = true, .zone = {}});
  emu.Hold().Enable();
  emu.Hold().AddFolder(0, {1, "1_Design", 0, 0});
  emu.Hold().AddJob(0, {.folder = 1, .name = "Quarterly report", .owner = "anna", .size = 4 << 20, .data = {}});
  emu.Hold().SetFault(0, {.mode = pboxemu::HoldFault::Stall, .code = 8, .bytes = 100000});  // its download stalls
  std::string err;
  ASSERT_TRUE(emu.Start(&err)) << err;

  // The monitor's printer, the administration program's and the file
  // transfer tool's searches: the emulated box.
  testsupport::TempDir box;
  layOut(box.path(), program.exe, emu.BoxAddress(0));
  Launch run = launchIn(box.path(), StartFiles{program.exe, program.window, "", {}, {}});
  for (std::string& e : run.env)
    if (e.starts_with("TOOLBOX_PORTMAP=")) e = "TOOLBOX_PORTMAP=" + portMap;
  const fs::path sent = box / "term-sent";
  std::string open = loop.open;
  for (std::size_t at; (at = open.find("@W@")) != std::string::npos;)
    open.replace(at, 3, "Status Monitor - Front desk(" + dotted(emu.BoxAddress(0)) + ")");
  for (std::size_t at; (at = open.find("@B@")) != std::string::npos;) open.replace(at, 3, box.path().string());
  // The script runs on inside the loop (a menu held open or a chooser
  // stays while it runs) until the request is sent.
  WriteFile(box / "tour.txt", "wait-window \"" + std::string(program.window) + "\" 25000\nsleep 2500\n" + open +
                                  "wait 5\nlog ready\nwait-file " + sent.string() + " 30000\n" + program.onQuit +
                                  "sleep 60000\n");
  const fs::path shared = box / "home/MONITOR-STATUS/V0080920A0B0C.vsf";
  const fs::path statusData = box / "suite/VEMO-MONITOR-00;80;92;0A;0B;0C";
  const bool monitor = &program == &kMonitor;
  double idle = -1;
  std::chrono::steady_clock::time_point termAt;
  fs::file_time_type dataBefore;
  const int status = runUntilReadyThenTerminate(
      run.exe, &run.err,
      [&](pid_t pid, bool termSent) {
        if (termSent) {
          termAt = std::chrono::steady_clock::now();
          WriteFile(sent, "");
          return;
        }
        // Waiting in the loop sleeps.
        idle = testsupport::CpuSecondsOver(pid, 1.0);
        if (monitor) {
          EXPECT_TRUE(fs::exists(shared)) << "the monitor shares no status";
          std::error_code ec;
          dataBefore = fs::last_write_time(statusData, ec);
        }
      },
      run.env, loop.signal);
  const auto took = std::chrono::steady_clock::now() - termAt;
  emu.Stop();
  EXPECT_EQ(status, 0) << run.err;
  EXPECT_NE(run.err.find("script: ready"), std::string::npos) << run.err;
  EXPECT_TRUE(idle >= 0 && idle < 0.3) << idle;
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(run.err.find("cannot end"), std::string::npos) << run.err;
  if (monitor) {
    EXPECT_FALSE(fs::exists(shared)) << "the status-sharing file is left behind";
    std::error_code ec;
    EXPECT_GT(fs::last_write_time(statusData, ec), dataBefore) << "the printer's status data is not written";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, QuitInANestedLoop, testing::ValuesIn(kNestedLoops),
                         [](const testing::TestParamInfo<NestedLoop>& i) { return std::string(i.param.name); });

}  // namespace

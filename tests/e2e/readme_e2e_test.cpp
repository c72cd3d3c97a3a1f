// The README's commands as a newcomer pastes them, read from the README
// itself so that the two cannot drift, and run headless on the tests' own
// build (VEMO_RUN_BUILD: nothing is built twice) into fresh folders: the
// demo of scripts/run, whose tour writes its screenshots and starts the
// status monitor, and the start line of each program, whose short tour
// shoots the program's first window once it shows what the README says of
// it; then the README's install, after which every one of its scripts/try
// lines, the installed programs' among them, works and shows that again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;

const fs::path kSource = std::getenv("VEMO_SOURCE_DIR") ? std::getenv("VEMO_SOURCE_DIR") : ".";
const fs::path kBuild = std::getenv("VEMO_BUILD_DIR") ? std::getenv("VEMO_BUILD_DIR") : ".";

// The README's command lines (indented by four) that begin with prefix.
std::vector<std::string> readmeCommands(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : testsupport::ReadLines(kSource / "README.md"))
    if (line.starts_with("    " + prefix)) out.push_back(line.substr(4));
  return out;
}

// Runs a line as pasted into a shell at the top of the checkout, with the
// scripts' files in a folder of the test's (named by folderVariable); its
// exit status, and what it wrote in *out. It returns once every program the
// line started has ended.
int paste(const std::string& line, const char* folderVariable, const fs::path& folder, std::string* out) {
  ScopedEnv build("VEMO_RUN_BUILD", kBuild.c_str());
  ScopedEnv files(folderVariable, folder.c_str());
  return testsupport::RunProgram({"/bin/bash", "-c", "exec 1>&2\n" + line}, out, kSource);
}

// A window's shot: smaller than the screen, larger than a button.
bool isWindowShot(const fs::path& png) {
  const auto image = testsupport::ReadPNG(png);
  return image && image->width > 200 && image->width < 1024 && image->height > 100 && image->height < 768;
}

// Every scripts/try line of the README, on a line of its own or quoted in
// the text (but the form "scripts/try PROGRAM"), with the build/try of its
// paths standing for world.
std::vector<std::string> readmeTryLines(const fs::path& world) {
  std::vector<std::string> out = readmeCommands("scripts/try ");
  const std::string text = testsupport::ReadFile(kSource / "README.md");
  static const std::regex kQuoted("`(scripts/try (?![A-Z]+`)[^`]+)`");
  for (std::sregex_iterator it(text.begin(), text.end(), kQuoted), end; it != end; ++it)
    if (std::find(out.begin(), out.end(), (*it)[1].str()) == out.end()) out.push_back((*it)[1].str());
  for (std::string& line : out)
    for (std::size_t at; (at = line.find("build/try/")) != std::string::npos;)
      line.replace(at, 10, world.string() + "/");
  return out;
}

// The program a scripts/try line starts, as its shot is named: the name
// given, or the executable of the bundle given by its path.
std::string programOf(const std::string& line) {
  std::string arg = line.substr(std::string("scripts/try ").size());
  if (arg.size() > 1 && arg.front() == '"') arg = arg.substr(1, arg.size() - 2);
  const std::string base = fs::path(arg).filename().string();
  return base.ends_with(".app") ? base.substr(0, base.size() - 4) : base;
}

// Whether the line's shot in world is a window's and the texts shot with
// it hold every one of texts.
testing::AssertionResult shows(const fs::path& world, const std::string& program,
                               const std::vector<std::string>& texts) {
  if (!isWindowShot(world / (program + ".png"))) return testing::AssertionFailure() << "no shot of a window";
  const std::string shown = "\n" + testsupport::ReadFile(world / (program + ".txt"));
  for (const std::string& t : texts)
    if (shown.find(t.ends_with("\n") ? "\n" + t : t) == std::string::npos)
      return testing::AssertionFailure() << "no \"" << t << "\" shown in\n" << shown;
  return testing::AssertionSuccess();
}

TEST(ReadmeCommands, RunShowsTheBoxesAndTheStatusMonitorItStarts) {
  const std::vector<std::string> lines = readmeCommands("scripts/run ");
  ASSERT_EQ(lines.size(), 1u);
  testsupport::TempDir dir;
  std::string out;
  ASSERT_EQ(paste(lines[0], "VEMO_RUN_DIR", dir / "run", &out), 0) << out;
  for (const char* shot : {"1-boxes-found.png", "2-box-selected.png", "3-system-status.png", "4-quit-question.png"}) {
    const auto image = testsupport::ReadPNG(dir / "run" / shot);
    ASSERT_TRUE(image) << shot << "\n" << out;
    EXPECT_EQ(image->width, 1024) << shot;
  }
  // Status > Status Monitor... started the monitor of the demo's own suite,
  // whose window its tour found; the monitor's files stayed out of the
  // build.
  EXPECT_TRUE(isWindowShot(dir / "run/status-monitor.png")) << out;
  EXPECT_NE(
      testsupport::ReadFile(dir / "run/opened.txt").find("launch\t" + (dir / "run/suite/VEMO-MONITOR.app").string()),
      std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "run/suite/MONITOR Data"));
  EXPECT_FALSE(fs::exists(kBuild / "suite/MONITOR Data"));
}

// Each program, and what the README's line for it leaves: the shot of its
// first window showing what the README says, or what it opened or started.
struct Start {
  const char* program;
  std::vector<std::string> shows;  // texts of its first window's shot, <program>.png, its title first
  const char* opened;              // a line of opened.txt, below the build, if any
};
// clang-format off
const Start kStarts[] = {
    {"VEMO-ADMIN", {"VEMO-ADMIN [ User Mode ]\n", "Office C", "Reception E", "Studio B", "Basement A", "New box"}, nullptr},
    {"VEMO-MONITOR", {"Status Monitor\n", "No printer is selected.", "Options", "Hide", "Close"}, nullptr},
    {"VemoHoldManager", {"VemoHoldManager\n", "1_Design", "plan.pdf", "notes.txt"}, nullptr},
    {"upcaster", {"upcaster\n", "Office C", "Reception E", "Studio B"}, nullptr},
    {"vemoplexinstall", {"VEMOPLEX Installer\n", "English", "Cancel", "Next"}, nullptr},
    {"setup", {"VEMOPLEX\n", "Install the programs", "Manuals", "Read the manual"}, nullptr},
    {"vemomanual", {}, "open\t@BUILD@/disc/Manuals/English/index.html"},
    // No window of its own: the monitor it starts shows its first one.
    {"VEMO-MONITOR Startup", {"Status Monitor\n", "No printer is selected.", "Options", "Hide", "Close"}, "launch\t@TRY@/suite/VEMO-MONITOR.app/Contents/MacOS/VEMO-MONITOR"},
};
// clang-format on

void PrintTo(const Start& s, std::ostream* os) { *os << s.program; }

// The start line of a program, its name quoted when it holds a blank.
std::string startLine(const std::string& program) {
  return "scripts/try " + (program.find(' ') == std::string::npos ? program : "\"" + program + "\"");
}

TEST(ReadmeCommands, EveryProgramHasOneStartLine) {
  const std::vector<std::string> lines = readmeCommands("scripts/try ");
  std::multiset<std::string> listed(lines.begin(), lines.end()), expected;
  for (const Start& s : kStarts) expected.insert(startLine(s.program));
  EXPECT_EQ(listed, expected);
}

class ReadmeStart : public ::testing::TestWithParam<Start> {};

TEST_P(ReadmeStart, TheLineStartsTheProgramAgainstTheBoxesAndItsTourFindsTheFirstWindow) {
  const Start& s = GetParam();
  const std::string line = startLine(s.program);
  const std::vector<std::string> lines = readmeCommands("scripts/try ");
  ASSERT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line for " << s.program;
  testsupport::TempDir dir;
  const fs::path tried = dir / "try";
  std::string out;
  ASSERT_EQ(paste(line, "VEMO_TRY_DIR", tried, &out), 0) << out;
  if (!s.shows.empty()) {
    EXPECT_TRUE(shows(tried, s.program, s.shows)) << out;
  }
  if (s.opened) {
    std::string want = s.opened;
    for (auto [from, to] : {std::pair{"@BUILD@", kBuild.string()}, std::pair{"@TRY@", tried.string()}})
      if (const auto at = want.find(from); at != std::string::npos) want.replace(at, std::string(from).size(), to);
    EXPECT_NE(testsupport::ReadFile(tried / "opened.txt").find(want), std::string::npos) << out;
  }
  // The boxes were up for it, and stopped once it had ended.
  EXPECT_NE(testsupport::ReadFile(tried / "emulator.log").find("TOOLBOX_PORTMAP="), std::string::npos);
}

// The README's install, as a person does it through the wizard: VEMO-ADMIN
// ticked besides the programs that come ticked, every other page as it
// comes, the monitor set up for the first printer its search lists, to
// start at login.
std::string installTour() {
  const std::string title = "\"VEMOPLEX Installer\"", next = "click-window " + title + " 500 355\nwait 3\n";
  return "wait-window " + title + " 20000\n" + next + next + next +            // language, welcome, licence
         "click-window " + title + " 20 104\nwait 3\n" + next + next + next +  // programs, folder, check
         // The copy takes its time (a wait for a text lasts 20 s at most).
         "sleep 10000\nwait-text Administrator\n" + next + next +  // the copy, mode, monitor: yes
         "wait-text \"Studio B\"\nwait-text \"New box\"\nclick-window " + title + " 100 104\nwait 3\n" + next +
         next +                                                        // printer, events
         "click-window " + title + " 48 148\nwait 3\n" + next + next;  // options, the end
}

TEST(ReadmeCommands, AfterTheReadmesInstallEveryLineWorksAndShowsWhatTheReadmeSays) {
  testsupport::TempDir dir;
  const fs::path world = dir / "try";
  const std::vector<std::string> lines = readmeTryLines(world);
  const std::string installer = "scripts/try vemoplexinstall";
  ASSERT_NE(std::find(lines.begin(), lines.end(), installer), lines.end());
  testsupport::WriteFile(dir / "install.txt", installTour());
  std::string out;
  {
    ScopedEnv tour("TOOLBOX_SCRIPT", (dir / "install.txt").c_str());
    ASSERT_EQ(paste(installer, "VEMO_TRY_DIR", world, &out), 0) << out;
  }
  const fs::path installed = world / "home/VEMOPLEX";
  for (const char* program :
       {"VEMO-ADMIN.app", "upcaster.app", "VEMO-MONITOR.app", "VemoHoldManager.app", "MONITOR Data"})
    EXPECT_TRUE(fs::exists(installed / program)) << program;
  EXPECT_NE(testsupport::ReadFile(installed / "Alias Data").find("ALIAS00=VEMOMON-"), std::string::npos);
  EXPECT_FALSE(fs::exists(installed / "Brdadr")) << "written though no search address was added";

  int installedLines = 0;
  for (const std::string& line : lines) {
    if (line == installer) continue;
    SCOPED_TRACE(line);
    const std::string program = programOf(line);
    const bool fromInstall = line.find(installed.string()) != std::string::npos;
    installedLines += fromInstall;
    ASSERT_EQ(paste(line, "VEMO_TRY_DIR", world, &out), 0) << out;
    if (program == "vemomanual") continue;
    if (fromInstall && program == "VEMO-MONITOR Startup") {
      // The printer chosen in the install, once its status came; the
      // memory its held jobs take (the first two boxes hold jobs).
      std::vector<std::string> texts = {"Status Monitor - ", "0 dpi"};
      const std::string shown = testsupport::ReadFile(world / (program + ".txt"));
      const bool holds =
          shown.starts_with("Status Monitor - Office C") || shown.starts_with("Status Monitor - Reception E");
      texts.push_back(holds ? "Use Size: 1 MB" : "Use Size: 0 MB");
      EXPECT_TRUE(shows(world, program, texts)) << out;
    } else {
      const auto start = std::ranges::find(kStarts, program, &Start::program);
      ASSERT_NE(start, std::end(kStarts));
      // The administration program starts in the mode the install chose.
      std::vector<std::string> texts = start->shows;
      if (program == "VEMO-ADMIN") texts[0] = "VEMO-ADMIN\n";
      EXPECT_TRUE(shows(world, program, texts)) << out;
    }
  }
  EXPECT_EQ(installedLines, 2);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ReadmeStart, ::testing::ValuesIn(kStarts), [](const auto& info) {
  std::string name = info.param.program;
  std::erase_if(name, [](unsigned char c) { return !std::isalnum(c); });
  return name;
});

}  // namespace

// Driving a program by a script file through its own event loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "toolbox/clock.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"
#include "toolbox/testdriver.h"
#include "toolbox/windows.h"

namespace {

Str255 gText;
// Every call overwrites the one shared buffer gText, so a result must be used before P is called
// again.
ConstStr255Param P(const char* s) {
  pstr::set(gText, sizeof gText, s);
  return gText;
}

// A small program: one window and a File menu; its event loop writes down
// what it did.
struct Program {
  WindowRef main = nullptr;
  std::vector<std::string> log;

  Program() {
    tb::ResetEventState();
    tb::ResetMenus();
    MenuRef file = NewMenu(129, P("File"));
    AppendMenu(file, P("New/N;Open/O"));
    InsertMenu(file, 0);
    Rect r{100, 100, 300, 400};
    // The window's top-left corner is at 100,100, which is where the logged "moved 130 140" after
    // a 30,40 drag comes from.
    main = NewCWindow(nullptr, &r, P("Main"), true, documentProc, kFirstWindowOfClass, true, 0);
  }
  ~Program() {
    tb::DisposeAllWindows();
    tb::ResetMenus();
    tb::ResetEventState();
    tb::UseVirtualClock(false);
  }

  void choice(long c) {
    // A menu choice packs the menu id in the high 16 bits and the item number in the low 16. A
    // zero choice, meaning nothing was chosen, is not logged.
    if (c) log.push_back("menu " + std::to_string(c >> 16) + " " + std::to_string(c & 0xFFFF));
    // The menu title is unhighlighted even when nothing was chosen, so no title stays lit after a
    // cancelled selection.
    HiliteMenu(0);
  }

  void run(int passes) {
    for (int i = 0; i < passes; ++i) {
      EventRecord ev;
      // With a zero sleep time, a pass that finds no event still counts, so run() ends after a
      // fixed number of passes.
      if (!WaitNextEvent(everyEvent, &ev, 0, nullptr)) continue;
      switch (ev.what) {
        case updateEvt: {
          // For an update event, the message field carries the window to redraw. Begin/End marks
          // the window drawn, which a wait-drawn line can wait for.
          auto w = reinterpret_cast<WindowRef>(ev.message);
          BeginUpdate(w);
          EndUpdate(w);
          break;
        }
        case mouseDown: {
          WindowRef w;
          switch (FindWindow(ev.where, &w)) {
            case inMenuBar:
              choice(MenuSelect(ev.where));
              break;
            case inDrag: {
              BitMap screen;
              GetQDGlobalsScreenBits(&screen);
              DragWindow(w, ev.where, &screen.bounds);
              Rect c;
              GetWindowBounds(w, kWindowContentRgn, &c);
              // The logged position is the content area's top-left corner after the drag, in
              // global coordinates.
              log.push_back("moved " + std::to_string(c.left) + " " + std::to_string(c.top));
              break;
            }
            case inCollapseBox:
              // The window is collapsed or restored only when the box tracking reports that the
              // button was released inside the box.
              if (TrackBox(w, ev.where, inCollapseBox)) {
                CollapseWindow(w, !IsWindowCollapsed(w));
                log.push_back(IsWindowCollapsed(w) ? "collapsed" : "whole");
              }
              break;
            case inContent: {
              SetPortWindowPort(w);
              Point p = ev.where;
              // The click is logged in window-local coordinates, so "click-window Main 10 20"
              // shows up as "click 10 20".
              GlobalToLocal(&p);
              log.push_back("click " + std::to_string(p.h) + " " + std::to_string(p.v));
              break;
            }
            default:
              break;
          }
          break;
        }
        case keyDown:
          // Command keys go through MenuKey, so "key n cmd" chooses New (item 1) in menu 129.
          if (ev.modifiers & cmdKey)
            choice(MenuKey(CharParameter(ev.message & 0xFF)));
          else
            log.push_back(std::string("key ") + char(ev.message & 0xFF));
          break;
        default:
          break;
      }
    }
  }
};

TEST(Script, DrivesAProgramThroughItsEventLoop) {
  testsupport::TempDir dir;
  const std::string shot = (dir / "shot.png").string();
  // The file that wait-file waits for is created before the script starts, so that line passes at
  // once.
  testsupport::WriteFile(dir / "go", "");
  Program prog;
  // The virtual clock makes "advance 30" move TickCount by exactly 30 ticks, with no real waiting.
  tb::UseVirtualClock(true);
  const UInt32 t0 = TickCount();
  tb::LoadScriptText(
      "# a comment line\n"
      "wait-window Main\n"
      "wait-drawn Main\n"
      "wait-file " +
      (dir / "go").string() +
      "\n"
      "click-window \"Main\" 10 20\n"
      "key n cmd\n"
      "type \"Hi\"\n"
      "menu File Open\n"
      "menu 129 1\n"
      "drag-window Main 30 40\n"
      "click-box Main collapse\n"
      "expect-collapsed Main yes\n"
      "click-box Main collapse\n"
      "expect-collapsed Main no\n"
      "expect-beeps 0\n"
      "expect-cursor 0\n"
      "expect-sounds played 0 stopped 0\n"
      "advance 30\n"
      "screenshot " +
      shot + "\n");
  // 200 passes are enough to run every script line. Once the script has finished, ScriptRunning
  // turns false.
  prog.run(200);
  EXPECT_FALSE(tb::ScriptRunning());
  // "type \"Hi\"" gives one key event per character. "menu File Open" resolves to menu 129, item
  // 2.
  const std::vector<std::string> want = {"click 10 20", "menu 129 1",    "key H",     "key i", "menu 129 2",
                                         "menu 129 1",  "moved 130 140", "collapsed", "whole"};
  EXPECT_EQ(prog.log, want);
  EXPECT_EQ(TickCount(), t0 + 30);
  // Bytes 1 to 3 of a PNG file's signature spell "PNG".
  EXPECT_EQ(testsupport::ReadFile(shot).substr(1, 3), "PNG");
}

// A script that writes what a window shows sees what the program drew
// before the line came (the report runs from the script's start), names the
// window by the start of its title, and writes the shot and the texts.
TEST(Script, WaitsForATextAndWritesWhatTheWindowShows) {
  testsupport::TempDir dir;
  const std::string shot = (dir / "shot.png").string(), texts = (dir / "texts.txt").string();
  Program prog;
  // "Ma*" names the window by the start of its title. The text is drawn before run(), yet
  // wait-text still sees it.
  tb::LoadScriptText("wait-text there\nwindow-shot Ma* " + shot + "\nwindow-texts Ma* " + texts + "\n");
  SetPortWindowPort(prog.main);
  MoveTo(10, 20);
  DrawString(P("Hello there"));
  prog.run(20);
  EXPECT_FALSE(tb::ScriptRunning());
  // The texts file holds the window's title, followed by each text drawn in it, one per line.
  EXPECT_EQ(testsupport::ReadFile(texts), "Main\nHello there\n");
  EXPECT_EQ(testsupport::ReadFile(shot).substr(1, 3), "PNG");
}

TEST(Script, TheEnvironmentNamesTheScript) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "s.txt", "key Escape\nkey x\n");
  // The variable is set before the program is built, so the script is taken from the environment
  // with no LoadScriptText call.
  testsupport::ScopedEnv env("TOOLBOX_SCRIPT", (dir / "s.txt").c_str());
  Program prog;
  prog.run(20);
  // "key Escape" delivers the character 0x1B.
  EXPECT_EQ(prog.log, (std::vector<std::string>{"key \x1b", "key x"}));
}

TEST(Script, ABadLineEndsTheProgramWithItsReason) {
  struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"frobnicate 1\n", "line 1: unknown command \"frobnicate\""},
      {"wait 1\nclick 10\n", "line 2: usage: click"},
      {"click-window Nowhere 1 1\n", "no window \"Nowhere\""},
      {"key Hyper\n", "unknown key"},
      {"type \"open\n", "unclosed quote"},
      {"menu File Close\n", "no menu item"},
      {"click-box Main grow\n", "usage: click-box TITLE close"},
      {"click-box Main zoom\n", "no window \"Main\" with a zoom box"},
      {"expect-collapsed Main yes\n", "\"Main\" is whole"},
      {"expect-beeps 2\n", "expected 2 beeps, counted 0"},
      {"expect-cursor 161\n", "expected cursor 161, shown 0"},
      {"expect-sounds played 0 rewound 1\n", "expected rewound 1, counted 0"},
      {"wait-window Later 0\nwait 1\n", "no window \"Later\" appeared"},
      {"wait-file /nonexistent/go 0\nwait 1\n", "no file /nonexistent/go appeared"},
      {"wait-drawn Later 0\nwait 1\n", "window \"Later\" was not drawn"},
  };
  // Each case runs in a child process, which must exit with code 3 and print the given reason. The
  // std::exit(0) is reached only if the script does not end the program.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          Program prog;
          tb::LoadScriptText(c.text);
          prog.run(50);
          std::exit(0);
        },
        ::testing::ExitedWithCode(3), c.why)
        << c.text;
  }
  // An "exit" line ends the program with the code it names, here 7.
  EXPECT_EXIT(
      {
        Program prog;
        tb::LoadScriptText("exit 7\n");
        prog.run(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace

// The Event Manager's wait, for the Carbon event loop: the same as
// WaitNextEvent, with the sleep in microseconds and key events taken with
// their whole character. The end of a quit request nobody takes, and the
// delivery of the wheel.
#pragma once

#include <string>

#include "toolbox/events.h"

namespace tb::detail {

// keyText (when given) gets the UTF-8 bytes of the character of a key event.
bool WaitEvent(EventMask mask, EventRecord* event, UInt64 sleepMicros, std::string* keyText);

// The Apple-event layer sets the flag tb::QuitRequested tells, whenever its
// queue or its quit handler changes.
void SetQuitPending(bool pending);
// A synchronous protocol wait calls this after it has pumped: when a quit
// request has gone untaken too long since such a wait first met it, the
// program's closing steps run and it ends here through exit(0), so the
// toolbox's exit steps (the screenshot, the sockets) still run.
void EndIfQuitUnanswered();
// A nested loop that ended for the quit request says so: the program is on
// its way back to its own loop, and the time it may take starts again.
void QuitEndedLoop();
// True while the handler of a quit request runs (a question it asks comes
// to the front).
bool AnsweringQuit();

// A script's press (its "press" line) is held until its "release": the
// tracking loops wait for it, running the script's next lines meanwhile.
void HoldButtonForScript(bool hold);

// Delivers a turn of the wheel (lines, positive down or right) at a global
// point: the platform's mouse-wheel event to the window under it, whose
// scrolling views take it (carbonevents.cpp).
void DeliverWheel(Point where, SInt16 lines, bool horizontal, EventModifiers mods);

// While a modal loop runs (ModalDialog, the choosers), the wheel reaches
// only the front window, as presses do.
struct ModalScope {
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};
bool InModalLoop();

}  // namespace tb::detail

// What the Control Manager tells the Dialog Manager: a control whose
// activity changed and has been drawn anew, so that what the dialog draws
// round it (the default button's ring) follows its look; and what the
// toolbox's modal loops and the Window Manager tell it of windows left
// behind a modal window.
#pragma once

#include "toolbox/controls.h"

namespace tb::detail {

// Called after a control of the window changed between active and inactive
// (its own activity or its embedder's) and was redrawn; null for none.
using ControlActivityObserver = void (*)(WindowRef window);
void SetControlActivityObserver(ControlActivityObserver observer);

// A window behind a modal window looks inactive. A modal loop of the
// toolbox (a modal dialog, an alert, a chooser) that keeps a window's
// deactivation from the program deactivates the window's root control
// itself (DimBehindModal); the window's next activation, wherever it is
// taken, activates it again (UndimAfterModal), and only a root the toolbox
// deactivated: one the program deactivated stays as the program left it.
void DimBehindModal(WindowRef window);
void UndimAfterModal(WindowRef window);

}  // namespace tb::detail

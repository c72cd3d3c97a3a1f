// What a program owes the person's desktop beyond its pixels: the typing of
// the desktop's input method (XIM), the request for attention of a program
// in the background, and the program's icon for the task bar. Private to
// the X11 backend; the X types are only named here, so that the toolbox's
// own Cursor and Region stay clear of Xlib's.
#pragma once

#include <string>

struct _XDisplay;
union _XEvent;
struct _XIM;
struct _XIC;
struct _XOC;

namespace tb::x11desk {

using XWindow = unsigned long;

// Takes the character type of the person's locale and the input method's
// modifiers (XMODIFIERS) from the environment, before the display opens;
// false when Xlib cannot work in that locale (typing then goes by keys).
bool TakeLocale();

// The desktop's input method for one window, or nothing (no input method
// runs, or none that this toolbox can use): typing then goes by keys alone.
struct InputMethod {
  _XIM* im = nullptr;
  _XIC* ic = nullptr;
  bool overTheSpot = false;  // the composition stands at the caret
  long eventMask = 0;        // what the input method needs of the window
  _XDisplay* dpy = nullptr;
  _XOC* fonts = nullptr;  // the composition's, while the context lives
  XWindow focus = 0;      // the window whose keys the context takes
};
// Opens the input method and a context for window (client and focus) into
// *out, which must stay where it is while they live (the input method's
// end clears it); false, *out empty, when there is none to use. The
// context prefers a composition at the caret, else one in the input
// method's own window, else none shown.
bool OpenInputMethod(_XDisplay* dpy, XWindow window, InputMethod* out);
void CloseInputMethod(InputMethod* im);
// The context takes the keys of window from now on (they are filtered on
// the window they come to); true when it moved.
bool FollowKeyboard(InputMethod* im, XWindow window);
// The keyboard came to the window or left it.
void FocusInputMethod(const InputMethod& im, bool in);
// Where the composition stands (the caret, in the window's coordinates).
void PlaceComposition(const InputMethod& im, int x, int y);
// True when the input method took the event (a key of a composition, a
// message of its own): it must not be handled further.
bool FilterEvent(_XEvent* ev);
// The text a key press brings through the input method: true, with the
// UTF-8 text in *text, when it is a composition's committed text rather
// than a key of its own (which then goes by its key symbol as before).
bool CommittedText(const InputMethod& im, _XEvent* ev, std::string* text);

// Asks the desktop for attention (the urgency hint and the window state
// that task bars flag), or takes the request back.
void AskAttention(_XDisplay* dpy, XWindow window, bool on);

// Gives the desktop the program's application icon (colour icon 128 of
// its resources) in the task bar's sizes; false when it has none.
bool GiveIcon(_XDisplay* dpy, XWindow window);

}  // namespace tb::x11desk

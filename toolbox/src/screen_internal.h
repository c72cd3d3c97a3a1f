// What the Event Manager, the Window Manager, the Menu Manager and the
// display tell one another inside the toolbox. Not for programs.
#pragma once

#include <vector>

#include "display_backend.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

namespace tb::detail {

// Window Manager: the next activate or deactivate event waiting (taken when
// remove is set), and the update event of the frontmost visible window
// whose update region is not empty (update events are not taken: they
// recur until the region is emptied by BeginUpdate/EndUpdate).
bool NextActivateEvent(EventRecord* event, bool remove);
bool NextUpdateEvent(EventRecord* event);

// Display: called before the event loop sleeps and when input is looked
// for, so that a backend shows what was drawn and reads its input.
void DisplayIdle();
// A frame drawn but held back to the end of the screen's refresh: the
// microseconds until it is due (-1: none is held), and sending it once due.
SInt64 MicrosToDisplayFrame();
void DisplayFrameIfDue();
// True when a backend can deliver real input (the mouse can be released
// by a person); headless, an unanswered wait for the button ends at once.
bool DisplayHasLiveInput();
void DisplayBeep();
// Brings the program's screen in front of the desktop's other programs and
// asks for the keyboard (SetFrontProcess of the program itself).
void BringProgramForward();
void DisplaySetCursor(int kind);
// The program, not in front, needs the person (an alert opened): the
// desktop is asked to flag it until the person comes to it.
void DisplayAskAttention();
// The caret of the field being typed into stands at this global point.
void DisplayPlaceCaret(Point global);
// True while the Event Manager waits for input (the program answers the
// display itself between its waits).
bool InEventWait();
// Where a window's frame shown for the first time stands clear of other
// programs on the desktop, inside area: the offset to move it by ({0, 0}
// headless, when its place is clear, or when kept: the place is the
// person's).
Point DisplayPlaceClear(const Rect& frame, const Rect& area, bool kept);

// Fonts: brings the font engine up. Whatever registers its teardown at exit
// after this call runs while the engine still works.
void InitFonts();

// Converts a global point to the current port's local coordinates.
Point GlobalToCurrentLocal(Point global);
// The mouse as of the events taken so far, in global coordinates.
Point GlobalMouse();
// The button as of the events taken so far (a press taken, its release not).
bool ButtonTaken();
// True while the desktop has given the keyboard to another program.
bool ApplicationSuspended();

// The compositor: windows back to front over the desktop (only within clip,
// framebuffer coordinates), then the menu bar and any menu pulled down. The
// versions change whenever what the composite would show may have changed.
void CompositeWindows(UInt32* fb, int stride, int width, int height, const Rect& clip);
void CompositeMenus(UInt32* fb, int stride, int width, int height);
// Copies a port's pixels into the framebuffer at (x, y), at most maxW by
// maxH of them, cut to the framebuffer and to clip (its coordinates).
void BlitPort(UInt32* fb, int stride, int fw, int fh, CGrafPtr port, int x, int y, int maxW = 32767, int maxH = 32767,
              const Rect& clip = Rect{-32768, -32768, 32767, 32767});
UInt64 WindowsVersion();
UInt64 MenusVersion();
// True while a menu is open on the screen (being chosen from).
bool MenuOpen();
// What the windows (their frames, a drag outline) and the menus (the bar
// as far as its titles go, when bar is set; a menu pulled down and its
// shadow) show, as surfaces of their own, front to back, for a desktop that
// shows each in a window of its own; and their pixels.
constexpr UInt64 kOutlineSurface = ~UInt64(0), kMenuSurface = ~UInt64(0) - 1, kMenuBarSurface = ~UInt64(0) - 2;
void WindowsSurfaces(std::vector<Surface>* out);
void MenusSurfaces(std::vector<Surface>* out, bool bar);
void PaintWindowSurface(const Surface& s, UInt32* buffer, int stride);
void PaintMenuSurface(const Surface& s, UInt32* buffer, int stride);

}  // namespace tb::detail

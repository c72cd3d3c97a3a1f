// The display's backends: where the composited screen goes and where real
// input comes from. Private to the toolbox; plain types only, since X11's
// headers take the names Cursor and Region.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/types.h"

namespace tb::detail {

// One piece of what a program shows on the desktop, each a top-level
// window of the desktop's own: a toolbox window, the menu bar, a menu
// pulled down, a drag outline.
struct Surface {
  enum class Kind { kDocument, kDialog, kMenuBar, kMenu, kOutline };
  Surface() = default;
  Surface(UInt64 i, Kind k, const Rect& f) : id(i), kind(k), frame(f) {}
  UInt64 id = 0;  // the same for as long as it shows
  Kind kind = Kind::kDocument;
  Rect frame{};        // screen coordinates
  UInt64 owner = 0;    // a dialog's: the id of the window it belongs to
  UInt64 version = 0;  // changes whenever its pixels may have changed
  std::string title;   // UTF-8
  // What of frame shows (frame's coordinates); empty: all of it.
  std::vector<Rect> shape;
};

// Draws a surface's pixels (0, R, G, B memory order) into a buffer of the
// frame's size, stride in pixels.
using SurfacePainter = void (*)(const Surface& s, UInt32* buffer, int stride);

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // Shows the surfaces, front to back, and nothing else: one that is no
  // longer among them goes from the desktop. paint is asked for the pixels
  // of a surface that came or whose version changed.
  virtual void present(const std::vector<Surface>& surfaces, SurfacePainter paint) = 0;
  // Where a window's frame, shown for the first time, stands clear of the
  // windows other programs show on the desktop, inside area (both in
  // screen coordinates): the offset that takes it there (nothing to do
  // when its own place is clear, when kept, or on no desktop).
  virtual Point placeClear(const Rect& frame, const Rect& area, bool kept) {
    (void)frame;
    (void)area;
    (void)kept;
    return Point{0, 0};
  }
  // The program's name for the desktop where it shows no window (UTF-8).
  virtual void setTitle(const std::string& title) { (void)title; }
  // While a menu is open every click must come here, also one beside the
  // program's windows: it closes the menu.
  virtual void holdPointer(bool hold) { (void)hold; }
  // Reads input that is already waiting (the descriptor watch does the
  // rest).
  virtual void poll() {}
  virtual void beep() {}
  // Raises the program's front window in front of the desktop's other
  // programs and asks the window manager for the keyboard.
  virtual void comeForward() {}
  virtual void setCursor(int kind) { (void)kind; }
  // A program in the background asks the desktop for the person (an
  // alert, a pop-up), or takes the request back.
  virtual void askAttention(bool on) { (void)on; }
  // Where the caret stands (screen coordinates): a composition of the
  // input method is shown there.
  virtual void placeCaret(Point at) { (void)at; }
  // True when a person can give input (the button held can be released).
  virtual bool live() const { return false; }

  // The desktop's clipboard. ownClipboard: the program's scrap now holds
  // what was copied, for every other program to read.
  virtual void ownClipboard() {}
  enum class Clipboard {
    kLocal,  // the scrap is the clipboard (it was copied here, or there is no desktop)
    kText,   // another program's text, in *text (UTF-8)
    kEmpty,  // another program holds something that is not text, or nobody holds anything
  };
  virtual Clipboard clipboardText(std::string* text) {
    (void)text;
    return Clipboard::kLocal;
  }
};

// The X11 backend, or null (with the reason) when there is no X server or
// the toolbox was built without X11. The screen is the desktop's work area
// as the program starts: its size is set in *width and *height, unless
// fixed (the size asked for, placed at the work area's top-left).
std::unique_ptr<DisplayBackend> MakeX11Backend(short* width, short* height, bool fixed, std::string* error);

// Grows bounds to take in r: an empty r adds nothing, and empty bounds
// become r.
inline void AddToBounds(Rect* bounds, const Rect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (bounds->right <= bounds->left || bounds->bottom <= bounds->top) {
    *bounds = r;
    return;
  }
  *bounds = Rect{std::min(bounds->top, r.top), std::min(bounds->left, r.left), std::max(bounds->bottom, r.bottom),
                 std::max(bounds->right, r.right)};
}

// Where a rectangle (a window's frame) goes to stand clear of what is
// taken (each kept gap pixels away), inside area: the offset to the place
// that leaves least of it outside the area, then covers least of what is
// taken, then lies nearest to where it stands (the sum of the two
// distances); among equals the higher, then the one further left.
Point PlaceClear(const Rect& frame, const std::vector<Rect>& taken, const Rect& area, short gap);

// The scrap's way to the backend (nothing, and kLocal, when headless).
void DisplayOwnClipboard();
DisplayBackend::Clipboard DisplayClipboardText(std::string* text);

// What a backend tells the toolbox.
// The desktop gave the keyboard to another program (false) or back to this
// one: the front window is deactivated or activated.
void SetApplicationActive(bool active);
// The backend read input while the program may be held inside the toolbox
// (a synchronous wait that only runs the pump): outside the Event
// Manager's waits what changed is shown at once, and after a while the
// pointer over the program's windows turns busy until it waits for events
// again.
void DisplayAnswer();
// The text of the program's own scrap, as another program reads it; false
// when it holds none.
bool LocalScrapText(std::string* text);
// The desktop moved a window (its frame's new top-left, screen
// coordinates), or gave it the keyboard: the window follows, or comes
// forward unless a modal dialog stands in front.
void FollowDesktopMove(UInt64 id, Point topLeft);
void DesktopChoseWindow(UInt64 id);

}  // namespace tb::detail

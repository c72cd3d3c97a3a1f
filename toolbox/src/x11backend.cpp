// The X11 display: each of the program's windows, its menu bar (while it
// has the keyboard), a menu pulled down and a drag outline stand on the
// person's desktop as X windows of their own, the size of what they show:
// the window manager places, lists and stacks the windows as any other
// program's, without frames of its own (the toolbox draws them), and the
// program follows what it does to them. The toolbox's screen is the
// desktop's work area. Mouse, wheel and keys come back as toolbox events,
// the keyboard focus as activation, and the program's scrap is the
// desktop's clipboard.
#include "display_backend.h"

#ifdef TB_HAVE_X11

#include <poll.h>
#include <unistd.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "input_internal.h"
#include "toolbox/clock.h"
#include "toolbox/pump.h"
#include "toolbox/trace.h"
#include "utf8_internal.h"
#include "x11desktop.h"

namespace {

struct KeyMapEntry {
  KeySym sym;
  UInt8 code;
  UInt8 ch;  // 0: the character comes from the key's text
};

// Keys whose virtual key code and character do not follow from the text.
const KeyMapEntry kSpecialKeys[] = {
    {XK_Return, 0x24, 13},      {XK_KP_Enter, 0x4C, 3},    {XK_Escape, 0x35, 27},
    {XK_BackSpace, 0x33, 8},    {XK_Tab, 0x30, 9},         {XK_ISO_Left_Tab, 0x30, 9},
    {XK_Delete, 0x75, 127},     {XK_KP_Delete, 0x75, 127}, {XK_Home, 0x73, 1},
    {XK_KP_Home, 0x73, 1},      {XK_End, 0x77, 4},         {XK_KP_End, 0x77, 4},
    {XK_Prior, 0x74, 11},       {XK_KP_Prior, 0x74, 11},   {XK_Next, 0x79, 12},
    {XK_KP_Next, 0x79, 12},     {XK_Left, 0x7B, 28},       {XK_KP_Left, 0x7B, 28},
    {XK_Right, 0x7C, 29},       {XK_KP_Right, 0x7C, 29},   {XK_Up, 0x7E, 30},
    {XK_KP_Up, 0x7E, 30},       {XK_Down, 0x7D, 31},       {XK_KP_Down, 0x7D, 31},
    {XK_Help, 0x72, 5},         {XK_Insert, 0x72, 5},      {XK_F1, 0x7A, 16},
    {XK_F2, 0x78, 16},          {XK_F3, 0x63, 16},         {XK_F4, 0x76, 16},
    {XK_F5, 0x60, 16},          {XK_F6, 0x61, 16},         {XK_F7, 0x62, 16},
    {XK_F8, 0x64, 16},          {XK_F9, 0x65, 16},         {XK_F10, 0x6D, 16},
    {XK_F11, 0x67, 16},         {XK_F12, 0x6F, 16},        {XK_KP_Decimal, 0x41, 0},
    {XK_KP_Multiply, 0x43, 0},  {XK_KP_Add, 0x45, 0},      {XK_KP_Divide, 0x4B, 0},
    {XK_KP_Subtract, 0x4E, 0},  {XK_KP_Equal, 0x51, 0},    {XK_KP_0, 0x52, 0},
    {XK_KP_1, 0x53, 0},         {XK_KP_2, 0x54, 0},        {XK_KP_3, 0x55, 0},
    {XK_KP_4, 0x56, 0},         {XK_KP_5, 0x57, 0},        {XK_KP_6, 0x58, 0},
    {XK_KP_7, 0x59, 0},         {XK_KP_8, 0x5B, 0},        {XK_KP_9, 0x5C, 0},
};

// Texts larger than this are neither offered nor taken whole through the
// clipboard: a paste of more is refused rather than cut.
constexpr std::size_t kClipboardLimit = 16u << 20;
// How long another program may take to answer a paste, or to take the next
// piece of a large copy, before it is given up.
constexpr int kClipboardWaitMs = 2000;
constexpr UInt64 kTransferIdleMicros = 10'000'000;
constexpr int kWheelLines = 3;
// The gap kept between programs' windows placed side by side.
constexpr short kPlacementGap = 16;
// The menu bar's height: a window kept in the work area stays below it.
constexpr short kMenuBarRoom = 20;
// What a window of the program's own is told.
constexpr long kManagedEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                                StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
// Where the mouse is for the program once it left the program's windows:
// off the screen, over no window and no button.
constexpr Point kNowhere{-4096, -4096};

// Requests from a client that vanished meanwhile (a requestor window gone,
// say) fail without ending the program, as Xlib's default handler would.
int onXError(Display*, XErrorEvent* e) {
  tb::TraceRefusal("x11", "X error %d on request %d.%d", int(e->error_code), int(e->request_code), int(e->minor_code));
  return 0;
}

// The clipboard's line ends are LF on the desktop and CR in the scrap.
std::string toDesktopText(const std::string& text, bool latin1) {
  std::string out;
  out.reserve(text.size());
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    auto [cp, len] = tb::utf8::Decode(t, text.size(), i);
    if (cp == '\r') {
      cp = '\n';
      if (i + 1 < text.size() && t[i + 1] == '\n') ++len;
    }
    if (latin1)
      out.push_back(cp <= 0xFF ? char(cp) : '?');
    else if (cp == '\n')
      out.push_back('\n');
    else
      out.append(text, i, len);
    i += len;
  }
  return out;
}

std::string fromLatin1(const std::string& text) {
  std::string out;
  for (unsigned char c : text) tb::utf8::Append(out, c);
  return out;
}

// A large copy another program takes in pieces (the INCR protocol).
struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  std::string data;
  std::size_t sent = 0;
  bool done = false;  // the last piece (an empty one) went
  UInt64 lastMove = 0;
};

using tb::detail::Surface;

// A surface as it stands on the desktop.
struct XSurface {
  Window xw = None;
  Surface::Kind kind = Surface::Kind::kDocument;
  Rect frame{};  // screen coordinates, as asked or as the desktop moved it
  UInt64 version = 0;
  std::vector<UInt32> shown;  // the pixels last sent, as QuickDraw keeps them
  std::vector<Rect> shape;
  std::string title;
  bool mapped = false;
  // Where it stood before the window manager last moved it, and when: a
  // move that came with a state refused is taken back.
  Rect before{};
  UInt64 movedAt = 0;
  bool managed() const { return kind == Surface::Kind::kDocument || kind == Surface::Kind::kDialog; }
  int width() const { return frame.right - frame.left; }
  int height() const { return frame.bottom - frame.top; }
};

class X11Backend : public tb::detail::DisplayBackend {
 public:
  explicit X11Backend(Display* dpy) : dpy_(dpy) {}

  // The screen: the work area, or the size asked for at its top-left.
  bool start(short* width, short* height, bool fixed, std::string* error) {
    XSetErrorHandler(onXError);
    const int screen = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen);
    visual_ = DefaultVisual(dpy_, screen);
    depth_ = DefaultDepth(dpy_, screen);
    if (visual_->c_class != TrueColor || depth_ < 24) {
      *error = "the X server's default visual is not 24-bit true colour";
      return false;
    }
    int shapeEvent = 0, shapeError = 0;
    if (!XShapeQueryExtension(dpy_, &shapeEvent, &shapeError)) {
      *error = "the X server has no SHAPE extension";
      return false;
    }
    shift(visual_->red_mask, &rShift_, &rBits_);
    shift(visual_->green_mask, &gShift_, &gBits_);
    shift(visual_->blue_mask, &bShift_, &bBits_);
    internAtoms();
    area_ = workArea();
    origin_ = Point{area_.top, area_.left};
    if (!fixed) {
      *width = SInt16(std::clamp(area_.right - area_.left, 320, 8192));
      *height = SInt16(std::clamp(area_.bottom - area_.top, 240, 8192));
    }
    // The work area is followed as panels come, move and go.
    XSelectInput(dpy_, root_, PropertyChangeMask);

    // The program's own window, never shown: it holds the clipboard, takes
    // what is pasted and leads the program's windows for the desktop.
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    leader_ =
        XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attrs);
    describe(leader_);
    // The desktop's input method, its context the leader's, its focus the
    // window that has the keyboard.
    tb::x11desk::OpenInputMethod(dpy_, leader_, &im_);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    // The outline's dots, every other pixel, light between them so that
    // they show over any window.
    dots_ = XCreatePixmap(dpy_, root_, 2, 2, unsigned(depth_));
    const UInt32 ink = convert(quickDrawPixel(0x20, 0x20, 0x20)), light = convert(quickDrawPixel(0xFF, 0xFF, 0xFF));
    UInt32 dotPixels[4] = {ink, light, light, ink};
    putPixels(dots_, dotPixels, 0, 0, 2, 2);
    cursors_[0] = XCreateFontCursor(dpy_, XC_left_ptr);
    cursors_[1] = XCreateFontCursor(dpy_, XC_xterm);
    cursors_[2] = XCreateFontCursor(dpy_, XC_crosshair);
    cursors_[3] = XCreateFontCursor(dpy_, XC_plus);
    cursors_[4] = XCreateFontCursor(dpy_, XC_watch);
    long maxRequest = XExtendedMaxRequestSize(dpy_);
    if (maxRequest == 0) maxRequest = XMaxRequestSize(dpy_);
    // A property written in one request; larger texts go in pieces.
    pieceSize_ = std::clamp<std::size_t>(std::size_t(maxRequest) * 4 - 1024, 4096, 256u << 10);
    // The program looks active only once the window manager gives it the
    // keyboard, from its first look on: one started while another program
    // is in use stays in the background. Without a window manager the
    // keyboard follows the pointer, into this program too.
    unsigned long got = 0;
    long check = 0;
    managedDesktop_ = readLongs(root_, atom_[kNetSupportingWmCheck], XA_WINDOW, &check, 1, &got);
    active_ = keyboardOurs(nullptr);
    if (!active_) tb::detail::SetApplicationActive(false);
    XFlush(dpy_);
    watch_ = tb::WatchGuard(ConnectionNumber(dpy_), tb::kReadable, [this](int, short) { read(); });
    return true;
  }

  ~X11Backend() override {
    watch_.reset();
    for (auto& [id, s] : surfaces_) XDestroyWindow(dpy_, s.xw);
    tb::x11desk::CloseInputMethod(&im_);
    if (dots_) XFreePixmap(dpy_, dots_);
    if (gc_) XFreeGC(dpy_, gc_);
    if (leader_) XDestroyWindow(dpy_, leader_);
    XCloseDisplay(dpy_);
  }

  void present(const std::vector<Surface>& surfaces, tb::detail::SurfacePainter paint) override {
    std::vector<UInt64> managed;
    for (const Surface& s : surfaces) {
      if (s.frame.right <= s.frame.left || s.frame.bottom <= s.frame.top) continue;
      auto it = surfaces_.find(s.id);
      if (it != surfaces_.end() && it->second.kind != s.kind) {
        XDestroyWindow(dpy_, it->second.xw);
        surfaces_.erase(it);
        it = surfaces_.end();
      }
      const bool fresh = it == surfaces_.end();
      if (fresh) it = surfaces_.emplace(s.id, create(s)).first;
      XSurface& x = it->second;
      if (fresh && x.managed()) {
        tb::x11desk::GiveIcon(dpy_, x.xw);
        if (im_.eventMask) XSelectInput(dpy_, x.xw, kManagedEvents | im_.eventMask);
      }
      const bool sized = x.width() != s.frame.right - s.frame.left || x.height() != s.frame.bottom - s.frame.top;
      const bool moved = x.frame.left != s.frame.left || x.frame.top != s.frame.top;
      x.frame = s.frame;
      if (sized) {
        if (x.managed()) fixSize(x);
        const Point at = placeOf(x);
        XMoveResizeWindow(dpy_, x.xw, at.h, at.v, unsigned(x.width()), unsigned(x.height()));
      } else if (moved) {
        const Point at = placeOf(x);
        XMoveWindow(dpy_, x.xw, at.h, at.v);
      }
      if (fresh || sized || !sameRects(s.shape, x.shape)) {
        x.shape = s.shape;
        reshape(x);
      }
      if (x.managed() && s.title != x.title) {
        x.title = s.title;
        name(x.xw, s.title);
      }
      if (x.managed()) managed.push_back(s.id);
      if (s.kind != Surface::Kind::kOutline && (fresh || sized || s.version != x.version)) {
        x.version = s.version;
        draw(x, s, paint);
      }
      if (fresh) {
        if (x.managed()) {
          setOwner(x, s);
          XMapWindow(dpy_, x.xw);
        } else {
          XMapRaised(dpy_, x.xw);
        }
      }
    }
    wanted_ = managed;
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
      const UInt64 id = it->first;
      if (std::any_of(surfaces.begin(), surfaces.end(), [id](const Surface& s) { return s.id == id; })) {
        ++it;
        continue;
      }
      // The keyboard a window that goes had (a dialog put away) goes to
      // the front window before the window manager gives it elsewhere.
      if (it->second.managed() && active_) handKeyboardOn(it->second.xw);
      XDestroyWindow(dpy_, it->second.xw);
      it = surfaces_.erase(it);
    }
    restack();
    settle();
  }

  // Where a window's frame, shown for the first time, stands clear of
  // other programs' windows: the window manager places only windows that
  // come without a place, and the toolbox's windows come with theirs.
  Point placeClear(const Rect& frame, const Rect& area, bool kept) override {
    if (kept) return Point{0, 0};
    std::vector<Rect> taken = takenOnDesktop();
    for (Rect& t : taken) t = offsetBy(t, SInt16(-origin_.h), SInt16(-origin_.v));
    const bool covers = std::any_of(taken.begin(), taken.end(), [&](const Rect& t) {
      return t.left < frame.right && frame.left < t.right && t.top < frame.bottom && frame.top < t.bottom;
    });
    const Point by = covers ? tb::detail::PlaceClear(frame, taken, area, kPlacementGap) : Point{0, 0};
    if (by.h || by.v)
      tb::TraceNote("x11", "a window opened at %d,%d moved by %d,%d, clear of other programs", frame.left, frame.top,
                    by.h, by.v);
    return by;
  }

  // The program's name, where the desktop has no window to show for it.
  void setTitle(const std::string& title) override {
    if (title == title_) return;
    title_ = title;
    name(leader_, title);
  }

  void holdPointer(bool hold) override {
    menuOpen_ = hold;
    // A program in the background never takes the person's mouse from the
    // program they use: a menu it opens there (by itself) holds the pointer
    // only once the keyboard comes back to it.
    Window on = None;
    for (const auto& [id, s] : surfaces_)
      if (s.mapped && (on == None || !s.managed())) on = s.xw;
    const bool take = hold && on != None && active_;
    if (take == grabbed_) return;
    if (take) {
      grabbed_ = XGrabPointer(dpy_, on, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    } else {
      XUngrabPointer(dpy_, CurrentTime);
      grabbed_ = false;
    }
    settle();
  }

  // What Xlib has already read (it reads while waiting for replies too):
  // no call on the connection, since the pump polls it on every pass and
  // the watch reads what comes.
  void poll() override {
    while (XEventsQueued(dpy_, QueuedAlready)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      handle(ev);
    }
    if (focusChanged_) lookAtFocus();
    if (areaChanged_) followWorkArea();
    if (!transfers_.empty()) dropStalledTransfers();
    settle();
  }

  void beep() override {
    XBell(dpy_, 0);
    XFlush(dpy_);
  }

  // Programs set the cursor on every idle pass: only a change goes to the
  // server.
  void setCursor(int kind) override {
    if (kind < 0 || kind > 4) kind = 0;
    if (kind == cursorShown_) return;
    cursorShown_ = kind;
    for (const auto& [id, s] : surfaces_) XDefineCursor(dpy_, s.xw, cursors_[kind]);
    XFlush(dpy_);
  }

  bool live() const override { return true; }

  void askAttention(bool on) override {
    if (on && active_) return;
    // Taken back from the window it was asked for (the front one then).
    if (attention_ != None) tb::x11desk::AskAttention(dpy_, attention_, false);
    attention_ = None;
    const XSurface* front = frontManaged();
    if (on && front) tb::x11desk::AskAttention(dpy_, attention_ = front->xw, true);
  }

  // The caret stands in the front window: the composition there.
  void placeCaret(Point at) override {
    if (const XSurface* front = frontManaged())
      tb::x11desk::PlaceComposition(im_, at.h - front->frame.left, at.v - front->frame.top);
  }

  // Asked as a pager asks (source 2), which a window manager's guard
  // against programs taking the keyboard by themselves lets through: the
  // program asks on the person's behalf (a question before it quits), for
  // its front window.
  void comeForward() override {
    const XSurface* front = frontManaged();
    if (!front || active_) return;
    // Should the window manager keep the keyboard with the person's
    // program, the task bar at least shows that this one needs them.
    askAttention(true);
    XRaiseWindow(dpy_, front->xw);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = front->xw;
    ev.xclient.message_type = atom_[kNetActiveWindow];
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;
    ev.xclient.data.l[1] = long(lastTime_);
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(dpy_);
  }

  void ownClipboard() override {
    // The time of the input that asked for the copy, as the selection rules
    // want; without any input yet, the server's time now.
    ownTime_ = lastTime_ ? lastTime_ : serverTime();
    XSetSelectionOwner(dpy_, atom_[kClipboard], leader_, ownTime_);
    owned_ = XGetSelectionOwner(dpy_, atom_[kClipboard]) == leader_;
    if (!owned_) tb::TraceRefusal("x11", "the clipboard could not be taken");
    settle();
  }

  Clipboard clipboardText(std::string* text) override {
    if (owned_) return Clipboard::kLocal;
    const Window owner = XGetSelectionOwner(dpy_, atom_[kClipboard]);
    if (owner == None) return Clipboard::kEmpty;
    for (Atom target : {atom_[kUtf8String], Atom(XA_STRING)}) {
      XDeleteProperty(dpy_, leader_, atom_[kPaste]);
      XConvertSelection(dpy_, atom_[kClipboard], target, atom_[kPaste], leader_, lastTime_ ? lastTime_ : CurrentTime);
      XEvent ev;
      if (!waitFor(
              [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == leader_ &&
                       e.xselection.selection == atom_[kClipboard] && e.xselection.target == target;
              },
              &ev)) {
        tb::TraceRefusal("x11", "the clipboard's owner did not answer");
        return Clipboard::kEmpty;
      }
      if (ev.xselection.property == None) continue;  // not in this form
      Atom type = None;
      std::string got;
      if (!readProperty(atom_[kPaste], &got, &type)) return Clipboard::kEmpty;
      if (type == atom_[kIncr] && !readPieces(&got, &type)) return Clipboard::kEmpty;
      // An answer of another type (a number, say) holds no text: a paste
      // of it would only delete the selection.
      if (type != atom_[kUtf8String] && type != atom_[kTextPlainUtf8] && type != XA_STRING) {
        tb::TraceRefusal("x11", "the clipboard's owner answered with no text");
        continue;
      }
      *text = type == XA_STRING ? fromLatin1(got) : got;
      return Clipboard::kText;
    }
    return Clipboard::kEmpty;
  }

 private:
  enum AtomIndex {
    kWmDelete,
    kClipboard,
    kUtf8String,
    kTargets,
    kTimestamp,
    kIncr,
    kText,
    kTextPlainUtf8,
    kNetWmName,
    kNetWmIconName,
    kNetWmPid,
    kNetWmWindowType,
    kNetWmWindowTypeNormal,
    kNetWmWindowTypeDialog,
    kNetWmWindowTypeDesktop,
    kNetWmWindowTypeDock,
    kNetWmState,
    kNetWmStateFullscreen,
    kNetWmStateMaxVert,
    kNetWmStateMaxHorz,
    kNetWmStateShaded,
    kNetWmStateSticky,
    kNetWorkarea,
    kNetCurrentDesktop,
    kNetActiveWindow,
    kNetSupportingWmCheck,
    kMotifWmHints,
    kWmState,
    kWmClientLeader,
    kPaste,
    kTime,
    kAtomCount
  };

  void internAtoms() {
    static const char* const names[kAtomCount] = {
        "WM_DELETE_WINDOW",
        "CLIPBOARD",
        "UTF8_STRING",
        "TARGETS",
        "TIMESTAMP",
        "INCR",
        "TEXT",
        "text/plain;charset=utf-8",
        "_NET_WM_NAME",
        "_NET_WM_ICON_NAME",
        "_NET_WM_PID",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_WINDOW_TYPE_DESKTOP",
        "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_STATE",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_SHADED",
        "_NET_WM_STATE_STICKY",
        "_NET_WORKAREA",
        "_NET_CURRENT_DESKTOP",
        "_NET_ACTIVE_WINDOW",
        "_NET_SUPPORTING_WM_CHECK",
        "_MOTIF_WM_HINTS",
        "WM_STATE",
        "WM_CLIENT_LEADER",
        "_VEMO_TOOLBOX_PASTE",
        "_VEMO_TOOLBOX_TIME",
    };
    XInternAtoms(dpy_, const_cast<char**>(names), kAtomCount, False, atom_);
  }

  // The program's name as the window's class, its process, and its group
  // (the leader): what the desktop's task bar and window switcher go by.
  void describe(Window w) {
    const char* me = program_invocation_short_name;
    std::string program = me && *me ? me : "toolbox";
    XClassHint cls{program.data(), program.data()};
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint | WindowGroupHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    wmHints.window_group = leader_;
    XSetWMProperties(dpy_, w, nullptr, nullptr, nullptr, 0, nullptr, &wmHints, &cls);
    const long pid = long(getpid());
    XChangeProperty(dpy_, w, atom_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(dpy_, w, atom_[kWmClientLeader], XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&leader_), 1);
    if (w == leader_) name(w, program);
  }

  void name(Window w, const std::string& title) {
    XTextProperty text{};
    char* list[] = {const_cast<char*>(title.c_str())};
    if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &text) >= Success) {
      XSetWMName(dpy_, w, &text);
      XSetWMIconName(dpy_, w, &text);
      XFree(text.value);
    }
    for (Atom a : {atom_[kNetWmName], atom_[kNetWmIconName]})
      XChangeProperty(dpy_, w, a, atom_[kUtf8String], 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  }

  // Every top-level X window of the program is made here. The windows are
  // the window manager's, without its frame (the toolbox draws its own),
  // a normal window or a dialog, offering neither resize, maximise nor
  // fullscreen (min and max sizes alike; the functions move, minimise and
  // close alone). The bar, menus and outlines are no one's but the
  // program's (override-redirect).
  XSurface create(const Surface& s) {
    XSurface x;
    x.kind = s.kind;
    x.frame = s.frame;
    XSetWindowAttributes a{};
    unsigned long mask = CWBackPixmap | CWEventMask | CWOverrideRedirect | CWCursor;
    // No background: until the program's pixels come, the window keeps
    // what the desktop showed there, not black.
    a.background_pixmap = s.kind == Surface::Kind::kOutline ? dots_ : None;
    a.override_redirect = !x.managed();
    a.cursor = cursors_[cursorShown_];
    const long input = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    a.event_mask = s.kind == Surface::Kind::kOutline ? 0
                   : x.managed()                     ? kManagedEvents
                                                     : ExposureMask | input | StructureNotifyMask;
    if (!x.managed()) {
      a.save_under = True;
      mask |= CWSaveUnder;
    }
    const Point at = placeOf(x);
    x.xw = XCreateWindow(dpy_, root_, at.h, at.v, unsigned(x.width()), unsigned(x.height()), 0, depth_, InputOutput,
                         visual_, mask, &a);
    if (x.managed()) {
      describe(x.xw);
      const Atom type = atom_[s.kind == Surface::Kind::kDialog ? kNetWmWindowTypeDialog : kNetWmWindowTypeNormal];
      XChangeProperty(dpy_, x.xw, atom_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&type), 1);
      // Motif hints: functions (move, minimise, close) and decorations
      // (none).
      const long motif[5] = {1 | 2, 4 | 8 | 32, 0, 0, 0};
      XChangeProperty(dpy_, x.xw, atom_[kMotifWmHints], atom_[kMotifWmHints], 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(motif), 5);
      XSetWMProtocols(dpy_, x.xw, &atom_[kWmDelete], 1);
      fixSize(x);
    } else {
      const long pid = long(getpid());
      XChangeProperty(dpy_, x.xw, atom_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (s.kind == Surface::Kind::kOutline) {
      // Clicks go through an outline to what is under it.
      XShapeCombineRectangles(dpy_, x.xw, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    return x;
  }

  // Where a surface stands on the desktop (x in h, y in v): the bar at the
  // work area's top-left, the rest where the screen began.
  Point placeOf(const XSurface& x) const {
    if (x.kind == Surface::Kind::kMenuBar) return Point{area_.top, area_.left};
    return Point{SInt16(origin_.v + x.frame.top), SInt16(origin_.h + x.frame.left)};
  }

  // Its place is the program's (the window manager keeps it), its size
  // fixed.
  void fixSize(const XSurface& x) {
    XSizeHints size{};
    size.flags = USPosition | PPosition | PMinSize | PMaxSize;
    size.x = origin_.h + x.frame.left;
    size.y = origin_.v + x.frame.top;
    size.min_width = size.max_width = x.width();
    size.min_height = size.max_height = x.height();
    XSetWMNormalHints(dpy_, x.xw, &size);
  }

  // A dialog stands over the window it belongs to, for the desktop too.
  void setOwner(const XSurface& x, const Surface& s) {
    const auto owner = surfaces_.find(s.owner);
    if (s.kind == Surface::Kind::kDialog)
      XSetTransientForHint(dpy_, x.xw, owner != surfaces_.end() ? owner->second.xw : leader_);
  }

  static Rect offsetBy(const Rect& r, SInt16 dh, SInt16 dv) {
    return Rect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom + dv), SInt16(r.right + dh)};
  }

  static bool sameRects(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Rect& x, const Rect& y) {
             return x.top == y.top && x.left == y.left && x.bottom == y.bottom && x.right == y.right;
           });
  }

  void reshape(const XSurface& x) {
    if (x.shape.empty()) {
      XShapeCombineMask(dpy_, x.xw, ShapeBounding, 0, 0, None, ShapeSet);
      return;
    }
    std::vector<XRectangle> rects;
    for (const Rect& r : x.shape) {
      const int l = std::max<int>(r.left, 0), t = std::max<int>(r.top, 0);
      const int rr = std::min<int>(r.right, x.width()), b = std::min<int>(r.bottom, x.height());
      if (rr > l && b > t)
        rects.push_back(
            XRectangle{short(l), short(t), static_cast<unsigned short>(rr - l), static_cast<unsigned short>(b - t)});
    }
    XShapeCombineRectangles(dpy_, x.xw, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
  }

  // The surface's pixels drawn again: only the rows that changed go to
  // the server, each run of them as one piece as wide as what changed.
  void draw(XSurface& x, const Surface& s, tb::detail::SurfacePainter paint) {
    const int w = x.width(), h = x.height();
    const std::size_t all = std::size_t(w) * h;
    scratch_.assign(all, 0);
    paint(s, scratch_.data(), w);
    if (x.shown.size() != all) {
      x.shown.swap(scratch_);
      if (x.mapped) put(x, Rect{0, 0, SInt16(h), SInt16(w)});
      return;
    }
    Rect run{};
    for (int y = 0; y <= h; ++y) {
      int x0 = w, x1 = -1;
      if (y < h) {
        const UInt32* src = scratch_.data() + std::size_t(y) * w;
        UInt32* seen = x.shown.data() + std::size_t(y) * w;
        if (std::memcmp(src, seen, std::size_t(w) * 4) != 0) {
          x0 = 0;
          x1 = w - 1;
          while (src[x0] == seen[x0]) ++x0;
          while (src[x1] == seen[x1]) --x1;
          std::memcpy(seen + x0, src + x0, std::size_t(x1 - x0 + 1) * 4);
        }
      }
      if (x1 >= 0) {
        tb::detail::AddToBounds(&run, Rect{SInt16(y), SInt16(x0), SInt16(y + 1), SInt16(x1 + 1)});
      } else if (run.bottom > run.top) {
        if (x.mapped) put(x, run);
        run = Rect{};
      }
    }
  }

  // A piece of what the surface shows (its coordinates) sent to the server.
  void put(const XSurface& x, const Rect& r) {
    const int left = std::max<int>(r.left, 0), top = std::max<int>(r.top, 0);
    const int right = std::min<int>(r.right, x.width()), bottom = std::min<int>(r.bottom, x.height());
    if (right <= left || bottom <= top || x.shown.size() != std::size_t(x.width()) * x.height()) return;
    std::vector<UInt32> out(std::size_t(right - left) * (bottom - top));
    for (int y = top; y < bottom; ++y) {
      const UInt32* src = x.shown.data() + std::size_t(y) * x.width();
      UInt32* dst = out.data() + std::size_t(y - top) * (right - left);
      for (int i = left; i < right; ++i) dst[i - left] = convert(src[i]);
    }
    putPixels(x.xw, out.data(), left, top, right - left, bottom - top);
  }

  void putPixels(Drawable d, UInt32* pixels, int x, int y, int w, int h) {
    XImage* image = XCreateImage(dpy_, visual_, unsigned(depth_), ZPixmap, 0, reinterpret_cast<char*>(pixels),
                                 unsigned(w), unsigned(h), 32, w * 4);
    if (!image) return;
    XPutImage(dpy_, d, gc_, image, 0, 0, x, y, unsigned(w), unsigned(h));
    image->data = nullptr;  // the pixels are the caller's
    XDestroyImage(image);
  }

  // The windows stacked as the toolbox has them (front to back): those
  // in front of the last one that changed its place are raised again,
  // back to front, while the program has the keyboard (never over the
  // program in use). Only windows the window manager has taken (mapped)
  // count: it stacks the others as it takes them. The program's bar, menu
  // and outline stay over its windows.
  void restack() {
    std::vector<UInt64> order, before;
    for (UInt64 id : wanted_)
      if (auto it = surfaces_.find(id); it != surfaces_.end() && it->second.mapped) order.push_back(id);
    for (UInt64 id : order_)
      if (auto it = surfaces_.find(id); it != surfaces_.end() && it->second.mapped) before.push_back(id);
    int last = -1;
    for (std::size_t i = 0; i < order.size(); ++i)
      if (i >= before.size() || before[i] != order[i]) last = int(i);
    if (last < 0 || !active_ || !keyboardOurs(nullptr)) return;
    order_ = order;
    for (int i = last; i >= 0; --i) XRaiseWindow(dpy_, surfaces_[order[std::size_t(i)]].xw);
    XSetInputFocus(dpy_, surfaces_[order.front()].xw, RevertToPointerRoot, lastTime_);
    for (const auto& [id, s] : surfaces_)
      if (!s.managed()) XRaiseWindow(dpy_, s.xw);
  }

  void handKeyboardOn(Window from) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus != from) return;
    for (UInt64 id : wanted_)
      if (auto it = surfaces_.find(id); it != surfaces_.end() && it->second.mapped && it->second.xw != from) {
        XSetInputFocus(dpy_, it->second.xw, RevertToPointerRoot, lastTime_);
        return;
      }
  }

  // The front one of the windows the window manager has taken.
  XSurface* frontManaged() {
    for (UInt64 id : wanted_)
      if (auto it = surfaces_.find(id); it != surfaces_.end() && it->second.mapped) return &it->second;
    return nullptr;
  }

  // The surface an X window shows (its id), or null.
  std::pair<const UInt64, XSurface>* surfaceOf(Window w) {
    for (auto& entry : surfaces_)
      if (entry.second.xw == w) return &entry;
    return nullptr;
  }

  // The keyboard given to another program of the desktop deactivates the
  // front window, as the platform's suspend did; coming back activates it.
  // Given to a window of the program behind its front one (by a click, the
  // task bar, a window switcher), it brings that window forward.
  void lookAtFocus() {
    focusChanged_ = false;
    std::pair<const UInt64, XSurface>* ours = nullptr;
    const bool active = keyboardOurs(&ours);
    // One input method for all the windows (what it is set to, on or off,
    // stays as the keyboard goes from window to window): it follows the
    // keyboard.
    if (ours) tb::x11desk::FollowKeyboard(&im_, ours->second.xw);
    tb::x11desk::FocusInputMethod(im_, active);
    if (active && attention_) askAttention(false);
    if (active != active_) {
      active_ = active;
      tb::detail::SetApplicationActive(active);
      holdPointer(menuOpen_);
      // With the keyboard the windows take the toolbox's order (a question
      // that came while the program stood behind comes in front).
      if (active) restack();
    }
    if (ours && ours->second.managed() && (wanted_.empty() || wanted_.front() != ours->first))
      tb::detail::DesktopChoseWindow(ours->first);
  }

  // Whether the keyboard is the program's: one of its windows has it, or
  // it follows the pointer where no window manager gives it; *ours gets
  // the surface that has it.
  bool keyboardOurs(std::pair<const UInt64, XSurface>** ours) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    auto* entry = focus != None && focus != PointerRoot ? surfaceOf(focus) : nullptr;
    if (ours) *ours = entry;
    return entry || (focus == PointerRoot && !managedDesktop_);
  }

  // The window manager moved a window (a keyboard move, a pager), or
  // changed its size: the toolbox's window follows the move; a size it
  // did not ask for (maximised, fullscreen) is given back.
  void configured(const XConfigureEvent& c) {
    auto* entry = surfaceOf(c.window);
    if (!entry || !entry->second.managed()) return;
    XSurface& x = entry->second;
    int rx = c.x, ry = c.y;
    if (!c.send_event) {
      Window child = None;
      if (!XTranslateCoordinates(dpy_, c.window, root_, 0, 0, &rx, &ry, &child)) return;
    }
    // Fullscreen, maximised or another size (the window manager moves it,
    // size hints or not): the state is asked off and the window put back,
    // not followed.
    if (refuseStates(x.xw) || c.width != x.width() || c.height != x.height()) {
      putBack(entry->first, x);
      return;
    }
    const Point at{SInt16(ry - origin_.v), SInt16(rx - origin_.h)};
    if (at.h == x.frame.left && at.v == x.frame.top) return;
    x.before = x.frame;
    x.movedAt = tb::MonotonicMicros();
    x.frame = offsetBy(x.frame, SInt16(at.h - x.frame.left), SInt16(at.v - x.frame.top));
    tb::detail::FollowDesktopMove(entry->first, at);
  }

  // A window the window manager put in a state it does not take goes back
  // to its size and place, the place before a move that came with the
  // state (its property may come after the move).
  void putBack(UInt64 id, XSurface& x) {
    if (x.movedAt && tb::MonotonicMicros() - x.movedAt < 1'000'000) {
      x.frame = x.before;
      x.movedAt = 0;
      tb::detail::FollowDesktopMove(id, Point{x.frame.top, x.frame.left});
    }
    fixSize(x);
    const Point home = placeOf(x);
    XMoveResizeWindow(dpy_, x.xw, home.h, home.v, unsigned(x.width()), unsigned(x.height()));
  }

  // States the toolbox's windows do not take are asked off again: true
  // when there was one.
  bool refuseStates(Window w) {
    long states[16];
    unsigned long got = 0;
    bool refused = false;
    if (!readLongs(w, atom_[kNetWmState], XA_ATOM, states, 16, &got)) return false;
    for (unsigned long i = 0; i < got; ++i) {
      const Atom s = Atom(states[i]);
      if (s != atom_[kNetWmStateFullscreen] && s != atom_[kNetWmStateMaxVert] && s != atom_[kNetWmStateMaxHorz] &&
          s != atom_[kNetWmStateShaded] && s != atom_[kNetWmStateSticky])
        continue;
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = atom_[kNetWmState];
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = 0;  // remove
      ev.xclient.data.l[1] = long(s);
      ev.xclient.data.l[3] = 1;
      XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
      refused = true;
    }
    return refused;
  }

  // The work area changed (a panel came, moved or went): the screen's
  // top-left goes to its top-left (the bar with it; the windows stay where
  // they stand on the desktop, their toolbox coordinates change), and a
  // window that left it comes back in whole (as much as fits), below the
  // bar.
  void followWorkArea() {
    areaChanged_ = false;
    const Rect area = workArea();
    if (area.top == area_.top && area.left == area_.left && area.bottom == area_.bottom && area.right == area_.right)
      return;
    area_ = area;
    const SInt16 dh = SInt16(area.left - origin_.h), dv = SInt16(area.top - origin_.v);
    origin_ = Point{area.top, area.left};
    const Rect in{0, 0, SInt16(area.bottom - area.top), SInt16(area.right - area.left)};
    for (auto& [id, x] : surfaces_) {
      if (!x.managed()) {
        if (x.kind == Surface::Kind::kMenuBar) XMoveWindow(dpy_, x.xw, placeOf(x).h, placeOf(x).v);
        continue;
      }
      x.frame = offsetBy(x.frame, SInt16(-dh), SInt16(-dv));
      const int left = std::max<int>(in.left, std::min<int>(x.frame.left, in.right - x.width()));
      const int top = std::max<int>(in.top + kMenuBarRoom, std::min<int>(x.frame.top, in.bottom - x.height()));
      if (left != x.frame.left || top != x.frame.top) {
        x.frame = offsetBy(x.frame, SInt16(left - x.frame.left), SInt16(top - x.frame.top));
        XMoveWindow(dpy_, x.xw, placeOf(x).h, placeOf(x).v);
      }
      tb::detail::FollowDesktopMove(id, Point{x.frame.top, x.frame.left});
    }
  }

  bool readLongs(Window w, Atom property, Atom type, long* out, unsigned long want, unsigned long* got) {
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    *got = 0;
    if (XGetWindowProperty(dpy_, w, property, 0, long(want), False, type, &actual, &format, &n, &after, &data) !=
        Success)
      return false;
    if (actual == type && format == 32 && data) {
      *got = std::min(n, want);
      std::memcpy(out, data, *got * sizeof(long));
    }
    if (data) XFree(data);
    return *got > 0;
  }

  // The window among w and its descendants (two levels: the window
  // manager's frame holds the program's window) that has the property.
  Window findWith(Window w, Atom property, int depth) {
    int count = 0;
    Atom* props = XListProperties(dpy_, w, &count);
    bool has = false;
    for (int i = 0; i < count && !has; ++i) has = props[i] == property;
    if (props) XFree(props);
    if (has || depth == 0) return has ? w : None;
    Window rootOut = None, parent = None, *kids = nullptr;
    unsigned n = 0;
    Window found = None;
    if (XQueryTree(dpy_, w, &rootOut, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) found = findWith(kids[i], property, depth - 1);
      if (kids) XFree(kids);
    }
    return found;
  }

  // Where the other programs of the desktop stand, in the desktop's
  // coordinates: the windows another program of this toolbox shows (also
  // one not yet on the screen), else the frame of every program window the
  // window manager shows, less the desktop's own and its panels.
  // Where the other programs' windows stand, in the desktop's coordinates:
  // the frame of every window the window manager shows, less the
  // desktop's own, its panels and this program's.
  std::vector<Rect> takenOnDesktop() {
    std::vector<Rect> taken;
    Window rootOut = None, parent = None, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root_, &rootOut, &parent, &kids, &n)) return taken;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      // A window manager's frame may be override-redirect (icewm's are):
      // what counts is a managed window (one with WM_STATE) inside.
      if (!XGetWindowAttributes(dpy_, kids[i], &a) || a.map_state != IsViewable) continue;
      const Window client = findWith(kids[i], atom_[kWmState], 2);
      if (!client) continue;
      long values[8];
      unsigned long got = 0;
      if (readLongs(client, atom_[kNetWmPid], XA_CARDINAL, values, 1, &got) && values[0] == long(getpid())) continue;
      if (readLongs(client, atom_[kNetWmWindowType], XA_ATOM, values, 8, &got)) {
        const bool desk = std::any_of(values, values + got, [&](long t) {
          return Atom(t) == atom_[kNetWmWindowTypeDesktop] || Atom(t) == atom_[kNetWmWindowTypeDock];
        });
        if (desk) continue;
      }
      const int b = a.border_width;
      taken.push_back(Rect{SInt16(a.y), SInt16(a.x), SInt16(a.y + a.height + 2 * b), SInt16(a.x + a.width + 2 * b)});
    }
    if (kids) XFree(kids);
    return taken;
  }

  Rect workArea() {
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, root_, &a);
    Rect area{0, 0, SInt16(a.height), SInt16(a.width)};
    long desktop = 0, geometry[4];
    unsigned long got = 0;
    readLongs(root_, atom_[kNetCurrentDesktop], XA_CARDINAL, &desktop, 1, &got);
    std::vector<long> all(std::size_t(4 * (desktop + 1)));
    if (desktop >= 0 && desktop < 64 &&
        readLongs(root_, atom_[kNetWorkarea], XA_CARDINAL, all.data(), all.size(), &got) && got >= all.size()) {
      std::copy_n(all.end() - 4, 4, geometry);
      if (geometry[2] > 0 && geometry[3] > 0)
        area = Rect{SInt16(geometry[1]), SInt16(geometry[0]), SInt16(geometry[1] + geometry[3]),
                    SInt16(geometry[0] + geometry[2])};
    }
    return area;
  }

  // The program stands on the desktop once it shows a window, or after a
  // while with its menu bar alone: what it shows is told to the programs
  // that come after, and the window goes on the screen.

  // Xlib reads the events that come while it waits for a reply: they are
  // taken on the pump's next pass, which must not sleep first, since the
  // connection has nothing left to read.
  void settle() {
    XFlush(dpy_);
    if (XEventsQueued(dpy_, QueuedAlready)) tb::Wake();
  }

  // Everything the server has sent, read from the connection.
  void read() {
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      handle(ev);
    }
    tb::detail::DisplayAnswer();
  }

  // Waits (at most kClipboardWaitMs) for the event match accepts, handling
  // every other event as it comes.
  template <typename Match>
  bool waitFor(Match match, XEvent* out) {
    const UInt64 end = tb::MonotonicMicros() + UInt64(kClipboardWaitMs) * 1000;
    for (;;) {
      while (XPending(dpy_)) {
        XNextEvent(dpy_, out);
        if (match(*out)) return true;
        handle(*out);
      }
      const UInt64 now = tb::MonotonicMicros();
      if (now >= end) return false;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      ::poll(&p, 1, int((end - now) / 1000) + 1);
    }
  }

  // The server's time now: the time stamp of a property change of our own.
  Time serverTime() {
    XChangeProperty(dpy_, leader_, atom_[kTime], XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    if (waitFor(
            [&](const XEvent& e) {
              return e.type == PropertyNotify && e.xproperty.window == leader_ && e.xproperty.atom == atom_[kTime];
            },
            &ev))
      return ev.xproperty.time;
    return CurrentTime;
  }

  // Reads (and deletes) a property of our window that another program
  // wrote: its bytes and type. False when it is missing or too large.
  bool readProperty(Atom property, std::string* out, Atom* type) {
    out->clear();
    long offset = 0;
    for (;;) {
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, leader_, property, offset, 1 << 16, False, AnyPropertyType, type, &format, &n,
                             &after, &data) != Success)
        return false;
      const std::size_t bytes = format == 8 ? n : format == 16 ? n * 2 : n * sizeof(long);
      if (data && format == 8) out->append(reinterpret_cast<const char*>(data), bytes);
      if (data) XFree(data);
      if (*type == None) return false;
      if (out->size() + after > kClipboardLimit) {
        tb::TraceRefusal("x11", "a pasted text of more than %zu bytes is refused", kClipboardLimit);
        XDeleteProperty(dpy_, leader_, property);
        return false;
      }
      if (after == 0) break;
      offset += long(n * std::size_t(format) / 32);
    }
    XDeleteProperty(dpy_, leader_, property);
    return true;
  }

  // A large text the other program hands over in pieces: each piece is
  // taken and its property deleted for the next, until an empty one.
  bool readPieces(std::string* out, Atom* type) {
    out->clear();
    for (;;) {
      XEvent ev;
      if (!waitFor(
              [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == leader_ && e.xproperty.atom == atom_[kPaste] &&
                       e.xproperty.state == PropertyNewValue;
              },
              &ev)) {
        tb::TraceRefusal("x11", "a large paste stopped coming");
        return false;
      }
      std::string piece;
      if (!readProperty(atom_[kPaste], &piece, type)) return false;
      if (piece.empty()) return true;
      if (out->size() + piece.size() > kClipboardLimit) {
        tb::TraceRefusal("x11", "a pasted text of more than %zu bytes is refused", kClipboardLimit);
        return false;
      }
      out->append(piece);
    }
  }

  // Another program asks for the clipboard in some form.
  void answer(const XSelectionRequestEvent& req) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy_;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    const Atom property = req.property != None ? req.property : req.target;
    std::string text;
    const bool ours = owned_ && req.selection == atom_[kClipboard] &&
                      (req.time == CurrentTime || req.time >= ownTime_) && tb::detail::LocalScrapText(&text);
    if (ours && req.target == atom_[kTargets]) {
      const Atom targets[] = {atom_[kTargets],       atom_[kTimestamp], atom_[kUtf8String],
                              atom_[kTextPlainUtf8], atom_[kText],      XA_STRING};
      XChangeProperty(dpy_, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), int(std::size(targets)));
      reply.xselection.property = property;
    } else if (ours && req.target == atom_[kTimestamp]) {
      const long t = long(ownTime_);
      XChangeProperty(dpy_, req.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&t), 1);
      reply.xselection.property = property;
    } else if (ours && (req.target == atom_[kUtf8String] || req.target == atom_[kTextPlainUtf8] ||
                        req.target == atom_[kText] || req.target == XA_STRING)) {
      const bool latin1 = req.target == XA_STRING;
      const Atom type = latin1 ? XA_STRING : req.target == atom_[kTextPlainUtf8] ? req.target : atom_[kUtf8String];
      std::string data = toDesktopText(text, latin1);
      if (data.size() > pieceSize_) {
        const long size = long(data.size());
        XSelectInput(dpy_, req.requestor, PropertyChangeMask);
        XChangeProperty(dpy_, req.requestor, property, atom_[kIncr], 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back(Transfer{req.requestor, property, type, std::move(data), 0, false, tb::MonotonicMicros()});
      } else {
        XChangeProperty(dpy_, req.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
      }
      reply.xselection.property = property;
    }
    XSendEvent(dpy_, req.requestor, False, 0, &reply);
    XFlush(dpy_);
  }

  // The requestor deleted the last piece: the next one, or an empty one
  // to end.
  void nextPiece(const XPropertyEvent& p) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->requestor != p.window || it->property != p.atom) continue;
      if (it->done) {
        endTransfer(it);
        return;
      }
      const std::size_t n = std::min(pieceSize_, it->data.size() - it->sent);
      XChangeProperty(dpy_, it->requestor, it->property, it->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(it->data.data() + it->sent), int(n));
      it->sent += n;
      it->done = n == 0;
      it->lastMove = tb::MonotonicMicros();
      if (it->done) endTransfer(it);
      XFlush(dpy_);
      return;
    }
  }

  void endTransfer(std::vector<Transfer>::iterator it) {
    const Window w = it->requestor;
    transfers_.erase(it);
    if (std::none_of(transfers_.begin(), transfers_.end(), [&](const Transfer& t) { return t.requestor == w; }))
      XSelectInput(dpy_, w, NoEventMask);
  }

  void dropStalledTransfers() {
    const UInt64 now = tb::MonotonicMicros();
    for (std::size_t i = transfers_.size(); i-- > 0;) {
      if (now - transfers_[i].lastMove < kTransferIdleMicros) continue;
      tb::TraceRefusal("x11", "a large copy was not taken further; given up");
      endTransfer(transfers_.begin() + long(i));
    }
  }

  static void shift(unsigned long mask, int* s, int* bits) {
    *s = 0;
    *bits = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++*s;
    }
    while (mask & 1) {
      mask >>= 1;
      ++*bits;
    }
  }

  static UInt32 quickDrawPixel(UInt8 r, UInt8 g, UInt8 b) {
    const UInt8 bytes[4] = {0, r, g, b};
    UInt32 px = 0;
    std::memcpy(&px, bytes, 4);
    return px;
  }

  UInt32 convert(UInt32 px) const {
    // QuickDraw keeps pixels as the bytes 0, red, green, blue.
    UInt8 bytes[4];
    std::memcpy(bytes, &px, 4);
    const UInt8 r = bytes[1], g = bytes[2], b = bytes[3];
    return (UInt32(r >> (8 - rBits_)) << rShift_) | (UInt32(g >> (8 - gBits_)) << gShift_) |
           (UInt32(b >> (8 - bBits_)) << bShift_);
  }

  static UInt16 modifiersOf(unsigned state) {
    using namespace tb::input;
    UInt16 m = 0;
    if (state & ShiftMask) m |= kShift;
    if (state & LockMask) m |= kAlphaLock;
    if (state & ControlMask) m |= kCmd;  // Control stands for Command
    if (state & Mod1Mask) m |= kOption;
    if (state & Mod4Mask) m |= kControl;
    return m;
  }

  void handle(XEvent& ev) {
    // A key can come to a window that has just taken the keyboard before
    // the focus change is looked at (typing as a dialog opens): the input
    // method goes there first, or the key would pass it by.
    if ((ev.type == KeyPress || ev.type == KeyRelease) && surfaceOf(ev.xkey.window) &&
        tb::x11desk::FollowKeyboard(&im_, ev.xkey.window))
      tb::x11desk::FocusInputMethod(im_, true);
    if (tb::x11desk::FilterEvent(&ev)) return;
    switch (ev.type) {
      case Expose: {
        // What the server lost (newly shown: a window that came or was
        // raised, an outline that moved off it) goes again, piece by piece:
        // the strips an outline uncovers are far less than their bounds.
        const XExposeEvent& e = ev.xexpose;
        auto* entry = surfaceOf(e.window);
        if (!entry) break;
        entry->second.mapped = true;
        put(entry->second, Rect{SInt16(e.y), SInt16(e.x), SInt16(e.y + e.height), SInt16(e.x + e.width)});
        if (e.count == 0) XFlush(dpy_);
        break;
      }
      case MapNotify:
      case UnmapNotify:
        if (auto* entry = surfaceOf(ev.xany.window)) {
          entry->second.mapped = ev.type == MapNotify;
          if (ev.type == MapNotify && entry->second.managed()) restack();
          if (ev.type == MapNotify) holdPointer(menuOpen_);
        }
        break;
      case ConfigureNotify: configured(ev.xconfigure); break;
      case ButtonPress:
      case ButtonRelease:
        lastTime_ = ev.xbutton.time;
        button(ev.xbutton, ev.type == ButtonPress);
        break;
      case EnterNotify:
      case LeaveNotify: crossed(ev.xcrossing, ev.type == EnterNotify); break;
      case MotionNotify:
        lastTime_ = ev.xmotion.time;
        buttonDown_ = (ev.xmotion.state & Button1Mask) != 0;
        tb::SetModifierState(modifiersOf(ev.xmotion.state));
        tb::PostMouseMove(
            onScreen(ev.xmotion.window, ev.xmotion.x, ev.xmotion.y, ev.xmotion.x_root, ev.xmotion.y_root));
        break;
      case MappingNotify:
        // Another client changed the keyboard: read its symbols again.
        XRefreshKeyboardMapping(&ev.xmapping);
        break;
      case KeyPress:
      case KeyRelease:
        lastTime_ = ev.xkey.time;
        if (!typeCommitted(ev)) key(ev.xkey, ev.type == KeyPress);
        break;
      case FocusIn:
      case FocusOut:
        // Looked at once the events read so far are taken: the keyboard
        // going from one of the program's windows to another comes as an
        // out and an in.
        if (ev.xfocus.mode != NotifyGrab && ev.xfocus.mode != NotifyUngrab) focusChanged_ = true;
        break;
      case SelectionRequest: answer(ev.xselectionrequest); break;
      case SelectionClear:
        if (ev.xselectionclear.selection == atom_[kClipboard]) owned_ = false;
        break;
      case PropertyNotify:
        if (ev.xproperty.window == root_) {
          areaChanged_ |= ev.xproperty.atom == atom_[kNetWorkarea];
        } else if (surfaceOf(ev.xproperty.window)) {
          if (ev.xproperty.atom == atom_[kNetWmState] && refuseStates(ev.xproperty.window)) {
            auto* entry = surfaceOf(ev.xproperty.window);
            putBack(entry->first, entry->second);
          }
        } else if (ev.xproperty.state == PropertyDelete && ev.xproperty.window != leader_) {
          nextPiece(ev.xproperty);
        }
        break;
      case ClientMessage:
        if (Atom(ev.xclient.data.l[0]) == atom_[kWmDelete]) {
          // Closing one of the program's windows from the desktop is the
          // Quit command of the application menu.
          tb::RunMenuCommand(tb::input::kQuitCommand);
        }
        break;
      default:
        break;
    }
    if (focusChanged_ && !XEventsQueued(dpy_, QueuedAlready)) lookAtFocus();
    if (areaChanged_ && !XEventsQueued(dpy_, QueuedAlready)) followWorkArea();
  }

  // A point of an event in the toolbox's screen: the desktop's point less
  // the work area's top-left where the screen began, or the menu bar's own
  // point (it stands at the work area's top-left, which may have moved).
  Point onScreen(Window w, int x, int y, int rootX, int rootY) {
    if (auto* entry = surfaceOf(w); entry && entry->second.kind == Surface::Kind::kMenuBar)
      return Point{SInt16(y), SInt16(x)};
    return Point{SInt16(rootY - origin_.v), SInt16(rootX - origin_.h)};
  }

  // The pointer came into what the program shows, or left it for the
  // desktop or another program: for the program it is then over none of
  // its windows (a button lit under it goes out). A press held, or a menu
  // holding the pointer, goes on following it wherever it goes.
  void crossed(const XCrossingEvent& c, bool in) {
    if (c.mode == NotifyGrab || grabbed_ || (c.state & Button1Mask)) return;
    if (c.mode == NotifyUngrab && buttonDown_) return;
    tb::PostMouseMove(in ? onScreen(c.window, c.x, c.y, c.x_root, c.y_root) : kNowhere);
  }

  void button(const XButtonEvent& b, bool press) {
    const UInt16 mods = modifiersOf(b.state);
    tb::SetModifierState(mods);
    const Point where = onScreen(b.window, b.x, b.y, b.x_root, b.y_root);
    if (b.button == Button1) {
      buttonDown_ = press;
      tb::PostMouse(press ? tb::input::kMouseDown : tb::input::kMouseUp, where, mods);
    } else if (press && b.button >= 4 && b.button <= 7) {
      // The wheel: buttons 4 and 5 turn it up and down, 6 and 7 left and
      // right; a notch scrolls three lines, as elsewhere on the desktop.
      tb::PostWheel(where, SInt16(b.button == 4 || b.button == 6 ? -kWheelLines : kWheelLines), b.button >= 6);
    }
    // The middle and right buttons mean nothing here.
  }

  // A composition's text, committed in the input method, is typed as if
  // each of its characters had a key.
  bool typeCommitted(XEvent& ev) {
    std::string text;
    if (!tb::x11desk::CommittedText(im_, &ev, &text)) return false;
    tb::SetModifierState(0);
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
      const auto [cp, len] = tb::utf8::Decode(t, text.size(), i);
      if (cp < 0x80)
        tb::PostKey(tb::input::kKeyDown, UInt8(cp), tb::KeyCodeForChar(char(cp)), 0);
      else
        tb::PostKeyText(tb::input::kKeyDown, text.substr(i, len), 0x7F, 0);
      i += len;
    }
    return true;
  }

  void key(XKeyEvent& k, bool press) {
    const UInt16 mods = modifiersOf(k.state);
    tb::SetModifierState(mods);
    const unsigned kc = k.keycode & 0xFF;
    if (!press) {
      down_[kc] = false;
      return;  // key-up events are not posted, as the platform's default mask had it
    }
    const bool repeat = down_[kc];
    down_[kc] = true;
    // The character is the key's text without Control (which stands for
    // Command and would otherwise turn letters into control codes).
    XKeyEvent plain = k;
    plain.state &= ~unsigned(ControlMask);
    char text[8] = {};
    KeySym sym = NoSymbol;
    int n = XLookupString(&plain, text, sizeof text, &sym, nullptr);
    const UInt16 what = repeat ? tb::input::kAutoKey : tb::input::kKeyDown;
    for (const KeyMapEntry& e : kSpecialKeys) {
      if (e.sym != sym) continue;
      UInt8 ch = e.ch ? e.ch : (n > 0 ? UInt8(text[0]) : 0);
      tb::PostKey(what, ch, e.code, mods);
      return;
    }
    char32_t cp = unicodeOf(sym);
    if (cp == 0 && n > 0) cp = UInt8(text[0]);  // Latin-1 from the server's own table
    if (cp == 0) return;  // modifier keys alone
    if (cp < 0x80) {
      tb::PostKey(what, UInt8(cp), tb::KeyCodeForChar(char(cp)), mods);
    } else {
      // One key event for the whole character, however many bytes it takes.
      std::string utf8;
      tb::utf8::Append(utf8, cp);
      tb::PostKeyText(what, utf8, 0x7F, mods);
    }
  }

  // The character of a key symbol: Latin-1 symbols are their own code,
  // Unicode symbols carry theirs, and the kana symbols are JIS X 0201's
  // half-width katakana.
  static char32_t unicodeOf(KeySym sym) {
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return char32_t(sym);
    if ((sym & 0xFF000000) == 0x01000000) {
      char32_t cp = char32_t(sym & 0x00FFFFFF);
      return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) ? cp : 0;
    }
    if (sym >= 0x4A1 && sym <= 0x4DF) return char32_t(0xFF61 + (sym - 0x4A1));
    return 0;
  }

  Display* dpy_;
  Window root_ = None;
  Window leader_ = None;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  Pixmap dots_ = None;
  Atom atom_[kAtomCount] = {};
  Cursor cursors_[5] = {};
  int cursorShown_ = 0;  // defined at the start
  int rShift_ = 16, gShift_ = 8, bShift_ = 0, rBits_ = 8, gBits_ = 8, bBits_ = 8;
  std::map<UInt64, XSurface> surfaces_;
  std::vector<UInt64> wanted_;   // the windows, front to back, as the toolbox has them
  std::vector<UInt64> order_;    // those mapped, as last stacked
  std::vector<UInt32> scratch_;  // a surface's pixels drawn anew
  bool grabbed_ = false;
  bool menuOpen_ = false;
  bool active_ = true;  // the desktop gives this program the keyboard
  bool focusChanged_ = false;
  bool managedDesktop_ = false;  // a window manager runs
  bool areaChanged_ = false;
  bool buttonDown_ = false;
  Point origin_{0, 0};  // the screen's top-left on the desktop
  Rect area_{};         // the work area, in the desktop's coordinates
  std::string title_;
  bool owned_ = false;  // the clipboard is ours
  Time ownTime_ = CurrentTime;
  Time lastTime_ = CurrentTime;  // of the last input
  std::size_t pieceSize_ = 4096;
  std::vector<Transfer> transfers_;
  bool down_[256] = {};
  Window attention_ = None;  // asked of the desktop for it, not yet taken back
  tb::x11desk::InputMethod im_;
  tb::WatchGuard watch_;
};

}  // namespace

std::unique_ptr<tb::detail::DisplayBackend> tb::detail::MakeX11Backend(short* width, short* height, bool fixed,
                                                                       std::string* error) {
  tb::x11desk::TakeLocale();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    if (error) *error = "cannot open the X display";
    return nullptr;
  }
  auto backend = std::make_unique<X11Backend>(dpy);
  std::string why;
  if (!backend->start(width, height, fixed, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  return backend;
}

#else

std::unique_ptr<tb::detail::DisplayBackend> tb::detail::MakeX11Backend(short*, short*, bool, std::string* error) {
  if (error) *error = "built without X11";
  return nullptr;
}

#endif

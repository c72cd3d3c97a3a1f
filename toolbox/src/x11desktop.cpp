// The desktop's services to a program beyond its pixels: typing through the
// person's input method, the task bar's attention flag, the program's icon.
#include "x11desktop.h"

#ifdef TB_HAVE_X11

#include <algorithm>
#include <clocale>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "toolbox/memory.h"
#include "toolbox/pictures.h"
#include "toolbox/resources.h"
#include "toolbox/trace.h"

// Xlib names its cursor and region types as the toolbox does.
#define Cursor XCursor
#define Region XRegion
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Cursor
#undef Region

namespace {

constexpr short kApplicationIcon = 128;
// The sizes task bars, window lists and the Alt-Tab switchers ask for.
constexpr int kIconSizes[] = {16, 32, 48};

// An input method that goes away (its server ended) takes its contexts
// with it: they must not be used again.
void inputMethodGone(XIM, XPointer clientData, XPointer) {
  auto* im = reinterpret_cast<tb::x11desk::InputMethod*>(clientData);
  im->im = nullptr;
  im->ic = nullptr;
  im->overTheSpot = false;
  tb::TraceNote("x11", "the input method ended; typing goes by keys");
}

// A style the input method offers, of those this toolbox draws nothing
// for: the composition at the caret (drawn by the input method, placed by
// us), in the input method's own window, or not shown at all.
XIMStyle chooseStyle(XIM im, bool canPlace) {
  XIMStyles* styles = nullptr;
  if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) || !styles) return 0;
  const XIMStyle wanted[] = {XIMPreeditPosition | XIMStatusNothing, XIMPreeditPosition | XIMStatusNone,
                             XIMPreeditNothing | XIMStatusNothing,  XIMPreeditNothing | XIMStatusNone,
                             XIMPreeditNone | XIMStatusNothing,     XIMPreeditNone | XIMStatusNone};
  XIMStyle chosen = 0;
  for (XIMStyle w : wanted) {
    if (!canPlace && (w & XIMPreeditPosition)) continue;
    for (unsigned short i = 0; i < styles->count_styles && !chosen; ++i)
      if (styles->supported_styles[i] == w) chosen = w;
    if (chosen) break;
  }
  XFree(styles);
  return chosen;
}

// The colour icon's pixels scaled to size x size, as the desktop's icon
// property takes them (alpha, red, green, blue in a CARDINAL each), by the
// average of the pixels each target pixel covers, weighted by alpha.
void appendScaled(const tb::Image& img, int size, std::vector<long>* out) {
  out->push_back(size);
  out->push_back(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int x0 = x * img.width / size, x1 = std::max(x0 + 1, (x + 1) * img.width / size);
      const int y0 = y * img.height / size, y1 = std::max(y0 + 1, (y + 1) * img.height / size);
      unsigned long a = 0, r = 0, g = 0, b = 0, n = 0;
      for (int sy = y0; sy < y1 && sy < img.height; ++sy) {
        for (int sx = x0; sx < x1 && sx < img.width; ++sx) {
          const std::size_t i = std::size_t(sy) * img.width + sx;
          UInt8 px[4];
          std::memcpy(px, &img.pixels[i], 4);  // 0, R, G, B in memory
          const unsigned al = img.alpha.empty() ? 255 : img.alpha[i];
          a += al;
          r += px[1] * al;
          g += px[2] * al;
          b += px[3] * al;
          ++n;
        }
      }
      const unsigned long argb = a == 0 ? 0 : ((a / n) << 24) | ((r / a) << 16) | ((g / a) << 8) | (b / a);
      out->push_back(long(argb));
    }
  }
}

}  // namespace

bool tb::x11desk::TakeLocale() {
  // Only the character type: numbers and messages keep the C library's
  // defaults the rest of the toolbox was written for.
  if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale()) {
    std::setlocale(LC_CTYPE, "C");
    tb::TraceRefusal("x11", "the locale is not one X knows; no input method");
    return false;
  }
  if (!XSetLocaleModifiers("")) XSetLocaleModifiers("@im=none");
  return true;
}

bool tb::x11desk::OpenInputMethod(Display* dpy, XWindow window, InputMethod* out) {
  *out = InputMethod{};
  XIM im = XOpenIM(dpy, nullptr, nullptr, nullptr);
  if (!im) return false;
  XIMCallback gone{reinterpret_cast<XPointer>(out), inputMethodGone};
  XSetIMValues(im, XNDestroyCallback, &gone, nullptr);
  // The composition at the caret is drawn in a font set the input method
  // takes; without one (no fonts for the locale), it goes elsewhere.
  char** missing = nullptr;
  int missingCount = 0;
  char* fallback = nullptr;
  XFontSet fonts = XCreateFontSet(dpy, "-*-*-medium-r-normal--16-*-*-*-*-*-*-*,-*-*-*-*-*--16-*,*", &missing,
                                  &missingCount, &fallback);
  if (missing) XFreeStringList(missing);
  const XIMStyle style = chooseStyle(im, fonts != nullptr);
  if (!style) {
    if (fonts) XFreeFontSet(dpy, fonts);
    XCloseIM(im);
    tb::TraceRefusal("x11", "the input method offers no style this toolbox can use");
    return false;
  }
  XIC ic = nullptr;
  if (style & XIMPreeditPosition) {
    XPoint spot{0, 0};
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fonts, nullptr);
    ic = XCreateIC(im, XNInputStyle, style, XNClientWindow, window, XNFocusWindow, window, XNPreeditAttributes, preedit,
                   nullptr);
    XFree(preedit);
  } else {
    ic = XCreateIC(im, XNInputStyle, style, XNClientWindow, window, XNFocusWindow, window, nullptr);
  }
  if (!ic) {
    if (fonts) XFreeFontSet(dpy, fonts);
    XCloseIM(im);
    tb::TraceRefusal("x11", "the input method refused a context");
    return false;
  }
  unsigned long mask = 0;
  XGetICValues(ic, XNFilterEvents, &mask, nullptr);
  out->im = im;
  out->ic = ic;
  out->overTheSpot = (style & XIMPreeditPosition) != 0;
  out->eventMask = long(mask);
  out->dpy = dpy;
  out->fonts = fonts;
  out->focus = window;
  tb::TraceNote("x11", "typing goes through the input method (style %#lx)", style);
  return true;
}

void tb::x11desk::CloseInputMethod(InputMethod* im) {
  if (im->ic) XDestroyIC(im->ic);
  if (im->im) XCloseIM(im->im);
  if (im->fonts) XFreeFontSet(im->dpy, im->fonts);
  *im = InputMethod{};
}

bool tb::x11desk::FollowKeyboard(InputMethod* im, XWindow window) {
  if (!im->ic || im->focus == window) return false;
  XSetICValues(im->ic, XNFocusWindow, window, nullptr);
  im->focus = window;
  return true;
}

void tb::x11desk::FocusInputMethod(const InputMethod& im, bool in) {
  if (!im.ic) return;
  if (in)
    XSetICFocus(im.ic);
  else
    XUnsetICFocus(im.ic);
}

void tb::x11desk::PlaceComposition(const InputMethod& im, int x, int y) {
  if (!im.ic || !im.overTheSpot) return;
  XPoint spot{short(x), short(y)};
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(im.ic, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
}

bool tb::x11desk::FilterEvent(XEvent* ev) { return XFilterEvent(ev, None); }

bool tb::x11desk::CommittedText(const InputMethod& im, XEvent* ev, std::string* text) {
  text->clear();
  if (!im.ic || ev->type != KeyPress) return false;
  // A key that goes by itself carries its own key code; a composition's
  // text comes as a press of no key, or as characters with no key symbol.
  char buf[256];
  KeySym sym = NoSymbol;
  Status status = 0;
  int n = Xutf8LookupString(im.ic, &ev->xkey, buf, sizeof buf, &sym, &status);
  if (status == XBufferOverflow) {
    // A long composition: the whole of it, read again into a buffer of
    // its size.
    std::vector<char> big(std::size_t(n) + 1);
    n = Xutf8LookupString(im.ic, &ev->xkey, big.data(), int(big.size()), &sym, &status);
    if (status == XLookupChars || status == XLookupBoth) text->assign(big.data(), std::size_t(std::max(n, 0)));
  } else if (status == XLookupChars || status == XLookupBoth) {
    text->assign(buf, std::size_t(std::max(n, 0)));
  }
  if (text->empty()) return false;
  return status == XLookupChars || ev->xkey.keycode == 0;
}

void tb::x11desk::AskAttention(Display* dpy, XWindow window, bool on) {
  if (XWMHints* hints = XGetWMHints(dpy, window)) {
    hints->flags = on ? hints->flags | XUrgencyHint : hints->flags & ~long(XUrgencyHint);
    XSetWMHints(dpy, window, hints);
    XFree(hints);
  } else {
    XWMHints fresh{};
    fresh.flags = on ? XUrgencyHint : 0;
    XSetWMHints(dpy, window, &fresh);
  }
  // The window manager keeps the state of a window it manages; it is asked
  // to change it.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = on ? 1 : 0;  // add, remove
  ev.xclient.data.l[1] = long(XInternAtom(dpy, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
  ev.xclient.data.l[3] = 1;  // asked by a program
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);
}

bool tb::x11desk::GiveIcon(Display* dpy, XWindow window) {
  // Made once: every window of the program shows the same.
  static const std::vector<long> property = [] {
    std::vector<long> out;
    Handle h = GetResource('cicn', kApplicationIcon);
    if (!h || !*h) return out;
    const auto* bytes = reinterpret_cast<const UInt8*>(*h);
    const std::optional<tb::Image> img = tb::DecodeCIconData(std::span(bytes, std::size_t(GetHandleSize(h))));
    if (!img || img->width <= 0 || img->height <= 0) return out;
    for (int size : kIconSizes) appendScaled(*img, size, &out);
    return out;
  }();
  if (property.empty()) return false;
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(property.data()), int(property.size()));
  return true;
}

#endif

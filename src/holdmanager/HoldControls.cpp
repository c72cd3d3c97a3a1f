// Text fields on the text engine, static labels, picture and spin buttons
// and the icon list of the held-job manager.
#include "holdmanager/HoldControls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "506Q_Lib/Bridge.h"
#include "506Q_Lib/DialogItems.h"
#include "holdmanager/HoldApp.h"
#include "holdmanager/HoldMainWnd.h"
#include "toolbox/appearance.h"
#include "toolbox/cfstring.h"
#include "toolbox/clock.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/pictures.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap.h"
#include "toolbox/script.h"
#include "toolbox/textencoding.h"
#include "toolbox/windows.h"

namespace {

// Part passed to SetKeyboardFocus to give a field the focus; TPPaneFocusProc treats it as "take
// focus" and returns it while the field is focused.
constexpr ControlFocusPart kFieldFocusPart = 100;
// Extra width added to the right of a field's drawn frame and erase region when MLTENew is asked
// for a scroll allowance. The text object keeps the control's own bounds.
constexpr int kAllowance = 14;
// Part code returned by hit testing and tracking for a click on an enabled field.
constexpr ControlPartCode kFieldPart = 5;

// The fields of each window in the order they were made (Tab's order).
std::map<WindowRef, std::vector<MLTE_DATA*>>& fieldsOf() {
  // Function-local static, so the map exists before its first use from any caller. Entries are
  // added by MLTENew and removed by MLTEDispose; a window's key is erased once its last field is
  // gone.
  static std::map<WindowRef, std::vector<MLTE_DATA*>> fields;
  return fields;
}

MLTE_DATA* recordOf(ControlRef control) {
  // MLTENew stores the record in the control's reference, and MLTEDispose sets it back to 0. Calls
  // on a control without a record, or on a disposed field, therefore get nullptr here.
  return control ? reinterpret_cast<MLTE_DATA*>(GetControlReference(control)) : nullptr;
}

MLTE_DATA* recordOfObject(TXNObject object) {
  // A linear search over every window's fields, so only records still registered by MLTENew can be
  // found. MLTEDispose depends on this to map an object back to its record.
  for (auto& [w, list] : fieldsOf())
    for (MLTE_DATA* f : list)
      if (f->object == object) return f;
  return nullptr;
}

void applyDest(MLTE_DATA* f) {
  if (!f->object) return;
  const TXNLongRect dest{f->dest[0], f->dest[1], f->dest[2], f->dest[3]};
  // The destination is stored as top, left, bottom, right. MLTENew shifts its top and left by
  // vShift and hShift, and TPPaneDrawProc moves it along with the control.
  TXNSetRectBounds(f->object, &f->bounds, &dest, false);
}

void selectAllOrNothing(MLTE_DATA* f) {
  if (!f->object) return;
  // Text is selected only when the field is both in an active window and focused. Otherwise the
  // caret is put at offset 0, so an unfocused field shows no selection.
  if (f->active && f->focused)
    TXNSelectAll(f->object);
  else
    TXNSetSelection(f->object, 0, 0);
}

void moveFocus(MLTE_DATA* from, bool backward) {
  // Searches around the window's fields in creation order, wrapping at either end. Example with
  // three fields and `from` at index 0: forward tries 1 and then 2; backward computes (0 + 3 - 1)
  // % 3 = 2 first.
  auto& list = fieldsOf()[from->window];
  if (list.empty()) return;
  auto it = std::find(list.begin(), list.end(), from);
  const std::size_t n = list.size();
  // A field missing from the list is searched from index 0.
  std::size_t at = it == list.end() ? 0 : std::size_t(it - list.begin());
  // Skips fields that are disabled or inactive. At step n the search comes back to `from` itself.
  // If no field qualifies, the focus stays where it was.
  for (std::size_t step = 1; step <= n; ++step) {
    MLTE_DATA* next = list[(at + (backward ? n - step : step)) % n];
    if (next->enabled && next->active) {
      MLTESetKeyboardFocus(from->window, next->control);
      return;
    }
  }
}

}  // namespace

// ---- text fields -----------------------------------------------------------------

MLTE_DATA* MLTEGetRecord(ControlRef control) { return recordOf(control); }

TXNObject MLTENew(ControlRef control, SInt16 hShift, SInt16 vShift, ConstStr255Param fontName, SInt16 fontSize,
                  UInt32 encoding, Boolean scrollAllowance) {
  // calloc zeroes the record, so the field starts unfocused and unmodified, with no notify
  // procedure and no key handler.
  if (!control) return nullptr;
  auto* f = static_cast<MLTE_DATA*>(std::calloc(1, sizeof(MLTE_DATA)));
  if (!f) return nullptr;
  // The user-pane procedures are statics, so every field shares one set. They find their own field
  // through the control reference.
  static const ControlUserPaneDrawUPP draw = TPPaneDrawProc;
  static const ControlUserPaneHitTestUPP hit = TPPaneHitTestProc;
  static const ControlUserPaneTrackingUPP track = TPPaneTrackingProc;
  static const ControlUserPaneActivateUPP activate = TPPaneActivateProc;
  static const ControlUserPaneFocusUPP focus = TPPaneFocusProc;
  SetControlData(control, 0, kControlUserPaneDrawProcTag, sizeof draw, &draw);
  SetControlData(control, 0, kControlUserPaneHitTestProcTag, sizeof hit, &hit);
  SetControlData(control, 0, kControlUserPaneTrackingProcTag, sizeof track, &track);
  SetControlData(control, 0, kControlUserPaneActivateProcTag, sizeof activate, &activate);
  SetControlData(control, 0, kControlUserPaneFocusProcTag, sizeof focus, &focus);
  f->control = control;
  f->window = GetControlOwner(control);
  f->port = GetWindowPort(f->window);
  f->active = 1;
  f->enabled = 1;
  f->isDialog = GetDialogFromWindow(f->window) != nullptr;
  f->encoding = encoding;
  GetControlBounds(control, &f->bounds);
  // bounds is the text area. frame and editFrame add the allowance on the right, and eraseRgn
  // covers the same widened rectangle that TPPaneDrawProc erases and outlines.
  f->frame = f->bounds;
  if (scrollAllowance) f->frame.right += kAllowance;
  f->editFrame = f->frame;
  f->eraseRgn = NewRgn();
  RectRgn(f->eraseRgn, &f->editFrame);
  // On failure the region and the record are freed. The control keeps its pane procedures but gets
  // no reference, so each procedure returns early.
  if (TXNNewObject(nullptr, f->window, &f->bounds,
                   kTXNAlwaysWrapAtViewEdgeMask | kTXNSingleLineOnlyMask | kTXNDisableDragAndDropMask,
                   kTXNTextEditStyleFrameType, kTXNTextensionFile, kTXNSystemDefaultEncoding, &f->object, &f->frameID,
                   nullptr) != noErr) {
    DisposeRgn(f->eraseRgn);
    std::free(f);
    return nullptr;
  }
  const TXNBackground white{kTXNBackgroundTypeRGB, {0xFFFF, 0xFFFF, 0xFFFF}};
  TXNSetBackground(f->object, &white);
  // The destination's top and left are shifted by vShift and hShift, and its bottom and right stay
  // at the bounds. Example: bounds (10,20,30,120) with hShift 3 and vShift 2 gives a destination
  // of (12,23,30,120).
  f->dest[0] = f->bounds.top + vShift;
  f->dest[1] = f->bounds.left + hShift;
  f->dest[2] = f->bounds.bottom;
  f->dest[3] = f->bounds.right;
  applyDest(f);
  // The reference must be set before MLTESetFont, because MLTESetFont finds the record through the
  // control and would return -2 without it.
  SetControlReference(control, reinterpret_cast<long>(f));
  MLTESetFont(control, fontName, fontSize, encoding);
  static const EventTypeSpec text{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent};
  // Each field installs its own handler on the window, with its record as user data. A handler
  // whose field is not focused returns eventNotHandledErr, so the key goes on to the next handler.
  InstallWindowEventHandler(f->window, NewEventHandlerUPP(FocusAdvanceOverride), 1, &text, f, &f->keyHandler);
  // The field's place in this list is its Tab order.
  fieldsOf()[f->window].push_back(f);
  TPActivatePaneText(f, f->active && f->focused);
  return f->object;
}

void MLTEDispose(TXNObject* slot) {
  if (!slot || !*slot) return;
  // The text object is deleted and the slot cleared even when no record is found. Only the
  // record's own cleanup depends on the lookup.
  MLTE_DATA* f = recordOfObject(*slot);
  if (f) {
    auto& list = fieldsOf()[f->window];
    list.erase(std::remove(list.begin(), list.end(), f), list.end());
    if (list.empty()) fieldsOf().erase(f->window);
    if (f->keyHandler) RemoveEventHandler(f->keyHandler);
    if (f->eraseRgn) DisposeRgn(f->eraseRgn);
    SetControlReference(f->control, 0);
    std::free(f);
  }
  TXNDeleteObject(*slot);
  *slot = nullptr;
}

OSStatus MLTESetText(TXNObject object, OSType dataType, const void* data, ByteCount length) {
  if (!object) return paramErr;
  return TXNSetData(object, dataType, data, length, kTXNStartOffset, kTXNEndOffset);
}

OSStatus MLTESetTextByControl(ControlRef control, OSType dataType, const void* data, ByteCount length) {
  // Returns -1 for a null control and -2 for a control that has no field record. Otherwise it
  // returns the text object's own status.
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  if (!f) return -2;
  return MLTESetText(f->object, dataType, data, length);
}

OSStatus MLTESetInt(TXNObject object, long number) {
  char text[24];
  // 24 bytes hold any long in decimal with its sign. The length passed on is the count snprintf
  // reports, without the terminator.
  const int n = std::snprintf(text, sizeof text, "%ld", number);
  return MLTESetText(object, kTXNTextData, text, ByteCount(n));
}

OSStatus MLTESetIntByControl(ControlRef control, long number) {
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  if (!f) return -2;
  return MLTESetInt(f->object, number);
}

OSStatus MLTEGetData(TXNObject object, Handle* data) {
  if (!object || !data) return paramErr;
  return TXNGetData(object, kTXNStartOffset, kTXNEndOffset, data);
}

OSStatus MLTEGetPString(ControlRef control, Str255 text) {
  // The output is emptied first, so callers get an empty string on every error path.
  if (text) text[0] = 0;
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  if (!f) return -2;
  Handle h = nullptr;
  const OSStatus err = MLTEGetData(f->object, &h);
  // The data handle is disposed whether or not the conversion ran.
  if (err == noErr && h) UniCharToPString(h, text, f->encoding);
  if (h) DisposeHandle(h);
  return err;
}

long MLTEGetInt(ControlRef control) {
  Str255 text;
  // An empty text, or any failure to read the field, gives 0.
  if (MLTEGetPString(control, text) != noErr || text[0] == 0) return 0;
  char c[256];
  std::memcpy(c, text + 1, text[0]);
  c[text[0]] = 0;
  // strtol reads only a leading number: "42abc" gives 42, and text with no leading digits gives 0.
  return std::strtol(c, nullptr, 10);
}

SInt16 MLTEGetFocus(ControlRef control) {
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  // Returns -1 for a null control, -2 for a control with no record, and otherwise the field's
  // focused flag.
  return f ? f->focused : -2;
}

SInt16 MLTEGetEnable(ControlRef control) {
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  return f ? f->enabled : -2;
}

SInt16 MLTEGetViewRect(ControlRef control, Rect* rect) {
  MLTE_DATA* f = recordOf(control);
  if (!f || !rect) return 0;
  *rect = f->bounds;
  return 1;
}

void MLTESetKeyboardFocus(WindowRef window, ControlRef control) {
  if (!window) return;
  // Every focused field in the window is told it has no focus, so at most one field stays focused.
  // SetKeyboardFocus then passes kFieldFocusPart to the new control's focus procedure, which sets
  // its flag.
  ClearKeyboardFocus(window);
  for (MLTE_DATA* f : fieldsOf()[window])
    if (f->focused) TPPaneFocusProc(f->control, kControlFocusNoPart);
  if (control) SetKeyboardFocus(window, control, kFieldFocusPart);
}

SInt16 MLTESetKeyDownNotifyProc(ControlRef control, MLTEKeyDownNotifyProc proc) {
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  if (!f) return -2;
  // The procedure is called from FocusAdvanceOverride after navigation keys, edits, typed
  // characters and ending keys.
  f->notify = proc;
  return 0;
}

SInt16 MLTESetEnable(ControlRef control, const RGBColor* background, Boolean enable) {
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  if (!f) return -2;
  if (background) {
    const TXNBackground bg{kTXNBackgroundTypeRGB, *background};
    TXNSetBackground(f->object, &bg);
  }
  // Enabling restores the stored destination and marks the field active. Disabling gives an empty
  // destination and deactivates the text.
  if (enable) {
    applyDest(f);
  } else {
    // An empty destination: the text is not drawn while the field is off.
    const TXNLongRect none{f->bounds.top, f->bounds.left, f->bounds.top, f->bounds.left};
    TXNSetRectBounds(f->object, &f->bounds, &none, false);
    TPActivatePaneText(f, false);
    f->active = 0;
  }
  // A null background leaves the colour as it is. The control is redrawn in both cases so the
  // frame and text match the new state.
  f->enabled = enable ? 1 : 0;
  if (enable) f->active = 1;
  Draw1Control(control);
  return 0;
}

SInt16 MLTESetFont(ControlRef control, ConstStr255Param fontName, SInt16 size, UInt32 encoding) {
  if (!control) return -1;
  MLTE_DATA* f = recordOf(control);
  if (!f) return -2;
  f->encoding = encoding;
  Str255 name{};
  // Copies the Pascal string's length byte plus its characters. A null name leaves name empty.
  if (fontName) std::memcpy(name, fontName, fontName[0] + 1);
  TXNTypeAttributes attrs[3];
  attrs[0].tag = kTXNQDFontNameAttribute;
  attrs[0].size = kTXNQDFontNameAttributeSize;
  attrs[0].data.dataPtr = name;
  attrs[1].tag = kTXNQDFontSizeAttribute;
  attrs[1].size = kTXNFontSizeAttributeSize;
  // The size is passed as a Fixed value, points in the high 16 bits, and never below 1. Example:
  // size 0 becomes 1 << 16, which is 1 point.
  attrs[1].data.dataValue = UInt32(std::max<int>(size, 1)) << 16;
  attrs[2].tag = kTXNTextEncodingAttribute;
  attrs[2].size = kTXNTextEncodingAttributeSize;
  attrs[2].data.dataValue = encoding;
  // With an empty name the font-name attribute is skipped, so only size and encoding are set.
  const int first = name[0] ? 0 : 1;
  // The attributes cover the whole text, from its start offset to its end offset.
  TXNSetTypeAttributes(f->object, ItemCount(3 - first), attrs + first, kTXNStartOffset, kTXNEndOffset);
  return 0;
}

Boolean UniCharToPString(Handle unicode, Str255 text, UInt32) {
  if (text) text[0] = 0;
  if (!unicode || !text) return 0;
  // The encoding argument is unused. The handle's bytes are read as UTF-16 units, and an odd
  // trailing byte is dropped.
  std::u16string units(std::size_t(GetHandleSize(unicode)) / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), *unicode, units.size() * 2);
  SetPStrCut(text, tb::Utf16ToUtf8(units));
  // Returns 1 only when the converted string is not empty.
  return text[0] ? 1 : 0;
}

void TPActivatePaneText(MLTE_DATA* f, Boolean setActive) {
  if (!f || !f->object) return;
  f->textActive = setActive ? 1 : 0;
  TXNFocus(f->object, setActive);
  // A focused, active field keeps its scroll bars active; otherwise they follow the focus.
  TXNActivate(f->object, f->frameID, setActive ? kScrollBarsAlwaysActive : kScrollBarsSyncWithFocus);
}

void TPPaneDrawProc(ControlRef control, SInt16) {
  MLTE_DATA* f = recordOf(control);
  if (!f) return;
  Rect now;
  GetControlBounds(control, &now);
  // The stored bounds are compared with the control's current bounds to detect a move, so a
  // control moved elsewhere is followed on its next draw.
  if (now.top != f->bounds.top || now.left != f->bounds.left || now.bottom != f->bounds.bottom ||
      now.right != f->bounds.right) {
    // The control was moved: everything follows it.
    const int dv = now.top - f->bounds.top, dh = now.left - f->bounds.left;
    // The allowance width is measured before bounds is overwritten, so the widened frame keeps its
    // extra width after the move.
    const int allowance = f->frame.right - f->bounds.right;
    f->bounds = now;
    f->frame = now;
    f->frame.right = SInt16(f->frame.right + allowance);
    f->editFrame = f->frame;
    RectRgn(f->eraseRgn, &f->editFrame);
    f->dest[0] += dv;
    f->dest[1] += dh;
    f->dest[2] = now.bottom;
    f->dest[3] = now.right;
    TXNSetFrameBounds(f->object, now.top, now.left, now.bottom, now.right, f->frameID);
    // A disabled field keeps its empty destination, so its text stays hidden after the move.
    if (f->enabled) applyDest(f);
  }
  ColorPortSaver saver(f->port);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBBackColor(&white);
  // The white erase covers the allowance as well. The text is drawn only when enabled, but the
  // frame is always drawn.
  EraseRgn(f->eraseRgn);
  if (f->enabled) TXNDraw(f->object, nullptr);
  DrawThemeEditTextFrame(&f->editFrame, f->active ? kThemeStateActive : kThemeStateInactive);
}

ControlPartCode TPPaneHitTestProc(ControlRef control, Point where) {
  MLTE_DATA* f = recordOf(control);
  if (!f || !f->enabled) return 0;
  // Only the text bounds count as a hit, not the allowance to their right.
  return PtInRect(where, &f->bounds) ? kFieldPart : 0;
}

ControlPartCode TPPaneTrackingProc(ControlRef control, Point start, ControlActionUPP) {
  MLTE_DATA* f = recordOf(control);
  if (!f || !f->enabled) return 0;
  // Focus is taken before the click, so the click lands in a field whose text is already active.
  if (!f->focused) MLTESetKeyboardFocus(f->window, control);
  if (PtInRect(start, &f->bounds)) {
    // The current event is copied and marked as a mouse-down before it is passed to TXNClick.
    EventRecord e = *GetCurrentEventRecord();
    e.what = mouseDown;
    TXNClick(f->object, &e);
  }
  return kFieldPart;
}

void TPPaneActivateProc(ControlRef control, Boolean activating) {
  MLTE_DATA* f = recordOf(control);
  if (!f) return;
  // The field's active flag follows the window. The text becomes active only when the field is
  // also focused.
  f->active = activating ? 1 : 0;
  TPActivatePaneText(f, f->active && f->focused);
  Draw1Control(control);
}

ControlPartCode TPPaneFocusProc(ControlRef control, ControlFocusPart action) {
  MLTE_DATA* f = recordOf(control);
  if (!f) return kControlFocusNoPart;
  // An inactive field ignores focus changes and reports its current state.
  if (f->active) {
    if (action == kFieldFocusPart)
      f->focused = 1;
    else if (action == kControlFocusNextPart || action == kControlFocusPrevPart)
      f->focused = f->focused ? 0 : 1;
    else
      f->focused = 0;
    TPActivatePaneText(f, f->active && f->focused);
    selectAllOrNothing(f);
  }
  return ControlPartCode(f->focused ? int(kFieldFocusPart) : int(kControlFocusNoPart));
}

OSStatus FocusAdvanceOverride(EventHandlerCallRef call, EventRef event, void* data) {
  auto* f = static_cast<MLTE_DATA*>(data);
  // Only the focused field handles the key. The others pass it on, so only one field acts on each
  // key.
  if (!f || !f->focused) return eventNotHandledErr;
  UniChar text[4] = {};
  UInt32 size = 0;
  GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, sizeof text, &size, text);
  EventRef key = nullptr;
  GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr, &key);
  UInt32 mods = 0, code = 0;
  if (key) {
    GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
    GetEventParameter(key, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  }
  const UInt32 modMask = cmdKey | shiftKey | optionKey | controlKey;
  // Modifiers must match exactly: Command alone counts as a command, and Shift alone makes Tab
  // move backward.
  const bool command = (mods & modMask) == cmdKey;
  const bool shift = (mods & modMask) == shiftKey;
  // size is in bytes, so at least 2 are needed for one UTF-16 unit. Otherwise c stays 0.
  const UniChar c = size >= 2 ? text[0] : 0;
  // These three characters end input. They are reported to the notify procedure and never typed
  // into the field.
  const bool ends = c == 13 || c == 3 || c == 27;
  auto notify = [&]() {
    if (f->notify) f->notify(f->window, f->control, c, f->modified);
  };
  // In a disabled field, Tab still moves focus, and the ending characters are reported with
  // modified as 0.
  if (!f->enabled) {
    if (c == '\t') {
      moveFocus(f, shift);
      return noErr;
    }
    if (ends) {
      if (f->notify) f->notify(f->window, f->control, c, 0);
      return noErr;
    }
    // Its text is inactive: what is passed on types nothing.
    return CallNextEventHandler(call, event);
  }
  if (c == '\t') {
    moveFocus(f, shift);
    return noErr;
  }
  // Navigation keys are left to the next handler, so they move the caret without marking the field
  // modified; notify runs after the move.
  const bool navigation = c == 1 || c == 4 || c == 11 || c == 12 || (c >= 28 && c <= 31) || code == 0x73 ||
                          code == 0x77 || code == 0x74 || code == 0x79;
  if (navigation) {
    const OSStatus r = CallNextEventHandler(call, event);
    notify();
    return r;
  }
  // Paste, cut and undo mark the field modified, but select-all and copy do not. Other command
  // keys are not handled here.
  if (command) {
    switch (c) {
      case 'a':
      case 'A': TXNSelectAll(f->object); break;
      case 'c':
      case 'C': TXNCopy(f->object); break;
      case 'v':
      case 'V':
        TXNPaste(f->object);
        f->modified = 1;
        break;
      case 'x':
      case 'X':
        TXNCut(f->object);
        f->modified = 1;
        break;
      case 'z':
      case 'Z':
        TXNUndo(f->object);
        f->modified = 1;
        break;
      default: return eventNotHandledErr;
    }
    notify();
    return noErr;
  }
  if (ends) {
    notify();
    return noErr;
  }
  // Every other key is typing. The field is marked modified, the key is handled by the next
  // handler, and notify then runs.
  f->modified = 1;
  const OSStatus r = CallNextEventHandler(call, event);
  notify();
  return r;
}

// ---- static texts --------------------------------------------------------------------

void STCSetData(STC_DATA* rec, DialogRef dialog, UInt16 item, ConstStr255Param fontName, SInt16 size, UInt32 encoding,
                ConstStr255Param text) {
  if (!rec) return;
  rec->dialog = dialog;
  rec->item = item;
  // Name and text are copied with their length bytes, and a null argument leaves an empty string.
  rec->fontName[0] = 0;
  if (fontName) std::memcpy(rec->fontName, fontName, fontName[0] + 1);
  rec->fontSize = size;
  rec->text[0] = 0;
  if (text) std::memcpy(rec->text, text, text[0] + 1);
  // -1 leaves the label flush left. STCSetAlignment changes it, and STCDraw treats 1 as flush
  // right.
  rec->alignment = -1;
  rec->encoding = encoding;
  rec->fontID = 0;
  // fontID stays 0 when no name is given.
  if (rec->fontName[0]) GetFNum(rec->fontName, &rec->fontID);
}

int STCAddList(STC_DATA** head, DialogRef dialog, UInt16 item, ConstStr255Param fontName, SInt16 size, UInt32 encoding,
               ConstStr255Param text) {
  if (!head) return 0;
  auto* rec = static_cast<STC_DATA*>(std::calloc(1, sizeof(STC_DATA)));
  if (!rec) return 0;
  STCSetData(rec, dialog, item, fontName, size, encoding, text);
  // The new record goes at the end of the list, so its index is its order of addition.
  STC_DATA** at = head;
  while (*at) at = &(*at)->next;
  *at = rec;
  return 1;
}

RGBColor DialogBackColor(DialogRef dialog) {
  RGBColor c{0xEEEE, 0xEEEE, 0xEEEE};
  // Without a dialog the fixed gray is returned.
  if (dialog) GetWindowContentColor(GetDialogWindow(dialog), &c);
  return c;
}

// The label's lines: [start, end) byte runs of its text. A text wider than
// its item is broken at the language's line breaks into as many lines as
// the item is high enough for; the last of them takes the rest.
namespace {
std::vector<std::pair<long, long>> labelLines(const UInt8* text, SInt16 width, int maxLines) {
  std::vector<std::pair<long, long>> lines;
  const long len = text[0];
  for (long start = 0; start < len;) {
    long end = len;
    // Every line but the last is broken to fit the width. The last allowed line takes all the
    // remaining text.
    if (int(lines.size()) + 1 < maxLines) {
      // StyledLineBreak takes the width as a Fixed value, with pixels in the high 16 bits.
      Fixed room = Fixed(width) << 16;
      end = 1;  // the run starts its line
      StyledLineBreak(text + 1, len, start, len, 0, &room, &end);
      // If the break makes no progress, the rest of the text becomes this line, so the loop always
      // ends.
      if (end <= start) end = len;
    }
    lines.emplace_back(start, end);
    start = end;
  }
  return lines;
}
}  // namespace

void STCDraw(STC_DATA* rec) {
  if (!rec || !rec->dialog) return;
  Rect r;
  GetDialogItemRect(rec->dialog, rec->item, &r);
  // Items with an empty rectangle, or placed with a left edge beyond 8000, are not drawn.
  if (r.right <= r.left || r.bottom <= r.top || r.left > 8000) return;
  Rect local{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
  GWorldPtr world = nullptr;
  // The label is drawn into an offscreen 32-bit world the size of the item, then copied to the
  // dialog in one step.
  if (NewGWorld(&world, 32, &local, nullptr, nullptr, 0) != noErr || !world) return;
  CGrafPtr port = GetDialogPort(rec->dialog);
  RGBColor back;
  {
    tb::PortSaver saver(port);
    // The offscreen world is erased with the dialog port's back colour, so the copied rectangle
    // matches the window behind it.
    GetBackColor(&back);
  }
  {
    tb::PortSaver inWorld(world);
    RGBBackColor(&back);
    EraseRect(&local);
    TextFont(rec->fontID);
    TextSize(rec->fontSize > 0 ? rec->fontSize : 12);
    FontInfo fi;
    GetFontInfo(&fi);
    // The item's height divided by the line height gives the number of lines. Example: an item 40
    // high with 12-pixel lines allows 3 lines, and at least 1.
    const int lineHeight = std::max(1, fi.ascent + fi.descent + fi.leading);
    // A pixel before a flush-left text: letters such as J reach left of
    // their pen, and the copy into the item would cut them there.
    const SInt16 lead = rec->alignment == 1 ? 0 : 1;
    const auto lines = labelLines(rec->text, SInt16(local.right - lead), std::max(1, local.bottom / lineHeight));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto [start, end] = lines[i];
      const char* line = reinterpret_cast<const char*>(rec->text + 1);
      const SInt16 width = TextWidth(line, SInt16(start), SInt16(end - start));
      // Right-aligned lines end at the item's right edge. Other lines start at the lead pixel. The
      // baselines fall one line height apart, starting at the ascent.
      MoveTo(rec->alignment == 1 ? SInt16(local.right - width) : lead, SInt16(fi.ascent + int(i) * lineHeight));
      DrawText(line, SInt16(start), SInt16(end - start));
    }
  }
  tb::PortSaver saver(port);
  // The copy goes into the item's rectangle in the dialog port. It uses the world's full local
  // rectangle, which has the same size.
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &local, &r, srcCopy, nullptr);
  DisposeGWorld(world);
}

void STCDrawList(STC_DATA* head) {
  for (STC_DATA* s = head; s; s = s->next) STCDraw(s);
}

void STCSetAlignment(STC_DATA* head, int index, SInt32 alignment) {
  STC_DATA* s = head;
  // The walk stops at the last label, so an index past the end sets the last label's alignment.
  for (int i = 0; s && s->next && i < index; ++i) s = s->next;
  if (s) s->alignment = alignment;
}

int STCGetPString(STC_DATA* head, int index, Str255 text) {
  STC_DATA* s = head;
  // Here an index past the end gives 0 and leaves text untouched.
  for (int i = 0; s && i < index; ++i) s = s->next;
  if (!s || !text) return 0;
  std::memcpy(text, s->text, s->text[0] + 1);
  return 1;
}

int STCAdjustWidth(STC_DATA* head, int index) {
  if (!head) return -555;
  STC_DATA* s = head;
  // As in STCSetAlignment, an index past the end picks the last label.
  for (int i = 0; s->next && i < index; ++i) s = s->next;
  if (!s->text[0]) return -666;
  SInt16 width = 0;
  {
    // The width is measured in the dialog's port with the label's own font and size, falling back
    // to 12 points.
    tb::PortSaver saver(GetDialogPort(s->dialog));
    TextFont(s->fontID);
    TextSize(s->fontSize > 0 ? s->fontSize : 12);
    width = StringWidth(s->text);
  }
  DialogItemType type;
  Handle h;
  Rect r;
  GetDialogItem(s->dialog, s->item, &type, &h, &r);
  // The item's right edge becomes its left edge plus the text width plus 5 pixels, and the rest of
  // the item rectangle is kept.
  r.right = SInt16(r.left + width + 5);
  SetDialogItem(s->dialog, s->item, type, h, &r);
  return 0;
}

void STCDisposeList(STC_DATA** head) {
  if (!head) return;
  for (STC_DATA* s = *head; s;) {
    STC_DATA* next = s->next;
    // Only the records are freed. The dialogs and items they name are left alone.
    std::free(s);
    s = next;
  }
  *head = nullptr;
}

// ---- picture and spin buttons ---------------------------------------------------------

int SetBtnData(DialogRef dialog, BTN_DATA* rec, DialogItemIndex item, SInt16 normal, SInt16 pressed, SInt16 disabled,
               const char* title) {
  if (!dialog || !rec) return -1;
  // The control is placed off the window. Its reference is rec, so DragSpinBtnProc can find the
  // record from the control.
  Rect none{-100, -100, -100, -100};
  rec->control = NewControl(GetDialogWindow(dialog), &none, PText(""), false, 0, 0, 0, 0, reinterpret_cast<long>(rec));
  if (!rec->control) return -1;
  rec->dialog = dialog;
  GetDialogItemRect(dialog, item, &rec->rect);
  rec->normal = normal;
  rec->pressed = pressed;
  rec->disabled = disabled;
  tb::CopyCutText(rec->title, sizeof rec->title, title ? title : "");
  rec->rgn = NewRgn();
  // The region matches the item rectangle and clips every CopyBits in DrawBtn.
  RectRgn(rec->rgn, &rec->rect);
  rec->item = item;
  rec->state = 0;
  return 0;
}

void DrawBtn(DialogRef dialog, BTN_DATA* rec, GWorldPtr target) {
  if (!dialog || !rec || rec->state > 2) return;
  // State 0 selects the normal picture, 1 the pressed one and 2 the disabled one. Any higher state
  // draws nothing.
  const SInt16 id = rec->state == 0 ? rec->normal : rec->state == 1 ? rec->pressed : rec->disabled;
  PicHandle pic = GetPicture(id);
  if (!pic) return;
  Rect local{0, 0, SInt16(rec->rect.bottom - rec->rect.top), SInt16(rec->rect.right - rec->rect.left)};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &local, nullptr, nullptr, 0) != noErr || !world) return;
  {
    tb::PortSaver inWorld(world);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    EraseRect(&local);
    // The picture is drawn onto a white background scaled to the item's size, then copied.
    DrawPicture(pic, &local);
  }
  // A caller-supplied world receives the copy instead of the dialog port.
  CGrafPtr port = target ? target : GetDialogPort(dialog);
  tb::PortSaver saver(port);
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &local, &rec->rect, srcCopy, rec->rgn);
  DisposeGWorld(world);
}

BTN_DATA* NewSpinBtn(DialogRef dialog, TXNObject field, ControlRef fieldControl, DialogItemIndex first, UInt16 min,
                     UInt16 max, UInt32 interval, SInt16 step, UInt32 encoding) {
  // Two records for one spin control: the first uses item `first` and the second uses item `first`
  // + 1. DisposeBtnData must be given a count of 2 for this pair.
  auto* pair = static_cast<BTN_DATA*>(std::calloc(2, sizeof(BTN_DATA)));
  if (!pair) return nullptr;
  if (SetBtnData(dialog, &pair[0], first, 150, 152, 154, nullptr) != 0 ||
      SetBtnData(dialog, &pair[1], DialogItemIndex(first + 1), 151, 153, 155, nullptr) != 0) {
    // DisposeBtnData frees whatever part of the pair was set up, plus the array itself.
    DisposeBtnData(&pair, 2);
    return nullptr;
  }
  for (int i = 0; i < 2; ++i) {
    // The first button adds step and the second subtracts it.
    pair[i].step = SInt16(i == 0 ? step : -step);
    pair[i].interval = interval;
    pair[i].min = min;
    pair[i].max = max;
    pair[i].field = field;
    pair[i].fieldControl = fieldControl;
    pair[i].encoding = encoding;
    pair[i].action = NewControlActionUPP(DragSpinBtnProc);
  }
  return pair;
}

void DrawSpinBtn(DialogRef dialog, BTN_DATA* pair) {
  if (!pair) return;
  DrawBtn(dialog, &pair[0], nullptr);
  DrawBtn(dialog, &pair[1], nullptr);
}

void DragSpinBtnProc(ControlRef control, ControlPartCode) {
  auto* b = reinterpret_cast<BTN_DATA*>(GetControlReference(control));
  if (!b) return;
  Point pt;
  Get_Mouse(&pt);
  // Dragging off the button restores its normal look and changes nothing.
  if (!PtInRect(pt, &b->rect)) {
    if (b->state != 0) {
      b->state = 0;
      DrawBtn(b->dialog, b, nullptr);
    }
    return;
  }
  if (b->state != 1) {
    b->state = 1;
    DrawBtn(b->dialog, b, nullptr);
  }
  // Changes are spaced at least interval ticks apart. A lastChange of 0 lets the first call
  // through at once.
  if (TickCount() - b->lastChange <= b->interval && b->lastChange) return;
  b->lastChange = TickCount();
  Str255 text;
  MLTEGetPString(b->fieldControl, text);
  char digits[17] = {};
  // At most 16 characters of the field are read as digits.
  std::memcpy(digits, text + 1, std::min<int>(text[0], 16));
  long v = std::strtol(digits, nullptr, 10) + b->step;
  // The new value is clamped to the range. Example: "9" with step 1 and max 10 gives 10, and the
  // next step gives 11, which is clamped back to 10.
  v = std::clamp<long>(v, b->min, b->max);
  MLTESetInt(b->field, v);
  Draw1Control(b->fieldControl);
}

int PushSpinBtn(DialogRef dialog, BTN_DATA* half) {
  // A disabled button (state 2) does nothing and returns 0.
  if (!dialog || !half || half->state == 2) return 0;
  // The field takes focus before the value changes.
  MLTESetKeyboardFocus(GetDialogWindow(dialog), half->fieldControl);
  // Clearing lastChange makes the first call below step immediately.
  half->lastChange = 0;
  Rect r = half->rect;
  // The hidden control is put over the button only for the length of the press, and moved back off
  // the window afterward.
  SetControlBounds(half->control, &r);
  ShowControl(half->control);
  Point start{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  // One step at the press, then more while the button is held.
  DragSpinBtnProc(half->control, 0);
  while (StillDown()) DragSpinBtnProc(half->control, 0);
  (void)start;
  HideControl(half->control);
  Rect none{-100, -100, -100, -100};
  SetControlBounds(half->control, &none);
  // The pressed look is cleared after release. Other states are kept.
  if (half->state == 1) half->state = 0;
  DrawBtn(dialog, half, nullptr);
  MLTE_DATA* f = recordOf(half->fieldControl);
  // The new value is left fully selected in the field.
  if (f && f->object) TXNSelectAll(f->object);
  return 1;
}

void DisposeBtnData(BTN_DATA** slot, int count) {
  if (!slot || !*slot) return;
  for (int i = 0; i < count; ++i) {
    BTN_DATA& b = (*slot)[i];
    if (b.rgn) DisposeRgn(b.rgn);
    if (b.control) DisposeControl(b.control);
    // Each record is reset after its region and control are disposed, and the array is then freed
    // and the slot cleared.
    b = BTN_DATA{};
  }
  std::free(*slot);
  *slot = nullptr;
}

// ---- dialog items and one-button windows ------------------------------------------

ControlRef GetItemControl(DialogRef dialog, DialogItemIndex item) {
  ControlRef c = nullptr;
  // Item numbers run from 1 to CountDITL; any other number gives nullptr.
  if (!dialog || item < 1 || item > CountDITL(dialog)) return nullptr;
  if (GetDialogItemAsControl(dialog, item, &c) != noErr) return nullptr;
  return c;
}

void GetDialogItemRect(DialogRef dialog, DialogItemIndex item, Rect* rect) {
  *rect = Rect{};
  if (!dialog || item < 1 || item > CountDITL(dialog)) return;
  Get_Dialog_Item_Rect(dialog, item, rect);
}

OneButtonPress TrackOneButtonPress(const EventRecord* event, DialogRef dialog, DialogItemIndex button) {
  WindowRef hit = nullptr;
  const WindowPartCode part = FindWindow(event->where, &hit);
  if (!hit || hit != GetDialogWindow(dialog)) return OneButtonPress::none;
  // Title-bar drags are handled here and reported as no press.
  if (part == inDrag) {
    BitMap screen;
    Get_QDGlobals_Screen_Bits(&screen);
    DragWindow(hit, event->where, &screen.bounds);
    return OneButtonPress::none;
  }
  // closeBox is reported only if the mouse is released inside the close box.
  if (part == inGoAway) return TrackGoAway(hit, event->where) ? OneButtonPress::closeBox : OneButtonPress::none;
  if (part != inContent) return OneButtonPress::none;
  Point local = event->where;
  tb::PortSaver saver(GetDialogPort(dialog));
  // The point is converted to local coordinates in the dialog's port, and the saver restores the
  // previous port on return.
  GlobalToLocal(&local);
  ControlRef c = GetItemControl(dialog, button);
  const Rect r = ItemRectOf(dialog, button);
  // button is reported only when the press starts inside the item and TrackControl reports a
  // release inside it.
  return c && PtInRect(local, &r) && TrackControl(c, local, nullptr) ? OneButtonPress::button : OneButtonPress::none;
}

bool OneButtonKey(const EventRecord* event, DialogRef dialog, DialogItemIndex button) {
  const char c = char(event->message & charCodeMask);
  const bool commandPeriod = c == '.' && (event->modifiers & cmdKey);
  // Besides Command-period, only the three characters listed here count as pressing the button.
  if (c != 13 && c != 3 && c != 27 && !commandPeriod) return false;
  if (ControlRef b = GetItemControl(dialog, button)) {
    HiliteControl(b, kControlButtonPart);
    // The button is shown pressed for 8 ticks so the key press is visible. True is returned even
    // when the item has no control.
    Delay(8, nullptr);
    HiliteControl(b, 0);
  }
  return true;
}

// ---- icon list ----------------------------------------------------------------------------

int AddIconList(ICON_LIST** head, IconRef icon) {
  if (!head || !icon) return 0;
  ICON_LIST** at = head;
  // An icon already in the list is rejected, and the caller keeps its reference.
  for (; *at; at = &(*at)->next)
    if ((*at)->icon == icon) return 0;
  auto* node = static_cast<ICON_LIST*>(std::calloc(1, sizeof(ICON_LIST)));
  if (!node) return 0;
  // The list takes over the caller's reference, and DisposeIconList releases it.
  node->icon = icon;
  *at = node;
  return 1;
}

void DisposeIconList(ICON_LIST** head) {
  if (!head) return;
  for (ICON_LIST* n = *head; n;) {
    ICON_LIST* next = n->next;
    // Each stored icon is released once, then its node is freed.
    if (n->icon) ReleaseIconRef(n->icon);
    std::free(n);
    n = next;
  }
  *head = nullptr;
}

// This program's own list-control and toolbox services: scroll bars that
// land exactly on their ends, the "\t" turned into tabs, the mouse, the
// visible region and a control's owner.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "common/AppFonts.h"
#include "common/IniFile.h"
#include "FanctionLib/CEdit.h"
#include "FanctionLib/CList.h"
#include "holdmanager/HoldControls.h"
#include "holdmanager/HoldData.h"
#include "toolbox/controls.h"
#include "toolbox/dialogs.h"
#include "toolbox/events.h"
#include "toolbox/fonts.h"
#include "toolbox/gestalt.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

// Snaps a dragged scroll bar to its end when the drag would pass it. The projected value is before
// + (release - click) * scale / 100. For example, before 10, click 100, release 150 and scale 40
// give 10 + 50 * 40 / 100 = 30, so a maximum of 25 sets the value to 25. When the projection stays
// inside the range, the value TrackControl left is kept.
void CLTrackControlAlignment(ControlRef bar, SInt16 before, SInt16 click, SInt16 release, SInt32 scale) {
  if (!bar) return;
  const long projected = long(before) + long(release - click) * scale / 100;
  const SInt32 max = GetControl32BitMaximum(bar), min = GetControl32BitMinimum(bar);
  if (release >= click && projected > max)
    SetControl32BitValue(bar, max);
  else if (release < click && projected <= min)
    SetControl32BitValue(bar, min);
}

// Rewrites each two-character backslash-t sequence as one tab, in place and returning the new
// length. Writing in place works because out never passes i. For example, the 4 bytes a\tb become
// 3, with text[3] set to 0. A trailing lone backslash is copied unchanged.
int SetTab(char* text, int length) {
  if (!text || length <= 0) return 0;
  int out = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\\' && i + 1 < length && text[i + 1] == 't') {
      text[out++] = '\t';
      ++i;
    } else {
      text[out++] = text[i];
    }
  }
  // The terminator is written only when the text shrank, because at full length it would fall past
  // the buffer.
  if (out < length) text[out] = 0;
  return out;
}

void Set_Dialog_VisRegion(DialogRef dialog, RgnHandle rgn) {
  if (dialog && rgn) SetPortVisibleRegion(GetDialogPort(dialog), rgn);
}

void Get_Mouse(Point* where) {
  if (where) GetMouse(where);
}

WindowRef Get_Control_Owner(ControlRef control) { return control ? GetControlOwner(control) : nullptr; }

// ---- this program's list and font services ---------------------------------

namespace hold {

namespace {

// The scale each list bar got at its last adjustment (0: hidden or off).
std::map<ControlRef, SInt16>& scales() {
  // The map is keyed by control pointer, and entries are overwritten but never erased here.
  static std::map<ControlRef, SInt16> s;
  return s;
}

bool barShown(ControlRef bar) { return bar && IsControlVisible(bar) && IsControlActive(bar); }

void storeScale(ControlRef bar, const Rect& r, SInt16 startMargin, SInt16 endMargin, bool horizontal) {
  SInt16 scale = 0;
  // The scale stays 0 unless the bar is visible, active and has a positive maximum, so hidden or
  // empty bars record 0. The center is the bar's midline across its thickness, and start and end
  // run along its length.
  if (barShown(bar) && GetControl32BitMaximum(bar) > 0) {
    const SInt16 center = horizontal ? SInt16((r.top + r.bottom) / 2) : SInt16((r.left + r.right) / 2);
    const SInt16 start = horizontal ? r.left : r.top, end = horizontal ? r.right : r.bottom;
    CFindScrollIndicatorSize(bar, start, end, center, startMargin, endMargin, horizontal, &scale);
  }
  scales()[bar] = scale;
}

}  // namespace

void CLAdjustScrollBar(CLIST_DATA* list, Boolean draw) {
  if (!list) return;
  ::CLAdjustScrollBar(list, draw);
  SInt32 sysv = 0;
  // The end allowance is 33 when Gestalt fails or reports a system version below 0x1070, and 0
  // otherwise.
  const SInt16 allowance = Gestalt(gestaltSystemVersion, &sysv) != noErr || sysv < 0x1070 ? 33 : 0;
  if (list->vScroll) {
    Rect r;
    GetControlBounds(list->vScroll, &r);
    // A header margin is used only with a positive height, a flag array present and kCLNoHeader
    // clear.
    const SInt16 header =
        list->header.height > 0 && list->flag && !(list->flag[0] & kCLNoHeader) ? list->header.height : 0;
    // When the other bar is visible, 15 is added to the end margin.
    storeScale(list->vScroll, r, header,
               SInt16(allowance + (list->hScroll && IsControlVisible(list->hScroll) ? 15 : 0)), false);
  }
  if (list->hScroll) {
    Rect r;
    GetControlBounds(list->hScroll, &r);
    storeScale(list->hScroll, r, 0, SInt16(allowance + (list->vScroll && IsControlVisible(list->vScroll) ? 15 : 0)),
               true);
  }
}

SInt16 ScrollScale(ControlRef bar) {
  auto it = scales().find(bar);
  return it == scales().end() ? 0 : it->second;
}

void CLMouseDownByScrollBar(CLIST_DATA* list, Point localPt, EventModifiers modifiers, SInt16 whichBar) {
  if (!list) return;
  ControlRef bar = whichBar == 0 ? list->vScroll : list->hScroll;
  if (!bar || (whichBar == 0 ? !list->bEnableVScroll : !list->bEnableHScroll)) return;
  // Only drags of the indicator are handled here, and clicks on arrows or the page area go to the
  // global handler. whichBar 0 selects the vertical bar and any other value the horizontal one.
  if (TestControl(bar, localPt) != kControlIndicatorPart) {
    ::CLMouseDownByScrollBar(list, localPt, modifiers, whichBar);
    return;
  }
  const SInt16 before = SInt16(GetControl32BitValue(bar));
  TrackControl(bar, localPt, nullptr);
  Point release;
  Get_Mouse(&release);
  const SInt16 click = whichBar == 0 ? localPt.v : localPt.h;
  CLTrackControlAlignment(bar, before, click, whichBar == 0 ? release.v : release.h, ScrollScale(bar));
  // The list is redrawn only if tracking or snapping changed the value.
  if (GetControl32BitValue(bar) != before) CLUpdate(list, nullptr, whichBar != 0);
}

short Get_Font_Details(FONT_DATA* font) {
  if (!font) return 0;
  static const char* const faces[] = {"NORMAL",  "BOLD",   "ITALIC",   "UNDERLINE",
                                      "OUTLINE", "SHADOW", "CONDENSE", "EXTEND"};
  static const UInt16 faceBits[] = {0, 1, 2, 4, 8, 16, 32, 64};
  static const char* const colours[] = {"BLACK", "BLUE", "RED", "YELLOW", "GREEN", "LIGHT_BLUE", "VIOLET", "WHITE"};
  Str255 name;
  pstr::set(name, sizeof name, font->fName);
  short number = 0;
  GetFNum(name, &number);
  font->fontID = UInt16(number);
  for (int i = 0; i < 8; ++i) {
    // Names must match exactly, and any name that matches nothing leaves its ID field unchanged.
    // NORMAL maps to style 0.
    if (std::strcmp(font->fStyle, faces[i]) == 0) font->styleID = faceBits[i];
    if (std::strcmp(font->foreColor, colours[i]) == 0) font->foreClrID = UInt16(i);
    if (std::strcmp(font->backColor, colours[i]) == 0) font->backClrID = UInt16(i);
  }
  GrafPtr port = nullptr;
  GetPort(&port);
  // The port's font, size and face are saved so that measuring leaves the port as it was. A zero
  // ID, style or size skips its setter, so the port's current value is measured.
  const short oldFont = GetPortTextFont(port), oldSize = GetPortTextSize(port);
  const Style oldFace = GetPortTextFace(port);
  if (font->fontID) TextFont(SInt16(font->fontID));
  if (font->styleID) TextFace(Style(font->styleID));
  if (font->fSize) TextSize(SInt16(font->fSize));
  GetFontInfo(&font->fInfo);
  TextFont(oldFont);
  TextFace(oldFace);
  TextSize(oldSize);
  return 1;
}

int Load_File_To_PascalEx2(StringPtr out, const char* key, const char* section, const char* iniFile) {
  if (!out) return 0;
  out[0] = 0;
  char value[256] = {};
  // Fails with out left empty when the key can't be read.
  if (!Load_File_To_CstringEx(section, key, value, sizeof value, iniFile)) return 0;
  // The "&" markers of the menu texts go.
  std::string text;
  for (const char* p = value; *p; ++p)
    if (*p != '&') text += *p;
  SetPStrCut(out, text);
  // Returns 1 only if something remains after the ampersands are stripped and the cut is made.
  return out[0] ? 1 : 0;
}

}  // namespace hold

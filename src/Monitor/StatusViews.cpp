// The status and information pages' views: the text views, the information
// pop-up, the wrapped message, the error view and saving the information
// text.
#include "Monitor/StatusViews.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "506Q_Lib/DialogItems.h"
#include "common/AppWindows.h"
#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "Monitor/ConsumWindow.h"
#include "Monitor/DialogUtil.h"
#include "Monitor/MonitorApp.h"
#include "Monitor/StatusDisplay.h"
#include "Monitor/StatusDraw.h"
#include "Monitor/StatusText.h"
#include "toolbox/drawntext.h"
#include "toolbox/files.h"
#include "toolbox/fonts.h"
#include "toolbox/icons.h"
#include "toolbox/menus.h"
#include "toolbox/navigation.h"
#include "toolbox/script.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"

namespace {

// Byte limit of the information text. Get_TextEdit_Data reads at most this much from a view, and
// GetDispInfo cuts its new text to the same size before comparing the two.
constexpr std::size_t kDetailMax = 16000;
// pieces() stops after this many pieces, and whatever text is left joins the last one.
constexpr int kMaxPieces = 127;
// Set_Popup_Menu reads the keys COM01= through COM10= and no further.
constexpr int kMaxComboItems = 10;

// Builds a text view over a dialog item's rectangle, with font, face and size from the given key
// in IniFileName and a line height measured from that font. Font 0, plain face and size 10 remain
// wherever Get_Font_Data2 sets nothing. Returns null when CENew fails, and the callers keep null
// and try again on their next call.
CEDIT_DATA* makeView(STATUS_WND_INFO* rec, DialogItemIndex item, const char* fontKey) {
  Rect r{};
  Get_Dialog_Item_Rect(rec->dlg, item, &r);
  CEDIT_DATA* view = CENew(GetDialogWindow(rec->dlg), &r, &r, &r, false, true, false);
  if (!view) return nullptr;
  SInt16 font = 0, size = 10;
  UInt8 face = 0;
  Get_Font_Data2(fontKey, &font, &face, &size, IniFileName);
  CTESetFont(view, &font, &face, &size);
  {
    // The font is set in the dialog's port only so that GetFontInfo measures it; the saver's scope
    // ends right after.
    tb::PortSaver saver(GetDialogPort(rec->dlg));
    TextFont(font);
    TextFace(face);
    TextSize(size);
    FontInfo fi;
    GetFontInfo(&fi);
    CTESetLineHeight(view, SInt16(fi.ascent + fi.descent + fi.leading));
  }
  CTESetAlignment(view, teFlushLeft);
  return view;
}

// A view shown again stands with its scroll bar, as when it was made: the
// view shows it only for a text taller than the view, and its range is
// brought up to date after each change anyway.
void showView(CEDIT_DATA* view) {
  CEShow(view, true);
  CEShowVScroll(view, true);
}

// The pieces a line may be cut into: words with their trailing blanks.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  // The length is held in a short, so the search covers at most 32767 bytes of the text.
  const short len = short(tb::CharCutLength(text, 32767));
  short at = 0;
  while (at < len && int(out.size()) < kMaxPieces) {
    OffsetTable offsets{};
    FindWordBreaks(text.data(), len, at, true, kLineBreakTable, offsets, smSystemScript);
    // offSecond is where the break after the piece starting at `at` lies.
    short end = offsets[0].offSecond;
    // A break that does not move forward would repeat this pass for ever, so one byte is taken
    // instead.
    if (end <= at) end = short(at + 1);
    // A line end ends its piece: what follows starts a new line.
    for (short k = at; k < end; ++k)
      if (text[std::size_t(k)] == '\r' || text[std::size_t(k)] == '\n') {
        // For a piece "cd\rx" the end moves to just after the CR, so "x" begins the next piece.
        end = short(k + 1);
        break;
      }
    out.push_back(text.substr(std::size_t(at), std::size_t(end - at)));
    at = end;
  }
  // What lies beyond the last piece stays with it.
  if (at < len && !out.empty()) out.back() += text.substr(std::size_t(at), std::size_t(len - at));
  return out;
}

// Pixel width of up to 32767 bytes of s in the current port's font, face and size.
short width(const std::string& s) { return TextWidth(s.data(), 0, short(tb::CharCutLength(s, 32767))); }

// Drops trailing blanks, CRs and LFs; lines are both measured and stored without them.
std::string trimEnd(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

}  // namespace

// Copies the view's text out through a kDetailMax-byte buffer. len goes in as the buffer size and
// comes back as the count copied. A negative count gives an empty string, as does a null view.
std::string Get_TextEdit_Data(CEDIT_DATA* view) {
  if (!view) return {};
  std::string text(kDetailMax, '\0');
  SInt32 len = SInt32(kDetailMax);
  CTEGetText(view, text.data(), &len);
  text.resize(std::size_t(std::max<SInt32>(len, 0)));
  return text;
}

short Set_String_To_ItemEx(DialogRef dlg, DialogItemIndex item, const char* key, const char* section,
                           const char* file) {
  return Set_String_To_Item(dlg, item, key, section, file);
}

// field is a length-prefixed string. At most 31 bytes after the length byte are read, so a prefix
// of 40 still yields 31 characters.
std::string Display_Key(const UInt8* field) {
  return std::string(reinterpret_cast<const char*>(field + 1), std::min<std::size_t>(field[0], 31));
}

// Items 1 to 3 of the window take their titles from the [BUTTON] keys for options, exit and icon.
void Set_Status_Machine_Info(DialogRef dlg) {
  Set_String_To_ItemEx(dlg, 1, "BTN_OPTION=", "[BUTTON]", IniFileName);
  Set_String_To_ItemEx(dlg, 2, "BTN_EXIT=", "[BUTTON]", IniFileName);
  Set_String_To_ItemEx(dlg, 3, "BTN_ICON=", "[BUTTON]", IniFileName);
}

// Makes the comment view over item 7 on first use, shows it, and sets the length-prefixed comment
// string as its text. An empty comment is set as a single blank.
void Comment_TextEdit(STATUS_WND_INFO* rec) {
  if (!rec->commentData) rec->commentData = makeView(rec, 7, "COMMENT=");
  if (!rec->commentData) return;
  showView(rec->commentData);
  const UInt8* c = rec->viewData.commentStr;
  if (c[0])
    CTESetText(rec->commentData, c + 1, c[0]);
  else
    CTESetText(rec->commentData, " ", 1);
}

// The information view over item 6 is made once and shown here; GetDispInfo sets its text later.
void Detail_TextEdit(STATUS_WND_INFO* rec) {
  if (!rec->textData) rec->textData = makeView(rec, 6, "INFOFONT=");
  if (rec->textData) showView(rec->textData);
}

// Returns 1 when the press went to the comment view, 0 when there is no view or no event.
short Comment_Scroll_Action(STATUS_WND_INFO* rec, EventRecord* event) {
  if (!rec->commentData || !event) return 0;
  CEMouseDown(rec->commentData, event);
  return 1;
}

// Works as Comment_Scroll_Action does, for the information view.
short Detail_Scroll_Action(STATUS_WND_INFO* rec, EventRecord* event) {
  if (!rec->textData || !event) return 0;
  CEMouseDown(rec->textData, event);
  return 1;
}

// Builds the information pop-up from control resource ctrl, with one item per [COMBO] text read in
// order until the first empty one. active becomes the chosen item. The control is then laid over
// item's rectangle and kept in rec->infoPopup.
void Set_Popup_Menu(STATUS_WND_INFO* rec, DialogItemIndex item, SInt16 ctrl, SInt16 active) {
  std::vector<std::string> texts;
  for (int i = 1; i <= kMaxComboItems; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "COM%02d=", i);
    std::string t = Ini_Text("[COMBO]", key);
    if (t.empty()) break;
    texts.push_back(t);
  }
  ControlRef popup = GetNewControl(ctrl, GetDialogWindow(rec->dlg));
  if (!popup) return;
  MenuRef menu = GetControlPopupMenuHandle(popup);
  for (std::size_t i = 0; menu && i < texts.size(); ++i) {
    static const UInt8 kBlank[] = {1, ' '};
    // Each item is appended as a blank and then renamed, so characters that AppendMenu reads as
    // item markup show as plain text.
    AppendMenu(menu, kBlank);
    Str255 p;
    CopyCStringToPascal(texts[i].c_str(), p);
    SetMenuItemText(menu, short(i + 1), p);
  }
  SetControlMinimum(popup, 1);
  // A maximum of at least 1 keeps the range valid when no text was found.
  SetControlMaximum(popup, SInt16(std::max<std::size_t>(texts.size(), 1)));
  // An active value outside 1 to the item count falls back to 1; with four texts, 7 becomes 1.
  SetControlValue(popup, active > SInt16(texts.size()) || active < 1 ? 1 : active);
  Rect r{};
  Get_Dialog_Item_Rect(rec->dlg, item, &r);
  MoveControl(popup, r.left, r.top);
  SizeControl(popup, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
  rec->infoPopup = popup;
}

// page is the index of the tab being left. Its views are hidden but kept, and the page's load
// callback shows them again. Tab 0 hides the comment view; tab 1 hides the pop-up and the
// information view.
void Main_Change_Page(STATUS_WND_INFO* rec, SInt16 page) {
  rec->prevPage = page;
  if (page == 0 && rec->commentData) CEShow(rec->commentData, false);
  if (page == 1) {
    if (rec->infoPopup) HideControl(rec->infoPopup);
    if (rec->textData) CEShow(rec->textData, false);
  }
}

// Load callback of the status page: refreshes the comment view of the window's record, if dlg has
// one.
void Setup_Main_Load_Value(DialogRef dlg) {
  STATUS_WND_INFO* rec = Page_Record(dlg);
  if (rec) Comment_TextEdit(rec);
}

void Setup_Detail_Load_Value(DialogRef dlg) {
  STATUS_WND_INFO* rec = Page_Record(dlg);
  if (!rec) return;
  // The chosen entry is at least 1 before it reaches the pop-up.
  if (rec->activeNum < 1) rec->activeNum = 1;
  if (!rec->infoPopup) {
    Set_Popup_Menu(rec, 5, rec->controlID, rec->activeNum);
  } else {
    // A chosen entry beyond the pop-up's maximum falls back to 1, so 5 with a maximum of 3 becomes
    // 1.
    if (rec->activeNum > GetControlMaximum(rec->infoPopup)) rec->activeNum = 1;
    SetControlValue(rec->infoPopup, rec->activeNum);
  }
  if (rec->infoPopup) ShowControl(rec->infoPopup);
  // The view must exist before GetDispInfo runs, since GetDispInfo does nothing without it.
  Detail_TextEdit(rec);
  GetDispInfo(rec);
}

// Frees the two views and the pop-up and nulls the fields, so later calls see none and make them
// afresh.
void Dispose_Page_Views(STATUS_WND_INFO* rec) {
  if (rec->commentData) CEDispose(rec->commentData);
  if (rec->textData) CEDispose(rec->textData);
  if (rec->infoPopup) DisposeControl(rec->infoPopup);
  rec->commentData = rec->textData = nullptr;
  rec->infoPopup = nullptr;
}

// Select callback of the status page: item 7 scrolls the comment view and item 30 opens the
// consumables dialog. The press always counts as handled.
Boolean Status_Main_Select_Item(DialogRef dlg, EventRecord* event, DialogItemIndex item) {
  STATUS_WND_INFO* rec = Page_Record(dlg);
  if (!rec) return true;
  if (item == 7) Comment_Scroll_Action(rec, event);
  if (item == 30) ConDlgProc(&rec->sumData, dlg, &rec->info, rec->controlID);
  return true;
}

// Select callback of the information page: the pop-up is item 5, the text view's scrolling item 6,
// and saving the text item 7.
Boolean Status_Detail_Select_Item(DialogRef dlg, EventRecord* event, DialogItemIndex item) {
  STATUS_WND_INFO* rec = Page_Record(dlg);
  if (!rec) return true;
  switch (item) {
    case 5:
      if (rec->infoPopup && event) {
        // The event point is global, and GlobalToLocal converts in the current port, so the
        // dialog's port is made current for the conversion.
        Point local = event->where;
        {
          tb::PortSaver saver(GetDialogPort(rec->dlg));
          GlobalToLocal(&local);
        }
        TrackControl(rec->infoPopup, local, nullptr);
      }
      // Runs even without a pop-up or event, in which case Set_Data_Action returns at once.
      Set_Data_Action(rec);
      break;
    case 6: Detail_Scroll_Action(rec, event); break;
    case 7: Save_Infolog_File(rec); break;
    default: break;
  }
  return true;
}

// Fills viewData from the latest printer data, picks the icon, and sets the message and comment
// texts from their length-prefixed keys.
void GetDispStat(STATUS_WND_INFO* rec) {
  VEMOSTATUSSET& v = rec->viewData;
  Disp_Main_Stat(&rec->info, &rec->nic, &v, rec->decodeResult, rec->powerCheck);
  Get_Status_Image(v.IconID, &rec->info, &rec->statImg);
  // An icon above 149 that Get_Status_Image gives no animation count sets the record's count to 1.
  // Icon 151 does; icon 153, with a count of 3, does not.
  if (rec->statImg.iconNo > 149 && rec->statImg.animeCnt == 0) rec->animeCnt = 1;
  FirstOpenMessage(&rec->info, Display_Key(v.mesKey).c_str(), v.messageStr, &v.mesLine);
  FirstOpenComment(&rec->info, Display_Key(v.comKey).c_str(), v.szData, v.commentStr, v.warning);
  // The comment view is refreshed only while the status page is shown.
  if (rec->commentData && rec->activePage == kPageStatus) Comment_TextEdit(rec);
}

// Skipped while monitorOpen is 1 and until the information view exists. The chosen pop-up entry,
// or 1 without a pop-up, selects which information DispInfoStat writes.
void GetDispInfo(STATUS_WND_INFO* rec) {
  if (rec->monitorOpen == 1 || !rec->textData) return;
  rec->activeNum = rec->infoPopup ? GetControlValue(rec->infoPopup) : 1;
  std::string text = DispInfoStat(rec->activeNum, &rec->info, &rec->nic, &rec->netInfo);
  // The cut matches what Get_TextEdit_Data can read back, so an unchanged text longer than
  // kDetailMax still compares equal.
  text.resize(tb::CharCutLength(text, kDetailMax));
  // An unchanged text is not set again and the view is not updated.
  if (Get_TextEdit_Data(rec->textData) == text) return;
  CTESetText(rec->textData, text.data(), SInt32(text.size()));
  CEUpdate(rec->textData);
}

// A nonzero clear empties the information view and redraws it; zero only brings its scroll bar up
// to date.
void DispInfoDialog(STATUS_WND_INFO* rec, short clear) {
  if (!rec->textData) return;
  if (clear) {
    CTESetText(rec->textData, "", 0);
    CEUpdate(rec->textData);
  } else {
    CTESetTextVScroll(rec->textData);
  }
}

// Returns 1 after redisplaying the entry chosen in the pop-up. Returns 0 when there is no pop-up
// or Page_Button_Check returns 0.
short Set_Data_Action(STATUS_WND_INFO* rec) {
  if (!rec->infoPopup || !Page_Button_Check(rec)) return 0;
  rec->activeNum = GetControlValue(rec->infoPopup);
  GetDispInfo(rec);
  return 1;
}

// Fills viewData with the communication-error status. The power state is recorded in sleepCheck
// first and then set to 0.
void Get_Error_Status(STATUS_WND_INFO* rec) {
  rec->sleepCheck = rec->powerCheck;
  Set_Power_State(rec, 0, "error view");
  VEMOSTATUSSET& v = rec->viewData;
  DispErrStatus(&rec->info, &v, kErrComm, rec->sleepCheck);
  Get_Status_Image(v.IconID, &rec->info, &rec->statImg);
  if (rec->statImg.iconNo > 149 && rec->statImg.animeCnt == 0) rec->animeCnt = 1;
  ErrorMessage(&rec->info, Display_Key(v.mesKey).c_str(), v.messageStr, &v.mesLine);
  ErrorComment(Display_Key(v.comKey).c_str(), v.commentStr);
}

// Shows the error on the active page. On the status page the comment view is refreshed and the
// consumables dialog closed; on the information page the text is cleared.
void Draw_Error_Status(STATUS_WND_INFO* rec) {
  if (rec->activePage == kPageStatus) {
    if (rec->commentData) Comment_TextEdit(rec);
    Exit_Consum_Dialog(&rec->sumData);
  } else if (rec->activePage == kPageDetail) {
    DispInfoDialog(rec, 1);
  }
  Page_Button_Check(rec);
}

// Wraps text into at most maxLines lines no wider than room pixels in the current port's font. If
// text is left over, the last line holds all of it, cut by TruncString. With room for "one two"
// and "three four" but no more, and maxLines 2, "one two three four five" gives "one two" and then
// "three four five" cut to room with an ellipsis.
std::vector<std::string> Text_Rect_Lines(const std::string& text, short room, int maxLines) {
  std::vector<std::string> lines;
  if (maxLines < 1) return lines;
  std::string line;
  std::size_t used = 0;  // bytes of the text in finished lines
  bool more = false;
  for (const std::string& piece : pieces(text)) {
    // A piece holding a CR or LF ends its line once it has been added.
    const bool hardBreak = piece.find_first_of("\r\n") != std::string::npos;
    // A piece moves to a new line only when the current line already holds something, so a single
    // word wider than room still gets a line of its own.
    if (!line.empty() && width(trimEnd(line + piece)) > room) {
      // When the line being closed would be the last one allowed, the loop stops and the
      // truncation below fills that line from used onward.
      if (int(lines.size()) + 1 == maxLines) {
        more = true;
        break;
      }
      used += line.size();
      lines.push_back(trimEnd(line));
      line.clear();
    }
    line += piece;
    if (hardBreak) {
      if (int(lines.size()) + 1 == maxLines) {
        // On the last line, a hard break leaves more text only when bytes remain after it.
        more = used + line.size() < text.size();
        break;
      }
      used += line.size();
      lines.push_back(trimEnd(line));
      line.clear();
    }
  }
  if (more) {
    // The last line takes the rest of the text, cut with an ellipsis.
    std::string rest = text.substr(used);
    // Line ends in the rest become blanks so it draws as one line.
    for (char& c : rest)
      if (c == '\r' || c == '\n') c = ' ';
    Str255 p;
    pstr::set(p, sizeof p, rest);
    const std::size_t n = p[0];
    TruncString(room, p, truncEnd);
    line.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    // TruncString keeps what fits; a text that fits after all still ends here.
    if (line.size() == n && n == rest.size()) line = trimEnd(line);
  }
  // The unfinished line is added, or one empty line for an empty text. A maxLines of 1 or more
  // therefore always yields at least one line.
  if (!line.empty() || lines.empty()) lines.push_back(trimEnd(line));
  return lines;
}

// Draws up to two wrapped lines of text in r with the current port's font. The first baseline sits
// ascent below the top, and each next one is a line height lower. The wrapping width is the
// rectangle's width less 12 pixels.
void DrawTextRect(const std::string& text, const Rect* r) {
  FontInfo fi;
  GetFontInfo(&fi);
  const short lineHeight = short(fi.ascent + fi.descent + fi.leading);
  short v = short(r->top + fi.ascent);
  tb::DrawnTextScope tag(tb::TextSource::kDirect, r);
  for (const std::string& line : Text_Rect_Lines(text, short(r->right - r->left - 12), 2)) {
    MoveTo(r->left, v);
    DrawText(line.data(), 0, short(line.size()));
    v = short(v + lineHeight);
  }
}

// Clears the item's rectangle to white and draws text in black at 12 points, after an optional 16
// by 16 color icon in its top-left corner. With the icon the text starts 22 pixels in; without it,
// 2 pixels. Text longer than 255 bytes is cut by tb::CharPrefix.
void Draw_String_From_Item(DialogRef dlg, DialogItemIndex item, const std::string& text, SInt16 errIcon) {
  Rect r{};
  Get_Dialog_Item_Rect(dlg, item, &r);
  tb::PortSaver saver(GetDialogPort(dlg));
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&white);
  PaintRect(&r);
  ForeColor(blackColor);
  if (errIcon) {
    // An icon that fails to load leaves the text at the left edge, as errIcon 0 does.
    if (CIconHandle icon = GetCIcon(errIcon)) {
      const Rect ir{r.top, r.left, SInt16(r.top + 16), SInt16(r.left + 16)};
      PlotCIcon(&ir, icon);
      ForeColor(blackColor);
      DisposeCIcon(icon);
      r.left = SInt16(r.left + 20);
    }
  }
  TextSize(12);
  r.left = SInt16(r.left + 2);
  DrawTextRect(std::string(tb::CharPrefix(text, 255)), &r);
}

// Writes the ink line or lines. No drum gives the INK00= text alone; one drum gives the label, " :
// " and its ink; two drums give two lines with the label numbered 1 and 2. The count is clamped,
// so 5 drums read as 2 and a negative count as none.
void Ink_Name_Texts(const VEMOINFO& info, std::string* first, std::string* second) {
  const std::string label = Ini_Text("[LABEL]", "STC_INK=", "Ink Name:");
  auto ink = [](int code) {
    char key[16];
    std::snprintf(key, sizeof key, "INK%02d=", code);
    // Ink names come from MonFileName, with a single blank where the key is missing.
    return Ini_Text("[INK]", key, " ", MonFileName);
  };
  first->clear();
  second->clear();
  const SInt32 drums = std::clamp<SInt32>(info.CmDrmNum, 0, 2);
  if (drums == 0) {
    *first = ink(0);
  } else if (drums == 1) {
    *first = label + " : " + ink(info.pDrm[0].DrmCol);
  } else {
    *first = label + "1 : " + ink(info.pDrm[0].DrmCol);
    *second = label + "2 : " + ink(info.pDrm[1].DrmCol);
  }
}

// Formats the drum-size label with the size text of the first drum. The key is SIZE000= without
// drums; otherwise it is SIZEB or SIZEA by IcType plus the two-digit size, so IcType 0 with size 4
// reads SIZEA04=. When formatting fails, the label is returned as it stands.
std::string Drum_Size_Text(const VEMOINFO& info) {
  const std::string format = Ini_Text("[LABEL]", "STC_DRM=", "Dram Size:");
  char key[16];
  if (info.CmDrmNum <= 0)
    std::snprintf(key, sizeof key, "SIZE000=");
  else
    std::snprintf(key, sizeof key, info.IcType ? "SIZEB%02d=" : "SIZEA%02d=", info.pDrm[0].DrmSiz);
  // The value is at most 63 bytes.
  char value[64];
  Copy_Text(value, sizeof value, Ini_Text("[DETAIL]", key, "", MonFileName));
  char text[320];
  // The label is the format: only "%s" is taken from it.
  if (Format_Strings(text, sizeof text, format.c_str(), {value}) < 0) return format;
  return text;
}

namespace {

// The page ends its lines with CR as the view keeps them; a text file a
// person reads on this system ends them with LF.
std::string linesEndedByLF(std::string text) {
  std::size_t out = 0;
  // A CR followed by LF is skipped and the LF kept, and a lone CR becomes LF. out never passes i,
  // so the text is rewritten in place: "a\r\nb\rc" becomes "a\nb\nc".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    text[out++] = text[i] == '\r' ? '\n' : text[i];
  }
  text.resize(out);
  return text;
}

// Navigation event callback. Update events that arrive while the save dialog is up go to the app's
// dialog handler, and to its window handler when the dialog handler does not return 1, so windows
// behind the dialog redraw. All other messages are ignored.
void Save_File_Filter(NavEventCallbackMessage message, NavCBRecPtr params, void*) {
  if (message != kNavCBEvent || !params || !params->eventData.eventDataParms.event) return;
  EventRecord* event = params->eventData.eventDataParms.event;
  if (event->what == updateEvt && Handle_Dialog_Event(event) != 1) Handle_Window_Event(event);
}

}  // namespace

// Asks for a file, using the prompt and default name from the [MACSTR2] keys, and writes the
// information view's text to it with LF line ends. Returns 1 when the text is written and 0 when
// the user cancels or a step fails; a failure is reported to the user.
short Save_Infolog_File(STATUS_WND_INFO* rec) {
  if (!rec->textData) return 0;
  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  Load_File_To_PascalEx("[MACSTR2]", "SAVEDLG=", options.message, sizeof options.message, IniFileName);
  Load_File_To_PascalEx("[MACSTR2]", "LOGNAME=", options.savedFileName, sizeof options.savedFileName, IniFileName);
  NavReplyRecord reply{};
  const OSErr err = NavPutFile(nullptr, &reply, &options, Save_File_Filter, 'TEXT', 'VMxm', rec);
  if (err != noErr || !reply.validRecord) {
    // A cancelled chooser still hands over an empty selection.
    NavDisposeReply(&reply);
    return 0;
  }
  FSSpec spec{};
  AEKeyword keyword;
  DescType type;
  Size got = 0;
  // The first item of the selection names the file as an FSSpec.
  OSErr e = AEGetNthPtr(&reply.selection, 1, typeFSS, &keyword, &type, &spec, sizeof spec, &got);
  // replacing is read before the reply is disposed.
  const bool replacing = reply.replacing;
  NavDisposeReply(&reply);
  if (e != noErr) return 0;
  // The old page that may not be removed is told as such, not as what
  // the create after it would say.
  if (replacing) e = FSpDelete(&spec);
  // A file that is not there leaves nothing to delete.
  if (e == fnfErr) e = noErr;
  const std::string text = linesEndedByLF(Get_TextEdit_Data(rec->textData));
  if (e == noErr) e = FSpCreate(&spec, 'ttxt', 'TEXT', smSystemScript);
  SInt16 ref = -1;
  if (e == noErr) e = FSpOpenDF(&spec, fsWrPerm, &ref);
  if (e == noErr) {
    SInt32 count = SInt32(text.size());
    e = FSWrite(ref, &count, text.data());
    // A write that takes fewer bytes than asked counts as ioErr.
    if (e == noErr && count != SInt32(text.size())) e = ioErr;
    // The file is closed whenever it opened, and its close error is reported only when the write
    // went well.
    if (const OSErr closed = FSClose(ref); e == noErr) e = closed;
    // What was written of it is no copy of the page.
    if (e != noErr) FSpDelete(&spec);
  }
  if (e != noErr) {
    Tell_Write_Failure("ERROR10=", "The printer information could not be saved: %s", e);
    return 0;
  }
  return 1;
}

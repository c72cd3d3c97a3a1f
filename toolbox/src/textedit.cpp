// TextEdit: one text laid out into lines wrapped to a rectangle, drawn,
// edited by character, selected and scrolled, with the clipboard.
#include "toolbox/textedit.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "drawntext_internal.h"
#include "screen_internal.h"
#include "toolbox/clock.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/scrap.h"
#include "toolbox/script.h"
#include "toolbox/textencoding.h"
#include "utf8_internal.h"

namespace {

// What the toolbox keeps beside the public record.
struct TEPrivate {
  // Keeps one text in a handle and lays it out into lines, storing each line's first byte offset
  // in TEPrivate beside the public TERec, where lineStartOf and lineOf read them. Editing goes
  // through replaceRange, which rewrites the bytes and runs layout again; changed then restarts
  // the caret blink, scrolls when auto-scroll is on, and redraws. Offsets count bytes, but moves,
  // deletions and selections keep to UTF-8 character boundaries, and bytes typed one at a time
  // wait in pending until a character is whole. Measuring and drawing run inside a PortScope that
  // makes the record's port and font current.
  std::vector<short> lineStarts{0};  // nLines + 1 entries, the last teLength
  // Set through TEFeatureFlag; when on, changed and mouse tracking call selView to keep the caret
  // in the view.
  bool autoScroll = false;
  std::string pending;  // bytes of a character typed one byte at a time
  // Set by shift-moves and clicks; edits and plain moves reset it to -1.
  short anchor = -1;    // the fixed end of a selection being extended
  // Set by a double-click, so a drag that follows grows the selection by whole words.
  bool wordMode = false;
};

// Meaningful only while valid(te) holds; the public routines that take a handle check that first.
TEPrivate& priv(TEHandle te) { return *static_cast<TEPrivate*>((**te).tbPrivate); }
bool valid(TEHandle te) { return te && *te && (**te).tbPrivate; }

// Null when there is no text handle or its block is gone.
const UInt8* textOf(TEHandle te) {
  Handle h = (**te).hText;
  return h && *h ? reinterpret_cast<const UInt8*>(*h) : nullptr;
}

// ---------------------------------------------------------------------------
// Characters. The same rule as text drawing: a valid UTF-8 sequence is one
// character, any other byte a character of its own.

std::size_t charLen(const UInt8* t, std::size_t n, std::size_t i) { return tb::utf8::Decode(t, n, i).second; }

char32_t codeAt(const UInt8* t, std::size_t n, std::size_t i) { return tb::utf8::Decode(t, n, i).first; }

std::string encode(char32_t cp) {
  std::string out;
  tb::utf8::Append(out, cp);
  return out;
}

// ASCII letters, digits and underscore are word characters, and so is every character above 0x7F
// except the no-break and ideographic spaces.
bool isWordChar(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_';
  return cp != 0xA0 && cp != 0x3000;  // letters of other scripts; not the wide spaces
}

// ---------------------------------------------------------------------------
// Drawing state: the record's port current with the record's font, both
// put back afterwards.
class PortScope {
 public:
  // With no port or an invalid one, ok() is false and the destructor restores nothing, so callers
  // check ok() before measuring or drawing.
  explicit PortScope(TEHandle te) {
    port_ = (**te).inPort;
    if (!port_ || !IsValidPort(port_)) {
      port_ = nullptr;
      return;
    }
    // The caller's port is already saved: saved_ is the first member, so it is built before this
    // body runs.
    SetPort(port_);
    font_ = GetPortTextFont(port_);
    face_ = GetPortTextFace(port_);
    size_ = GetPortTextSize(port_);
    TextFont((**te).txFont);
    TextFace((**te).txFace);
    TextSize((**te).txSize);
  }
  // Runs before saved_ is destroyed, so the font goes back on the record's port first and the
  // caller's port becomes current after.
  ~PortScope() {
    if (port_) {
      TextFont(font_);
      TextFace(face_);
      TextSize(size_);
    }
  }
  bool ok() const { return port_ != nullptr; }
  PortScope(const PortScope&) = delete;
  PortScope& operator=(const PortScope&) = delete;

 private:
  tb::PortSaver saved_;  // the caller's port, current again after the rest is put back
  GrafPtr port_ = nullptr;
  short font_ = 0, size_ = 0;
  Style face_ = 0;
};

// Width of t[from, to) in the current port's font. TextWidth counts in
// shorts, so long runs are measured in pieces cut on character boundaries.
short widthOf(const UInt8* t, std::size_t from, std::size_t to) {
  long total = 0;
  while (from < to) {
    // Pieces are at most 1024 bytes, cut so no character splits, and at least one byte so the loop
    // always moves on; the total is capped at 32767.
    const std::size_t n = std::max<std::size_t>(
        1, tb::CharCutLength(std::string_view(reinterpret_cast<const char*>(t) + from, to - from), 1024));
    total += TextWidth(t + from, 0, short(n));
    from += n;
  }
  return short(std::min<long>(total, 32767));
}

// ---------------------------------------------------------------------------
// Layout

bool endsWithCR(TEHandle te) {
  const TERec& r = **te;
  return r.teLength > 0 && textOf(te)[r.teLength - 1] == '\r';
}

// The last line the caret can stand on: an empty line after a final
// carriage return (or in an empty text) is one past the counted lines.
short lastCaretLine(TEHandle te) {
  const TERec& r = **te;
  if (r.nLines == 0 || endsWithCR(te)) return r.nLines;
  return short(r.nLines - 1);
}

short lineStartOf(TEHandle te, short line) {
  const auto& ls = priv(te).lineStarts;
  // Below zero gives 0 and past the table gives teLength, so callers may ask for the line after
  // the last.
  if (line < 0) return 0;
  if (std::size_t(line) >= ls.size()) return (**te).teLength;
  return ls[std::size_t(line)];
}

// End of a line's visible text: before its carriage return.
short lineEndOf(TEHandle te, short line) {
  if (line >= (**te).nLines) return (**te).teLength;
  short end = lineStartOf(te, short(line + 1));
  // The end > start test keeps an empty line from reading the byte before it; a line made only of
  // a CR has an empty visible part.
  if (end > lineStartOf(te, line) && textOf(te)[end - 1] == '\r') --end;
  return end;
}

void layout(TEHandle te) {
  TERec& r = **te;
  TEPrivate& p = priv(te);
  Handle h = r.hText;
  Size have = h ? GetHandleSize(h) : 0;
  // The length comes from the handle's size, capped at kTEMaxLength, so bytes put straight into
  // the handle show up at the next layout.
  r.teLength = short(std::clamp<Size>(have, 0, kTEMaxLength));
  const UInt8* t = textOf(te);
  const std::size_t n = std::size_t(r.teLength);
  // The table is rebuilt from nothing on every call.
  p.lineStarts.assign(1, 0);
  PortScope scope(te);
  if (scope.ok()) {
    FontInfo fi;
    // The ascent is refreshed only with a valid port; lineHeight is not changed here.
    GetFontInfo(&fi);
    r.fontAscent = fi.ascent;
  }
  const int width = r.destRect.right - r.destRect.left;
  // crOnly below zero, or no usable port, turns wrapping off, and lines then break only at
  // carriage returns.
  const bool wrap = r.crOnly >= 0 && scope.ok();
  std::vector<std::size_t> starts;
  std::vector<short> widths;
  std::vector<bool> chance;  // a break may come before the character
  // Widths of ASCII characters for this call, -1 until first measured.
  short ascii[128];
  std::fill(std::begin(ascii), std::end(ascii), short(-1));
  std::size_t i = 0;
  while (i < n) {
    // One paragraph: up to and including its carriage return.
    std::size_t end = i;
    while (end < n && t[end] != '\r') end += charLen(t, n, end);
    if (wrap) {
      starts.clear();
      widths.clear();
      for (std::size_t k = i; k < end; k += charLen(t, n, k)) {
        starts.push_back(k);
        const std::size_t len = charLen(t, n, k);
        if (len == 1 && t[k] < 0x80) {
          // Plain ASCII comes up often enough to measure once per layout.
          short& w = ascii[t[k]];
          if (w < 0) w = widthOf(t, k, k + 1);
          widths.push_back(w);
        } else {
          widths.push_back(widthOf(t, k, k + len));
        }
      }
      std::size_t lineFirst = 0;  // index into starts
      long x = 0;
      std::size_t breakAfter = 0;  // index of the first character after a break chance; 0 none
      char32_t prev = 0;
      chance.assign(starts.size(), false);
      for (std::size_t c = 0; c < starts.size(); ++c) {
        char32_t cp = codeAt(t, n, starts[c]);
        // The script's line rule: after blanks, around CJK characters, and
        // never before a closing mark or after an opening one.
        chance[c] = c > 0 && tb::IsLineBreakBetween(prev, cp);
        // Remembers the latest chance after the line's first character, since a break at the
        // line's first character would leave an empty line.
        if (chance[c] && c > lineFirst) breakAfter = c;
        prev = cp;
        if (cp == ' ' || cp == '\t') {
          x += widths[c];  // blanks hang past the line's end
          continue;
        }
        // A non-blank character crossing the edge breaks at the last chance, else right before
        // itself, and a line keeps at least one character: with widths of 10, width 25 and no
        // chances, "abcd" breaks into "ab" and "cd".
        if (x + widths[c] > width && c > lineFirst) {
          std::size_t next = breakAfter > lineFirst ? breakAfter : c;
          p.lineStarts.push_back(short(starts[next]));
          lineFirst = next;
          breakAfter = 0;
          x = 0;
          // x restarts as the width of the characters carried onto the new line, and breakAfter is
          // found again among them so a chance there can still be used.
          for (std::size_t k = next; k < c; ++k) x += widths[k];
          for (std::size_t k = next + 1; k <= c; ++k)
            if (chance[k]) breakAfter = k;
        }
        x += widths[c];
      }
    }
    // Each paragraph ends a line: the next starts past its CR, or at n for a last paragraph with
    // no CR.
    i = end < n ? end + 1 : end;
    p.lineStarts.push_back(short(i));
  }
  if (p.lineStarts.size() > 1 && p.lineStarts.back() != short(n)) p.lineStarts.push_back(short(n));
  // Empty text has no lines; the selection is then pulled inside the new length.
  r.nLines = short(std::min<std::size_t>(p.lineStarts.size() - 1, 32767));
  r.selStart = std::clamp<short>(r.selStart, 0, r.teLength);
  r.selEnd = std::clamp<short>(r.selEnd, r.selStart, r.teLength);
}

short lineOf(TEHandle te, short offset) {
  const TERec& r = **te;
  if (offset >= r.teLength) return lastCaretLine(te);
  const auto& ls = priv(te).lineStarts;
  auto it = std::upper_bound(ls.begin(), ls.end(), offset);
  return short(std::max<long>(0, long(it - ls.begin()) - 1));
}

short lineLeft(TEHandle te, short line) {
  const TERec& r = **te;
  if (r.just == teFlushDefault || r.just == teFlushLeft) return r.destRect.left;
  const UInt8* t = textOf(te);
  short s = lineStartOf(te, line), e = lineEndOf(te, line);
  while (e > s && t[e - 1] == ' ') --e;
  // Trailing blanks are left out of the width when centring or right-aligning.
  short w = widthOf(t, std::size_t(s), std::size_t(e));
  int room = (r.destRect.right - r.destRect.left) - w;
  if (r.just == teCenter) return short(r.destRect.left + room / 2);
  return short(r.destRect.right - w);
}

// Offsets of the character boundaries of [from, to).
short prevBoundary(TEHandle te, short offset) {
  if (offset <= 0) return 0;
  const UInt8* t = textOf(te);
  const std::size_t n = std::size_t((**te).teLength);
  // Boundaries are found reading forward from a known one, the start of the line that holds offset
  // - 1, because a stray byte counts as a character of its own; a start not below offset falls
  // back to 0.
  std::size_t i = std::size_t(lineStartOf(te, lineOf(te, short(offset - 1))));
  if (i >= std::size_t(offset)) i = 0;
  std::size_t last = i;
  while (i < std::size_t(offset)) {
    last = i;
    i += charLen(t, n, i);
  }
  return short(last);
}

short nextBoundary(TEHandle te, short offset) {
  const short n = (**te).teLength;
  // At or past the end there is no character to step over, so the result stays teLength.
  if (offset >= n) return n;
  return short(offset + short(charLen(textOf(te), std::size_t(n), std::size_t(offset))));
}

short boundaryAtOrBefore(TEHandle te, short offset) {
  offset = std::clamp<short>(offset, 0, (**te).teLength);
  if (offset == 0 || offset == (**te).teLength) return offset;
  short prev = prevBoundary(te, offset);
  // An offset inside a character moves back to its start: in "aé" with é at bytes 1 and 2, offset
  // 2 gives 1 while 1 and 3 stay.
  return nextBoundary(te, prev) == offset ? offset : prev;
}

Point offsetToPoint(TEHandle te, short offset) {
  const TERec& r = **te;
  short line = lineOf(te, offset);
  short start = lineStartOf(te, line);
  Point pt;
  // v is the line's top, not its baseline; h adds the width from the line's start up to offset.
  pt.v = short(r.destRect.top + line * r.lineHeight);
  pt.h = short(lineLeft(te, line) + widthOf(textOf(te), std::size_t(start), std::size_t(std::max(start, offset))));
  return pt;
}

short pointToOffset(TEHandle te, Point pt) {
  const TERec& r = **te;
  if (r.teLength == 0) return 0;
  short line = r.lineHeight > 0 ? short((pt.v - r.destRect.top) / r.lineHeight) : 0;
  if (pt.v < r.destRect.top) line = 0;
  line = std::clamp<short>(line, 0, lastCaretLine(te));
  short start = lineStartOf(te, line);
  short end = lineEndOf(te, line);
  // A line broken by wrapping ends before its last character, so the caret
  // does not jump to the next line.
  if (line + 1 < r.nLines && end == lineStartOf(te, short(line + 1))) end = prevBoundary(te, end);
  const UInt8* t = textOf(te);
  const std::size_t n = std::size_t(r.teLength);
  int x = lineLeft(te, line);
  for (std::size_t i = std::size_t(start); i < std::size_t(end);) {
    std::size_t len = charLen(t, n, i);
    int w = widthOf(t, i, i + len);
    // A point left of a character's middle lands before it: a character 9 wide at x 20 takes
    // points up to 24 before it and from 25 after.
    if (pt.h < x + (w + 1) / 2) return short(i);
    x += w;
    i += len;
  }
  // A point right of every character lands at the line's end.
  return end;
}

Rect caretRect(TEHandle te) {
  const TERec& r = **te;
  Point p = offsetToPoint(te, r.selStart);
  // One pixel wide, just left of the offset's x, and a line tall.
  return Rect{p.v, short(p.h - 1), short(p.v + r.lineHeight), p.h};
}

// ---------------------------------------------------------------------------
// Drawing

const RGBColor kHilite{0xB5B5, 0xD5D5, 0xFFFF};

void drawArea(TEHandle te, const Rect& want) {
  TERec& r = **te;
  Rect area;
  // Nothing is drawn outside viewRect, whatever area was asked for.
  if (!SectRect(&want, &r.viewRect, &area)) return;
  PortScope scope(te);
  if (!scope.ok()) return;
  tb::OwnedRgn saved;
  GetClip(saved);
  tb::OwnedRgn clip;
  RectRgn(clip, &area);
  // Drawing also stays within the caller's clip, which is put back at the end.
  SectRgn(clip, saved, clip);
  SetClip(clip);
  EraseRect(&area);
  tb::detail::DefaultTextScope tag(tb::TextSource::kTextEdit, &r.viewRect);
  const UInt8* t = textOf(te);
  // Only an active record shows its selection.
  const bool hilite = r.active && r.selStart != r.selEnd;
  // Starts at the first line that reaches the area, skipping lines above it without measuring
  // them.
  short first = r.lineHeight > 0 ? short(std::max(0, (area.top - r.destRect.top) / r.lineHeight)) : 0;
  for (short line = first; line < r.nLines; ++line) {
    short top = short(r.destRect.top + line * r.lineHeight);
    if (top >= area.bottom) {
      // A static text's lines that fall below its box are lost to the
      // reader (an edit item's are only scrolled out of view).
      if (tb::detail::DrawnTextOn() && tb::detail::CurrentTextSource() == tb::TextSource::kStaticText &&
          area.bottom >= r.viewRect.bottom) {
        for (; line < r.nLines; ++line) {
          short s = lineStartOf(te, line), e = lineEndOf(te, line);
          if (e <= s) continue;
          short lt = short(r.destRect.top + line * r.lineHeight), left = lineLeft(te, line);
          Rect box{lt, left, short(lt + r.lineHeight), short(left + widthOf(t, std::size_t(s), std::size_t(e)))};
          tb::detail::NoteUndrawnText(tb::qd::Current(), std::string_view(reinterpret_cast<const char*>(t) + s, e - s),
                                      box);
        }
      }
      break;
    }
    short s = lineStartOf(te, line), e = lineEndOf(te, line);
    short left = lineLeft(te, line);
    if (hilite && r.selEnd > s && r.selStart <= e) {
      short a = std::max(s, r.selStart), b = std::min(e, r.selEnd);
      Rect sel{top, short(left + widthOf(t, std::size_t(s), std::size_t(a))), short(top + r.lineHeight),
               short(left + widthOf(t, std::size_t(s), std::size_t(b)))};
      // A selection running on past the line's end covers the rest of it.
      if (r.selEnd > e) sel.right = std::max<short>(sel.right, r.destRect.right);
      RGBColor back;
      GetBackColor(&back);
      RGBBackColor(&kHilite);
      EraseRect(&sel);
      RGBBackColor(&back);
    }
    if (e > s) {
      // Text sits on its baseline, fontAscent below the line's top.
      MoveTo(left, short(top + r.fontAscent));
      DrawText(t, s, short(e - s));
    }
  }
  // The caret shows only with an empty selection and while caretState is on, which TEIdle flips.
  if (r.active && r.selStart == r.selEnd && r.caretState) {
    Rect c = caretRect(te);
    PenState ps;
    GetPenState(&ps);
    PenNormal();
    MoveTo(c.left, c.top);
    LineTo(c.left, short(c.bottom - 1));
    SetPenState(&ps);
    // The desktop's input method shows what is being composed there.
    Point at{c.bottom, c.left};
    LocalToGlobal(&at);
    tb::detail::DisplayPlaceCaret(at);
  }
  SetClip(saved);
}

void redraw(TEHandle te) { drawArea(te, (**te).viewRect); }

// Keeps the caret (the selection's moving end) inside the view.
void selView(TEHandle te) {
  TERec& r = **te;
  TEPrivate& p = priv(te);
  // With the anchor at selStart the moving end is selEnd; otherwise it is selStart.
  short moving = (p.anchor >= 0 && p.anchor == r.selStart) ? r.selEnd : r.selStart;
  Point pt = offsetToPoint(te, moving);
  const Rect& v = r.viewRect;
  int dh = 0, dv = 0;
  // Horizontal scrolls go past the caret by a quarter of the view, at most 8 pixels, so it is not
  // left on the very edge.
  const int margin = std::min(8, std::max(0, (v.right - v.left) / 4));
  if (pt.h < v.left) dh = v.left - pt.h + margin;
  else if (pt.h >= v.right) dh = v.right - 1 - pt.h - margin;
  // Never leave empty room at the left of the text.
  if (r.destRect.left + dh > v.left) dh = std::max(0, v.left - r.destRect.left);
  // Vertically the move is just enough to show the caret's whole line.
  if (pt.v < v.top) dv = v.top - pt.v;
  else if (pt.v + r.lineHeight > v.bottom) dv = v.bottom - (pt.v + r.lineHeight);
  if (dh || dv) {
    // Only destRect moves here; the caller redraws.
    OffsetRect(&r.destRect, short(dh), short(dv));
  }
}

void changed(TEHandle te) {
  PortScope scope(te);
  TERec& r = **te;
  // The caret shows at once after an edit or move and its blink starts over.
  r.caretState = 1;
  r.caretTime = long(TickCount());
  if (priv(te).autoScroll) selView(te);
  // selRect holds the caret rectangle even while there is a selection.
  r.selRect = caretRect(te);
  redraw(te);
}

// Replaces [from, to) with bytes, keeping within the size limit; the caret
// goes behind the inserted text.
void replaceRange(TEHandle te, short from, short to, std::string_view bytes) {
  TERec& r = **te;
  from = std::clamp<short>(from, 0, r.teLength);
  to = std::clamp<short>(to, from, r.teLength);
  // room is what the limit leaves once [from, to) is gone; the inserted bytes are cut to it
  // without splitting a character.
  std::size_t room = std::size_t(kTEMaxLength - (r.teLength - (to - from)));
  const std::size_t n = tb::CharCutLength(bytes, room);
  Handle h = r.hText;
  const Size oldLen = r.teLength;
  const Size newLen = oldLen - (to - from) + Size(n);
  std::string tail;
  // The tail is copied out before the resize, since shrinking the handle would lose it and growing
  // it may move the block.
  if (oldLen > to) tail.assign(reinterpret_cast<const char*>(textOf(te)) + to, std::size_t(oldLen - to));
  SetHandleSize(h, newLen);
  // If the resize fails, text and selection stay as they were.
  if (MemError() != noErr) return;
  char* d = *h;
  if (n) std::memcpy(d + from, bytes.data(), n);
  if (!tail.empty()) std::memcpy(d + from + n, tail.data(), tail.size());
  r.teLength = short(newLen);
  // The caret lands after the inserted bytes and any extension in progress ends.
  r.selStart = r.selEnd = short(from + short(n));
  priv(te).anchor = -1;
  layout(te);
}

void deleteSelection(TEHandle te) {
  TERec& r = **te;
  if (r.selStart != r.selEnd) replaceRange(te, r.selStart, r.selEnd, {});
}

// Inserts a whole character's bytes in place of the selection.
void typeChar(TEHandle te, std::string_view bytes) {
  TERec& r = **te;
  replaceRange(te, r.selStart, r.selEnd, bytes);
}

// Bytes held back for a character still being typed go in as the
// characters of the same numbers when the rest never comes.
void flushPending(TEHandle te) {
  std::string& pend = priv(te).pending;
  if (pend.empty()) return;
  std::string out;
  // Each held byte becomes the character of that number: a lone 0xC3 goes in as the two-byte UTF-8
  // of U+00C3.
  for (unsigned char c : pend) out += encode(c);
  pend.clear();
  typeChar(te, out);
}

short wordStart(TEHandle te, short offset) {
  const UInt8* t = textOf(te);
  const std::size_t n = std::size_t((**te).teLength);
  // Steps back while the character before offset is a word character.
  while (offset > 0) {
    short p = prevBoundary(te, offset);
    if (!isWordChar(codeAt(t, n, std::size_t(p)))) break;
    offset = p;
  }
  return offset;
}

short wordEnd(TEHandle te, short offset) {
  const UInt8* t = textOf(te);
  const short n = (**te).teLength;
  while (offset < n && isWordChar(codeAt(t, std::size_t(n), std::size_t(offset)))) offset = nextBoundary(te, offset);
  return offset;
}

// The word (or the single other character) at offset.
void wordAt(TEHandle te, short offset, short* s, short* e) {
  const UInt8* t = textOf(te);
  const short n = (**te).teLength;
  // A word character at offset selects its whole word; failing that, right after a word, the word
  // ending at offset; otherwise the single character at offset.
  if (offset < n && isWordChar(codeAt(t, std::size_t(n), std::size_t(offset)))) {
    *s = wordStart(te, offset);
    *e = wordEnd(te, offset);
  } else if (offset > 0 && isWordChar(codeAt(t, std::size_t(n), std::size_t(prevBoundary(te, offset))))) {
    *s = wordStart(te, offset);
    *e = offset;
  } else {
    *s = offset;
    *e = nextBoundary(te, offset);
    // A double-click on a carriage return gives an empty selection there.
    if (offset < n && t[offset] == '\r') *e = offset;
  }
}

void select(TEHandle te, short anchor, short moving) {
  TERec& r = **te;
  // Orders the two ends; which one is the anchor is kept in TEPrivate, not here.
  r.selStart = std::min(anchor, moving);
  r.selEnd = std::max(anchor, moving);
}

}  // namespace

// ---------------------------------------------------------------------------

void TEInit() {}

TEHandle TENew(const Rect* destRect, const Rect* viewRect) {
  if (!destRect || !viewRect) return nullptr;
  // The record starts zeroed, so the selection is empty at 0, the record inactive and crOnly 0,
  // which leaves wrapping on.
  Handle h = NewHandleClear(sizeof(TERec));
  if (!h) return nullptr;
  auto te = reinterpret_cast<TEHandle>(h);
  TERec& r = **te;
  r.destRect = *destRect;
  r.viewRect = *viewRect;
  r.hText = NewHandle(0);
  if (!r.hText) {
    DisposeHandle(h);
    return nullptr;
  }
  r.tbPrivate = new TEPrivate;
  GrafPtr port = nullptr;
  // The port current at creation becomes the record's port and gives its font, face and size.
  GetPort(&port);
  r.inPort = port;
  r.txFont = port ? GetPortTextFont(port) : 0;
  r.txFace = port ? GetPortTextFace(port) : 0;
  r.txSize = port ? GetPortTextSize(port) : 12;
  r.txMode = srcOr;
  r.just = teFlushDefault;
  // With no port, ascent 12, descent 3 and leading 0 give a line height of 15.
  FontInfo fi{12, 3, 12, 0};
  if (port) GetFontInfo(&fi);
  r.fontAscent = fi.ascent;
  r.lineHeight = short(fi.ascent + fi.descent + fi.leading);
  if (r.lineHeight <= 0) r.lineHeight = 1;
  // A caret of zero width at destRect's top-left.
  r.selRect = Rect{r.destRect.top, r.destRect.left, short(r.destRect.top + r.lineHeight), r.destRect.left};
  return te;
}

// One font and style cover the whole text here, as for TENew.
TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect) { return TENew(destRect, viewRect); }

void TEDispose(TEHandle te) {
  if (!valid(te)) return;
  // The private part, the text and the record are all freed; the handle must not be used
  // afterwards.
  delete static_cast<TEPrivate*>((**te).tbPrivate);
  (**te).tbPrivate = nullptr;
  DisposeHandle((**te).hText);
  DisposeHandle(reinterpret_cast<Handle>(te));
}

void TESetText(const void* text, long length, TEHandle te) {
  if (!valid(te)) return;
  // A negative length, or a positive one with no text, sets empty text.
  if (length < 0 || (length > 0 && !text)) length = 0;
  // Cut at kTEMaxLength without splitting a character.
  const std::size_t n =
      length > 0
          ? tb::CharCutLength(std::string_view(static_cast<const char*>(text), std::size_t(length)), kTEMaxLength)
          : 0;
  TERec& r = **te;
  SetHandleSize(r.hText, Size(n));
  if (MemError() != noErr) return;
  if (n) std::memcpy(*r.hText, text, n);
  r.teLength = short(n);
  r.selStart = r.selEnd = short(n);
  // A held partial character is dropped, not typed.
  priv(te).pending.clear();
  priv(te).anchor = -1;
  // Lays out without drawing; the caller updates the view.
  layout(te);
}

// The record's own handle; after changing it, TECalText lays the text out again.
CharsHandle TEGetText(TEHandle te) { return valid(te) ? (**te).hText : nullptr; }

void TECalText(TEHandle te) {
  if (valid(te)) layout(te);
}

void TEUpdate(const Rect* rUpdate, TEHandle te) {
  if (!valid(te) || !rUpdate) return;
  drawArea(te, *rUpdate);
}

void TEScroll(short dh, short dv, TEHandle te) {
  if (!valid(te) || (!dh && !dv)) return;
  // Moves the text by the deltas and redraws the whole view.
  OffsetRect(&(**te).destRect, dh, dv);
  redraw(te);
}

short TEFeatureFlag(short feature, short action, TEHandle te) {
  if (!valid(te)) return 0;
  // Auto-scroll is the only feature known; any other gives 0 and changes nothing.
  if (feature != teFAutoScroll) return 0;
  bool& flag = priv(te).autoScroll;
  // The value before the call is returned, and an action other than set or clear only reads it.
  short old = flag ? 1 : 0;
  if (action == teBitSet) flag = true;
  else if (action == teBitClear) flag = false;
  return old;
}

void TESetAlignment(short just, TEHandle te) {
  // Only stored; lineLeft uses it at the next draw.
  if (valid(te)) (**te).just = just;
}

void TEKey(CharParameter key, TEHandle te) { tb::TEKeyWithModifiers(key, 0, te); }

void tb::TEKeyWithModifiers(CharParameter key, EventModifiers mods, TEHandle te) {
  if (!valid(te)) return;
  PortScope scope(te);
  TERec& r = **te;
  TEPrivate& p = priv(te);
  const unsigned char c = static_cast<unsigned char>(key);
  const bool shift = (mods & shiftKey) != 0;

  // Bytes from 0x80 up go through pending, and text goes in only once TakeKeyByte gives a whole
  // character or stray bytes.
  if (c >= 0x80) {
    // A byte that cannot be part of a character stands for the character
    // of its number, stored as UTF-8 so the text stays valid.
    std::string stray, whole, typed;
    tb::utf8::TakeKeyByte(&p.pending, c, &stray, &whole);
    for (unsigned char b : stray) typed += encode(b);
    typed += whole;
    // With nothing ready the byte stays in pending and nothing is redrawn.
    if (typed.empty()) return;
    typeChar(te, typed);
    return changed(te);
  }
  // Any other key first types out a held partial character, so it lands before the key's own
  // effect.
  flushPending(te);

  auto moveTo = [&](short target) {
    if (shift) {
      // The first shift-move fixes the anchor at the end away from the move: moving left of a
      // selection anchors at selEnd.
      if (p.anchor < 0) p.anchor = (target < r.selStart) ? r.selEnd : r.selStart;
      select(te, p.anchor, target);
    } else {
      p.anchor = -1;
      r.selStart = r.selEnd = target;
    }
  };
  // With a selection, the keys move from its moving end.
  const short moving = (p.anchor >= 0 && p.anchor == r.selStart) ? r.selEnd : r.selStart;
  switch (c) {
    case kBackspaceCharCode:
      // With no selection, Backspace and forward Delete remove one whole character, not one byte.
      if (r.selStart != r.selEnd) deleteSelection(te);
      else if (r.selStart > 0) replaceRange(te, prevBoundary(te, r.selStart), r.selStart, {});
      break;
    case kDeleteCharCode:
      if (r.selStart != r.selEnd) deleteSelection(te);
      else if (r.selStart < r.teLength) replaceRange(te, r.selStart, nextBoundary(te, r.selStart), {});
      break;
    case kLeftArrowCharCode:
      // Without shift, a selection collapses to its near end instead of moving.
      if (!shift && r.selStart != r.selEnd) moveTo(r.selStart);
      else moveTo(prevBoundary(te, shift ? moving : r.selStart));
      break;
    case kRightArrowCharCode:
      if (!shift && r.selStart != r.selEnd) moveTo(r.selEnd);
      else moveTo(nextBoundary(te, shift ? moving : r.selEnd));
      break;
    case kUpArrowCharCode:
    case kDownArrowCharCode: {
      short from = shift ? moving : (c == kUpArrowCharCode ? r.selStart : r.selEnd);
      short line = lineOf(te, from);
      short target;
      // Up from the first line goes to the very start, and down from the caret's last line to the
      // very end.
      if (c == kUpArrowCharCode && line == 0) {
        target = 0;
      } else if (c == kDownArrowCharCode && line >= lastCaretLine(te)) {
        target = r.teLength;
      } else {
        // Otherwise the caret keeps its x, moves one line height, and pointToOffset takes the
        // nearest character there.
        Point pt = offsetToPoint(te, from);
        pt.v = short(pt.v + (c == kUpArrowCharCode ? -r.lineHeight : r.lineHeight));
        target = pointToOffset(te, pt);
      }
      moveTo(target);
      break;
    }
    case kHomeCharCode:
      moveTo(0);
      break;
    case kEndCharCode:
      moveTo(r.teLength);
      break;
    case kReturnCharCode:
      typeChar(te, "\r");
      break;
    case kTabCharCode:
      typeChar(te, "\t");
      break;
    default:
      // Other control characters are dropped with no redraw.
      if (c < 0x20) return;  // other control characters have no text
      typeChar(te, std::string(1, char(c)));
      break;
  }
  changed(te);
}

void TEClick(Point pt, Boolean extend, TEHandle te) {
  if (!valid(te)) return;
  PortScope scope(te);
  TERec& r = **te;
  TEPrivate& p = priv(te);
  flushPending(te);
  const UInt32 now = TickCount();
  short offset = pointToOffset(te, pt);
  // A double-click needs the same offset, within the double-click time and within 4 pixels of the
  // last click; an extending click never counts as one.
  const bool dbl = !extend && r.clickLoc == offset && now - UInt32(r.clickTime) <= GetDblTime() &&
                   std::abs(pt.h - r.selPoint.h) <= 4 && std::abs(pt.v - r.selPoint.v) <= 4;
  short anchorS = offset, anchorE = offset;
  if (dbl) {
    wordAt(te, offset, &anchorS, &anchorE);
    p.wordMode = true;
    p.anchor = -1;
    r.selStart = anchorS;
    r.selEnd = anchorE;
  } else if (extend) {
    // Shift-click keeps an anchor already set; otherwise the end of the selection away from the
    // click becomes it.
    if (p.anchor < 0) p.anchor = offset < r.selStart ? r.selEnd : r.selStart;
    p.wordMode = false;
    select(te, p.anchor, offset);
  } else {
    p.wordMode = false;
    // A plain click sets the anchor where it lands, so a drag extends from there.
    p.anchor = offset;
    r.selStart = r.selEnd = offset;
  }
  r.clickTime = long(now);
  r.clickLoc = offset;
  r.selPoint = pt;
  changed(te);

  // Follow the mouse (in the record's port, current here) while the
  // button is held.
  while (StillDown()) {
    // Runs until the button comes up, reselecting at each mouse position and redrawing only when
    // the selection changes.
    Point m;
    GetMouse(&m);
    short at = pointToOffset(te, m);
    short s = r.selStart, e = r.selEnd;
    if (p.wordMode) {
      short ws, we;
      wordAt(te, at, &ws, &we);
      // In word mode the selection spans both the double-clicked word and the word under the
      // mouse.
      r.selStart = std::min(anchorS, ws);
      r.selEnd = std::max(anchorE, we);
    } else {
      select(te, p.anchor, at);
    }
    if (s != r.selStart || e != r.selEnd) {
      if (p.autoScroll) selView(te);
      redraw(te);
    }
  }
  // A word drag clears the anchor, so the next shift-move picks one anew; after a plain click the
  // anchor stays for shift-clicks.
  if (p.wordMode) p.anchor = -1;
}

void TEIdle(TEHandle te) {
  if (!valid(te)) return;
  TERec& r = **te;
  // Blinks only for an active record with an empty selection.
  if (!r.active || r.selStart != r.selEnd) return;
  const UInt32 now = TickCount();
  // The unsigned difference keeps the interval right when the tick count wraps.
  if (now - UInt32(r.caretTime) < GetCaretTime()) return;
  r.caretTime = long(now);
  r.caretState = r.caretState ? 0 : 1;
  PortScope scope(te);
  Rect c = caretRect(te);
  // Only the caret's rectangle is redrawn, text under it included.
  drawArea(te, c);
}

void TEActivate(TEHandle te) {
  // An active record is left as it is.
  if (!valid(te) || (**te).active) return;
  (**te).active = 1;
  (**te).caretState = 1;
  (**te).caretTime = long(TickCount());
  redraw(te);
}

void TEDeactivate(TEHandle te) {
  if (!valid(te) || !(**te).active) return;
  // Any held partial character is typed before deactivating.
  flushPending(te);
  (**te).active = 0;
  (**te).caretState = 0;
  redraw(te);
}

void TESetSelect(long selStart, long selEnd, TEHandle te) {
  if (!valid(te)) return;
  flushPending(te);
  TERec& r = **te;
  // Each end is clamped into the text and moved back to a character start; the ends may come in
  // either order.
  short a = boundaryAtOrBefore(te, short(std::clamp<long>(selStart, 0, r.teLength)));
  short b = boundaryAtOrBefore(te, short(std::clamp<long>(selEnd, 0, r.teLength)));
  r.selStart = std::min(a, b);
  r.selEnd = std::max(a, b);
  priv(te).anchor = -1;
  r.caretState = 1;
  r.caretTime = long(TickCount());
  // An inactive record shows no selection or caret, so only an active one is redrawn.
  if (r.active) redraw(te);
}

void TEDelete(TEHandle te) {
  if (!valid(te)) return;
  flushPending(te);
  deleteSelection(te);
  changed(te);
}

void TEInsert(const void* text, long length, TEHandle te) {
  if (!valid(te) || !text || length <= 0) return;
  flushPending(te);
  TERec& r = **te;
  // Inserts before the selection without deleting it; both ends then shift by the bytes added, so
  // the same text stays selected.
  const short s = r.selStart, e = r.selEnd;
  const short before = r.teLength;
  // The whole text goes to the cut, which alone sees where a character
  // running past the room ends.
  replaceRange(te, s, s, std::string_view(static_cast<const char*>(text), std::size_t(length)));
  // added is measured from the length, since the cut may keep fewer bytes than given.
  const short added = short(r.teLength - before);
  r.selStart = short(s + added);
  r.selEnd = short(e + added);
  changed(te);
}

void TECopy(TEHandle te) {
  if (!valid(te)) return;
  flushPending(te);
  const TERec& r = **te;
  // An empty selection leaves the clipboard as it was.
  if (r.selStart == r.selEnd) return;
  tb::PutScrapText(std::string_view(reinterpret_cast<const char*>(textOf(te)) + r.selStart,
                                    std::size_t(r.selEnd - r.selStart)));
}

void TECut(TEHandle te) {
  if (!valid(te)) return;
  TECopy(te);
  deleteSelection(te);
  changed(te);
}

void TEPaste(TEHandle te) {
  if (!valid(te)) return;
  flushPending(te);
  std::string text;
  // With no text on the clipboard, nothing changes.
  if (!tb::GetScrapText(&text)) return;
  // Lines end with a carriage return here, whatever the clipboard had.
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CR LF becomes one CR and a lone LF becomes CR: "a\r\nb\nc" pastes as a\rb\rc.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    clean += text[i] == '\n' ? '\r' : text[i];
  }
  TERec& r = **te;
  replaceRange(te, r.selStart, r.selEnd, clean);
  changed(te);
}

short tb::TEBoundaryAtOrBefore(TEHandle te, long offset) {
  if (!valid(te)) return 0;
  return boundaryAtOrBefore(te, short(std::clamp<long>(offset, 0, (**te).teLength)));
}

// Out-of-range lines follow lineStartOf: 0 below, teLength above.
short tb::TELineStart(TEHandle te, short line) { return valid(te) ? lineStartOf(te, line) : 0; }

Point tb::TEOffsetToPoint(TEHandle te, short offset) {
  if (!valid(te)) return Point{0, 0};
  PortScope scope(te);
  // The offset is clamped into the text first.
  return offsetToPoint(te, std::clamp<short>(offset, 0, (**te).teLength));
}

short tb::TEPointToOffset(TEHandle te, Point pt) {
  if (!valid(te)) return 0;
  PortScope scope(te);
  return pointToOffset(te, pt);
}

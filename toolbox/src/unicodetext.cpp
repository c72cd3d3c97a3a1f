// Unicode labels: styles, layouts of UTF-16 text in style runs, measured
// and drawn in the current port through the font layer.
#include "toolbox/unicodetext.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "drawntext_internal.h"
#include "toolbox/fonts.h"
#include "toolbox/textencoding.h"
#include "utf8_internal.h"

// A new style is the system font at 12 points with no color of its own, so drawing in it keeps the
// port's saved foreground color.
struct OpaqueATSUStyle {
  short font = systemFont;
  short size = 12;
  bool hasColor = false;
  RGBColor color{0, 0, 0};
};

// Holds a copy of only the caller's text from offset to offset+length; offset is kept so that
// ranges given later in the caller's buffer positions can be mapped into text.
struct OpaqueATSUTextLayout {
  std::vector<UniChar> text;  // the layout's range only
  UniCharArrayOffset offset = 0;
  // A run holds its style by handle, so a later ATSUSetAttributes on that style changes how the
  // layout draws.
  struct Run {
    UniCharCount length;
    ATSUStyle style;
  };
  std::vector<Run> runs;
};

namespace {

// Registries of live handles: each call checks a handle here before using it, and disposal erases
// it before delete.
std::unordered_set<ATSUStyle>& styles() {
  static std::unordered_set<ATSUStyle> s;
  return s;
}
std::unordered_set<ATSUTextLayout>& layouts() {
  static std::unordered_set<ATSUTextLayout> s;
  return s;
}

// A style disposed while a layout still names it draws as a new style would.
const OpaqueATSUStyle& styleOf(ATSUStyle s) {
  static const OpaqueATSUStyle plain;
  // A null style, which uncovered text gets in a layout with no runs, is never registered and so
  // also falls back to plain.
  return styles().count(s) ? *s : plain;
}

// The port's text settings, put back when done.
class PortText {
 public:
  // With no current port, ok() is false and neither the constructor nor the destructor touches
  // port settings.
  PortText() {
    GetPort(&port_);
    ok_ = port_ != nullptr;
    if (!ok_) return;
    font_ = GetPortTextFont(port_);
    size_ = GetPortTextSize(port_);
    face_ = GetPortTextFace(port_);
    GetForeColor(&fore_);
  }
  ~PortText() {
    if (!ok_) return;
    TextFont(font_);
    TextSize(size_);
    TextFace(face_);
    RGBForeColor(&fore_);
  }
  bool ok() const { return ok_; }
  // The face is always set to plain, and a style without a color draws in the foreground saved at
  // construction, not in the color of the previous piece.
  void use(const OpaqueATSUStyle& s) {
    TextFont(s.font);
    TextSize(s.size);
    TextFace(0);
    RGBForeColor(s.hasColor ? &s.color : &fore_);
  }
  PortText(const PortText&) = delete;
  PortText& operator=(const PortText&) = delete;

 private:
  GrafPtr port_ = nullptr;
  bool ok_ = false;
  short font_ = 0, size_ = 0;
  Style face_ = 0;
  RGBColor fore_{};
};

// A piece of a run: its style and its text as UTF-8.
struct Piece {
  const OpaqueATSUStyle* style;
  std::string utf8;
};

// Collects, with their styles, the parts of each run that overlap the range, as UTF-8. start is a
// position in the caller's buffer: with offset 10 and start 12, from is 2.
OSStatus pieces(ATSUTextLayout l, UniCharArrayOffset start, UniCharCount length, std::vector<Piece>* out) {
  if (!layouts().count(l)) return kATSUInvalidTextLayoutErr;
  const std::size_t n = l->text.size();
  // std::min keeps the subtraction from wrapping when start is below offset; the next line then
  // refuses that case.
  std::size_t from = start == kATSUFromTextBeginning ? 0 : start - std::min<std::size_t>(start, l->offset);
  if (start != kATSUFromTextBeginning && (start < l->offset || from > n)) return kATSUInvalidTextRangeErr;
  std::size_t to = length == kATSUToTextEnd ? n : from + length;
  // to < from catches from + length overflowing.
  if (to > n || to < from) return kATSUInvalidTextRangeErr;
  std::size_t at = 0;
  for (const auto& r : l->runs) {
    // Runs lie end to end from 0, and each is clipped to the range: a run over 3..8 with the range
    // 5..20 gives the text at 5..8, and a run outside the range gives nothing.
    const std::size_t a = std::max(at, from), b = std::min(at + r.length, to);
    if (a < b) out->push_back({&styleOf(r.style), tb::utf8::FromUTF16(l->text.data() + a, b - a)});
    at += r.length;
  }
  return noErr;
}

// Text longer than the font layer takes at once goes in pieces cut on
// character boundaries.
template <typename F>
void inChunks(const std::string& s, F f) {
  for (std::size_t i = 0; i < s.size();) {
    // At least one byte is taken, so the loop always moves forward even when the cut length is 0.
    const std::size_t n = std::max<std::size_t>(1, tb::CharCutLength(std::string_view(s).substr(i), 16384));
    f(s.data() + i, short(n));
    i += n;
  }
}

// Shifts out the 16-bit fraction of a 16.16 value (5.5 gives 5), then clamps it to ±32000 to fit a
// short.
short fixedToPixels(ATSUTextMeasurement v) { return short(std::clamp(v >> 16, -32000, 32000)); }

}  // namespace

OSStatus ATSUCreateStyle(ATSUStyle* style) {
  if (!style) return paramErr;
  *style = new OpaqueATSUStyle;
  styles().insert(*style);
  return noErr;
}

OSStatus ATSUDisposeStyle(ATSUStyle style) {
  if (!styles().erase(style)) return kATSUInvalidStyleErr;
  delete style;
  return noErr;
}

// Tags are applied in order and the first bad one stops the call, so the attributes set before it
// stay set; only font, size and color are accepted.
OSStatus ATSUSetAttributes(ATSUStyle style, ItemCount count, const ATSUAttributeTag tags[], const ByteCount sizes[],
                           const ATSUAttributeValuePtr values[]) {
  if (!styles().count(style)) return kATSUInvalidStyleErr;
  if (count > 0 && (!tags || !sizes || !values)) return paramErr;
  for (ItemCount i = 0; i < count; ++i) {
    if (!values[i]) return kATSUInvalidAttributeValueErr;
    switch (tags[i]) {
      case kATSUFontTag: {
        if (sizes[i] < sizeof(ATSUFontID)) return kATSUInvalidAttributeValueErr;
        ATSUFontID id = *static_cast<const ATSUFontID*>(values[i]);
        // The font is kept as a short, so ids above 0x7FFF are refused.
        if (id > 0x7FFF) return kATSUInvalidFontErr;
        style->font = short(id);
        break;
      }
      case kATSUSizeTag: {
        if (sizes[i] < sizeof(Fixed)) return kATSUInvalidAttributeValueErr;
        Fixed f = *static_cast<const Fixed*>(values[i]);
        // Sizes from 1 to 512 points are accepted and rounded to the nearest point: 12.5
        // (0x000C8000) becomes 13.
        if (f < (1 << 16) || f > (512 << 16)) return kATSUInvalidAttributeValueErr;
        style->size = short((f + 0x8000) >> 16);
        break;
      }
      case kATSUColorTag:
        if (sizes[i] < sizeof(RGBColor)) return kATSUInvalidAttributeValueErr;
        style->color = *static_cast<const RGBColor*>(values[i]);
        style->hasColor = true;
        break;
      default:
        return kATSUInvalidAttributeTagErr;
    }
  }
  return noErr;
}

OSStatus ATSUFindFontFromName(const void* name, ByteCount length, FontNameCode, FontPlatformCode, FontScriptCode,
                              FontLanguageCode, ATSUFontID* font) {
  if (!font || (!name && length)) return paramErr;
  *font = 0;
  // From here on, every failure leaves *font at 0.
  if (length == 0 || length > 255) return kATSUInvalidFontErr;
  Str255 p;
  p[0] = UInt8(length);
  std::copy_n(static_cast<const unsigned char*>(name), length, p + 1);
  short num = 0;
  GetFNum(p, &num);
  // The lookup's name is rebuilt as a Pascal string in p, so it can be compared byte for byte with
  // the system font's name.
  if (num == 0) {
    // Font number 0 is also the answer for an unknown name: only the
    // system font's own name means it.
    Str255 sys;
    GetFontName(0, sys);
    if (!std::equal(p, p + p[0] + 1, sys)) return kATSUInvalidFontErr;
  }
  *font = ATSUFontID(UInt16(num));
  return noErr;
}

OSStatus ATSUCreateTextLayoutWithTextPtr(ConstUniCharArrayPtr text, UniCharArrayOffset offset, UniCharCount length,
                                         UniCharCount totalLength, ItemCount numberOfRuns,
                                         const UniCharCount runLengths[], ATSUStyle styleList[],
                                         ATSUTextLayout* layout) {
  if (!layout) return paramErr;
  *layout = nullptr;
  // offset is checked against totalLength before the subtraction, so totalLength - offset cannot
  // wrap.
  if ((!text && totalLength) || offset > totalLength || length > totalLength - offset) return kATSUInvalidTextRangeErr;
  if (numberOfRuns > 0 && (!runLengths || !styleList)) return paramErr;
  auto l = new OpaqueATSUTextLayout;
  if (length) l->text.assign(text + offset, text + offset + length);
  l->offset = offset;
  UniCharCount covered = 0;
  for (ItemCount i = 0; i < numberOfRuns && covered < length; ++i) {
    // kATSUToTextEnd takes what is left, and a longer run is cut short: length 10 with runs 4 and
    // 20 gives runs of 4 and 6, and further runs are dropped.
    UniCharCount n = runLengths[i] == kATSUToTextEnd ? length - covered : std::min(runLengths[i], length - covered);
    // An unknown style frees the half-built layout, so nothing is registered and *layout stays
    // null.
    if (!styles().count(styleList[i])) {
      delete l;
      return kATSUInvalidStyleErr;
    }
    l->runs.push_back({n, styleList[i]});
    covered += n;
  }
  // Text the runs leave out takes the last run's style (or a plain one).
  if (covered < length) l->runs.push_back({length - covered, l->runs.empty() ? nullptr : l->runs.back().style});
  layouts().insert(l);
  *layout = l;
  return noErr;
}

OSStatus ATSUDisposeTextLayout(ATSUTextLayout layout) {
  if (!layouts().erase(layout)) return kATSUInvalidTextLayoutErr;
  delete layout;
  return noErr;
}

// Draws piece by piece; each DrawText moves the pen on, so the pieces follow one another. The
// port's text settings are restored when pt goes out of scope.
OSStatus ATSUDrawText(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length, ATSUTextMeasurement x,
                      ATSUTextMeasurement y) {
  std::vector<Piece> ps;
  // A bad layout or range fails before the port is read or changed.
  if (OSStatus err = pieces(layout, start, length, &ps)) return err;
  PortText pt;
  if (!pt.ok()) return paramErr;
  // Unless both coordinates are given, drawing starts at the current pen.
  if (x != kATSUUseGrafPortPenLoc && y != kATSUUseGrafPortPenLoc) MoveTo(fixedToPixels(x), fixedToPixels(y));
  tb::detail::DefaultTextScope tag(tb::TextSource::kUnicodeText, nullptr);
  for (const Piece& p : ps) {
    pt.use(*p.style);
    inChunks(p.utf8, [](const char* s, short n) { DrawText(s, 0, n); });
  }
  return noErr;
}

// Measures without drawing: the width is the sum of TextWidth over all pieces, and the height runs
// from the largest ascent to the largest descent of any piece's font.
OSStatus ATSUMeasureTextImage(ATSUTextLayout layout, UniCharArrayOffset start, UniCharCount length,
                              ATSUTextMeasurement x, ATSUTextMeasurement y, Rect* image) {
  if (!image) return paramErr;
  std::vector<Piece> ps;
  if (OSStatus err = pieces(layout, start, length, &ps)) return err;
  PortText pt;
  if (!pt.ok()) return paramErr;
  Point pen{0, 0};
  // Either coordinate passed as kATSUUseGrafPortPenLoc is taken from the pen on its own, while the
  // other keeps the given value.
  if (x == kATSUUseGrafPortPenLoc || y == kATSUUseGrafPortPenLoc) GetPen(&pen);
  const int left = x == kATSUUseGrafPortPenLoc ? pen.h : fixedToPixels(x);
  const int base = y == kATSUUseGrafPortPenLoc ? pen.v : fixedToPixels(y);
  int width = 0, ascent = 0, descent = 0;
  for (const Piece& p : ps) {
    pt.use(*p.style);
    FontInfo fi;
    GetFontInfo(&fi);
    ascent = std::max<int>(ascent, fi.ascent);
    descent = std::max<int>(descent, fi.descent);
    inChunks(p.utf8, [&](const char* s, short n) { width += TextWidth(s, 0, n); });
  }
  // Each edge is clamped to ±32000: baseline 100, ascent 12, descent 3, left 10 and width 50 give
  // top 88, left 10, bottom 103 and right 60.
  auto c = [](int v) { return short(std::clamp(v, -32000, 32000)); };
  *image = Rect{c(base - ascent), c(left), c(base + descent), c(left + width)};
  return noErr;
}

// Script Manager: variables from the system language, and the byte types
// and word breaks of UTF-8 text.
#include "toolbox/script.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/bundle.h"
#include "toolbox/fonts.h"
#include "utf8_internal.h"

namespace {

// One row of the language table: the base language code before any region, its language number and
// its script.
struct LangInfo {
  const char* code;
  LangCode lang;
  ScriptCode script;
};

// Rows are searched in order and the first match wins, so when GetScriptVariable looks a language
// up by script it gets that script's first row: smRoman gives 0 ("en"), smArabic 12 ("ar"),
// smCentralEuroRoman 18 ("hr"). "no", "nb" and "nn" share number 9, and Chinese has no row because
// its number depends on the region.
constexpr LangInfo kLanguages[] = {
    {"en", 0, smRoman},      {"fr", 1, smRoman},        {"de", 2, smRoman},
    {"it", 3, smRoman},      {"nl", 4, smRoman},        {"sv", 5, smRoman},
    {"es", 6, smRoman},      {"da", 7, smRoman},        {"pt", 8, smRoman},
    {"no", 9, smRoman},      {"nb", 9, smRoman},        {"nn", 9, smRoman},
    {"he", 10, smHebrew},    {"ja", 11, smJapanese},    {"ar", 12, smArabic},
    {"fi", 13, smRoman},     {"el", 14, smGreek},       {"is", 15, smRoman},
    {"mt", 16, smRoman},     {"tr", 17, smRoman},       {"hr", 18, smCentralEuroRoman},
    {"ur", 20, smArabic},    {"hi", 21, smDevanagari},  {"th", 22, smThai},
    {"ko", 23, smKorean},    {"lt", 24, smCentralEuroRoman}, {"pl", 25, smCentralEuroRoman},
    {"hu", 26, smCentralEuroRoman}, {"et", 27, smCentralEuroRoman}, {"lv", 28, smCentralEuroRoman},
    {"fa", 31, smArabic},    {"ru", 32, smCyrillic},    {"ro", 37, smCentralEuroRoman},
    {"cs", 38, smCentralEuroRoman}, {"sk", 39, smCentralEuroRoman}, {"sl", 40, smCentralEuroRoman},
    {"id", 81, smRoman},
};

constexpr LangCode kTradChinese = 19;
constexpr LangCode kSimpChinese = 33;

// The region is everything after the first '_': "zh_TW" gives true, while "zh_Hant_TW" gives
// "Hant_TW" and "zh" has no region, so both count as simplified.
bool traditionalChineseRegion(const std::string& language) {
  auto sep = language.find('_');
  if (sep == std::string::npos) return false;
  std::string region = language.substr(sep + 1);
  return region == "TW" || region == "HK" || region == "MO";
}

// Cuts at the first '_'; with none, find gives npos and the whole string is kept ("pt_BR" gives
// "pt", "pt" stays "pt").
std::string baseLanguage(const std::string& language) { return language.substr(0, language.find('_')); }

// Font numbers stored per script by SetScriptVariable, always keyed by a concrete script; the
// function-local static is built on first use.
struct Fonts {
  std::map<SInt16, long> sysFond, appFond;
};
Fonts& fonts() {
  static Fonts f;
  return f;
}

// smSystemScript and smCurrentScript both become the script of the system language, so a value
// stored through either can be read back through that concrete script as well.
SInt16 concreteScript(SInt16 script) {
  if (script == smSystemScript || script == smCurrentScript) return tb::ScriptOfLanguage(tb::SystemLanguage());
  return script;
}

}  // namespace

// Matching is exact and case-sensitive; an unknown base gives 0, the same number as "en".
LangCode tb::LanguageCodeOf(const std::string& language) {
  std::string base = baseLanguage(language);
  if (base == "zh") return traditionalChineseRegion(language) ? kTradChinese : kSimpChinese;
  for (const LangInfo& l : kLanguages)
    if (base == l.code) return l.lang;
  return 0;
}

// Unknown languages fall back to smRoman.
ScriptCode tb::ScriptOfLanguage(const std::string& language) {
  std::string base = baseLanguage(language);
  if (base == "zh") return traditionalChineseRegion(language) ? smTradChinese : smSimpChinese;
  for (const LangInfo& l : kLanguages)
    if (base == l.code) return l.script;
  return smRoman;
}

long GetScriptVariable(SInt16 script, SInt16 selector) {
  SInt16 s = concreteScript(script);
  switch (selector) {
    case smScriptLang:
      // The system script answers with the system language itself: with "fr_FR" as the system
      // language, smRoman gives 1, not the table's first Roman row (0).
      if (s == concreteScript(smSystemScript)) return tb::LanguageCodeOf(tb::SystemLanguage());
      for (const LangInfo& l : kLanguages)
        if (l.script == s) return l.lang;
      // The Chinese scripts have no table row, so they are matched here; any other script without
      // a row gives 0.
      return s == smTradChinese ? kTradChinese : s == smSimpChinese ? kSimpChinese : 0;
    case smScriptSysFond: {
      auto it = fonts().sysFond.find(s);
      // An unset system font is 0, while an unset application font on the next selector is 1.
      return it == fonts().sysFond.end() ? 0 : it->second;
    }
    case smScriptAppFond: {
      auto it = fonts().appFond.find(s);
      return it == fonts().appFond.end() ? 1 : it->second;
    }
    default:
      return 0;
  }
}

// Only the two font selectors can be written; any other selector changes nothing and returns
// paramErr.
OSErr SetScriptVariable(SInt16 script, SInt16 selector, long value) {
  SInt16 s = concreteScript(script);
  if (selector == smScriptSysFond) {
    fonts().sysFond[s] = value;
    return noErr;
  }
  if (selector == smScriptAppFond) {
    fonts().appFond[s] = value;
    return noErr;
  }
  return paramErr;
}

long GetScriptManagerVariable(SInt16 selector) {
  // The system and keyboard scripts both follow the system language; every other selector gives 0.
  if (selector == smSysScript || selector == smKeyScript) return tb::ScriptOfLanguage(tb::SystemLanguage());
  return 0;
}

// ---------------------------------------------------------------------------
// Byte types and word breaks on UTF-8.

namespace {

using tb::utf8::Decode;

// Characters that a line may be cut before and after, as the CJK scripts
// break between any two of them.
bool isCJK(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Only space and tab count, so a newline is neither blank nor a break point of its own.
bool isBlank(char32_t c) { return c == ' ' || c == '\t'; }

// Where each character of text[0..len) starts; a byte that is no valid
// sequence is a character of its own.
struct Chars {
  // Holds one entry more than code, so character j spans start[j] up to start[j + 1].
  std::vector<std::size_t> start;  // start offsets, then len
  std::vector<char32_t> code;
};

// Steps through the text by the length Decode reports for each character, and ends by appending
// len.
Chars charsOf(const unsigned char* t, std::size_t len) {
  Chars c;
  for (std::size_t i = 0; i < len;) {
    auto [cp, n] = Decode(t, len, i);
    c.start.push_back(i);
    c.code.push_back(cp);
    i += n;
  }
  c.start.push_back(len);
  return c;
}

// What a Japanese line may not start with: closing brackets and quotes,
// the stops and marks that follow a word, the iteration marks, the long
// vowel mark and the small kana.
bool noLineStart(char32_t c) {
  static constexpr std::u32string_view kClosers =
      U")]},.:;?!%\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\uFF09\uFF3D\uFF5D\u300D\u300F"
      U"\u3011\u3015\u3009\u300B\u3017\u3019\u301F\u2019\u201D\u2026\u2025\u30FC\u309D\u309E\u30FD\u30FE"
      U"\u3005\u303B\u30A0\u301C\uFF05\uFF61\uFF63\uFF64\uFF65\uFF70\u203C\u2047\u2048\u2049";
  // Small hiragana and katakana: ぁぃぅぇぉっゃゅょゎゕゖ, ァィゥェォッャュョヮヵヶ, ㇰ-ㇿ, ｧ-ｯ.
  static constexpr std::u32string_view kSmallKana =
      U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096"
      U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6";
  // Besides the two lists, the ranges 0x31F0–0x31FF and 0xFF67–0xFF6F hold the remaining small
  // kana named above.
  return kClosers.find(c) != std::u32string_view::npos || kSmallKana.find(c) != std::u32string_view::npos ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF67 && c <= 0xFF6F);
}

// What a line may not end with: opening brackets and quotes.
bool noLineEnd(char32_t c) {
  static constexpr std::u32string_view kOpeners =
      U"([{\uFF08\uFF3B\uFF5B\u300C\u300E\u3010\u3014\u3008\u300A\u3016\u3018\u301D\u2018\u201C\uFF62";
  return kOpeners.find(c) != std::u32string_view::npos;
}

// Break rule between two characters (line rule): after blanks and around
// CJK characters, but never before what may not start a line nor after
// what may not end one.
bool lineBreakBetween(char32_t before, char32_t after) {
  // The prohibitions are tested first, so they override the CJK rule: between 'a' and U+3002 there
  // is no break even though U+3002 is CJK. Breaks fall after blanks, never before them: in "a b"
  // the break is before 'b'.
  if (isBlank(after) || noLineStart(after) || noLineEnd(before)) return false;
  return isBlank(before) || isCJK(before) || isCJK(after);
}

// The class of a character for the word-selection rule.
int selectClass(char32_t c) { return isBlank(c) ? 0 : isCJK(c) ? 2 : 1; }

}  // namespace

// Walks from the start of the text to the character holding textOffset: in "aé" (bytes 61 C3 A9),
// offset 1 is smFirstByte and offset 2 is smLastByte; a middle byte of a three-byte character is
// smMiddleByte. An offset outside the text gives smSingleByte.
short CharacterByteType(const void* textBuf, short textOffset, ScriptCode, std::size_t textLength) {
  if (!textBuf || textOffset < 0 || std::size_t(textOffset) >= textLength) return smSingleByte;
  const auto* t = static_cast<const unsigned char*>(textBuf);
  const std::size_t off = std::size_t(textOffset);
  std::size_t i = 0;
  for (;;) {
    const std::size_t n = Decode(t, textLength, i).second;
    if (i + n > off) {
      if (n == 1) return smSingleByte;
      if (off == i) return smFirstByte;
      return off == i + n - 1 ? smLastByte : smMiddleByte;
    }
    i += n;
  }
}

// Without a length, the text is measured only as far as the character at textOffset can reach:
// offset 5 gives a length of at most 9.
short CharacterByteType(const void* textBuf, short textOffset, ScriptCode script) {
  if (!textBuf || textOffset < 0) return smSingleByte;
  // The text ends at its NUL; a character holds at most three bytes past its first.
  const std::size_t off = std::size_t(textOffset);
  // The terminating NUL is a single byte.
  if (static_cast<const char*>(textBuf)[off] == '\0') return smSingleByte;
  return CharacterByteType(textBuf, textOffset, script,
                           off + 1 + strnlen(static_cast<const char*>(textBuf) + off + 1, 3));
}

short CharByte(const void* textBuf, short textOffset) { return CharacterByteType(textBuf, textOffset, smSystemScript); }

// Does nothing: the keyboard script that GetScriptManagerVariable reports always follows the
// system language.
void KeyScript(short) {}

bool tb::IsLineBreakBetween(char32_t before, char32_t after) { return lineBreakBetween(before, after); }

// Decodes from the start up to pos; if pos falls inside a character, i steps past it. In "aé", pos
// 2 lands on 3, so there is no break. Positions 0 and len are never breaks.
bool tb::IsLineBreakAt(const unsigned char* t, std::size_t len, std::size_t pos) {
  if (!t || pos == 0 || pos >= len) return false;
  // The characters either side of pos; pos inside a character is no break.
  std::size_t i = 0;
  char32_t before = 0;
  while (i < pos) {
    auto [cp, n] = Decode(t, len, i);
    before = cp;
    i += n;
  }
  if (i != pos) return false;
  return lineBreakBetween(before, Decode(t, len, pos).first);
}

// Only offsets[0] is filled, with the byte range of the word around offset; the other two pairs
// stay zero. With breaks set, the line rule decides; without it, a run of blanks or a run of other
// characters is one word, and each CJK character is a word alone.
void FindWordBreaks(const void* textPtr, short textLength, short offset, Boolean leadingEdge, BreakTablePtr breaks,
                    OffsetTable offsets, ScriptCode) {
  if (!offsets) return;
  for (int k = 0; k < 3; ++k) offsets[k] = OffPair{0, 0};
  if (!textPtr || textLength <= 0) return;
  const auto* t = static_cast<const unsigned char*>(textPtr);
  const Chars c = charsOf(t, std::size_t(textLength));
  const std::size_t count = c.code.size();
  // The character that holds offset (or the one before it).
  std::size_t at = std::size_t(std::clamp<int>(offset, 0, textLength));
  // upper_bound over the starts (leaving out the trailing len) minus one gives the last character
  // starting at or before at. For at == len, this is the last character.
  std::size_t k = std::size_t(std::upper_bound(c.start.begin(), c.start.end() - 1, at) - c.start.begin()) - 1;
  // A trailing-edge offset at a character's start belongs to the character before it. In "ab cd"
  // at offset 2, the leading edge selects " " (2..3) and the trailing edge selects "ab" (0..2).
  if (!leadingEdge && c.start[k] == at && k > 0) --k;
  if (k >= count) k = count - 1;
  auto breakBefore = [&](std::size_t j) {  // between character j-1 and j
    if (breaks) return lineBreakBetween(c.code[j - 1], c.code[j]);
    const int a = selectClass(c.code[j - 1]), b = selectClass(c.code[j]);
    return a != b || a == 2;
  };
  std::size_t first = k, last = k + 1;
  while (first > 0 && !breakBefore(first)) --first;
  while (last < count && !breakBefore(last)) ++last;
  offsets[0] = OffPair{short(c.start[first]), short(c.start[last])};
}

// Fits the characters from textStart into *textWidth, a Fixed pixel width. A nonzero *textOffset
// on entry marks a run that may be cut inside a word as a last resort.
StyledLineBreakCode StyledLineBreak(const void* textPtr, long textLen, long textStart, long textEnd, long,
                                    Fixed* textWidth, long* textOffset) {
  // Bad arguments or an empty range report overflow at textStart.
  if (!textPtr || !textWidth || !textOffset || textLen <= 0 || textStart < 0 || textStart >= textEnd) {
    if (textOffset) *textOffset = textStart;
    return smBreakOverflow;
  }
  textEnd = std::min(textEnd, textLen);
  if (textStart >= textEnd) {
    *textOffset = textStart;
    return smBreakOverflow;
  }
  const bool startsLine = *textOffset != 0;
  const auto* t = static_cast<const unsigned char*>(textPtr);
  const std::size_t len = std::size_t(textLen);
  const Fixed room = *textWidth;
  Fixed used = 0;
  // Zero means no break point yet; a break exactly at textStart is never recorded, because a break
  // needs a character before it.
  std::size_t lastBreak = 0;  // 0: none yet
  std::size_t fitEnd = std::size_t(textStart);
  char32_t prev = 0;
  for (std::size_t i = std::size_t(textStart); i < std::size_t(textEnd);) {
    auto [cp, n] = Decode(t, len, i);
    if (i > std::size_t(textStart) && lineBreakBetween(prev, cp)) lastBreak = i;
    // Each character is measured alone, and its pixel width is shifted into 16.16 Fixed.
    const Fixed cw = Fixed(TextWidth(t + i, 0, short(n))) << 16;
    // Blanks never overflow, so trailing spaces may hang past the edge. With 3-pixel characters
    // and 10 pixels of room, "ab cd" reaches 9 after the blank, 'c' would make 12, and the result
    // is smBreakWord at 3.
    if (!isBlank(cp) && used + cw > room) {
      if (lastBreak) {
        *textOffset = long(lastBreak);
        return smBreakWord;
      }
      // With no break point in a run that may not be cut, nothing of it goes on this line.
      if (!startsLine) {
        *textOffset = textStart;
        return smBreakWord;
      }
      *textOffset = long(fitEnd > std::size_t(textStart) ? fitEnd : i + n);
      return smBreakChar;
    }
    used += cw;
    i += n;
    fitEnd = i;
    prev = cp;
  }
  *textWidth = room - used;
  *textOffset = textEnd;
  // Everything fitted: *textWidth now holds the room that is left.
  return smBreakOverflow;
}

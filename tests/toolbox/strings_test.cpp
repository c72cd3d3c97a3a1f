// Strings and script text utilities: text encodings and CFString
// conversions under every encoding number the programs pass, cuts on
// character boundaries, titles and menu texts from strings,
// byte types and word breaks of UTF-8 text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "toolbox/cfstring.h"
#include "toolbox/dialogs.h"
#include "toolbox/fonts.h"
#include "toolbox/memory.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/script.h"
#include "toolbox/textedit.h"
#include "toolbox/textencoding.h"
#include "toolbox/windows.h"
#include "toolbox_fixture.h"

namespace {

using testsupport::PStr;

// "Aé日本😀" and a stray continuation byte: 1, 2, 3, 3, 4 and 1 bytes.
const std::string kMixed = "A\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x98\x80\x80";

// What the names table of the programs' tests does not reach: strings
// take the same conversions, a character written as a near one (a yen
// sign as a backslash) counts as one the encoding cannot hold, UTF-8 and
// the system encoding keep every byte, other encodings are refused.
TEST(TextEncodingTest, StringsConvertAndRefuseAsTheService) {
  const std::string sjis = "\x93\xFA\x96\x7B", nihongo = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
  CFStringRef s = CFStringCreateWithPascalString(nullptr, PStr(sjis), kCFStringEncodingMacJapanese);
  EXPECT_EQ(tb::CFStringText(s), nihongo);
  Str255 p;
  EXPECT_TRUE(CFStringGetPascalString(s, p, sizeof p, kCFStringEncodingMacJapanese));
  EXPECT_EQ(pstr::str(p), sjis);
  char c[8] = "x";
  EXPECT_FALSE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingMacRoman));
  EXPECT_EQ(c[0], '\0');
  CFRelease(s);
  std::string out = "untouched";
  EXPECT_FALSE(tb::TextToEncoding("\xC2\xA5", kTextEncodingMacJapanese, &out));
  EXPECT_EQ(out, "untouched");
  // A converter that takes bytes before it refuses them (Korean A2 E8) loses nothing after them.
  EXPECT_EQ(tb::ConvertFromEncoding("Job \xA2\xE8Z", kTextEncodingMacKorean), "Job \xEF\xBF\xBDZ");
  EXPECT_EQ(tb::ConvertFromEncoding("\xA2\xE8", kTextEncodingMacKorean), "\xEF\xBF\xBD");
  for (CFStringEncoding e : {CFStringEncoding(kCFStringEncodingUTF8), CFStringGetSystemEncoding()}) {
    CFStringRef k = CFStringCreateWithCString(nullptr, kMixed.c_str(), e);
    EXPECT_TRUE(CFStringGetPascalString(k, p, sizeof p, e));
    EXPECT_EQ(pstr::str(p), kMixed);
    CFRelease(k);
  }
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "x", 0x0500), nullptr);
  EXPECT_EQ(CFStringCreateWithCString(nullptr, kMixed.c_str(), kCFStringEncodingASCII), nullptr);
  CFStringRef ascii = CFStringCreateWithCString(nullptr, "plain", kCFStringEncodingASCII);
  EXPECT_FALSE(CFStringGetCString(ascii, c, sizeof c, 0x0500));
  CFRelease(ascii);
}

// A cut at a byte limit never splits a character of the encoding in use;
// a byte that starts no character is one of its own, so a text that fits
// stays whole. Every bounded copy of a text cuts by the same rule: the
// Pascal-string helpers and the C-string copy at any room, and at their
// fixed rooms (255 bytes, 32,767 for a text record) the C-to-Pascal copy,
// a dialog item's text and a text record's, each given the row's text
// behind a run of ASCII that brings its limit to the row's.
TEST(TextEncodingTest, CutsFallOnCharacterBoundaries) {
  testsupport::Canvas canvas(100, 20);
  const std::string aez = "a\xC3\xA9z\xE2\x82\xAC";  // a é z €
  const std::string aej = "a\xC3\xA9\xE6\x97\xA5";   // a é 日
  const std::string junk = "\x80\x80\x80\x80\x80";
  const std::string sjis = "\x93\xFA\x96\x7B.txt";  // two CJK characters in the Japanese encoding
  const std::string meme = "\x83\x81\x83\x81";      // trail bytes that are lead bytes too
  const TextEncoding u8 = kCFStringEncodingUTF8, jp = kTextEncodingMacJapanese, tw = kTextEncodingMacChineseTrad,
                     kr = kTextEncodingMacKorean, cn = kTextEncodingMacChineseSimp, roman = kTextEncodingMacRoman;
  struct Case {
    std::string text;
    std::size_t max;
    TextEncoding encoding;
    std::size_t want;
  } cases[] = {
      // clang-format off
      {aez, 100, u8, 7}, {aez, 2, u8, 1}, {aez, 3, u8, 3}, {aez, 5, u8, 4}, {aez, 6, u8, 4}, {aej, 1, u8, 1},
      {aej, 2, u8, 1}, {aej, 5, u8, 3}, {aej, 0, u8, 0}, {junk, 2, u8, 2}, {"a\xF0\x9F\x98\x80", 4, u8, 1},  // 😀
      // Malformed: a lead byte at the end, or before a byte that cannot
      // follow it, an over-long form, a surrogate, each byte alone.
      {"a\xC3", 2, u8, 2}, {"a\xC3", 1, u8, 1}, {"a\xC3\x62", 2, u8, 2}, {"\xE6\x97z", 2, u8, 2},
      {"\xE0\x80\x80", 2, u8, 2}, {"\xED\xA0\x80", 1, u8, 1},
      // The two-byte encodings ("\x82\xA0" is あ), a lead byte before a byte
      // that cannot end its character standing alone; UTF-8 whatever the
      // encoding.
      {aej, 5, jp, 3}, {sjis, 3, jp, 2}, {sjis, 5, jp, 5}, {sjis, 3, roman, 3}, {meme, 3, jp, 2}, {meme, 1, jp, 0},
      {"\x82\xA0\x82\xA0", 3, jp, 2}, {"\x82 x", 1, jp, 1}, {"a\x82", 2, jp, 2}, {"\xA4\xA4\xA4\xE5", 3, tw, 2},
      {"\xA4\x80", 1, tw, 1}, {"\xC7\xD1\xB1\xDB", 3, kr, 2}, {"\xC7\x5B", 1, kr, 1}, {"\xD6\xD0\xCE\xC4", 3, cn, 2},
      {"Caf\x8E", 3, roman, 3},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max << " " << c.encoding << " " << testing::PrintToString(c.text));
    EXPECT_EQ(tb::CharCutLength(c.text, c.max, c.encoding), c.want);
    EXPECT_EQ(tb::CharPrefix(c.text, c.max, c.encoding).size(), c.want);
    if (c.encoding != u8) continue;
    const std::string want = c.text.substr(0, c.want);
    Str255 p, whole;
    char out[256];
    pstr::set(p, c.max + 1, c.text);
    EXPECT_EQ(pstr::str(p), want);
    pstr::set(whole, sizeof whole, c.text);
    pstr::copy(p, c.max + 1, whole);
    EXPECT_EQ(pstr::str(p), want);
    pstr::toC(out, c.max + 1, whole);
    EXPECT_EQ(std::string(out), want);
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(tb::CopyCutText(out, c.max + 1, c.text), c.want);
    EXPECT_EQ(std::string(out), want);
    const std::string pad(255 - c.max, 'x');
    CopyCStringToPascal((pad + c.text).c_str(), p);
    EXPECT_EQ(pstr::str(p), pad + want);
    Handle item = nullptr;
    PtrToHand((pad + c.text).data(), &item, Size(pad.size() + c.text.size()));
    GetDialogItemText(item, p);
    EXPECT_EQ(pstr::str(p), pad + want);
    DisposeHandle(item);
    Rect r{0, 0, 20, 100};
    TEHandle te = TENew(&r, &r);
    const std::string long_ = std::string(32767 - c.max, 'x') + c.text;
    TESetText(long_.data(), long(long_.size()), te);
    EXPECT_EQ(std::size_t((**te).teLength), 32767 - c.max + c.want);
    TEDispose(te);
  }
  EXPECT_EQ(tb::CopyCutText(nullptr, 4, "abc"), 0u);
  EXPECT_EQ(tb::CharByteCount(aez, 1), 2u);
  EXPECT_EQ(tb::CharByteCount(aez, 4), 3u);
  EXPECT_EQ(tb::CharByteCount(junk, 0), 1u);
  EXPECT_EQ(tb::CharByteCount(sjis, 2, jp), 2u);
  EXPECT_EQ(tb::CharByteCount("\x93", 0, jp), 1u);   // cut short by the end
  EXPECT_EQ(tb::CharByteCount("\x93 ", 0, jp), 1u);  // before a byte that cannot end it
  EXPECT_EQ(tb::CharByteCount(aez, 9), 0u);
}

// A name given to a box that takes any name, and a name shown or saved:
// no control character, no direction mark, no stray byte; what the
// encoding cannot hold is "_", and named when a name is refused for it.
TEST(TextEncodingTest, NamesLoseWhatMisleadsAndWhatTheEncodingCannotHold) {
  struct Case {
    std::string text;
    TextEncoding encoding;
    std::string sent, plain, unheld;
  } cases[] = {
      {"Caf\xC3\xA9.prn", kTextEncodingMacRoman, "Caf\x8E.prn", "Caf\xC3\xA9.prn", ""},
      {"Caf\xC3\xA9.prn", kTextEncodingMacJapanese, "Caf_.prn", "Caf\xC3\xA9.prn", "\xC3\xA9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.prn", kTextEncodingMacJapanese, "\x93\xFA\x96\x7B.prn", "\xE6\x97\xA5\xE6\x9C\xAC.prn",
       ""},
      {"a\033b\001\177\r\n.prn", kTextEncodingMacRoman, "a_b____.prn", "a_b____.prn", ""},
      {"\xE2\x80\xAEtxt_exe.prn", kCFStringEncodingUTF8, "_txt_exe.prn", "_txt_exe.prn", ""},
      {"x\xC2\x85\xE2\x81\xA6y\xF0\x9F\x98\x80\x80", kTextEncodingMacRoman, "x__y__", "x__y\xF0\x9F\x98\x80_",
       "\xC2\x85"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(tb::NameToEncoding(c.text, c.encoding), c.sent);
    EXPECT_EQ(tb::PlainName(c.text), c.plain);
    EXPECT_EQ(tb::FirstUnheldChar(c.text, c.encoding), c.unheld);
  }
}

TEST(CFStringTest, CharactersLengthsAndCuts) {
  CFStringRef s = CFStringCreateWithCString(nullptr, kMixed.c_str(), kCFStringEncodingUTF8);
  // A, é, 日, 本, the surrogate pair of 😀, and U+FFFD for the stray byte.
  const std::vector<UniChar> want = {0x41, 0xE9, 0x65E5, 0x672C, 0xD83D, 0xDE00, 0xFFFD};
  ASSERT_EQ(CFStringGetLength(s), CFIndex(want.size()));
  std::vector<UniChar> got(want.size() + 2, 0x1234);
  CFStringGetCharacters(s, CFRangeMake(0, CFIndex(want.size())), got.data());
  EXPECT_EQ(std::vector<UniChar>(got.begin(), got.begin() + long(want.size())), want);
  EXPECT_EQ(got[want.size()], 0x1234);  // nothing written past the range
  CFStringGetCharacters(s, CFRangeMake(5, 10), got.data());  // clipped to the string
  EXPECT_EQ(got[0], 0xDE00);
  EXPECT_EQ(got[1], 0xFFFD);
  EXPECT_EQ(got[2], 0x65E5);  // left as it was

  // From characters: the same text, the stray byte now U+FFFD; an unpaired
  // surrogate becomes U+FFFD too.
  CFStringRef u = CFStringCreateWithCharacters(nullptr, want.data(), CFIndex(want.size()));
  EXPECT_EQ(tb::CFStringText(u), kMixed.substr(0, kMixed.size() - 1) + "\xEF\xBF\xBD");
  const UniChar lone[] = {0x41, 0xD800, 0x42};
  CFStringRef l = CFStringCreateWithCharacters(nullptr, lone, 3);
  EXPECT_EQ(tb::CFStringText(l), "A\xEF\xBF\xBD" "B");

  // Cuts never split a character: 4 bytes of room hold "Aé" (3 bytes).
  char c[5];
  EXPECT_FALSE(CFStringGetCString(s, c, sizeof c, kCFStringEncodingUTF8));
  EXPECT_EQ(std::string(c), "A\xC3\xA9");
  unsigned char p[6];
  EXPECT_FALSE(CFStringGetPascalString(s, p, sizeof p, kCFStringEncodingUTF8));
  EXPECT_EQ(pstr::str(p), "A\xC3\xA9");
  // A Pascal string never takes more than 255 bytes.
  CFStringRef big = tb::NewCFString(std::string(300, 'x'));
  std::vector<unsigned char> wide(400);
  EXPECT_FALSE(CFStringGetPascalString(big, wide.data(), CFIndex(wide.size()), kCFStringEncodingUTF8));
  EXPECT_EQ(wide[0], 255);

  // UTF-16 bytes with a byte-order mark.
  const UniChar bom[] = {0xFEFF, 0x65E5, 0x0041};
  CFStringRef b = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bom), sizeof bom,
                                          kCFStringEncodingUnicode, true);
  EXPECT_EQ(tb::CFStringText(b), "\xE6\x97\xA5" "A");

  // Compare by units, case folding on request.
  CFStringRef a1 = CFSTR("apple"), a2 = CFStringCreateWithCString(nullptr, "Apple", 0);
  EXPECT_EQ(CFStringCompare(a1, a2, 0), kCFCompareGreaterThan);
  EXPECT_EQ(CFStringCompare(a1, a2, kCFCompareCaseInsensitive), kCFCompareEqualTo);
  for (CFStringRef r : {s, u, l, big, b, a2}) CFRelease(r);
}

TEST(CFStringTest, WindowTitlesAndMenuTextsFromStrings) {
  tb::ResetMenus();
  Rect r{100, 100, 200, 300};
  WindowRef w = NewCWindow(nullptr, &r, PStr(""), true, documentProc, kFirstWindowOfClass, true, 0);
  CFStringRef title = CFStringCreateWithCString(nullptr, "\xE4\xBF\x9D\xE7\x95\x99 jobs", kCFStringEncodingMacJapanese);
  EXPECT_EQ(SetWindowTitleWithCFString(w, title), noErr);
  Str255 t;
  GetWTitle(w, t);
  EXPECT_EQ(pstr::str(t), "\xE4\xBF\x9D\xE7\x95\x99 jobs");
  CFStringRef copy = nullptr;
  EXPECT_EQ(CopyWindowTitleAsCFString(w, &copy), noErr);
  EXPECT_EQ(CFStringCompare(copy, title, 0), kCFCompareEqualTo);
  // A title beyond 255 bytes is cut on a character: 85 three-byte
  // characters fit, the 86th does not.
  std::string longTitle;
  for (int i = 0; i < 90; ++i) longTitle += "\xE6\x97\xA5";
  CFStringRef lt = tb::NewCFString(longTitle);
  SetWindowTitleWithCFString(w, lt);
  GetWTitle(w, t);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(SetWindowTitleWithCFString(nullptr, title), paramErr);

  // The About item and a separator on top of a menu, as command ids; the
  // texts are literal (no metacharacters).
  MenuRef m = NewMenu(1000, PStr("Apple"));
  AppendMenu(m, PStr("Other"));
  EXPECT_EQ(InsertMenuItemTextWithCFString(m, CFSTR(""), 0, kMenuItemAttrSeparator, 0), noErr);
  EXPECT_EQ(InsertMenuItemTextWithCFString(m, CFSTR("About/A;(x"), 0, 0, kHICommandAbout), noErr);
  ASSERT_EQ(CountMenuItems(m), 3);
  MenuCommand cmd = 0;
  GetMenuItemCommandID(m, 1, &cmd);
  EXPECT_EQ(cmd, kHICommandAbout);
  Str255 it;
  GetMenuItemText(m, 1, it);
  EXPECT_EQ(pstr::str(it), "About/A;(x");
  EXPECT_FALSE(IsMenuItemEnabled(m, 2));  // the separator
  MenuItemIndex added = 0;
  EXPECT_EQ(AppendMenuItemTextWithCFString(m, title, 0, 'dev1', &added), noErr);
  EXPECT_EQ(added, 4);
  EXPECT_EQ(SetMenuItemTextWithCFString(m, 3, title), noErr);
  CFStringRef back = nullptr;
  EXPECT_EQ(CopyMenuItemTextAsCFString(m, 3, &back), noErr);
  EXPECT_EQ(tb::CFStringText(back), tb::CFStringText(title));
  CFRelease(back);
  EXPECT_EQ(CopyMenuItemTextAsCFString(m, 9, &back), paramErr);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(SetMenuItemTextWithCFString(m, 9, title), paramErr);
  for (CFStringRef s : {title, copy, lt}) CFRelease(s);
  DisposeMenu(m);
  DisposeWindow(w);
  tb::ResetMenus();
}

TEST(ScriptText, ByteTypesAtEveryPositionOfMixedText) {
  // kMixed plus an over-long form (C0 80) and a lead byte cut short by the
  // NUL: both are single bytes.
  const std::string text = kMixed + "\xC0\x80" "z\xE6\x97";
  const std::vector<short> want = {
      smSingleByte,                                            // A
      smFirstByte, smLastByte,                                 // é
      smFirstByte, smMiddleByte, smLastByte,                   // 日
      smFirstByte, smMiddleByte, smLastByte,                   // 本
      smFirstByte, smMiddleByte, smMiddleByte, smLastByte,     // 😀
      smSingleByte,                                            // stray 80
      smSingleByte, smSingleByte,                              // C0 80
      smSingleByte,                                            // z
      smSingleByte, smSingleByte,                              // E6 97 then NUL
  };
  ASSERT_EQ(text.size(), want.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(CharacterByteType(text.c_str(), short(i), smJapanese), want[i]) << "offset " << i;
    EXPECT_EQ(CharByte(text.c_str(), short(i)), want[i]) << "offset " << i;
  }
  EXPECT_EQ(CharacterByteType(nullptr, 0, smRoman), smSingleByte);
  // Given its length, a text is read no further: 日 cut short is single bytes.
  EXPECT_EQ(CharacterByteType("\xE6\x97\xA5", 0, smJapanese, 2), smSingleByte);
  EXPECT_EQ(CharacterByteType("\xE6\x97\xA5", 2, smJapanese, 3), smLastByte);
  KeyScript(smKeyDisableKybdSwitch);  // accepted, nothing happens
}

// Word pieces of a text, cut where FindWordBreaks says.
std::vector<std::string> pieces(const std::string& t, BreakTablePtr table) {
  std::vector<std::string> out;
  for (short at = 0; at < short(t.size());) {
    OffsetTable o;
    FindWordBreaks(t.data(), short(t.size()), at, true, table, o, smSystemScript);
    EXPECT_EQ(o[0].offFirst, at);
    if (o[0].offSecond <= at) break;
    out.push_back(t.substr(std::size_t(at), std::size_t(o[0].offSecond - at)));
    at = o[0].offSecond;
  }
  return out;
}

TEST(ScriptText, WordBreaksForLatinAndJapanese) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    V line, select;
  };
  const Case cases[] = {
      {"No preview  here", {"No ", "preview  ", "here"}, {"No", " ", "preview", "  ", "here"}},
      // Between any two CJK characters, and between CJK and Latin, but not
      // before a small kana or the long vowel mark.
      {"\xE3\x83\x97\xE3\x83\xAC\xE3\x83\x93\xE3\x83\xA5\xE3\x83\xBC\xE3\x81\xAA\xE3\x81\x97",
       {"\xE3\x83\x97", "\xE3\x83\xAC", "\xE3\x83\x93\xE3\x83\xA5\xE3\x83\xBC", "\xE3\x81\xAA", "\xE3\x81\x97"},
       {"\xE3\x83\x97", "\xE3\x83\xAC", "\xE3\x83\x93", "\xE3\x83\xA5", "\xE3\x83\xBC", "\xE3\x81\xAA",
        "\xE3\x81\x97"}},
      // Not before closing brackets and stops, not after an opening bracket:
      // は「例」です。 as は, 「例」, で, す。
      {"\xE3\x81\xAF\xE3\x80\x8C\xE4\xBE\x8B\xE3\x80\x8D\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",
       {"\xE3\x81\xAF", "\xE3\x80\x8C\xE4\xBE\x8B\xE3\x80\x8D", "\xE3\x81\xA7", "\xE3\x81\x99\xE3\x80\x82"},
       {"\xE3\x81\xAF", "\xE3\x80\x8C", "\xE4\xBE\x8B", "\xE3\x80\x8D", "\xE3\x81\xA7", "\xE3\x81\x99",
        "\xE3\x80\x82"}},
      {"PDF\xE6\x96\x87\xE6\x9B\xB8 ok",
       {"PDF", "\xE6\x96\x87", "\xE6\x9B\xB8 ", "ok"},
       {"PDF", "\xE6\x96\x87", "\xE6\x9B\xB8", " ", "ok"}},
      // Invalid bytes are characters of their own and never split.
      {"a\xE6\x97 b\x80", {"a\xE6\x97 ", "b\x80"}, {"a\xE6\x97", " ", "b\x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pieces(c.text, kLineBreakTable), c.line);
    EXPECT_EQ(pieces(c.text, nullptr), c.select);
  }
  // An offset inside a character finds that character's word; the
  // trailing edge finds the word before.
  const std::string jp = "\xE6\x97\xA5\xE6\x9C\xAC";
  OffsetTable o;
  FindWordBreaks(jp.data(), short(jp.size()), 4, true, kLineBreakTable, o, smJapanese);
  EXPECT_EQ(o[0].offFirst, 3);
  EXPECT_EQ(o[0].offSecond, 6);
  FindWordBreaks(jp.data(), short(jp.size()), 3, false, kLineBreakTable, o, smJapanese);
  EXPECT_EQ(o[0].offFirst, 0);
  EXPECT_EQ(o[0].offSecond, 3);
  EXPECT_TRUE(tb::IsLineBreakAt(reinterpret_cast<const unsigned char*>(jp.data()), jp.size(), 3));
  EXPECT_FALSE(tb::IsLineBreakAt(reinterpret_cast<const unsigned char*>(jp.data()), jp.size(), 2));
}

TEST(ScriptText, StyledLineBreakFitsWordsThenCharacters) {
  testsupport::Canvas canvas(400, 50);
  ASSERT_NE(canvas.get(), nullptr);
  TextSize(12);
  auto width = [](const std::string& s) { return Fixed(TextWidth(s.data(), 0, short(s.size()))) << 16; };

  struct Case {
    std::string text;
    std::string fits;  // the room is this text's width plus a pixel
    long start;
    bool first;
    StyledLineBreakCode code;
    long offset;
  };
  const std::string latin = "The quick brown fox";
  const std::string jp = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87";  // 日本語の文
  const Case cases[] = {
      {latin, latin, 0, true, smBreakOverflow, 19},
      {latin, "The quick b", 0, true, smBreakWord, 10},   // "The quick " with its blank hanging
      {latin, "The quick", 0, true, smBreakWord, 10},     // the blank hangs past the width
      {latin, "brown f", 10, true, smBreakWord, 16},      // a run starting inside the text
      {latin, "Th", 0, true, smBreakChar, 2},             // no word fits: cut after what fits
      {latin, "Th", 0, false, smBreakWord, 0},            // not first on the line: nothing fits
      {latin, "", 0, true, smBreakChar, 1},               // at least one character
      {jp, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0, true, smBreakWord, 9},
      {jp, "\xE6\x97\xA5\xE6\x9C\xAC", 3, true, smBreakWord, 9},  // from the second character
      {jp, "", 0, true, smBreakChar, 3},  // never half a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.fits);
    Fixed room = width(c.fits) + (1 << 16);
    long off = c.first ? 1 : 0;
    EXPECT_EQ(StyledLineBreak(c.text.data(), long(c.text.size()), c.start, long(c.text.size()), 0, &room, &off),
              c.code);
    EXPECT_EQ(off, c.offset);
    if (c.code == smBreakOverflow) {
      EXPECT_EQ(room, 1 << 16);
    }
  }
}

}  // namespace

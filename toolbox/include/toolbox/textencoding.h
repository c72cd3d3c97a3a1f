// Text encodings: the conversion between a program's own text (UTF-8, as
// every toolbox call takes it) and the bytes of a language's text encoding,
// as the print boxes and their other clients hold names; and where a text
// may be cut in either.
//
// The encodings are the script encodings the programs pass: 0 Western
// (Mac Roman), 1 Japanese (Shift_JIS with the common vendor extensions),
// 2 traditional Chinese (Big5), 3 Korean (Unified Hangul), 25 simplified
// Chinese (GBK), and UTF-8 itself. Any other number is taken as UTF-8.
// The conversions run on the host's iconv.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "toolbox/cfstring.h"

// The text encoding of the language the program runs in: that of the
// localisation its bundle's strings come from (the system language when
// the bundle has it, else English): 1 for Japanese, 2 traditional Chinese,
// 3 Korean, 25 simplified Chinese, 0 for every other language.
TextEncoding GetApplicationTextEncoding();

namespace tb {

// True for the encodings above other than UTF-8 (those iconv converts).
bool IsScriptEncoding(TextEncoding encoding);

// Bytes in encoding as the program's text. Bytes that are well-formed
// UTF-8 as a whole are taken as they stand (ASCII, and names written as
// UTF-8), and so are bytes that are but for a last character cut short
// after one of more than one byte (a name cut to a box's field), that
// character dropped; anything else is converted from encoding, a byte
// sequence the encoding does not define reading as U+FFFD (one per byte).
std::string TextFromEncoding(std::string_view bytes, TextEncoding encoding);
// The encoding TextFromEncoding reads bytes in: UTF-8 when they are
// UTF-8 as it takes them, else encoding.
TextEncoding ReadingEncoding(std::string_view bytes, TextEncoding encoding);
// Bytes converted from encoding whatever they look like (for a part of a
// text whose encoding ReadingEncoding told from the whole); UTF-8 is taken
// as it stands.
std::string ConvertFromEncoding(std::string_view bytes, TextEncoding encoding);
// The program's text in encoding. False, *out untouched, when the text
// holds a character the encoding cannot hold (or bytes that are not
// UTF-8); for UTF-8 the text is copied as it stands.
bool TextToEncoding(std::string_view text, TextEncoding encoding, std::string* out);

// Names: what a name may not carry where it is shown or given as a file
// name, and a name as a box is given it.
//
// Whether c is a control character (U+0000-U+001F, U+007F-U+009F) or one
// that changes the direction text is laid out in (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069): either hides or reorders what a name says.
bool IsMisleadingInName(char32_t c);
// text (the program's, UTF-8) with each such character, and each byte that
// is not UTF-8, as "_".
std::string PlainName(std::string_view text);
// The first character of text (the program's) that encoding cannot hold;
// empty when it holds them all.
std::string FirstUnheldChar(std::string_view text, TextEncoding encoding);
// text as a name goes to a box that takes any name: in encoding, with "_"
// for each character the encoding cannot hold and each PlainName replaces.
std::string NameToEncoding(std::string_view text, TextEncoding encoding);

// Where a text's characters begin and end, the one rule for every cut and
// every step through a text. The text is read in its ReadingEncoding. In
// UTF-8 a character is a well-formed sequence; in a two-byte encoding a
// lead byte with a byte after it that can end it. Any other byte (a stray
// or cut-short sequence, a lead byte at the end of the text or before a
// byte that cannot follow it) is a character of its own, as the converters
// and the drawing read it: so a text that fits is never shortened.
//
// The byte count of the character that starts at text[i]; 0 for i past
// the end.
std::size_t CharByteCount(std::string_view text, std::size_t i, TextEncoding encoding = kCFStringEncodingUTF8);
// The length of the longest leading part of text of at most max bytes that
// ends on a character boundary.
std::size_t CharCutLength(std::string_view text, std::size_t max, TextEncoding encoding = kCFStringEncodingUTF8);
inline std::string_view CharPrefix(std::string_view text, std::size_t max,
                                   TextEncoding encoding = kCFStringEncodingUTF8) {
  return text.substr(0, CharCutLength(text, max, encoding));
}
// Copies text, cut as CharCutLength cuts it, into out: a field of size
// bytes that the copy ends with a NUL. Returns the bytes copied; nothing is
// written for size 0.
std::size_t CopyCutText(char* out, std::size_t size, std::string_view text,
                        TextEncoding encoding = kCFStringEncodingUTF8);

}  // namespace tb

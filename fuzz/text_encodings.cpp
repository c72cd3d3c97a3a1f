// Fuzzed bytes through every text encoding of the held-job manager's
// language table, both ways: read as a name a box lists with a language
// code (as the job list shows it), read and written in each encoding, and
// cut on character boundaries.
//
// Input: a program language code (as a list entry's record carries it),
// then the name's bytes.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "holdmanager/HoldData.h"
#include "toolbox/script.h"
#include "toolbox/textencoding.h"

namespace {

std::string_view view(std::span<const std::uint8_t> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

bool wellFormedUtf8(std::string_view t) {
  return tb::ReadingEncoding(t, kTextEncodingMacJapanese) == kCFStringEncodingUTF8;
}

// The promises of the toolbox's conversions for text in encoding e.
void Exercise(std::string_view bytes, TextEncoding e) {
  const std::string text = tb::TextFromEncoding(bytes, e);
  fuzz::Check(wellFormedUtf8(text), "text read from an encoding is UTF-8");
  fuzz::Check(wellFormedUtf8(tb::ConvertFromEncoding(bytes, e)), "converted text is UTF-8");
  std::string back;
  if (tb::TextToEncoding(text, e, &back)) fuzz::Check(tb::TextFromEncoding(back, e) == text, "written text reads back");
  // The fuzzed bytes taken as the program's own text, written out.
  if (tb::TextToEncoding(bytes, e, &back)) fuzz::Check(tb::TextFromEncoding(back, e) == bytes, "UTF-8 reads back");
  tb::NameToEncoding(bytes, e);
  tb::FirstUnheldChar(bytes, e);
  for (std::size_t max : {std::size_t(0), std::size_t(1), bytes.size() / 2, bytes.size() - bytes.size() / 3}) {
    const std::size_t cut = tb::CharCutLength(bytes, max, e);
    fuzz::Check(cut <= max, "a cut keeps within its room");
    char small[8];
    fuzz::Check(tb::CopyCutText(small, sizeof small, bytes, e) < sizeof small, "a copy keeps within its buffer");
  }
  for (std::size_t i = 0; i < bytes.size(); i += tb::CharByteCount(bytes, i, e))
    fuzz::Check(tb::CharByteCount(bytes, i, e) > 0, "every character has bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Cursor in(data, size);
  const UInt8 lang = in.U8();
  const std::span<const std::uint8_t> name = in.Bytes(255);

  // As the job list shows a name: the entry's language picks the encoding.
  Str255 pname;
  pname[0] = UInt8(name.size());
  if (!name.empty()) std::memcpy(pname + 1, name.data(), name.size());
  const std::string shown = NameText(pname, LangCodeEncoding(lang, kTextEncodingMacRoman));
  fuzz::Check(wellFormedUtf8(shown), "a shown name is UTF-8");

  for (const LANG_CODE_ROW* row = langCodeTable; row->code[0]; ++row) Exercise(view(name), row->encoding);

  // Byte types, on a copy of exactly the name's length so that any look
  // past it is caught.
  const auto copy = std::make_unique<char[]>(name.size());
  if (!name.empty()) std::memcpy(copy.get(), name.data(), name.size());
  for (std::size_t i = 0; i < name.size(); ++i) CharacterByteType(copy.get(), short(i), smSystemScript, name.size());
  return 0;
}

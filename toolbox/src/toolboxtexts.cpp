// The toolbox's own texts in English and Japanese, as a Japanese desktop's
// file chooser words them.
#include "toolboxtexts_internal.h"

#include <iterator>

#include "toolbox/bundle.h"
#include "toolbox/script.h"

namespace {

// Holds one toolbox text in both languages; ToolboxTextOf reads the table by the enum's numeric
// value, so an entry out of place gives another text's words.
struct Words {
  const char* english;
  const char* japanese;
};

// In the order of ToolboxText.
constexpr Words kTexts[] = {
    {"Open", "開く"},
    {"Save", "保存"},
    {"Choose", "選択"},
    {"Choose a Folder", "フォルダを選択"},
    {"Up", "上へ"},
    {"Cancel", "キャンセル"},
    {"Save As:", "名前:"},
    {"untitled", "名称未設定"},
    {"\xE2\x80\x9C^0\xE2\x80\x9D already exists. Save again to replace it.",
     "\xE2\x80\x9C^0\xE2\x80\x9Dはすでに存在します。もう一度保存すると置き換えます。"},
    {"\xE2\x80\x9C^0\xE2\x80\x9D is a folder. Choose another name.",
     "\xE2\x80\x9C^0\xE2\x80\x9Dはフォルダです。別の名前を指定してください。"},
};

}  // namespace

std::string tb::detail::ToolboxTextOf(ToolboxText which, std::string_view name) {
  const auto i = static_cast<std::size_t>(which);
  // A value past the table's end gives an empty string.
  if (i >= std::size(kTexts)) return {};
  // Japanese is chosen only when the localization language's script is smJapanese; every other
  // script gets English.
  const bool japanese = tb::ScriptOfLanguage(tb::LocalizationLanguage()) == smJapanese;
  std::string text = japanese ? kTexts[i].japanese : kTexts[i].english;
  // Only the first "^0" is replaced, with name as given; in a text without "^0", such as kOpen's,
  // name is ignored.
  if (const auto at = text.find("^0"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

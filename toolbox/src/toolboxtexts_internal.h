// The toolbox's own texts (those of its file chooser), English and
// Japanese, in the language the program runs in.
#pragma once

#include <string>
#include <string_view>

namespace tb::detail {

enum class ToolboxText {
  kOpen,           // the open chooser's title and button
  kSave,           // the save chooser's title and button
  kChoose,         // the folder chooser's button
  kChooseFolder,   // the folder chooser's title
  kUp,             // the button to the folder above
  kCancel,         // the cancel button
  kSaveAs,         // the label of the save chooser's name field
  kUntitled,       // the name a save chooser proposes when the program gives none
  kAlreadyExists,  // ^0: the name; asked before a file is replaced
  kIsFolder,       // ^0: the name; said when it names a folder
};

// The text in the program's language (tb::LocalizationLanguage): Japanese
// for a program that runs in Japanese, else English. "^0" in it is name.
std::string ToolboxTextOf(ToolboxText which, std::string_view name = {});

}  // namespace tb::detail

// The installer's pieces without its windows: the launch option, the path
// reader of the language file, the failure alert's text and the traces.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Installer/DebugTrace.h"
#include "Installer/InstApp.h"
#include "test_support.h"

namespace {

using testsupport::WriteFile;

// The last case feeds 200 characters and expects only as many back as the 32-byte buffer holds
// with its terminator.
TEST(InstallerParts, LaunchOptionNamesALanguageOrNone) {
  struct Case {
    std::string text;
    int named;
    const char* language;
  } cases[] = {
      {"", 0, ""},
      {"-l", 1, ""},
      {"-l ", 0, ""},
      {"-l English", 0, ""},
      {"-L", 1, ""},
      {"-lEnglish", 1, "English"},
      {"-LJapanese", 1, "Japanese"},
      {"Deutsch", 1, "Deutsch"},
      {"-l..", 0, ""},
      {"-l../x", 0, ""},
      {"a:b", 0, ""},
      {".", 0, ""},
      {std::string(200, 'x'), 1, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
  };
  for (const auto& c : cases) {
    // The option is a length-prefixed string: byte 0 holds the text's length and the text follows,
    // which for 200 characters still fits one byte.
    unsigned char option[256] = {UInt8(c.text.size())};
    std::memcpy(option + 1, c.text.data(), c.text.size());
    // Seeding with "junk" makes each expected empty string prove the buffer was written, not left
    // alone.
    char language[32] = "junk";
    EXPECT_EQ(Analysis_Option(option, language, sizeof language), c.named) << c.text;
    EXPECT_STREQ(language, c.language) << c.text;
  }
}

TEST(InstallerParts, PathReaderTakesAnyLineEndAndStopsAtTheNextSection) {
  testsupport::TempDir dir;
  const char* body[] = {"[SYSLANG]",  "LANG_00=English",        "XLANG_11=Wrong", "LANG_11=日本語 (Japanese)",
                        "[Language]", "Lang00=English;English", "[Other]",        "DEFAULT=Elsewhere"};
  // The same lines are written with each ending in turn, "\n\r" included, so the reader must split
  // on all four.
  for (const char* end : {"\n\r", "\r\n", "\n", "\r"}) {
    std::string text;
    for (const char* line : body) text += std::string(line) + end;
    WriteFile(dir / "Language.INI", text.substr(0, text.size() - std::strlen(end)));  // last line unended
    const std::string path = (dir / "Language.INI").string();
    char value[64] = "unchanged";
    // "XLANG_11=Wrong" comes first, so getting the Japanese value shows a key matches only at a
    // line's start.
    EXPECT_EQ(Load_File_To_Cstring(value, sizeof value, "LANG_11=", "[SYSLANG]", path.c_str()), 1);
    EXPECT_STREQ(value, "日本語 (Japanese)");
    // "DEFAULT=" lies only under [Other], so a search begun at [SYSLANG] stops at the next header
    // and returns 0.
    EXPECT_EQ(Load_File_To_Cstring(value, sizeof value, "DEFAULT=", "[SYSLANG]", path.c_str()), 0);
    EXPECT_EQ(Load_File_To_Cstring(value, sizeof value, "DEFAULT=", "[Other]", path.c_str()), 1);
    EXPECT_STREQ(value, "Elsewhere");  // the last line keeps its last character
    char small[4];
    // A 4-byte buffer keeps three characters and the terminator: "English;English" becomes "Eng".
    EXPECT_EQ(Load_File_To_Cstring(small, sizeof small, "Lang00=", "[Language]", path.c_str()), 1);
    EXPECT_STREQ(small, "Eng");
  }
}

TEST(InstallerParts, FailureTextAndDebugTraces) {
  EXPECT_EQ(Copy_Failure_Text("Failed:\r%s", {"a (-36)", "b (-43)"}), "Failed:\ra (-36)\rb (-43)");
  // A format without %s, or with another conversion, falls back to the default English heading.
  EXPECT_EQ(Copy_Failure_Text("no format", {"a"}), "These files could not be installed:\ra");
  EXPECT_EQ(Copy_Failure_Text("%d %s", {"a"}), "These files could not be installed:\ra");
  // Whole lines in alerts of at most 20 bytes; a line too long alone stands alone.
  const auto fits = [](const std::string& t) { return t.size() <= 20; };
  // The first alert is 19 bytes ("F:\r" 3, three "xxxx\r" 15, "d" 1), so the long line cannot join
  // it and gets one alone.
  EXPECT_EQ(Copy_Failure_Pages("F:\r%s", {"aaaa", "bbbb", "cccc", "d", "a line too long to fit", "e"}, fits),
            (std::vector<std::string>{"F:\raaaa\rbbbb\rcccc\rd", "F:\ra line too long to fit", "F:\re"}));

  Str255 out;
  // The result is a Pascal string: out[0] is the length, the text follows.
  Debug_Str_From_Long("label", 42, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "label : 42");
  std::string longLabel(300, 'L');
  Debug_Str_From_Str(longLabel.c_str(), "v", out);
  // A 300-byte label is capped at 255, the most a length byte holds.
  EXPECT_EQ(out[0], 255);

  testsupport::TempDir dir;
  testsupport::ScopedEnv state("XDG_STATE_HOME", dir.path().c_str());
  FILE* first = start_debug();
  ASSERT_NE(first, nullptr);
  // A second call hands back the already open log rather than opening another.
  EXPECT_EQ(start_debug(), first);
  struct stat st {};
  ASSERT_EQ(stat((dir / "vemo/VEMO_log.txt").c_str(), &st), 0);
  // The log is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

// Names as print boxes hold them, written there by clients of different
// languages, and how the suite reads and writes each in its two languages;
// and every place where a text crosses between the suite and a box: the
// one table the programs' tests run their names through. A name that
// nothing tells the language of (a box's own name) reads in the program's
// language; a held job or folder names the language of the client that
// wrote it, and reads as that client wrote it in either.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace testsupport {

enum BoxLanguage { kEnglish = 0, kJapanese = 1 };

struct BoxName {
  const char* what;
  std::string held;      // the bytes the box holds
  std::string shown[2];  // as the program shows them, English and Japanese, when nothing tells their language
  int client;            // the language code of the client that wrote them, as a held job's entry carries it
  std::string meant;     // the name that client wrote: what a held job of its code shows in either language
  std::string typed;     // what a person types as a new name (none of the shown ones)
  std::optional<std::string> written[2];  // what the box is to hold for it; none: refused
  // What the box is to hold for it as the new name of a held job of the
  // client's code: in the client's encoding, else in the program's; none:
  // refused.
  std::optional<std::string> writtenForClient[2];
  // A local file named as typed, given to the box: by STOR (in the
  // program's encoding, "_" for what it cannot hold), and as an upload's
  // job name (in the program's encoding, else a listed language's, else
  // "_" for what none holds). Neither is ever refused.
  std::string stored[2];
  std::string uploaded[2];
};

// A name a row, its fields in BoxName's order (laid out by hand).
// clang-format off
inline const std::vector<BoxName>& BoxNames() {
  static const std::vector<BoxName> names = {
      {"ASCII", "memo", {"memo", "memo"}, 1, "memo", "memo 2", {"memo 2", "memo 2"}, {"memo 2", "memo 2"},
       {"memo 2", "memo 2"}, {"memo 2", "memo 2"}},
      // A Japanese client's name: the Western encoding reads its bytes as letters.
      {"Japanese encoding", "\x93\xFA\x96\x7B\x8C\xEA", {"\xC3\xAC\xCB\x99\xC3\xB1{\xC3\xA5\xC3\x8D", "日本語"}, 18,
       "日本語", "日本語 2", {std::nullopt, "\x93\xFA\x96\x7B\x8C\xEA 2"},
       {"\x93\xFA\x96\x7B\x8C\xEA 2", "\x93\xFA\x96\x7B\x8C\xEA 2"}, {"___ 2", "\x93\xFA\x96\x7B\x8C\xEA 2"},
       {"\x93\xFA\x96\x7B\x8C\xEA 2", "\x93\xFA\x96\x7B\x8C\xEA 2"}},
      // Written as UTF-8 (by this suite in English before it converted):
      // read as it stands whatever the language; renamed, in Japanese only.
      {"UTF-8", "見積書", {"見積書", "見積書"}, 1, "見積書", "見積書 2", {std::nullopt, "\x8C\xA9\x90\xCF\x8F\x91 2"},
       {std::nullopt, "\x8C\xA9\x90\xCF\x8F\x91 2"}, {"___ 2", "\x8C\xA9\x90\xCF\x8F\x91 2"},
       {"\x8C\xA9\x90\xCF\x8F\x91 2", "\x8C\xA9\x90\xCF\x8F\x91 2"}},
      // A French client's name.
      {"Western encoding", "Caf\x8E", {"Café", "Caf\uFFFD"}, 4, "Café", "Café 2", {"Caf\x8E 2", std::nullopt},
       {"Caf\x8E 2", "Caf\x8E 2"}, {"Caf\x8E 2", "Caf_ 2"}, {"Caf\x8E 2", "Caf\x8E 2"}},
      // Neither program's encoding holds Hangul: shown from UTF-8, refused
      // when typed, but for a Korean client's job, in its encoding.
      {"no encoding holds it", "한글", {"한글", "한글"}, 21, "한글", "한글 2", {std::nullopt, std::nullopt},
       {"\xC7\xD1\xB1\xDB 2", "\xC7\xD1\xB1\xDB 2"}, {"__ 2", "__ 2"}, {"\xC7\xD1\xB1\xDB 2", "\xC7\xD1\xB1\xDB 2"}},
  };
  return names;
}
// clang-format on

// ---- Every crossing ----------------------------------------------------
// Every place where a text a box holds comes into a program of the suite,
// or a text goes out to a box: each list, title, page, dialog field,
// request, control file and STOR line. Each program's crossings test drives
// every row of its program with every name above in both languages (what
// is shown, what is sent, a text left as it was going back as the box's
// bytes; a typed one stored, or refused with its field's label before
// anything is sent) and fails for a row it has no driver for.
//
// The list was found by searching src/ for every read of a box's strings
// (search replies, settings tables and the SMTP record, GET PORT_NAME, GET
// STATUS, the monitor's requests, AppleTalk zones, the held-job records),
// every send (OTSnd and its callers, SAVE EEP_DATA, STOR, VFMPSendRequest,
// the control file) and every local file named from a box's text, checked
// against rule-sites texts-in and texts-out.
enum class Program { Admin, Monitor, Hold, Upcaster, Installer };

struct Crossing {
  Program program;
  const char* place;  // the name its program's test drives it by
  const char* what;
};

inline const std::vector<Crossing>& Crossings() {
  static const std::vector<Crossing> crossings = {
      {Program::Admin, "BoxList", "the main window's list: the box's name from its search reply"},
      {Program::Admin, "SettingString", "a settings page's string field: shown, kept, typed (stored or refused)"},
      {Program::Admin, "PortNames", "the settings pages' port pop-ups: the names GET PORT_NAME gives"},
      {Program::Admin, "SmtpFields", "the SMTP page's servers and addresses: shown, kept, typed (stored or refused)"},
      {Program::Admin, "SmtpUntouchedOk",
       "OK with the SMTP page untouched saves another page's change; its texts stay the box's bytes"},
      {Program::Admin, "SmtpAuthenUser", "the SMTP authentication dialog's user name: shown, kept, typed"},
      {Program::Admin, "MailForm", "the mail form's texts (the first subject): shown, kept, typed"},
      {Program::Admin, "SnmpCommunity", "the SNMP page's masked community: stars, the box's bytes kept, typed checked"},
      {Program::Admin, "SmtpAuthenPassword", "the SMTP authentication dialog's masked password: the same"},
      {Program::Admin, "SystemStatus", "the system status window's rows: the reply to GET STATUS"},
      {Program::Admin, "Zones", "the search settings' AppleTalk zones: shown, the one chosen kept as the zone's bytes"},
      {Program::Monitor, "WindowTitle", "a status window's title: the box's name"},
      {Program::Monitor, "PrinterList", "the option dialog's list of printers: the boxes' names"},
      {Program::Monitor, "InformationPage", "the information page: the names and addresses the box reports"},
      {Program::Monitor, "Zones", "the search set-up's AppleTalk zones: shown, the one chosen kept as its bytes"},
      {Program::Monitor, "FtpStor", "the FTP page's STOR line: a local file's name"},
      {Program::Hold, "DevicePopup", "the device pop-up: the box's name"},
      {Program::Hold, "JobLists",
       "the job lists' names and owners, in the language their entry gives, and the print dialog and the delete "
       "question that name a job"},
      {Program::Hold, "Information", "the information dialog and the window's detail page"},
      {Program::Hold, "Rename",
       "the rename dialog: shown, an untouched name sent back as the box's bytes, a new one in the job's "
       "language or the program's, or refused naming the character"},
      {Program::Hold, "Folders", "the folder pop-ups, the move dialog, the configuration's folder page and its rename"},
      {Program::Hold, "DownloadName", "the name proposed for a downloaded job"},
      {Program::Hold, "Upload", "an upload's control file: a local file's name as the job's name"},
      {Program::Upcaster, "BoxList", "the window's list of boxes: their names"},
      {Program::Upcaster, "Stor", "the STOR line: the local file's name"},
      {Program::Installer, "BoxList", "the printer search page's list: the boxes' names"},
  };
  return crossings;
}

// The places of the program's crossings, in the table's order.
inline std::vector<std::string> CrossingPlaces(Program program) {
  std::vector<std::string> out;
  for (const Crossing& c : Crossings())
    if (c.program == program) out.push_back(c.place);
  return out;
}

// A program's crossings test runs each place of its program in each
// language.
using CrossingParam = std::tuple<std::string, BoxLanguage>;
inline auto CrossingParams(Program program) {
  return ::testing::Combine(::testing::ValuesIn(CrossingPlaces(program)), ::testing::Values(kEnglish, kJapanese));
}
inline std::string CrossingName(const ::testing::TestParamInfo<CrossingParam>& p) {
  return std::get<0>(p.param) + (std::get<1>(p.param) == kJapanese ? "_Japanese" : "_English");
}
// Runs the driver of the parameter's place on the fixture; a failure when
// the place has none.
template <class Fixture>
void RunCrossing(std::type_identity_t<Fixture>* fixture, const std::map<std::string, void (Fixture::*)()>& drivers,
                 const CrossingParam& param) {
  const auto driver = drivers.find(std::get<0>(param));
  ASSERT_NE(driver, drivers.end()) << "no driver for the crossing " << std::get<0>(param);
  (fixture->*driver->second)();
}
// A program's crossings test: the fixture's drivers (its public members),
// each by its place's name, {"Place", &Fixture::Place}, ...
#define VEMO_CROSSINGS_TEST(Fixture, program, ...)                                   \
  TEST_P(Fixture, EveryNameCrossesAsTheLanguagesEncodingHasIt) {                     \
    static const std::map<std::string, void (Fixture::*)()> drivers = {__VA_ARGS__}; \
    testsupport::RunCrossing(this, drivers, GetParam());                             \
  }                                                                                  \
  INSTANTIATE_TEST_SUITE_P(Crossings, Fixture, testsupport::CrossingParams(program), testsupport::CrossingName)

// Local file names a file spec cannot hold as they stand: a ":", 64, 100
// and 255 bytes, Japanese names of 20, 24 and 80 characters.
inline const std::vector<std::string>& LongFileNames() {
  static const std::string ten = "会議資料見積書請求書", twenty = ten + ten;  // ten characters
  static const std::vector<std::string> names = {"meeting 10:30.txt",
                                                 std::string(60, 'a') + ".txt",
                                                 std::string(96, 'b') + ".prn",
                                                 std::string(251, 'c') + ".txt",
                                                 twenty + ".txt",
                                                 twenty + "一覧表示.txt",
                                                 twenty + twenty + twenty + twenty + ".txt"};
  return names;
}

}  // namespace testsupport

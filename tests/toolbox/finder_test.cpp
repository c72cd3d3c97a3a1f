// The Finder stand-in, alias records and the catalog search.
#include "toolbox/finder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "test_support.h"
#include "toolbox/aliases.h"
#include "toolbox/appleevents.h"
#include "toolbox/catalog.h"
#include "toolbox/catsearch.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/pump.h"
#include "toolbox/recorder.h"

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

// Unlike the file-services helper, this one requires the path to exist.
FSSpec specOf(const fs::path& p) {
  FSSpec s;
  EXPECT_EQ(tb::PathToSpec(p.string(), &s), noErr) << p;
  return s;
}

// Members are built in declaration order, so dir exists before record points TOOLBOX_RECORD_FILE
// at a file inside it.
class Finder : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv record{"TOOLBOX_RECORD_FILE", (dir.path() / "record.txt").c_str()};
  // Each test starts with no records and in record mode, so events are noted rather than acted on.
  // TearDown returns to automatic mode.
  void SetUp() override {
    tb::ClearRecords();
    tb::SetFinderMode(tb::FinderMode::kRecord);
  }
  void TearDown() override { tb::SetFinderMode(tb::FinderMode::kAuto); }

  // The open-selection event as the suite sends it for a document.
  OSErr sendOpenSelection(const fs::path& doc) {
    FSSpec docSpec = specOf(doc), folderSpec = specOf(doc.parent_path());
    AliasHandle docAlias = nullptr, folderAlias = nullptr;
    EXPECT_EQ(NewAlias(nullptr, &folderSpec, &folderAlias), noErr);
    // If the document's alias fails, the folder alias is disposed and that error is returned
    // before any event is built.
    OSErr aliasErr = NewAlias(nullptr, &docSpec, &docAlias);
    if (aliasErr) {
      DisposeHandle(reinterpret_cast<Handle>(folderAlias));
      return aliasErr;
    }
    OSType finder = kFinderSignature;
    AEAddressDesc target;
    AECreateDesc(typeApplSignature, &finder, sizeof finder, &target);
    AppleEvent ev;
    AECreateAppleEvent(kFinderEventClass, kAEOpenSelection, &target, kAutoGenerateReturnID, kAnyTransactionID, &ev);
    auto bytes = [](AliasHandle a) { return GetHandleSize(reinterpret_cast<Handle>(a)); };
    // The folder alias is the direct object, and the document alias goes in a one-item list under
    // keyAEFileSelection.
    AEPutParamPtr(&ev, keyDirectObject, typeAlias, *folderAlias, bytes(folderAlias));
    AEDescList list;
    AECreateList(nullptr, 0, false, &list);
    AEPutPtr(&list, 1, typeAlias, *docAlias, bytes(docAlias));
    AEPutParamDesc(&ev, keyAEFileSelection, &list);
    // The event is sent with no reply and no interaction. Every descriptor and both handles are
    // disposed whatever AESend returns.
    OSErr err = AESend(&ev, nullptr, kAENoReply + kAENeverInteract, kAENormalPriority, 120, nullptr, nullptr);
    for (AEDesc* d : {&target, &ev, &list}) AEDisposeDesc(d);
    DisposeHandle(reinterpret_cast<Handle>(docAlias));
    DisposeHandle(reinterpret_cast<Handle>(folderAlias));
    return err;
  }
};

}  // namespace

// The document path is recorded as opened and one event as sent, to 'MACS' with 'sope'. The record
// file gets one tab-separated line for the send, then one for the open.
TEST_F(Finder, OpenSelectionOpensTheDocument) {
  fs::path doc = dir.path() / "Server Home Page";
  WriteFile(doc, "<HTML>\r");
  ASSERT_EQ(sendOpenSelection(doc), noErr);
  EXPECT_EQ(tb::RecordedOpenedDocuments(), std::vector<std::string>{doc.string()});
  auto sent = tb::RecordedAppleEvents();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].targetSignature, OSType('MACS'));
  EXPECT_EQ(sent[0].eventID, AEEventID('sope'));
  EXPECT_EQ(ReadFile(dir.path() / "record.txt"), "send\tFNDR\tsope\tsign:MACS\nopen\t" + doc.string() + "\n");
}

TEST_F(Finder, OpenDocumentsEventWithSpecsAndPrograms) {
  fs::path manual = dir.path() / "manual.pdf";
  WriteFile(manual, "%PDF");
  fs::path app = dir.path() / "Setup.app";
  WriteFile(app / "Contents/MacOS/Setup", "");
  OSType finder = kFinderSignature;
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &finder, sizeof finder, &target);
  AppleEvent ev;
  AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target, kAutoGenerateReturnID, kAnyTransactionID, &ev);
  AEDescList list;
  AECreateList(nullptr, 0, false, &list);
  FSSpec a = specOf(manual), b = specOf(app);
  // Index 0 appends, so the document and the program bundle become the list's first and second
  // items.
  AEPutPtr(&list, 0, typeFSS, &a, sizeof a);
  AEPutPtr(&list, 0, typeFSS, &b, sizeof b);
  AEPutParamDesc(&ev, keyDirectObject, &list);
  EXPECT_EQ(AESend(&ev, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  // Only the document counts as opened, while the bundle appears as a launch with a zero PSN.
  EXPECT_EQ(tb::RecordedOpenedDocuments(), std::vector<std::string>{manual.string()});
  auto launches = tb::RecordedLaunches();
  ASSERT_EQ(launches.size(), 1u);  // the program is recorded, not started
  EXPECT_EQ(launches[0].path, app.string());
  EXPECT_EQ(launches[0].psn.lowLongOfPSN, 0u);

  // What the Finder cannot do.
  AEPutParamPtr(&ev, keyDirectObject, typeChar, "/etc/passwd", 11);
  EXPECT_EQ(AESend(&ev, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
            errAEWrongDataType);
  FSSpec gone;
  EXPECT_EQ(tb::PathToSpec((dir.path() / "nothing-here").string(), &gone), fnfErr);
  AEPutParamPtr(&ev, keyDirectObject, typeFSS, &gone, sizeof gone);
  EXPECT_EQ(AESend(&ev, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), fnfErr);
  AppleEvent other;
  AECreateAppleEvent('JCev', 'apop', &target, kAutoGenerateReturnID, kAnyTransactionID, &other);
  EXPECT_EQ(AESend(&other, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
            errAEEventNotHandled);
  EXPECT_EQ(tb::RecordedOpenedDocuments().size(), 1u);
  for (AEDesc* d : {&target, &ev, &list, &other}) AEDisposeDesc(d);
}

// In automatic mode, TOOLBOX_FINDER decides when it is set: "run" wins over a headless setting,
// and "record" records without one. When it is unset, TOOLBOX_HEADLESS alone turns recording on.
TEST_F(Finder, RecordModeFollowsTheEnvironment) {
  tb::SetFinderMode(tb::FinderMode::kAuto);
  {
    ScopedEnv f("TOOLBOX_FINDER", nullptr), h("TOOLBOX_HEADLESS", "1");
    EXPECT_TRUE(tb::FinderRecordsOnly());
  }
  {
    ScopedEnv f("TOOLBOX_FINDER", "run"), h("TOOLBOX_HEADLESS", "1");
    EXPECT_FALSE(tb::FinderRecordsOnly());
  }
  {
    ScopedEnv f("TOOLBOX_FINDER", "record"), h("TOOLBOX_HEADLESS", nullptr);
    EXPECT_TRUE(tb::FinderRecordsOnly());
  }
  {
    ScopedEnv f("TOOLBOX_FINDER", nullptr), h("TOOLBOX_HEADLESS", nullptr);
    EXPECT_FALSE(tb::FinderRecordsOnly());
  }
}

// The record holds its own total size as a big-endian 16-bit value at offset 4 and the creator as
// 32 bits at offset 18.
TEST(Aliases, RecordsResolveAndDamagedOnesAreRefused) {
  TempDir dir;
  fs::path target = dir.path() / "Monitor Data";
  WriteFile(target, "x");
  FSSpec fss = specOf(target);
  FInfo info{};
  info.fdType = 'TEXT';
  info.fdCreator = 'VMxm';
  ASSERT_EQ(FSpSetFInfo(&fss, &info), noErr);
  AliasHandle alias = nullptr;
  ASSERT_EQ(NewAlias(nullptr, &fss, &alias), noErr);
  Handle h = reinterpret_cast<Handle>(alias);
  auto* b = reinterpret_cast<UInt8*>(*h);
  EXPECT_EQ(be::get16(b + 4), GetHandleSize(h));
  EXPECT_EQ(be::get32(b + 18), OSType('VMxm'));

  FSSpec back;
  // changed starts true, so the check shows ResolveAlias clears it for a target that has not
  // moved.
  Boolean changed = true;
  ASSERT_EQ(ResolveAlias(nullptr, alias, &back, &changed), noErr);
  EXPECT_FALSE(changed);
  std::string path;
  tb::SpecToPath(back, path);
  EXPECT_EQ(path, target.string());

  std::string good(*h, static_cast<std::size_t>(GetHandleSize(h)));
  auto damaged = [&](std::size_t at, char value) {
    std::string d = good;
    d[at] = value;
    return d;
  };
  // Cutting the record to 23 bytes or to one byte short, or changing the single byte at offset 5,
  // 6, 23 or 24, must each make AliasRecordPath refuse it.
  for (std::string bad : {good.substr(0, 23), good.substr(0, good.size() - 1), damaged(6, 'X'), damaged(5, 1),
                          damaged(23, 1), damaged(24, 'r')}) {
    std::string out;
    EXPECT_FALSE(tb::AliasRecordPath(bad.data(), bad.size(), &out));
  }
  // Once the target is gone, the alias no longer resolves, and no alias can be made for a missing
  // file.
  fs::remove(target);
  EXPECT_EQ(ResolveAlias(nullptr, alias, &back, &changed), fnfErr);
  DisposeHandle(h);
  FSSpec missing;
  EXPECT_EQ(tb::PathToSpec((dir.path() / "never").string(), &missing), fnfErr);
  EXPECT_EQ(NewAlias(nullptr, &missing, &alias), fnfErr);
}

// Searches go over the set volumes: 0 and -1 select the first, -2 the second, and 5 and -3 name
// none and give nsvErr. v1/a/other is TEXT, so it never matches 'pref'.
TEST(CatalogSearch, FirstMatchByCreatorAndTypeOverVolumes) {
  TempDir dir;
  auto tagged = [&](const fs::path& p, OSType type, OSType creator) {
    WriteFile(p, "data");
    FSSpec s = specOf(p);
    FInfo info{};
    info.fdType = type;
    info.fdCreator = creator;
    ASSERT_EQ(FSpSetFInfo(&s, &info), noErr);
  };
  tagged(dir.path() / "v1/a/first", 'pref', 'VMxm');
  tagged(dir.path() / "v1/b/second", 'pref', 'VMxm');
  tagged(dir.path() / "v1/a/other", 'TEXT', 'VMxm');
  tagged(dir.path() / "v2/deep/er/admin", 'pref', 'VMxa');
  WriteFile(dir.path() / "v2/Admin.app/Contents/PkgInfo", "APPLVMxa");
  fs::create_directories(dir.path() / "v2/Admin.app/Contents/MacOS");
  tb::SetSearchVolumes({(dir.path() / "v1").string(), (dir.path() / "v2").string()});

  FSSpec match;
  std::string path;
  ASSERT_EQ(tb::CatSearchFirst(0, 'VMxm', 'pref', &match), noErr);  // 0: the first volume
  tb::SpecToPath(match, path);
  EXPECT_EQ(path, (dir.path() / "v1/a/first").string());
  // v1 holds nothing with creator VMxa, so searching it ends with eofErr, while -2 reaches the
  // nested file on v2.
  EXPECT_EQ(tb::CatSearchFirst(-1, 'VMxa', 'pref', &match), eofErr);
  ASSERT_EQ(tb::CatSearchFirst(-2, 'VMxa', 'pref', &match), noErr);
  tb::SpecToPath(match, path);
  EXPECT_EQ(path, (dir.path() / "v2/deep/er/admin").string());
  ASSERT_EQ(tb::CatSearchFirst(-2, 'VMxa', 'APPL', &match), noErr);  // bundles by their PkgInfo
  tb::SpecToPath(match, path);
  EXPECT_EQ(path, (dir.path() / "v2/Admin.app").string());
  EXPECT_EQ(tb::CatSearchFirst(-3, 'VMxa', 'pref', &match), nsvErr);  // ends a walk over the volumes
  EXPECT_EQ(tb::CatSearchFirst(5, 'VMxa', 'pref', &match), nsvErr);

  {
    // With no volumes set, even the first is missing, so the result is nsvErr.
    tb::SetSearchVolumes({});
    EXPECT_EQ(tb::CatSearchFirst(-1, 'VMxa', 'pref', &match), nsvErr);
  }
}

TEST_F(Finder, RunModeHandsDocumentsToTheDesktop) {
  tb::SetFinderMode(tb::FinderMode::kRun);
  fs::path doc = dir.path() / "index.htm";
  WriteFile(doc, "<HTML>");
  // A stand-in for the desktop's opener that tells what it was given.
  fs::path bin = dir.path() / "bin";
  fs::path out = dir.path() / "opened.txt";
  WriteFile(bin / "xdg-open", "#!/bin/sh\necho \"$1|$TOOLBOX_APP_PATH\" > \"" + out.string() + "\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.c_str());
  {
    ScopedEnv app("TOOLBOX_APP_PATH", "/somewhere/Admin.app/Contents/MacOS/Admin");
    ASSERT_EQ(tb::FinderOpenPath(doc.string()), noErr);
    // Polls up to 2000 times at 5 ms, about ten seconds, until the line is complete.
    for (int i = 0; i < 2000 && ReadFile(out).find('\n') == std::string::npos; ++i)
      usleep(5000);  // the opener runs on its own
    EXPECT_EQ(ReadFile(out), doc.string() + "|\n");
  }
  // An opener that finds nothing to open the document with ends with an
  // error, and that counts: the document was not opened.
  WriteFile(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
  EXPECT_EQ(tb::FinderOpenPath(doc.string()), OSErr(kLSApplicationNotFoundErr));
  // While the opener is awaited the program goes on answering: what is
  // ready on its descriptors runs.
  WriteFile(bin / "xdg-open", "#!/bin/sh\n/bin/sleep 0.3\n");
  // The pipe already holds a byte, so the watch is ready at once. The sleeping opener keeps
  // FinderOpenPath waiting about 0.3 s, and the callback reads the byte during that wait.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  tb::UniqueFd rd(fds[0]), wr(fds[1]);
  ASSERT_EQ(write(wr.get(), "x", 1), 1);
  bool answered = false;
  tb::WatchGuard watch(rd.get(), tb::kReadable, [&](int fd, short) {
    char c;
    answered = read(fd, &c, 1) == 1;
  });
  EXPECT_EQ(tb::FinderOpenPath(doc.string()), noErr);
  EXPECT_TRUE(answered);
  ScopedEnv nowhere("PATH", (dir.path() / "empty").c_str());
  // A PATH holding no opener gives procNotFound.
  EXPECT_EQ(tb::FinderOpenPath(doc.string()), procNotFound);
  // All four attempts are recorded, the failed ones included.
  EXPECT_EQ(tb::RecordedOpenedDocuments().size(), 4u);
}

// The File Manager: partial and full paths, bad names, folder ids, the
// program's own place, data forks, creating and renaming, and Finder
// information.
#include "toolbox/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Turns a spec back into its Linux path. A SpecToPath failure is only a non-fatal expectation, so
// the caller still compares whatever string comes back.
std::string P(const FSSpec& fss) {
  std::string path;
  EXPECT_EQ(tb::SpecToPath(fss, path), noErr);
  return path;
}

using testsupport::PStr;

// Checks whether this file system takes user extended attributes by setting one on a scratch file,
// which is removed whatever the outcome. FinderInformation skips its stored-attribute checks when
// this returns false.
bool XattrsWork(const fs::path& dir) {
  std::string probe = (dir / ".xattr-probe").string();
  WriteFile(probe, "");
  bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return ok;
}

// A program bundle in a temporary folder, with the shared data file beside it.
class BundleTree : public ::testing::Test {
 protected:
  // Builds the bundle, names its executable as the program and fetches that spec. app.parID is
  // then the MacOS folder, the base every partial path below starts from, and the ASSERT ends the
  // test if the spec cannot be made.
  void SetUp() override {
    root = fs::path(tmp.path().string());
    WriteFile(root / "Prog.app/Contents/MacOS/Prog", "exe");
    WriteFile(root / "Prog.app/Contents/PkgInfo", "APPLVMxa");
    WriteFile(root / "Prog.app/Contents/Resources/English/Text.ini", "[A]\r");
    WriteFile(root / "ConfigData", "data");
    tb::SetApplicationPath((root / "Prog.app/Contents/MacOS/Prog").string());
    ASSERT_EQ(tb::GetApplicationSpec(&app), noErr);
  }
  // Clears the program path so no later test finds this temporary bundle as the program.
  void TearDown() override { tb::SetApplicationPath(""); }

  TempDir tmp;
  fs::path root;
  FSSpec app{};
};

// Names are read from the MacOS folder. A leading colon marks a partial path, and each further
// colon climbs one folder, so "::::ConfigData" goes from MacOS to Contents, Prog.app and root,
// then to ConfigData. Names match in any case, but the path keeps the case on disk. A missing last
// item gives fnfErr and still a usable spec, while a missing folder gives dirNFErr. A name with a
// colon but none leading is a full path, so its first part "Other" must be a volume and gives
// nsvErr.
TEST_F(BundleTree, PartialPathsFromTheProgramsFolder) {
  EXPECT_EQ(pstr::str(app.name), "Prog");
  const std::string r = root.string();
  struct Case {
    const char* name;
    OSErr err;
    std::string path;  // expected path when a file spec is made
  } cases[] = {
      {"::::ConfigData", noErr, r + "/ConfigData"},
      {"::Resources:English:Text.ini", noErr, r + "/Prog.app/Contents/Resources/English/Text.ini"},
      {"::resources:ENGLISH:text.INI", noErr, r + "/Prog.app/Contents/Resources/English/Text.ini"},
      {"::Resources:English:Missing.ini", fnfErr,
       r + "/Prog.app/Contents/Resources/English/Missing.ini"},
      {"::Resources:Nowhere:Text.ini", dirNFErr, ""},
      {"::PkgInfo:x", dirNFErr, ""},  // a file is no folder
      {"Prog", noErr, r + "/Prog.app/Contents/MacOS/Prog"},
      {":Prog", noErr, r + "/Prog.app/Contents/MacOS/Prog"},
      {"::", noErr, r + "/Prog.app/Contents"},
      {":::", noErr, r + "/Prog.app"},
      {":", noErr, r + "/Prog.app/Contents/MacOS"},
      {"", noErr, r + "/Prog.app/Contents/MacOS"},
      {"::Resources:", noErr, r + "/Prog.app/Contents/Resources"},
      {"::Resources::PkgInfo", noErr, r + "/Prog.app/Contents/PkgInfo"},
      {"Other:ConfigData", nsvErr, ""},
  };
  // Only cases with an expected path check the spec; after dirNFErr or nsvErr its contents are not
  // compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FSSpec fss;
    EXPECT_EQ(FSMakeFSSpec(app.vRefNum, app.parID, PStr(c.name), &fss), c.err);
    if (!c.path.empty()) {
      EXPECT_EQ(P(fss), c.path);
    }
  }
}

// The colon form of a full path is the volume name "Linux" followed by the Linux path with slashes
// turned to colons, so a root of /tmp/x gives "Linux:tmp:x:ConfigData". Volume and folder numbers
// are 0 because the path alone decides. The volume name matches in any case, and the volume by
// itself names "/" with parID fsRtParID.
TEST_F(BundleTree, FullPathsStartAtTheVolume) {
  std::string hfs = "Linux" + root.string() + "/ConfigData";
  for (char& c : hfs)
    if (c == '/') c = ':';
  FSSpec fss;
  ASSERT_EQ(FSMakeFSSpec(0, 0, PStr(hfs), &fss), noErr);
  EXPECT_EQ(P(fss), (root / "ConfigData").string());
  ASSERT_EQ(FSMakeFSSpec(0, 0, PStr("linux:"), &fss), noErr);
  EXPECT_EQ(fss.parID, fsRtParID);
  EXPECT_EQ(P(fss), "/");
}

// Volume 7 is unknown, and folder 987654 was never handed out. Forty colons climb above the volume
// root and give dirNFErr. 63 bytes is the longest name taken, since 64 gives bdNamErr, and ".." is
// refused as a name outright.
TEST_F(BundleTree, BadVolumesFoldersAndNames) {
  FSSpec fss;
  EXPECT_EQ(FSMakeFSSpec(7, app.parID, PStr("Prog"), &fss), nsvErr);
  EXPECT_EQ(FSMakeFSSpec(0, 987654, PStr("Prog"), &fss), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(0, app.parID, PStr(std::string(40, ':') + "x"), &fss), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(0, app.parID, PStr(std::string(64, 'n')), &fss), bdNamErr);
  EXPECT_EQ(FSMakeFSSpec(0, app.parID, PStr(std::string(63, 'n')), &fss), fnfErr);
  // A 63-byte name that is merely absent still fills the spec, with length byte 63 and nameTerm
  // zero.
  EXPECT_EQ(fss.name[0], 63);
  EXPECT_EQ(fss.nameTerm, 0);
  EXPECT_EQ(FSMakeFSSpec(0, app.parID, PStr(".."), &fss), bdNamErr);
  // A file spec whose length byte lies is refused, never read past its end.
  FSSpec bad = app;
  bad.name[0] = 200;
  std::string path;
  EXPECT_EQ(tb::SpecToPath(bad, path), bdNamErr);
  SInt16 ref;
  // Opening refuses the same lying spec with the same error.
  EXPECT_EQ(FSpOpenDF(&bad, fsRdPerm, &ref), bdNamErr);
}

// The colon is the separator in colon paths, so a Linux name holding one shows a slash instead. A
// slash in a given name goes back to a colon on disk, so "a/b" finds the file "a:b".
TEST_F(BundleTree, ColonsInLinuxNamesShowAsSlashes) {
  WriteFile(root / "a:b", "x");
  FSSpec fss;
  ASSERT_EQ(tb::PathToSpec((root / "a:b").string(), &fss), noErr);
  EXPECT_EQ(pstr::str(fss.name), "a/b");
  FSSpec again;
  ASSERT_EQ(FSMakeFSSpec(0, fss.parID, PStr("a/b"), &again), noErr);
  EXPECT_EQ(P(again), (root / "a:b").string());
}

// A folder's id does not depend on a trailing slash and maps back to the path without one.
// GetDirID on a folder spec gives that folder's own id: Contents, reached through "::", yields an
// id in which "MacOS" resolves to the program's parID. A file spec gives dirNFErr, and an id never
// issued maps to no path.
TEST_F(BundleTree, FolderIdsAreStableAndNameFolders) {
  SInt32 id = tb::DirIDForPath(root.string() + "/Prog.app/Contents/MacOS/");
  EXPECT_EQ(id, app.parID);
  std::string path;
  ASSERT_TRUE(tb::PathForDirID(id, path));
  EXPECT_EQ(path, root.string() + "/Prog.app/Contents/MacOS");
  FSSpec contents;
  ASSERT_EQ(FSMakeFSSpec(0, app.parID, PStr("::"), &contents), noErr);
  SInt32 cid = 0;
  ASSERT_EQ(tb::GetDirID(contents, &cid), noErr);
  FSSpec macos;
  ASSERT_EQ(FSMakeFSSpec(0, cid, PStr("MacOS"), &macos), noErr);
  SInt32 mid = 0;
  EXPECT_EQ(tb::GetDirID(macos, &mid), noErr);
  EXPECT_EQ(mid, app.parID);
  EXPECT_EQ(tb::GetDirID(app, &mid), dirNFErr);
  EXPECT_FALSE(tb::PathForDirID(424242, path));
}

TEST_F(BundleTree, TheEnvironmentCanNameTheProgram) {
  tb::SetApplicationPath("");
  ScopedEnv env("TOOLBOX_APP_PATH", (root / "ConfigData").c_str());
  FSSpec fss;
  ASSERT_EQ(tb::GetApplicationSpec(&fss), noErr);
  EXPECT_EQ(pstr::str(fss.name), "ConfigData");
  // A relative path is taken from the working folder, and the program's
  // own path is absolute whatever folder it asks from.
  const fs::path was = fs::current_path();
  // From root's parent, root's folder name followed by the bundle path is a valid relative path.
  fs::current_path(root.parent_path());
  ScopedEnv relative("TOOLBOX_APP_PATH", (root.filename() / "Prog.app/Contents/MacOS/Prog").c_str());
  EXPECT_EQ(tb::ApplicationPath(), (root / "Prog.app/Contents/MacOS/Prog").string());
  ASSERT_EQ(tb::GetApplicationSpec(&fss), noErr);
  EXPECT_EQ(pstr::str(fss.name), "Prog");
  // Puts the working folder back so later tests resolve relative paths as before.
  fs::current_path(was);
}

// PathToSpec reports fnfErr for a missing file yet fills a spec that FSpCreate can use. A second
// create of the same name is dupFNErr.
TEST(Files, DataForkReadWriteAndPositions) {
  TempDir tmp;
  FSSpec fss;
  ASSERT_EQ(tb::PathToSpec((tmp / "data.bin").string(), &fss), fnfErr);
  SInt16 ref;
  EXPECT_EQ(FSpOpenDF(&fss, fsRdPerm, &ref), fnfErr);
  ASSERT_EQ(FSpCreate(&fss, 'VMxa', 'BINA', smSystemScript), noErr);
  EXPECT_EQ(FSpCreate(&fss, 'VMxa', 'BINA', smSystemScript), dupFNErr);

  ASSERT_EQ(FSpOpenDF(&fss, fsRdWrPerm, &ref), noErr);
  SInt32 n = 10;
  ASSERT_EQ(FSWrite(ref, &n, "0123456789"), noErr);
  EXPECT_EQ(n, 10);
  SInt32 eof = 0, pos = 0;
  EXPECT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 10);
  // Each seek starts from the mark the one before left. Start+4 gives 4, mark+2 gives 6 and end-1
  // gives 9. fsAtMark ignores its offset, and a negative start is posErr and leaves 9. Start+12,
  // past the 10-byte end, is eofErr and leaves the mark at the end, 10.
  struct {
    SInt16 mode;
    SInt32 off;
    OSErr err;
    SInt32 pos;
  } seeks[] = {
      {fsFromStart, 4, noErr, 4}, {fsFromMark, 2, noErr, 6},    {fsFromLEOF, -1, noErr, 9},
      {fsAtMark, 99, noErr, 9},   {fsFromStart, -1, posErr, 9}, {fsFromStart, 12, eofErr, 10},
      {fsFromLEOF, 0, noErr, 10},
  };
  for (const auto& s : seeks) {
    EXPECT_EQ(SetFPos(ref, s.mode, s.off), s.err);
    ASSERT_EQ(GetFPos(ref, &pos), noErr);
    EXPECT_EQ(pos, s.pos);
  }
  char buf[8] = {};
  // Reading 8 bytes from position 7 of 10 returns eofErr with the 3 bytes there, and n is set to
  // the count read. A further read at the end gets nothing and again eofErr.
  ASSERT_EQ(SetFPos(ref, fsFromStart, 7), noErr);
  n = 8;
  EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  n = 1;
  EXPECT_EQ(FSRead(ref, &n, buf), eofErr);
  EXPECT_EQ(n, 0);
  // Cutting the file to 4 bytes also pulls the mark back from 10 to 4.
  ASSERT_EQ(SetEOF(ref, 4), noErr);
  EXPECT_EQ(GetFPos(ref, &pos), noErr);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(FSClose(ref), noErr);
  // A closed ref is no longer valid, so a second close is rfNumErr.
  EXPECT_EQ(FSClose(ref), rfNumErr);
  EXPECT_EQ(ReadFile(tmp / "data.bin"), "0123");

  // Opened read-only, FSWrite and SetEOF are wrPermErr and nothing is written (n comes back 0),
  // while reads work. After the close, the ref is rfNumErr.
  ASSERT_EQ(FSpOpenDF(&fss, fsRdPerm, &ref), noErr);
  n = 1;
  EXPECT_EQ(FSWrite(ref, &n, "x"), wrPermErr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(SetEOF(ref, 0), wrPermErr);
  n = 4;
  EXPECT_EQ(FSRead(ref, &n, buf), noErr);
  EXPECT_EQ(FSClose(ref), noErr);
  n = 1;
  EXPECT_EQ(FSRead(ref, &n, buf), rfNumErr);
}

TEST(Files, OnlyRegularFilesAreReadAndNoOpenWaits) {
  // Whatever stands at the name, the open returns at once: a FIFO without a
  // writer, or a device, would hold a blocking open or read for ever. A
  // writer's own open takes no link either: nothing is written through one,
  // nor made at its end.
  TempDir tmp;
  // Twelve bytes fit the 16-byte limit of the whole read and exceed the 4-byte cut read.
  const std::string good = "twelve bytes";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    // Result of the cut read and of FSpOpenDF with every permission.
    OSErr open;
    OSErr whole;        // a read of at most 16 bytes that refuses more
    std::string bytes;  // what it reads
    std::string start;  // the first 4 bytes, or what there is
    OSErr append = noErr;  // OpenLocalFileToWrite, to append or make
  };
  // The link is read through to its target, yet the writer's open refuses it with fnfErr. With
  // nothing at the name, readers get fnfErr but the writer's open makes the file.
  std::vector<Case> cases = {
      {"a regular file", [&](const fs::path& p) { WriteFile(p, good); }, noErr, noErr, good, "twel"},
      {"a link to one",
       [&](const fs::path& p) {
         WriteFile(p.string() + ".target", good);
         fs::create_symlink(p.string() + ".target", p);
       },
       noErr, noErr, good, "twel", fnfErr},
      {"nothing", [](const fs::path&) {}, fnfErr, fnfErr, "", "", noErr},
  };
  // Of the hostile kinds, only Empty and Oversize open. Empty reads as zero bytes. Oversize makes
  // the whole read fail with memFullErr and empty output, while the cut read gives its first 4
  // bytes. Every other kind is fnfErr to readers and to the writer.
  for (testsupport::Hostile kind : testsupport::kHostileKinds) {
    const bool empty = kind == testsupport::Hostile::Empty, longer = kind == testsupport::Hostile::Oversize;
    cases.push_back({testsupport::HostileName(kind),
                     [=](const fs::path& p) { testsupport::MakeHostile(p, kind, good); },
                     empty || longer ? OSErr(noErr) : OSErr(fnfErr),
                     empty    ? OSErr(noErr)
                     : longer ? OSErr(memFullErr)
                              : OSErr(fnfErr),
                     "", longer ? "twel" : "", empty || longer ? OSErr(noErr) : OSErr(fnfErr)});
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = tmp / ("f" + std::to_string(n++));
    c.make(p);
    // Both outputs start non-empty, so the checks show each read replaces them, failure included.
    std::string bytes = "old";
    EXPECT_EQ(tb::ReadLocalFile(p.string(), 16, bytes), c.whole);
    EXPECT_EQ(bytes, c.bytes);
    std::vector<UInt8> start{1};
    EXPECT_EQ(tb::ReadLocalFile(p.string(), 4, start, tb::LongerFile::Cut), c.open);
    EXPECT_EQ(std::string(start.begin(), start.end()), c.start);
    FSSpec fss = testsupport::FileSpecOf(p);
    // Every permission must give the same result, and a ref left non-zero is closed before the
    // next open.
    for (SInt8 perm : {fsRdPerm, fsWrPerm, fsRdWrShPerm, fsCurPerm}) {
      SInt16 ref = 0;
      EXPECT_EQ(FSpOpenDF(&fss, perm, &ref), c.open) << int(perm);
      if (ref) FSClose(ref);
    }
    const auto items = [&] { return std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()); };
    // symlink_status does not follow links, so a link, even a dangling one, counts as present.
    // Only when nothing stands at p may the writer's open add a folder entry.
    const bool made = !fs::exists(fs::symlink_status(p));
    const auto before = items();
    tb::UniqueFd fd;
    // Under the 027 mask a new file's bits must come out 0640. The old mask is restored straight
    // after the call so later files are unaffected.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(tb::OpenLocalFileToWrite(p.string(), O_CREAT | O_APPEND, fd), c.append);
    ::umask(mask);
    // fd holds a descriptor exactly when the open succeeded.
    EXPECT_EQ(bool(fd), c.append == noErr);
    EXPECT_EQ(items(), before + (made ? 1 : 0));
    if (made) {
      EXPECT_EQ(fs::status(p).permissions(), fs::perms(0640));
    }
  }
}

TEST(Files, CreateDeleteRenameAndFolders) {
  TempDir tmp;
  FSSpec folder;
  ASSERT_EQ(tb::PathToSpec((tmp / "Folder").string(), &folder), fnfErr);
  SInt32 dirID = 0;
  ASSERT_EQ(FSpDirCreate(&folder, smSystemScript, &dirID), noErr);
  EXPECT_EQ(FSpDirCreate(&folder, smSystemScript, &dirID), dupFNErr);
  FSSpec a, b;
  ASSERT_EQ(FSMakeFSSpec(0, dirID, PStr("a"), &a), fnfErr);
  ASSERT_EQ(FSpCreate(&a, 'VMxa', 'TEXT', 0), noErr);
  ASSERT_EQ(FSMakeFSSpec(0, dirID, PStr("b"), &b), fnfErr);
  ASSERT_EQ(FSpCreate(&b, 'VMxa', 'TEXT', 0), noErr);

  // Renaming to a taken name is dupFNErr, and a 64-byte name or one with a colon is bdNamErr. A
  // change of case alone is allowed, although names compare without case, and the disk then shows
  // the new case.
  EXPECT_EQ(FSpRename(&a, PStr("b")), dupFNErr);
  EXPECT_EQ(FSpRename(&a, PStr(std::string(64, 'c'))), bdNamErr);
  EXPECT_EQ(FSpRename(&a, PStr("x:y")), bdNamErr);
  EXPECT_EQ(FSpRename(&a, PStr("A")), noErr);  // only the case changes
  EXPECT_TRUE(fs::exists(tmp / "Folder/A"));

  // Deleting refuses a folder that still holds files and a file this program has open, both with
  // fBsyErr. Once closed, the file goes, and a second delete is fnfErr.
  EXPECT_EQ(FSpDelete(&folder), fBsyErr);  // not empty
  FSSpec upper;
  ASSERT_EQ(FSMakeFSSpec(0, dirID, PStr("A"), &upper), noErr);
  SInt16 ref;
  ASSERT_EQ(FSpOpenDF(&upper, fsRdPerm, &ref), noErr);
  EXPECT_EQ(FSpDelete(&upper), fBsyErr);  // open here
  EXPECT_EQ(FSClose(ref), noErr);
  EXPECT_EQ(FSpDelete(&upper), noErr);
  EXPECT_EQ(FSpDelete(&upper), fnfErr);
  EXPECT_EQ(FSpDelete(&b), noErr);
  EXPECT_EQ(FSpDelete(&folder), noErr);
  EXPECT_FALSE(fs::exists(tmp / "Folder"));
  // With the folder gone, its id names nothing, so creating inside it is dirNFErr and opening the
  // old folder spec is fnfErr.
  EXPECT_EQ(FSpCreate(&a, 'VMxa', 'TEXT', 0), dirNFErr);
  EXPECT_EQ(FSpOpenDF(&folder, fsRdPerm, &ref), fnfErr);
}

// With nothing stored, the bundle folder and its executable both take type and creator from
// PkgInfo: "APPLVMxm" gives type APPL and creator VMxm. A ".INI" name gives TEXT, and unknown
// values fall back to 0x3F3F3F3F. A plain folder and a missing name both give fnfErr.
TEST(Files, FinderInformation) {
  TempDir tmp;
  WriteFile(tmp / "Prog.app/Contents/PkgInfo", "APPLVMxm");
  WriteFile(tmp / "Prog.app/Contents/MacOS/Prog", "");
  WriteFile(tmp / "Text.INI", "");
  WriteFile(tmp / "other", "");
  struct {
    const char* rel;
    OSErr err;
    OSType type, creator;
  } defaults[] = {
      {"Prog.app", noErr, 'APPL', 'VMxm'},
      {"Prog.app/Contents/MacOS/Prog", noErr, 'APPL', 'VMxm'},
      {"Text.INI", noErr, 'TEXT', 0x3F3F3F3F},
      {"other", noErr, 0x3F3F3F3F, 0x3F3F3F3F},
      {"Prog.app/Contents", fnfErr, 0, 0},
      {"missing", fnfErr, 0, 0},
  };
  for (const auto& d : defaults) {
    SCOPED_TRACE(d.rel);
    FSSpec fss;
    // The result goes unchecked because for "missing" PathToSpec gives fnfErr but still a spec,
    // which FSpGetFInfo then refuses.
    tb::PathToSpec((tmp / d.rel).string(), &fss);
    FInfo info{};
    EXPECT_EQ(FSpGetFInfo(&fss, &info), d.err);
    if (d.err) continue;
    EXPECT_EQ(info.fdType, d.type);
    EXPECT_EQ(info.fdCreator, d.creator);
  }

  FSSpec fss;
  ASSERT_EQ(tb::PathToSpec((tmp / "alias").string(), &fss), fnfErr);
  // The create stores type and creator, but reading them back needs extended attributes, so the
  // checks after the probe are skipped where there are none.
  ASSERT_EQ(FSpCreate(&fss, 'VMxa', 'adrp', smSystemScript), noErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&fss, &info), noErr);
  if (!XattrsWork(tmp.path())) GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(info.fdType, 'adrp');
  EXPECT_EQ(info.fdCreator, 'VMxa');
  // The two flags set come back together as 0x8100, and setting flags leaves the type as it was.
  info.fdFlags = kIsAlias | kHasBeenInited;
  ASSERT_EQ(FSpSetFInfo(&fss, &info), noErr);
  FInfo back{};
  ASSERT_EQ(FSpGetFInfo(&fss, &back), noErr);
  EXPECT_EQ(back.fdFlags, 0x8100);
  EXPECT_EQ(back.fdType, 'adrp');
}

// Preferences live under XDG_CONFIG_HOME/vemo/Preferences. FindFolder with kDontCreateFolder hands
// out an id for the folder without making it, and the folder appears only once FSpCreate makes a
// file in it. Without XDG_CONFIG_HOME the base is HOME/.config, kCreateFolder makes the folder at
// once, and an unknown folder type is fnfErr.
TEST(Files, PreferencesFolderIsMadeOnFirstUse) {
  TempDir tmp;
  ScopedEnv env("XDG_CONFIG_HOME", (tmp / "cfg").c_str());
  const fs::path prefs = tmp / "cfg/vemo/Preferences";
  EXPECT_EQ(tb::PreferencesFolderPath(), prefs.string());
  SInt16 vol = 0;
  SInt32 dir = 0;
  ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &vol, &dir),
            noErr);
  EXPECT_FALSE(fs::exists(prefs));
  FSSpec fss;
  ASSERT_EQ(FSMakeFSSpec(vol, dir, PStr("Prefs"), &fss), fnfErr);
  EXPECT_EQ(P(fss), (prefs / "Prefs").string());
  ASSERT_EQ(FSpCreate(&fss, 'VMxm', 'pref', smSystemScript), noErr);
  EXPECT_TRUE(fs::exists(prefs / "Prefs"));

  ScopedEnv env2("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", (tmp / "home").c_str());
  EXPECT_EQ(tb::PreferencesFolderPath(), (tmp / "home/.config/vemo/Preferences").string());
  ASSERT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &vol, &dir), noErr);
  EXPECT_TRUE(fs::is_directory(tmp / "home/.config/vemo/Preferences"));
  EXPECT_EQ(FindFolder(kOnSystemDisk, 'zzzz', kCreateFolder, &vol, &dir), fnfErr);
}

}  // namespace

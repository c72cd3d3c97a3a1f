// File services: tree copies, deletion, whole-or-nothing replacement,
// exchange and atomic writes, and read-only folders.
#include "toolbox/fileservices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "test_support.h"
#include "toolbox/memory.h"
#include "toolbox/processes.h"

namespace fs = std::filesystem;
using testsupport::PStr;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Accepts fnfErr as well as noErr, so specs can name things not yet made.
FSSpec SpecOf(const fs::path& p) {
  FSSpec s{};
  OSErr err = tb::PathToSpec(p.string(), &s);
  EXPECT_TRUE(err == noErr || err == fnfErr) << p;
  return s;
}

// Everything a copy must keep, per relative path: kind, permission bits,
// bytes or link target, Finder information and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    // lstat describes a link itself rather than its target, and a pipe or folder gets only its
    // mode and time.
    struct stat st;
    ::lstat(p.c_str(), &st);
    std::string v = std::to_string(st.st_mode) + "|" + std::to_string(st.st_mtime) + "|";
    if (S_ISLNK(st.st_mode))
      v += "->" + fs::read_symlink(p).string();
    else if (S_ISREG(st.st_mode))
      v += std::to_string(std::hash<std::string>{}(ReadFile(p)));
    // The attribute is added only when it fits in 16 bytes; when it is absent, n is negative and
    // nothing is added.
    char finfo[16];
    ssize_t n = ::lgetxattr(p.c_str(), "user.vemo.finfo", finfo, sizeof finfo);
    if (n > 0) v += "|" + std::string(finfo, std::size_t(n));
    // Keys are relative paths, so two trees in different places compare equal when their contents
    // match.
    out[p.lexically_relative(root).string()] = v;
  }
  return out;
}

// A program bundle with an executable, data with type and creator, relative
// and absolute links, an empty folder and a named pipe.
void MakeBundle(const fs::path& app, const std::string& version) {
  // The version string goes into the files, so an old and a new bundle differ in bytes.
  WriteFile(app / "Contents/MacOS/Prog", "#!/bin/sh\necho " + version + "\n");
  fs::permissions(app / "Contents/MacOS/Prog", fs::perms(0755));
  WriteFile(app / "Contents/Resources/English/Text.ini", "[A]\r" + version);
  WriteFile(app / "Contents/Resources/big.bin", std::string(300000, 'b') + version);
  FSSpec data = SpecOf(app / "Contents/Resources/English/Text.ini");
  FInfo info{};
  info.fdType = 'TEXT';
  info.fdCreator = 'VMxm';
  FSpSetFInfo(&data, &info);
  fs::create_directories(app / "Contents/Empty");
  // One link points inside the bundle and one at a target that does not exist, so a copy that
  // compares equal has recreated the links as links. The pipe must likewise come back as a pipe
  // with the same mode.
  fs::create_symlink("Resources/English", app / "Contents/Current");
  fs::create_symlink("/nonexistent/target", app / "Contents/Dangling");
  ::mkfifo((app / "Contents/pipe").c_str(), 0640);
}

class FileServices : public ::testing::Test {
 protected:
  // The new bundle sits in "disc", and "Applications" starts empty and receives the copies.
  void SetUp() override {
    src = tmp / "disc";
    dst = tmp / "Applications";
    fs::create_directories(dst);
    MakeBundle(src / "Prog.app", "new");
  }
  // Resets the process-wide settings that tests change (read-only folders, injected copy faults,
  // current creator) so none carries into the next test.
  void TearDown() override {
    tb::SetReadOnlyFolders({});
    tb::FailCopyAfter(-1, 0);
    tb::SetCurrentCreator(0);
  }
  // Lists names in Applications that start with a dot. After a replace or atomic write it must be
  // empty, so no temporary stays behind.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> hidden;
    for (auto& e : fs::directory_iterator(dst))
      if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().filename().string());
    return hidden;
  }

  TempDir tmp;
  fs::path src, dst;
};

// Snapshot equality covers the mode, modification time, bytes, link target and Finder information
// of every entry, and made names the copy.
TEST_F(FileServices, TreeCopyKeepsLinksBitsAndFinderInfo) {
  FSSpec from = SpecOf(src / "Prog.app"), into = SpecOf(dst), made;
  ASSERT_EQ(FSpCopyObject(&from, &into, nullptr, &made), noErr);
  EXPECT_EQ(pstr::str(made.name), "Prog.app");
  EXPECT_EQ(Snapshot(dst / "Prog.app"), Snapshot(src / "Prog.app"));
  EXPECT_TRUE(fs::is_symlink(dst / "Prog.app/Contents/Current"));
  EXPECT_EQ(fs::status(dst / "Prog.app/Contents/MacOS/Prog").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);

  // Another name, a single file, and the refusals.
  ASSERT_EQ(FSpCopyObject(&from, &into, PStr("Copy.app"), nullptr), noErr);
  EXPECT_EQ(Snapshot(dst / "Copy.app"), Snapshot(src / "Prog.app"));
  FSSpec ini = SpecOf(src / "Prog.app/Contents/Resources/English/Text.ini");
  // A single file copied keeps its creator.
  ASSERT_EQ(FSpCopyObject(&ini, &into, nullptr, nullptr), noErr);
  FInfo info;
  FSSpec copied = SpecOf(dst / "Text.ini");
  ASSERT_EQ(FSpGetFInfo(&copied, &info), noErr);
  EXPECT_EQ(info.fdCreator, OSType('VMxm'));

  FSSpec missing = SpecOf(src / "Nothing"), inside = SpecOf(src / "Prog.app/Contents");
  FSSpec noFolder = SpecOf(dst / "gone");
  // Copying onto an existing name is dupFNErr, and a missing source is fnfErr. A missing
  // destination folder is dirNFErr, and copying into the source's own Contents is paramErr.
  EXPECT_EQ(FSpCopyObject(&from, &into, nullptr, nullptr), dupFNErr);
  EXPECT_EQ(FSpCopyObject(&missing, &into, nullptr, nullptr), fnfErr);
  EXPECT_EQ(FSpCopyObject(&from, &noFolder, nullptr, nullptr), dirNFErr);
  EXPECT_EQ(FSpCopyObject(&from, &inside, nullptr, nullptr), paramErr);  // into itself
}

// Out links to a folder outside the bundle. Deleting the bundle removes the link but leaves
// keep.txt, and a second delete is fnfErr.
TEST_F(FileServices, DeleteObjectRemovesATreeButNothingItsLinksReach) {
  WriteFile(tmp / "outside/keep.txt", "keep");
  fs::create_symlink(tmp / "outside", src / "Prog.app/Contents/Out");
  FSSpec app = SpecOf(src / "Prog.app");
  ASSERT_EQ(FSpDeleteObject(&app), noErr);
  EXPECT_FALSE(fs::exists(src / "Prog.app"));
  EXPECT_EQ(ReadFile(tmp / "outside/keep.txt"), "keep");
  EXPECT_EQ(FSpDeleteObject(&app), fnfErr);
}

// The old bundle's snapshot is the yardstick that every failed replace must leave unchanged.
TEST_F(FileServices, ReplaceIsWholeOrNothing) {
  MakeBundle(dst / "Prog.app", "old");
  const auto oldTree = Snapshot(dst / "Prog.app");
  FSSpec from = SpecOf(src / "Prog.app"), into = SpecOf(dst);

  // Failures midway: a full disk after three files, an I/O error at the first.
  struct Fault {
    int after;
    int err;
    OSErr want;
  };
  // FailCopyAfter arms a fault with the given errno. ENOSPC comes back as dskFulErr and EIO as
  // ioErr, and each time the old bundle stays whole with no temporary left in Applications.
  for (const Fault& f : {Fault{1, ENOSPC, dskFulErr}, Fault{0, EIO, ioErr}}) {
    tb::FailCopyAfter(f.after, f.err);
    EXPECT_EQ(FSpReplaceObject(&from, &into, nullptr), f.want);
    EXPECT_EQ(Snapshot(dst / "Prog.app"), oldTree);
    EXPECT_TRUE(Leftovers().empty());
  }
  // A plain copy that fails leaves no partial copy either.
  tb::FailCopyAfter(2, ENOSPC);
  EXPECT_EQ(FSpCopyObject(&from, &into, PStr("Partial.app"), nullptr), dskFulErr);
  EXPECT_FALSE(fs::exists(dst / "Partial.app"));

  FSSpec made;
  // A replace that succeeds puts the new bundle under the old name, leaves no temporary and names
  // the result in made.
  ASSERT_EQ(FSpReplaceObject(&from, &into, &made), noErr);
  EXPECT_EQ(Snapshot(dst / "Prog.app"), Snapshot(src / "Prog.app"));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(pstr::str(made.name), "Prog.app");
}

// Exchange swaps what the two names hold, so afterwards "a" reads "B" and "b" reads "AAA".
TEST_F(FileServices, ExchangeAtomicWriteAndFullPath) {
  WriteFile(dst / "a", "AAA");
  WriteFile(dst / "b", "B");
  FSSpec a = SpecOf(dst / "a"), b = SpecOf(dst / "b");
  ASSERT_EQ(FSpExchangeFiles(&a, &b), noErr);
  EXPECT_EQ(ReadFile(dst / "a"), "B");
  EXPECT_EQ(ReadFile(dst / "b"), "AAA");
  FSSpec app = SpecOf(src / "Prog.app"), gone = SpecOf(dst / "none");
  ASSERT_EQ(FSpExchangeFiles(&a, &app), noErr);  // a file and a folder swap too
  // After the swap, "a" is the bundle folder and the source bundle's name holds the file with "B".
  // A missing partner is fnfErr.
  EXPECT_TRUE(fs::is_directory(dst / "a"));
  EXPECT_EQ(ReadFile(src / "Prog.app"), "B");
  EXPECT_EQ(FSpExchangeFiles(&a, &gone), fnfErr);

  // Whole-file writes: a new file gets type and creator; an existing one
  // keeps its mode and Finder information.
  FSSpec data = SpecOf(dst / "Alias Data");
  // The first whole-file write makes the file with creator VMxm.
  const std::string text = "[ALIAS]\r\nALIAS00=VEMOMON-00;80;92;0A;0B;0C\r\n";
  std::span<const UInt8> bytes(reinterpret_cast<const UInt8*>(text.data()), text.size());
  ASSERT_EQ(tb::WriteFileAtomically(data, bytes, 'VMxm', 'TEXT'), noErr);
  EXPECT_EQ(ReadFile(dst / "Alias Data"), text);
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&data, &info), noErr);
  EXPECT_EQ(info.fdCreator, OSType('VMxm'));
  fs::permissions(dst / "Alias Data", fs::perms(0640));
  // The second write keeps only the first 9 bytes, "[ALIAS]\r\n". The file keeps its 0640 mode and
  // its VMxm creator rather than taking 'XXXX'.
  ASSERT_EQ(tb::WriteFileAtomically(data, bytes.first(9), 'XXXX', 'XXXX'), noErr);
  EXPECT_EQ(ReadFile(dst / "Alias Data"), "[ALIAS]\r\n");
  EXPECT_EQ(fs::status(dst / "Alias Data").permissions(), fs::perms(0640));
  ASSERT_EQ(FSpGetFInfo(&data, &info), noErr);
  EXPECT_EQ(info.fdCreator, OSType('VMxm'));
  EXPECT_TRUE(Leftovers().empty());

  // Full colon paths.
  std::string expect = "Linux" + dst.string();
  // The colon form of dst, to which a folder's full path adds a trailing colon.
  for (char& c : expect)
    if (c == '/') c = ':';
  std::string full;
  ASSERT_EQ(tb::FullPath(SpecOf(dst), full), noErr);
  EXPECT_EQ(full, expect + ":");
  // For a file not yet made, FSpGetFullPath reports fnfErr yet still hands back a handle holding
  // the path and its length, which the caller disposes.
  short len = 0;
  Handle h = nullptr;
  FSSpec missing = SpecOf(dst / "later.txt");
  EXPECT_EQ(FSpGetFullPath(&missing, &len, &h), fnfErr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, std::size_t(len)), expect + ":later.txt");
  DisposeHandle(h);
}

// An interrupted save's temporary goes at the next save of the file only if
// it is this program's (named so, or marked so by an older save), older than
// its start and held by no other writer; the same without attributes.
TEST_F(FileServices, LeftoversOfInterruptedSavesGoOnAnyFileSystem) {
  const UInt8 bytes[] = {'A', '\n'};
  tb::SetCurrentCreator('TEST');
  const std::string ours = ".Alias Data.54455354.", theirs = ".Alias Data.4F544852.";  // 'TEST', 'OTHR'
  // Each leftover has a name and the writer code stored in its attribute (nullptr for none). It
  // also records whether it is dated before the save, whether another writer locks it and whether
  // the save should remove it. Per the table, only old, unlocked files of this file marked 'TEST',
  // by attribute or by name, go. The short ".abc" suffix, another file's prefix, another writer's
  // mark and no mark at all are kept.
  struct Left {
    std::string name;
    const char* writer;  // in the attribute
    bool old, held, gone;
  };
  const Left kLeft[] = {
      {".Alias Data.AbC123", "TEST", true, false, true},   {".Alias Data.XyZ789", "OTHR", true, false, false},
      {".Alias Data.NoMark", nullptr, true, false, false}, {".Alias Data.Fresh1", "TEST", false, false, false},
      {".Alias Data.abc", "TEST", true, false, false},     {".Other Data.AbC123", "TEST", true, false, false},
      {ours + "AbC123", nullptr, true, false, true},       {theirs + "AbC123", nullptr, true, false, false},
      {ours + "Fresh1", nullptr, false, false, false},     {ours + "Held01", nullptr, true, true, false},
      {".Alias Data.Held02", "TEST", true, true, false},
  };
  const fs::path ram = tmp / "ramfs";
  fs::create_directories(ram);
  // A private mount namespace lets a ramfs be mounted at ram without affecting the rest of the
  // system. When any step fails, for example without the right to mount, the ramfs pass is
  // skipped.
  const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount("vemo-test", ram.c_str(), "ramfs", 0, nullptr) == 0;
  for (const fs::path& folder : {fs::path(dst), ram}) {
    if (folder == ram && !mounted) GTEST_SKIP() << "no ramfs can be mounted here";
    SCOPED_TRACE(folder.string());
    std::vector<int> writers;  // a second writer's lock (flock's are per open file, as another copy's)
    for (const Left& l : kLeft) {
      const fs::path p = folder / l.name;
      WriteFile(p, "cut short");
      // Setting the writer attribute must succeed in the ordinary folder and fail on the ramfs, so
      // there only marks in the name can be seen.
      EXPECT_EQ(!l.writer || ::setxattr(p.c_str(), "user.vemo.writer", l.writer, 4, 0) == 0,
                !l.writer || folder == dst);
      // An hour back dates the file before the save starts.
      if (l.old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
      if (!l.held) continue;
      // An exclusive flock taken through a separate open stands for another writer holding the
      // file.
      writers.push_back(::open(p.c_str(), O_RDWR));
      ASSERT_EQ(::flock(writers.back(), LOCK_EX), 0);
    }
    ASSERT_EQ(tb::WriteFileAtomically(SpecOf(folder / "Alias Data"), bytes, 'VMxm', 'TEXT'), noErr);
    for (const Left& l : kLeft) {
      // On the ramfs an attribute mark was never stored, so leftovers marked only that way stay
      // there. Each is then removed so the count below sees only the saved file.
      EXPECT_EQ(!fs::exists(folder / l.name), l.gone && (folder == dst || !l.writer)) << l.name;
      fs::remove(folder / l.name);
    }
    // The locks are released only after the save and its checks.
    for (int fd : writers) ::close(fd);
    // The file itself carries no writer's mark, and its own save left nothing.
    EXPECT_LT(::getxattr((folder / "Alias Data").c_str(), "user.vemo.writer", nullptr, 0), 0);
    // With the leftovers removed, Alias Data must be the only entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  }
}

// Each call below runs once, in order, as the array is built, and must be refused with
// afpAccessDenied. This covers creating, making folders by spec or by id, deleting, renaming and
// opening to write. It also covers copying or replacing into the folder, deleting a tree,
// exchanging with a file outside and a whole-file write.
TEST_F(FileServices, ReadOnlyFolderRefusesEveryChange) {
  MakeBundle(dst / "Prog.app", "old");
  WriteFile(dst / "file.txt", "x");
  tb::SetReadOnlyFolders({dst.string()});
  // The folder's id, for DirCreate, which addresses the folder by number instead of by spec.
  const SInt32 dir = [&] {
    SInt32 id = 0;
    tb::GetDirID(SpecOf(dst), &id);
    return id;
  }();
  FSSpec file = SpecOf(dst / "file.txt"), fresh = SpecOf(dst / "fresh"), into = SpecOf(dst);
  FSSpec from = SpecOf(src / "Prog.app"), app = SpecOf(dst / "Prog.app"), outside = SpecOf(src / "Prog.app");
  SInt16 ref = 0;
  const std::string text = "new";
  std::span<const UInt8> bytes(reinterpret_cast<const UInt8*>(text.data()), text.size());
  struct Case {
    const char* what;
    OSErr got;
  };
  const Case cases[] = {
      {"create", FSpCreate(&fresh, 'VMxm', 'TEXT', smSystemScript)},
      {"folder", FSpDirCreate(&fresh, smSystemScript, nullptr)},
      {"DirCreate", DirCreate(0, dir, PStr("fresh"), nullptr)},
      {"delete", FSpDelete(&file)},
      {"rename", FSpRename(&file, PStr("moved.txt"))},
      {"open to write", FSpOpenDF(&file, fsWrPerm, &ref)},
      {"copy", FSpCopyObject(&from, &into, PStr("Other.app"), nullptr)},
      {"replace", FSpReplaceObject(&from, &into, nullptr)},
      {"delete tree", FSpDeleteObject(&app)},
      {"exchange", FSpExchangeFiles(&file, &outside)},
      {"write whole", tb::WriteFileAtomically(file, bytes, 'VMxm', 'TEXT')},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, afpAccessDenied) << c.what;
  // Nothing on disk changed, and no attempt made "fresh".
  EXPECT_EQ(ReadFile(dst / "file.txt"), "x");
  EXPECT_TRUE(fs::exists(dst / "Prog.app/Contents/MacOS/Prog"));
  EXPECT_FALSE(fs::exists(dst / "fresh"));
  ASSERT_EQ(FSpOpenDF(&file, fsRdPerm, &ref), noErr);  // reading stays allowed
  FSClose(ref);
  EXPECT_EQ(FSpCreate(&file, 'VMxm', 'TEXT', smSystemScript), dupFNErr);  // an existing name stays -48

  // The errno mapping of every service.
  const std::pair<int, OSErr> map[] = {{EEXIST, dupFNErr}, {ENOENT, fnfErr},           {ENOTDIR, dirNFErr},
                                       {EACCES, afpAccessDenied}, {EROFS, afpAccessDenied}, {ENOSPC, dskFulErr},
                                       {EDQUOT, dskFulErr},      {EIO, ioErr},             {EMLINK, ioErr}};
  // Each listed errno maps as shown: EACCES and EROFS both give afpAccessDenied, ENOSPC and EDQUOT
  // both give dskFulErr, and EMLINK gives ioErr as EIO does.
  for (auto [e, want] : map) EXPECT_EQ(tb::FileServicesError(e), want) << e;
}

}  // namespace

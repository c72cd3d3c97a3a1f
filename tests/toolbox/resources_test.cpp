// The Resource Manager: round trips, handles, the search chain, saves,
// read-only files, and damaged or lying files that are refused safely.
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "test_support.h"
#include "toolbox/files.h"

namespace fs = std::filesystem;
using testsupport::FileSpecOf;
using testsupport::Resource;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::PStr;

// Copies the bytes into a new handle of exactly their size; the copy is skipped for an empty text,
// where there is nothing to write.
Handle HandleOf(std::string_view bytes) {
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Reads the handle's whole current size, so embedded zero bytes are kept and compared too.
std::string Bytes(Handle h) { return std::string(*h, static_cast<std::size_t>(GetHandleSize(h))); }

// A build failure is recorded with EXPECT rather than ASSERT, so the caller still gets whatever
// image was produced.
std::vector<UInt8> Image(const std::vector<tb::ResourceEntry>& entries) {
  std::vector<UInt8> image;
  EXPECT_EQ(tb::BuildResourceFile(entries, image), noErr);
  return image;
}

// Builds a string-list body: a two-byte count followed by Pascal strings. Only the low count byte
// is set, so lists must stay under 256 items. For example, {"a", "bc"} gives 00 02 01 'a' 02 'b'
// 'c'.
std::string StrList(std::initializer_list<std::string> items) {
  std::string out(2, '\0');
  out[1] = static_cast<char>(items.size());
  for (const auto& s : items) out += static_cast<char>(s.size()) + s;
  return out;
}

class Resources : public ::testing::Test {
 protected:
  // Resources are cleared both before and after each test, so open files and the current file
  // never carry over between tests.
  void SetUp() override { tb::ResetResources(); }
  void TearDown() override { tb::ResetResources(); }

  // A program resource file holding the given entries.
  SInt16 OpenApp(const std::vector<tb::ResourceEntry>& entries) {
    auto image = Image(entries);
    WriteFile(tmp / "App.rsrc", std::string(image.begin(), image.end()));
    // The program's file is opened through its own entry point, which is why later tests find it
    // read-only and at the end of the search chain.
    return tb::OpenApplicationResources((tmp / "App.rsrc").string());
  }

  TempDir tmp;
};

TEST_F(Resources, RoundTripKeepsIdsNamesAttributesAndData) {
  FSSpec fss = FileSpecOf(tmp / "Prefs");
  FSpCreateResFile(&fss, 'VMxm', 'pref', smSystemScript);
  ASSERT_EQ(ResError(), noErr);
  SInt16 ref = FSpOpenResFile(&fss, fsRdWrPerm);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(CurResFile(), ref);

  // 255 bytes is the longest name a Pascal string can hold, so this checks the name limit survives
  // a save.
  const std::string longName(255, 'n');
  struct {
    ResType type;
    SInt16 id;
    std::string name;
    std::string data;
    SInt16 attrs;
  } items[] = {
      {'CNFG', 128, "Config", std::string("\x01\x02\x00\x04", 4), 0},
      {'PVER', 128, "", std::string(256, '\0'), resPurgeable},
      {'TMPL', 128, "CNFG", "tmpl", 0},
      {'TMPL', 130, longName, "", resLocked | resPreload},
      {'STR#', -4000, "negative", StrList({"a", "bc"}), 0},
  };
  // Each entry is added to the current file, then fetched back so its attributes can be set on the
  // loaded handle.
  for (const auto& it : items) {
    AddResource(HandleOf(it.data), it.type, it.id, PStr(it.name));
    ASSERT_EQ(ResError(), noErr);
    Handle h = Get1Resource(it.type, it.id);
    SetResAttrs(h, it.attrs);
    EXPECT_EQ(ResError(), noErr);
  }
  // Adding a type and id already present is refused with addResFailed. The caller still owns the
  // handle, so it disposes of it.
  Handle dup = HandleOf("dup");
  AddResource(dup, 'CNFG', 128, PStr(""));
  EXPECT_EQ(ResError(), addResFailed);
  DisposeHandle(dup);
  CloseResFile(ref);
  ASSERT_EQ(ResError(), noErr);
  // Closing the only open file leaves no current file, shown as 0.
  EXPECT_EQ(CurResFile(), 0);

  ref = FSpOpenResFile(&fss, fsRdPerm);
  ASSERT_GT(ref, 0);
  // Four distinct types were added: CNFG, PVER, TMPL and STR#; the two TMPL entries count as one
  // type.
  EXPECT_EQ(Count1Types(), 4);
  EXPECT_EQ(Count1Resources('TMPL'), 2);
  for (const auto& it : items) {
    SCOPED_TRACE(it.id);
    Handle h = Get1Resource(it.type, it.id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Bytes(h), it.data);
    SInt16 id;
    ResType type;
    Str255 name;
    GetResInfo(h, &id, &type, name);
    EXPECT_EQ(id, it.id);
    EXPECT_EQ(type, it.type);
    EXPECT_EQ(pstr::str(name), it.name);
    EXPECT_EQ(GetResAttrs(h), it.attrs);
    EXPECT_EQ(HomeResFile(h), ref);
  }
  // A lookup by name returns the same handle as a lookup by id, because a loaded resource has one
  // handle.
  Handle named = Get1NamedResource('TMPL', PStr("CNFG"));
  EXPECT_EQ(named, Get1Resource('TMPL', 128));
  Str255 s;
  // Indexes count from 1, so index 2 of the -4000 list is "bc".
  GetIndString(s, -4000, 2);
  EXPECT_EQ(pstr::str(s), "bc");
  CloseResFile(ref);
}

TEST_F(Resources, HandlesStayTheSameWhileLoaded) {
  SInt16 app = OpenApp({Resource('PICT', 200, "picture")});
  ASSERT_GT(app, 0);
  Handle a = GetResource('PICT', 200);
  ASSERT_NE(a, nullptr);
  // While loaded, a second get returns the identical handle rather than a copy.
  EXPECT_EQ(GetResource('PICT', 200), a);
  ReleaseResource(a);
  Handle b = GetResource('PICT', 200);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Bytes(b), "picture");
  // After detaching, the handle no longer belongs to any file, which HomeResFile reports as -1.
  DetachResource(b);
  EXPECT_EQ(HomeResFile(b), -1);
  Handle c = GetResource('PICT', 200);
  // The next get loads a fresh handle, because the detached one is no longer tied to the resource.
  EXPECT_NE(c, b);
  EXPECT_EQ(Bytes(b), "picture");  // the detached copy is the caller's
  DisposeHandle(b);
  // A program that ends with its file open leaves the leak checker nothing
  // (run afresh, so that only this test's blocks are checked).
  ReleaseResource(c);
  // The threadsafe style runs the test afresh in a child process up to this point. The child then
  // exits with its file still open and the resource loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(GetResource('PICT', 200) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  // An id that is absent everywhere on the chain gives null and resNotFound.
  EXPECT_EQ(GetResource('PICT', 201), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
}

TEST_F(Resources, SearchChainRunsFromTheCurrentFileToTheProgramsFile) {
  SInt16 app = OpenApp({Resource('STR#', 136, StrList({"Main Prefs", "Second Prefs"})),
                        Resource('CNFG', 128, "defaults")});
  ASSERT_GT(app, 0);
  EXPECT_EQ(tb::ApplicationResFile(), app);
  FSSpec fss = FileSpecOf(tmp / "Prefs");
  FSpCreateResFile(&fss, 'VMxm', 'pref', 0);
  SInt16 pref = FSpOpenResFile(&fss, fsRdWrPerm);
  ASSERT_GT(pref, 0);
  // The new entry goes into the current file, pref, which now hides the program's CNFG 128.
  AddResource(HandleOf("user"), 'CNFG', 128, nullptr);

  EXPECT_EQ(Bytes(GetResource('CNFG', 128)), "user");
  EXPECT_NE(GetResource('STR#', 136), nullptr);  // found further down the chain
  // Get1Resource looks only in the current file, so a list held only by the program's file is not
  // found.
  EXPECT_EQ(Get1Resource('STR#', 136), nullptr);
  // Counting runs over the whole chain: one CNFG in pref and one in the program's file.
  EXPECT_EQ(CountResources('CNFG'), 2);
  // Index 2 reaches past pref's single entry into the program's file.
  EXPECT_EQ(Bytes(GetIndResource('CNFG', 2)), "defaults");
  EXPECT_EQ(FSpOpenResFile(&fss, fsRdWrPerm), pref);  // open files are not opened twice

  UseResFile(app);
  EXPECT_EQ(Bytes(GetResource('CNFG', 128)), "defaults");
  // An unknown reference number sets an error and leaves the current file unchanged.
  UseResFile(12345);
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), app);

  UseResFile(pref);
  // Closing the current file makes the next file down the chain, the program's, current.
  CloseResFile(pref);
  EXPECT_EQ(CurResFile(), app);
  Str255 name;
  GetIndString(name, 136, 2);
  EXPECT_EQ(pstr::str(name), "Second Prefs");
  // An index past the list's end yields an empty string, as does a list id that does not exist.
  GetIndString(name, 136, 3);
  EXPECT_EQ(name[0], 0);
  GetIndString(name, 999, 1);
  EXPECT_EQ(name[0], 0);
}

TEST_F(Resources, ReplacingARecordLikeASettingsSave) {
  FSSpec fss = FileSpecOf(tmp / "Prefs");
  FSpCreateResFile(&fss, 'VMxm', 'pref', 0);
  SInt16 ref = FSpOpenResFile(&fss, fsRdWrPerm);
  AddResource(HandleOf("old"), 'CNFG', 128, PStr("Settings"));
  // Writes the file out now, so the later removal and replacement work on a record already saved.
  UpdateResFile(ref);
  ASSERT_EQ(ResError(), noErr);

  Handle old = Get1Resource('CNFG', 128);
  SInt16 id;
  ResType type;
  Str255 name;
  // The id, type and name are read before removal, so the replacement can reuse them.
  GetResInfo(old, &id, &type, name);
  // RemoveResource leaves the handle with the caller, so it must be disposed of here.
  RemoveResource(old);
  ASSERT_EQ(ResError(), noErr);
  DisposeHandle(old);
  Handle fresh = NewHandleClear(6);
  std::memcpy(*fresh, "newrec", 6);
  AddResource(fresh, type, id, name);
  // WriteResource saves the data at once, which is why the file can be parsed while it is still
  // open.
  WriteResource(fresh);
  ASSERT_EQ(ResError(), noErr);
  // Written already, before the file is closed.
  std::vector<tb::ResourceEntry> entries;
  auto bytes = ReadFile(tmp / "Prefs");
  ASSERT_EQ(tb::ParseResourceFile(
                std::span(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()), entries),
            noErr);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::string(entries[0].data.begin(), entries[0].data.end()), "newrec");
  EXPECT_EQ(entries[0].name, "Settings");

  // A changed handle released before the write is not lost.
  ChangedResource(fresh);
  std::memcpy(*fresh, "NEWREC", 6);
  ReleaseResource(fresh);
  CloseResFile(ref);
  ref = FSpOpenResFile(&fss, fsRdPerm);
  EXPECT_EQ(Bytes(Get1Resource('CNFG', 128)), "NEWREC");
  CloseResFile(ref);
}

TEST_F(Resources, ReadOnlyFilesTakeNoChanges) {
  // The program's file is opened read-only, so every change below must fail with wrPermErr.
  SInt16 app = OpenApp({Resource('CNFG', 128, "defaults")});
  const std::string before = ReadFile(tmp / "App.rsrc");
  Handle x = HandleOf("x");
  AddResource(x, 'CNFG', 129, nullptr);
  EXPECT_EQ(ResError(), wrPermErr);
  Handle h = Get1Resource('CNFG', 128);
  RemoveResource(h);
  EXPECT_EQ(ResError(), wrPermErr);
  ChangedResource(h);
  EXPECT_EQ(ResError(), wrPermErr);
  SetResInfo(h, 5, nullptr);
  EXPECT_EQ(ResError(), wrPermErr);
  EXPECT_TRUE(GetResFileAttrs(app) & mapReadOnly);
  CloseResFile(app);
  // The file on disk is byte-for-byte what it was before, so closing wrote nothing.
  EXPECT_EQ(ReadFile(tmp / "App.rsrc"), before);
  EXPECT_EQ(CurResFile(), 0);
  // With no file current at all, an add fails with addResFailed rather than a permission error.
  AddResource(x, 'CNFG', 129, nullptr);  // no file at all
  EXPECT_EQ(ResError(), addResFailed);
  DisposeHandle(x);
}

TEST_F(Resources, CreatingAndOpeningErrors) {
  FSSpec fss = FileSpecOf(tmp / "missing");
  EXPECT_EQ(FSpOpenResFile(&fss, fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
  WriteFile(tmp / "text", "not a resource file at all");
  fss = FileSpecOf(tmp / "text");
  EXPECT_EQ(FSpOpenResFile(&fss, fsRdPerm), -1);
  // A file that exists but holds no valid resource map is refused with mapReadErr.
  EXPECT_EQ(ResError(), mapReadErr);
  FSpCreateResFile(&fss, 'VMxa', 'pref', 0);
  // Creating over an existing file fails with dupFNErr and leaves its contents untouched.
  EXPECT_EQ(ResError(), dupFNErr);
  EXPECT_EQ(ReadFile(tmp / "text"), "not a resource file at all");
  WriteFile(tmp / "empty", "");
  fss = FileSpecOf(tmp / "empty");
  // An existing empty file can be given a resource map, and it then opens with no types.
  FSpCreateResFile(&fss, 'VMxa', 'pref', 0);
  EXPECT_EQ(ResError(), noErr);
  SInt16 ref = FSpOpenResFile(&fss, fsRdPerm);
  EXPECT_GT(ref, 0);
  EXPECT_EQ(Count1Types(), 0);
  CloseResFile(ref);
  fss = FileSpecOf(tmp / "gone");
  fs::create_directory(tmp / "gone");
  SInt32 dir = 0;
  ASSERT_EQ(tb::GetDirID(fss, &dir), noErr);
  // FSMakeFSSpec reports fnfErr for a file not yet present but still fills in a usable spec.
  ASSERT_EQ(FSMakeFSSpec(0, dir, PStr("Prefs"), &fss), fnfErr);
  // Removing the directory afterwards leaves the spec pointing nowhere, so creation fails with
  // dirNFErr.
  fs::remove(tmp / "gone");
  FSpCreateResFile(&fss, 'VMxa', 'pref', 0);
  EXPECT_EQ(ResError(), dirNFErr);
}

TEST_F(Resources, WritesKeepTheFinderInformation) {
  FSSpec fss = FileSpecOf(tmp / "Prefs");
  FSpCreateResFile(&fss, 'VMxm', 'pref', 0);
  SInt16 ref = FSpOpenResFile(&fss, fsRdWrPerm);
  AddResource(HandleOf("x"), 'CNFG', 128, nullptr);
  CloseResFile(ref);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&fss, &info), noErr);
  // When the type reads back as this value, the filesystem holds no Finder information, so the
  // test is skipped rather than failed.
  if (info.fdType == 0x3F3F3F3F) GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(info.fdType, 'pref');
  EXPECT_EQ(info.fdCreator, 'VMxm');
}

TEST_F(Resources, ProgramResourcesAreFoundBesideTheProgram) {
  auto image = Image({Resource('STR#', 136, StrList({"Prog Prefs"}))});
  WriteFile(tmp / "Prog.app/Contents/Resources/Prog.rsrc", std::string(image.begin(), image.end()));
  WriteFile(tmp / "Prog.app/Contents/MacOS/Prog", "");
  // Setting the path and then resetting makes the program's file be looked up inside the bundle,
  // at Contents/Resources/Prog.rsrc.
  tb::SetApplicationPath((tmp / "Prog.app/Contents/MacOS/Prog").string());
  tb::ResetResources();
  Str255 s;
  GetIndString(s, 136, 1);
  // The path is cleared before the checks run, so later tests do not inherit it.
  tb::SetApplicationPath("");
  EXPECT_EQ(pstr::str(s), "Prog Prefs");
  EXPECT_EQ(CurResFile(), tb::ApplicationResFile());
  EXPECT_NE(CurResFile(), 0);
}

TEST_F(Resources, StringListsThatLieAreReadSafely) {
  std::string lying = StrList({"one"});
  // The count byte now claims three items, but only one string follows.
  lying[1] = 3;  // claims three items
  std::string cut = StrList({"abcdef"});
  // Dropping two bytes leaves a length byte of 6 with only 4 bytes after it.
  cut.resize(cut.size() - 2);  // last string runs past the end
  // Resource 3 is empty and has not even a count.
  OpenApp({Resource('STR#', 1, lying), Resource('STR#', 2, cut), Resource('STR#', 3, "")});
  Str255 s;
  GetIndString(s, 1, 1);
  EXPECT_EQ(pstr::str(s), "one");
  GetIndString(s, 1, 2);
  EXPECT_EQ(s[0], 0);
  GetIndString(s, 2, 1);
  EXPECT_EQ(s[0], 0);
  GetIndString(s, 3, 1);
  EXPECT_EQ(s[0], 0);
  // Index 0 yields an empty string, because indexes start at 1.
  GetIndString(s, 1, 0);
  EXPECT_EQ(s[0], 0);
}

// ---------------------------------------------------------------------------
// Damaged files

std::vector<UInt8> Sample() {
  return Image({Resource('CNFG', 128, "config", "Config"), Resource('PVER', 128, std::string(16, 'v')),
                Resource('TMPL', 128, "t1", "T"), Resource('TMPL', 130, "t2")});
}

OSErr Parse(const std::vector<UInt8>& image) {
  std::vector<tb::ResourceEntry> out;
  return tb::ParseResourceFile(image, out);
}

TEST(ResourceFormat, EveryTruncationIsRefused) {
  auto image = Sample();
  ASSERT_EQ(Parse(image), noErr);
  // Every prefix from 0 bytes up to one byte short of the whole image must be refused.
  for (std::size_t n = 0; n < image.size(); ++n) {
    std::vector<UInt8> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(Parse(cut), mapReadErr) << "length " << n;
  }
}

TEST(ResourceFormat, LyingFieldsAreRefused) {
  const auto good = Sample();
  // The header's second 32-bit word is read as the map offset. The type-list offset sits 24 bytes
  // into the map.
  const UInt32 mapOff = be::get32(good.data() + 4);
  const UInt32 typeList = mapOff + be::get16(good.data() + mapOff + 24);
  // The type list begins with a two-byte count, then 8-byte entries. Byte 6 of the first entry
  // gives the offset of its reference list.
  const UInt32 firstRef = typeList + be::get16(good.data() + typeList + 2 + 6);
  struct Fault {
    const char* what;
    std::function<void(std::vector<UInt8>&)> damage;
  } faults[] = {
      {"data offset past end", [](auto& b) { be::put32(b.data(), 0xFFFFFFF0); }},
      {"data length past end", [](auto& b) { be::put32(b.data() + 8, 0x7FFFFFFF); }},
      {"map length past end", [](auto& b) { be::put32(b.data() + 12, 0x7FFFFFFF); }},
      {"map inside data", [&](auto& b) { be::put32(b.data() + 4, be::get32(b.data())); }},
      {"map over the header", [](auto& b) { be::put32(b.data() + 4, 4); }},
      {"type list past map", [&](auto& b) { be::put16(b.data() + mapOff + 24, 0xFFF0); }},
      {"name list past map", [&](auto& b) { be::put16(b.data() + mapOff + 26, 0xFFF0); }},
      {"too many types", [&](auto& b) { be::put16(b.data() + typeList, 0x7FFF); }},
      {"too many references", [&](auto& b) { be::put16(b.data() + typeList + 2 + 4, 0x3FFF); }},
      {"reference list past map", [&](auto& b) { be::put16(b.data() + typeList + 2 + 6, 0xFFF0); }},
      {"name past map", [&](auto& b) { be::put16(b.data() + firstRef + 2, 0x7000); }},
      {"data offset past data", [&](auto& b) { be::put24(b.data() + firstRef + 5, 0xFFFFF0); }},
      {"data length past data",
       [&](auto& b) {
         // Data offsets count from byte 256, where the data section starts. This overwrites the
         // first block's length prefix.
         be::put32(b.data() + 256 + be::get24(b.data() + firstRef + 5), 0x00FFFFFF);
       }},
      {"two references to one block",
       [&](auto& b) {
         // Reference entries are 12 bytes each, so this gives the second reference the same data
         // offset as the first.
         be::put24(b.data() + firstRef + 12 + 5, be::get24(b.data() + firstRef + 5));
       }},
      {"duplicate type", [&](auto& b) { be::put32(b.data() + typeList + 2 + 8, 'CNFG'); }},
      {"duplicate id",
       [&](auto& b) {
         // The third type entry, at 2 + 16 bytes, leads to the TMPL references. Setting the second
         // reference's id to 128 duplicates the first's id.
         UInt32 tmpl = typeList + be::get16(b.data() + typeList + 2 + 16 + 6);
         be::put16(b.data() + tmpl + 12, 128);
       }},
  };
  for (const auto& f : faults) {
    auto bad = good;
    f.damage(bad);
    EXPECT_EQ(Parse(bad), mapReadErr) << f.what;
  }
}

TEST(ResourceFormat, RandomDamageNeverReadsOutsideTheFile) {
  const auto good = Sample();
  // A fixed seed makes every run apply the same damage, so any failure can be repeated.
  std::mt19937 rng(1234);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    auto bad = good;
    // Each round changes between 1 and 4 bytes at random positions.
    int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = static_cast<UInt8>(rng());
    std::vector<tb::ResourceEntry> out;
    OSErr err = tb::ParseResourceFile(bad, out);
    EXPECT_TRUE(err == noErr || err == mapReadErr);
    if (err == noErr) {
      ++accepted;
      std::size_t total = 0;
      for (const auto& e : out) total += e.data.size();
      // The data an accepted parse returns can never total more than the bytes the file holds.
      EXPECT_LE(total, bad.size());
    }
  }
  EXPECT_GT(accepted, 0);  // damage in the reserved bytes or data is harmless
}

TEST(ResourceFormat, EmptyFileAndLimits) {
  auto empty = Image({});
  std::vector<tb::ResourceEntry> out;
  ASSERT_EQ(tb::ParseResourceFile(empty, out), noErr);
  EXPECT_TRUE(out.empty());
  // Two bytes after the name-list offset lies the type count minus one. For zero types this is
  // stored as 0xFFFF.
  EXPECT_EQ(be::get16(empty.data() + be::get32(empty.data() + 4) + 28), 0xFFFF);

  std::vector<UInt8> image;
  EXPECT_EQ(tb::BuildResourceFile({Resource('A   ', 1, ""), Resource('A   ', 1, "")}, image),
            addResFailed);
  auto huge = Resource('BIG ', 1, "");
  huge.data.resize(0x1000000);
  // A block of 0x1000000 bytes would put the second block at 0x1000004, past what a three-byte
  // offset holds. At 0xFFFFF0 it starts at 0xFFFFF4, which fits.
  EXPECT_EQ(tb::BuildResourceFile({huge, Resource('BIG ', 2, "x")}, image), addResFailed);
  huge.data.resize(0xFFFFF0);
  EXPECT_EQ(tb::BuildResourceFile({huge, Resource('BIG ', 2, "x")}, image), noErr);
  ASSERT_EQ(tb::ParseResourceFile(image, out), noErr);
  EXPECT_EQ(out.size(), 2u);
}

}  // namespace

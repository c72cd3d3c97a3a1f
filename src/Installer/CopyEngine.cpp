// The copy list and the copy engine (see CopyEngine.h).
#include "Installer/CopyEngine.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/IniFile.h"
#include "toolbox/files.h"
#include "toolbox/fileservices.h"
#include "toolbox/resources.h"
#include "toolbox/textencoding.h"
#include "toolbox/trace.h"

namespace {

// Pairs a tool-name prefix with the copy list section that holds that tool's files.
struct SectionName {
  const char* prefix;
  const char* section;
};
// Searched in order by Tool_Section, and the first prefix that matches wins.
constexpr SectionName kSections[] = {
    {"VEMO-ADMIN", "[FILE_ADMIN]"},
    {"VEMO-MONITOR", "[FILE_MONITOR]"},
    {"VemoHoldManager", "[FILE_FILE]"},
    {"FILE_COMMON", "[FILE_COMMON]"},
};

// Gives the folder part of path: "a/b" gives "a", "/a" gives "/", and "a" gives ".". "/" and "."
// are their own parents, which ends makeFolders' climb.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Uses lstat, so a link is never followed and a dangling link still counts as existing. When stat
// is requested it is filled even on failure, and then it is zeroed.
bool exists(const std::string& path, struct stat* st = nullptr) {
  struct stat s {};
  bool ok = ::lstat(path.c_str(), &s) == 0;
  if (st) *st = s;
  return ok;
}

// nftw callback that adds owner write to each item lacking it and keeps the other mode bits. Links
// are skipped because chmod would act on what they point to. Returning 0 lets the walk go on.
int addOwnerWrite(const char* path, const struct stat* st, int type, FTW*) {
  if (type != FTW_SL && !(st->st_mode & S_IWUSR)) ::chmod(path, (st->st_mode & 07777) | S_IWUSR);
  return 0;
}

// Makes every missing folder of path, through the file services (which
// refuse what the tests make read-only).
OSErr makeFolders(const std::string& path) {
  // An existing non-folder at path gives dupFNErr. Otherwise each missing parent is made first,
  // top down. For "/a/b/c" where only /a exists, "/a/b" is made, then "/a/b/c".
  struct stat st {};
  if (exists(path, &st)) return S_ISDIR(st.st_mode) ? noErr : dupFNErr;
  std::string parent = parentOf(path);
  if (parent != path) {
    if (OSErr e = makeFolders(parent); e != noErr) return e;
  }
  FSSpec spec{};
  OSErr e = tb::PathToSpec(path, &spec);
  // fnfErr is expected here because the folder does not exist yet.
  if (e != noErr && e != fnfErr) return e;
  SInt32 dir = 0;
  e = FSpDirCreate(&spec, 0, &dir);
  // A folder that appears between the check and the create is treated as made.
  return e == dupFNErr ? OSErr(noErr) : e;
}

// Turns each ':' into '/' and drops leading separators, so ":Vemo:Tools" becomes "Vemo/Tools".
std::string hfsToPosix(const std::string& name) {
  std::string out;
  for (char c : name) out += c == ':' ? '/' : c;
  while (!out.empty() && out.front() == '/') out.erase(out.begin());
  return out;
}

}  // namespace

// Compares only the prefix's length, so "VEMO-ADMIN 2" also maps to "[FILE_ADMIN]".
const char* Tool_Section(const char* toolName) {
  for (const auto& s : kSections)
    if (std::strncmp(toolName, s.prefix, std::strlen(s.prefix)) == 0) return s.section;
  return nullptr;
}

// The record is cleared first, so a missing entry leaves it all zero.
int Get_File_Name(const char* section, const char* key, const char* copyList, FILE_DATA* out) {
  *out = FILE_DATA{};
  char value[kIniLineMax + 1] = {};
  if (!Load_File_To_CstringEx(section, key, value, sizeof value, copyList)) return 0;
  std::string_view v(value);
  std::string_view fields[3];
  // Splits at most three fields, and missing fields stay empty. "a.txt;:src" gives "a.txt", ":src"
  // and "". In "a;b;c;d" the third field is "c" and the rest is dropped.
  for (int i = 0; i < 3; ++i) {
    auto semi = v.find(';');
    fields[i] = v.substr(0, semi);
    if (semi == std::string_view::npos) break;
    v.remove_prefix(semi + 1);
  }
  // The name is cut to 31 characters to fit the Pascal string.
  pstr::set(out->fName, sizeof out->fName, tb::CharPrefix(fields[0], 31));
  tb::CopyCutText(out->orgFolder, sizeof out->orgFolder, fields[1]);
  tb::CopyCutText(out->instFolder, sizeof out->instFolder, fields[2]);
  return 1;
}

// For base "/opt/app", ":files:bin" gives "/opt/app/files/bin" and "::lib" gives "/opt/lib". An
// empty partial gives base unchanged. A partial without a leading colon is appended the same way.
std::string Resolve_Partial_Path(const std::string& base, const std::string& partial) {
  std::string path = base;
  // Adds a '/' unless path already ends in one; an empty path gets a leading '/'.
  auto append = [&path](const std::string& part) { path += (path.empty() || path.back() != '/' ? "/" : "") + part; };
  std::size_t i = 0;
  if (!partial.empty() && partial[0] == ':') i = 1;
  // The "<=" lets a trailing colon end on an empty last part, which is skipped rather than
  // climbing.
  while (i <= partial.size()) {
    std::size_t colon = partial.find(':', i);
    std::string part = partial.substr(i, colon == std::string::npos ? std::string::npos : colon - i);
    if (colon == std::string::npos) {
      if (!part.empty()) append(part);
      break;
    }
    // Each empty part between colons replaces path with its parent.
    if (part.empty()) {
      path = parentOf(path);
    } else {
      append(part);
    }
    i = colon + 1;
  }
  return path;
}

// With width 100 and total 3, step is 33, so done 1 gives 33, done 2 gives 66 and done 3 gives
// 100. Done equal to the count returns the full width, so the last step hides the rounding loss.
// When total exceeds width, step is 0 and the bar stays empty until the last file.
int Install_Bar_Width(int width, int done, int total) {
  int n = total <= 0 ? 1 : total;
  int step = width / n;
  long w = long(step) * done;
  if (w >= width || done == n) return width;
  return int(std::max(0L, w));
}

// A name that is empty, or only colons, gives dirNFErr. Parent must itself be a directory; because
// exists uses lstat, a link to one fails.
OSErr Create_Folder(const std::string& parent, const std::string& name) {
  std::string rel = hfsToPosix(name);
  if (rel.empty()) return dirNFErr;
  struct stat st {};
  if (!exists(parent, &st) || !S_ISDIR(st.st_mode)) return dirNFErr;
  return makeFolders(parent + "/" + rel);
}

// A missing source returns fnfErr before any spec is made. dest is the target folder itself.
OSErr Inst_File_Copying(const std::string& sourceFolder, const std::string& targetFolder, const std::string& name) {
  FSSpec source{}, dest{}, made{};
  std::string from = sourceFolder + "/" + name;
  if (!exists(from)) return fnfErr;
  if (OSErr e = tb::PathToSpec(from, &source); e != noErr) return e;
  if (OSErr e = tb::PathToSpec(targetFolder, &dest); e != noErr) return e;
  // Replacing copies beside the old item and swaps it in by rename: a copy
  // that fails half-way never costs the program already installed.
  OSErr e = exists(targetFolder + "/" + name) ? FSpReplaceObject(&source, &dest, &made)
                                              : FSpCopyObject(&source, &dest, nullptr, &made);
  // FTW_PHYS walks the copied tree without following links. The walk's result is ignored, so only
  // the copy's error is returned.
  if (e == noErr) {
    // Files from a disc arrive read-only; a later reinstall must replace them.
    nftw((targetFolder + "/" + name).c_str(), addOwnerWrite, 16, FTW_PHYS);
  }
  return e;
}

// The row number becomes the key: row 2 reads "ICON_002=".
int Get_Alias_Name(const char* copyList, const std::string& installFolder, int row, std::string* target) {
  char key[16];
  std::snprintf(key, sizeof key, "ICON_%03d=", row);
  char value[kIniLineMax + 1] = {};
  if (!Load_File_To_CstringEx("[SHORTCUT]", key, value, sizeof value, copyList)) return 0;
  std::string v(value), name, folder;
  auto semi = v.find(';');
  name = v.substr(0, semi);
  if (semi != std::string::npos) folder = v.substr(semi + 1);
  // An entry with no name points the shortcut at the install folder's "files" folder itself. With
  // no ';', folder is empty and the target is installFolder/name.
  if (name.empty()) folder = ":files";
  *target = Resolve_Partial_Path(installFolder, folder);
  if (!name.empty()) *target += "/" + name;
  return 1;
}

namespace {

// The link named name in folder, to target. Only a shortcut of ours is
// replaced, never a real program or folder.
OSErr makeLink(const std::string& target, const std::string& folder, const std::string& name) {
  // Returns -1 when the target is missing.
  if (!exists(target)) return -1;
  // Refuses names that would place the link outside folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return -2;
  std::string link = folder + "/" + name;
  struct stat st {};
  if (exists(link, &st)) {
    if (!S_ISLNK(st.st_mode)) return -2;
    // An existing link of ours is removed first, because symlink fails on a taken name.
    if (::unlink(link.c_str()) != 0) return -2;
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) return -2;
  return 0;
}

// A path without '/' is returned whole, because npos plus 1 wraps to 0. A trailing '/' gives "",
// which makeLink refuses with -2.
std::string leafOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

// The icons of a shortcut, as the Finder looks for them.
constexpr SInt16 kCustomIconResource = -16455;

// The third argument is ignored. The link takes the target's leaf name.
OSErr CreateAliasX(const std::string& target, const std::string& folder, bool) {
  return makeLink(target, folder, leafOf(target));
}

OSErr CreateAliasEx(const std::string& target, const std::string& folder, const char* name, bool copyIcons,
                    SInt16 iconID) {
  // The target also serves as the icon source.
  return CreateAliasExg(target, target, folder, name, copyIcons, iconID);
}

OSErr CreateAliasExg(const std::string& target, const std::string& iconSource, const std::string& folder,
                     const char* name, bool copyIcons, SInt16 iconID) {
  std::string leaf = name && name[0] ? std::string(name) : leafOf(target);
  OSErr e = makeLink(target, folder, leaf);
  // Icons are copied only after the link was made.
  if (e == noErr && copyIcons) SetOtherResData(iconSource, folder + "/" + leaf, iconID);
  return e;
}

void SetOtherResData(const std::string& source, const std::string& shortcut, SInt16 iconID) {
  // A link has no resources of its own: writing through it would change
  // the program it points to.
  struct stat st {};
  // Returns before any resource file is opened, so nothing needs restoring yet.
  if (::lstat(shortcut.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  FSSpec from{}, to{};
  if (tb::PathToSpec(source, &from) != noErr || tb::PathToSpec(shortcut, &to) != noErr) return;
  // Saved so that every later exit can restore the current resource file.
  const SInt16 saved = CurResFile();
  const SInt16 in = FSpOpenResFile(&from, fsRdPerm);
  if (in == -1) return;
  const SInt16 out = FSpOpenResFile(&to, fsRdWrPerm);
  if (out == -1) {
    CloseResFile(in);
    UseResFile(saved);
    return;
  }
  // A type the source lacks is skipped. Get1Resource searches only the current file, so each pass
  // switches back to in.
  for (const OSType type : {'icl4', 'icl8', 'ICN#', 'ics#', 'ics4', 'ics8'}) {
    UseResFile(in);
    Handle h = Get1Resource(type, iconID ? iconID : 128);
    if (!h) continue;
    SInt16 id;
    ResType t;
    Str255 resName;
    GetResInfo(h, &id, &t, resName);
    const SInt16 attrs = GetResAttrs(h);
    // Detaching frees the handle from the source file so that AddResource can give it to out.
    DetachResource(h);
    UseResFile(out);
    // Removing the old custom icon first avoids two resources of the same type and id.
    if (Handle old = Get1Resource(type, kCustomIconResource)) RemoveResource(old);
    AddResource(h, type, kCustomIconResource, resName);
    if (ResError() == noErr) SetResAttrs(h, attrs);
  }
  CloseResFile(out);
  CloseResFile(in);
  UseResFile(saved);
}

// The tool array and its count are not owned. They must outlive the engine, which writes into
// them.
CopyEngine::CopyEngine(CopySetup setup, TOOL_DATA* tools, SInt16* toolCnt)
    : setup_(std::move(setup)), tools_(tools), toolCnt_(toolCnt) {}

// Parent "/Applications" with name "Vemo:Tools" gives "/Applications/Vemo/Tools".
std::string CopyEngine::installFolder() const { return setup_.installParent + "/" + hfsToPosix(setup_.installName); }

// The first empty record becomes the FILE_COMMON tool, and the count is cut to end there, so any
// records after that slot are dropped. With no empty slot among the 20, no common tool is added.
int CopyEngine::Get_Install_File_Count() {
  int common = -1;
  for (int i = 0; i < kToolMax; ++i) {
    if (tools_[i].cToolName[0] == 0) {
      common = i;
      break;
    }
  }
  if (common >= 0) {
    tools_[common] = TOOL_DATA{};
    tools_[common].bEnable = true;
    std::strcpy(tools_[common].cToolName, "FILE_COMMON");
    *toolCnt_ = SInt16(common + 1);
  }
  int total = 0;
  for (int i = 0; i < *toolCnt_; ++i) {
    TOOL_DATA& t = tools_[i];
    t.cFileCnt = 0;
    t.cCopyCnt = 0;
    const char* section = Tool_Section(t.cToolName);
    // A disabled tool, or one whose name matches no section, counts 0 files.
    if (!t.bEnable || !section) continue;
    char value[kIniLineMax + 1];
    // Counts keys from FILE_000 up to the first gap, at most 50: FILE_000, FILE_001 and FILE_003
    // count 2.
    for (int n = 0; n < kToolFilesMax; ++n) {
      char key[16];
      std::snprintf(key, sizeof key, "FILE_%03d=", n);
      if (!Load_File_To_CstringEx(section, key, value, sizeof value, setup_.copyList.c_str())) break;
      ++t.cFileCnt;
    }
    total += t.cFileCnt;
  }
  return total;
}

bool CopyEngine::toolComplete(const char* toolName) const {
  // Before counting, no tool is complete. Shortcut failures carry tool "", so they never count
  // against a named tool.
  if (!counted_) return false;
  return std::none_of(failures_.begin(), failures_.end(), [&](const CopyFailure& f) { return f.tool == toolName; });
}

// Returns false only when the entry is gone. A failed copy still returns true, and its failure is
// listed.
bool CopyEngine::Copy_Execution(const char* tool, const char* section, const char* key) {
  FILE_DATA fd{};
  if (!Get_File_Name(section, key, setup_.copyList.c_str(), &fd)) {
    // Counted but gone when copied (the list changed): it cannot arrive.
    failures_.push_back({key, tool, fnfErr});
    return false;
  }
  char name[32];
  pstr::toC(name, sizeof name, fd.fName);
  std::string target = installFolder();
  if (fd.instFolder[0]) target = Resolve_Partial_Path(target, fd.instFolder);
  // Set before copying, so it names the folder that was tried even when the copy fails.
  toFolder_ = target;
  // The step counter already counts this file: the bar is full at the last.
  if (onFile) onFile(name, gInstCount, total_);
  std::string org = fd.orgFolder;
  // Everything from "@LAN" on is replaced by the language folder: ":res:@LAN" with "English" gives
  // ":res:English". At position 0 it is left unchanged.
  if (auto at = org.find("@LAN"); at != std::string::npos && at > 0) org = org.substr(0, at) + setup_.languageDir;
  std::string source = Resolve_Partial_Path(setup_.exeFolder, org);
  // The copy is skipped when the target folders cannot be made, and that error is recorded
  // instead.
  OSErr e = makeFolders(target);
  if (e == noErr) e = Inst_File_Copying(source, target, name);
  if (e != noErr) {
    tb::TraceRefusal("install", "%s not copied (%d)", name, e);
    failures_.push_back({name, tool, e});
  }
  // Set for the monitor's first entry whatever the copy's result was.
  if (std::strcmp(section, "[FILE_MONITOR]") == 0 && std::strcmp(key, "FILE_000=") == 0) monitorFolder_ = target;
  return true;
}

void CopyEngine::makeShortcuts() {
  std::string install = installFolder();
  // Row r is both the tool record and the ICON_ key. The first missing row ends all shortcuts, and
  // disabled tools add no result.
  for (int r = 0; r < *toolCnt_; ++r) {
    if (!tools_[r].bEnable) continue;
    std::string target;
    if (!Get_Alias_Name(setup_.copyList.c_str(), install, r, &target)) break;
    alias_ = target;
    aliasFolder_ = parentOf(target);
    // The link goes one level above the target's folder: target "/Apps/Vemo/files/Admin" puts
    // "Admin" in "/Apps/Vemo".
    const std::string place = parentOf(aliasFolder_) + "/" + leafOf(target);
    struct stat st;
    // Only when the tool failed and its target is absent is the row marked -1 and left unlisted. A
    // target present from an earlier install still gets its link.
    if (!toolComplete(tools_[r].cToolName) && ::stat(target.c_str(), &st) != 0) {
      shortcutResults_.push_back(-1);
      continue;
    }
    // A failed shortcut ends none of the others: each is made or told.
    OSErr e = CreateAliasX(target, parentOf(aliasFolder_), true);
    shortcutResults_.push_back(e);
    if (e == noErr) continue;
    // The shortcut's own codes (-1 to -3) say which step failed, not why.
    const bool inTheWay = ::lstat(place.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
    // -1 becomes fnfErr. Otherwise a non-link in the way gives dupFNErr, an unwritable folder
    // gives wrPermErr, and anything else gives ioErr. Codes outside -3 to -1 pass through.
    const OSErr why = e > 0 || e < -3                                ? e
                      : e == -1                                      ? OSErr(fnfErr)
                      : inTheWay                                     ? OSErr(dupFNErr)
                      : ::access(parentOf(place).c_str(), W_OK) != 0 ? OSErr(wrPermErr)
                                                                     : OSErr(ioErr);
    failures_.push_back({leafOf(target), "", why, true});
  }
}

CopyEngine::Step CopyEngine::Copy_Preparation() {
  if (!counted_) {
    // counted_ stays false on failure, so the next call tries the folder again.
    folderErr_ = Create_Folder(setup_.installParent, setup_.installName);
    if (folderErr_ != noErr) return Step::Refused;
    total_ = Get_Install_File_Count();
    counted_ = true;
    instNum_ = 0;
    if (total_ == 0) {
      makeShortcuts();
      return Step::Done;
    }
  }
  while (instNum_ < *toolCnt_ && (!tools_[instNum_].bEnable || !Tool_Section(tools_[instNum_].cToolName))) ++instNum_;
  if (instNum_ >= *toolCnt_) {
    makeShortcuts();
    return Step::Done;
  }
  TOOL_DATA& t = tools_[instNum_];
  // Moves to the next tool without touching gInstCount, so the bar does not advance on this step.
  if (t.cCopyCnt >= t.cFileCnt) {
    // The tool is done; this step copies nothing.
    ++instNum_;
    return Step::More;
  }
  char key[16];
  std::snprintf(key, sizeof key, "FILE_%03d=", t.cCopyCnt);
  ++t.cCopyCnt;
  Copy_Execution(t.cToolName, Tool_Section(t.cToolName), key);
  // Counts every file started, including entries that were gone.
  ++gInstCount;
  // With total 3, the third file raises gInstCount to 4, and 3 >= 3 ends the copy.
  if (gInstCount - 1 >= total_) {
    makeShortcuts();
    return Step::Done;
  }
  return Step::More;
}

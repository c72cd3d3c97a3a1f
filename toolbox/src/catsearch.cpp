// Catalog search over the configured folders.
#include "toolbox/catsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

#include "toolbox/files.h"

namespace {

std::optional<std::vector<std::string>> gVolumes;

// Depth-first in name order; true when a match was found.
bool walk(const std::string& dir, OSType creator, OSType type, FSSpec* match, int depth) {
  // Each level of recursion adds one to depth, so the search stops descending after 64 nested
  // folders and reports no match from anything deeper.
  if (depth > 64) return false;  // far deeper than any real tree: a loop
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    // Joins without doubling the slash when the search starts at the filesystem root, so "/" and
    // "bin" give "/bin" rather than "//bin".
    std::string path = dir == "/" ? "/" + n : dir + "/" + n;
    struct stat sb;
    // lstat does not follow links, so symbolic links are skipped outright, as are entries that
    // vanish or cannot be read between readdir and lstat.
    if (lstat(path.c_str(), &sb) != 0 || S_ISLNK(sb.st_mode)) continue;
    // A directory whose name ends in ".app" (and is longer than that suffix) is tested for a match
    // like a file; if it does not match, it is still descended into below.
    bool bundle = S_ISDIR(sb.st_mode) && n.size() > 4 && n.compare(n.size() - 4, 4, ".app") == 0;
    if (S_ISREG(sb.st_mode) || bundle) {
      FSSpec fss;
      FInfo info;
      if (tb::PathToSpec(path, &fss) == noErr && FSpGetFInfo(&fss, &info) == noErr && info.fdCreator == creator &&
          info.fdType == type) {
        *match = fss;
        return true;
      }
    }
    // Recursion happens after the entry itself was tested, and the first match anywhere returns at
    // once, so earlier names in sort order win over deeper matches in later ones.
    if (S_ISDIR(sb.st_mode) && walk(path, creator, type, match, depth + 1)) return true;
  }
  return false;
}

}  // namespace

// An engaged list, even an empty one, takes precedence over the environment and HOME; an empty
// list makes every volume index out of range.
void tb::SetSearchVolumes(std::vector<std::string> folders) { gVolumes = std::move(folders); }

std::vector<std::string> tb::SearchVolumes() {
  if (gVolumes) return *gVolumes;
  std::vector<std::string> out;
  // The variable is split on colons and empty pieces are dropped, so "a::b:" yields {"a", "b"}; an
  // empty variable falls through to HOME.
  if (const char* env = std::getenv("TOOLBOX_SEARCH_VOLUMES"); env && *env) {
    std::string s = env;
    std::size_t start = 0;
    while (start <= s.size()) {
      std::size_t colon = s.find(':', start);
      std::string part = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!part.empty()) out.push_back(part);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    return out;
  }
  const char* home = std::getenv("HOME");
  // With HOME unset or empty, the filesystem root becomes the only volume.
  out.push_back(home && *home ? home : "/");
  return out;
}

OSErr tb::CatSearchFirst(SInt16 vRefNum, OSType creator, OSType fileType, FSSpec* match) {
  if (!match) return paramErr;
  std::vector<std::string> volumes = SearchVolumes();
  // vRefNum 0 and -1 both select the first folder, -2 the second, and so on; a positive vRefNum
  // gives a negative index and nsvErr.
  int index = vRefNum == 0 ? 0 : -static_cast<int>(vRefNum) - 1;
  if (index < 0 || static_cast<std::size_t>(index) >= volumes.size()) return nsvErr;
  try {
    // eofErr means the walk finished without a match; a bad_alloc thrown while gathering names or
    // building paths is reported as memFullErr.
    return walk(volumes[static_cast<std::size_t>(index)], creator, fileType, match, 0) ? noErr : eofErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

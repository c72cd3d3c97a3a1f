// File Manager services for the toolbox's own managers (the Resource
// Manager): reference numbers from the same space as open files, and safe
// whole-file replacement.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/types.h"

namespace tb::detail {

// POSIX path pieces: the folder holding a path ("/" at the top), its last
// name, and a name inside a folder.
inline std::string PathParent(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}
inline std::string PathLeaf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
inline std::string PathJoin(const std::string& dir, const std::string& leaf) {
  return dir == "/" ? "/" + leaf : dir + "/" + leaf;
}

// The one mapping between Linux names and the names file specs carry. A
// ":" in a Linux name is "/" in a file spec and the other way round. A name over
// max bytes stands in a file spec shortened: its start cut on a character
// boundary, "#" and six hexadecimal digits of a hash of the whole name, and
// its extension when short; MarkedItem finds the item again. The whole
// name is kept for what a person sees and what goes out (tb::SpecRealName).
inline constexpr std::size_t kSpecNameMax = 63;
std::string SpecNameOf(std::string_view linuxName, std::size_t max = kSpecNameMax);
// The Linux name of a file spec name taken as it stands; nothing for one no
// Linux item can have ("", ".", "..", a NUL).
std::optional<std::string> LinuxNameOf(std::string_view specName);
// The item of dir whose name SpecNameOf shortened to specName (at any
// length), the first in byte order when several are; nothing when none is.
std::optional<std::string> MarkedItem(const std::string& dir, std::string_view specName);

// A reference number no open file uses, kept until released (0 when all are
// taken).
SInt16 ReserveRefNum();
void ReleaseRefNum(SInt16 refNum);

// Replaces a file's contents as one step: the bytes go to a temporary file
// beside it, which takes over the old file's mode and Finder information and
// is then renamed over it. A failure leaves the old file as it was. Where no
// regular file stood at the name (nothing, a link, a FIFO, a device), the
// link or item is replaced by a new file of mode 0666 less the umask, with
// newInfo as its Finder information when given.
OSErr ReplaceWholeFile(const std::string& path, std::span<const UInt8> bytes,
                       const FInfo* newInfo = nullptr);

// True when an item at path may not be created, deleted, renamed or written
// because its folder is read-only in effect (fileservices.h).
bool Refused(const std::string& path);

// Remembers that path (a file written, or a folder whose names changed) is
// to be made durable by the next FlushVol.
void NoteWritten(const std::string& path);

// The Finder information of an existing item by path, as FSpGetFInfo reads
// it (fnfErr for a folder that is not a bundle).
OSErr FinderInfoOfPath(const std::string& path, FInfo* info);

// The name of the Finder-information attribute, for copies.
inline constexpr const char* kFinderInfoAttr = "user.vemo.finfo";

// Makes a file spec's folder when it is a special folder that exists only on
// demand (the Preferences folder). noErr when the folder exists afterwards.
OSErr EnsureParentFolder(const FSSpec& fss);

}  // namespace tb::detail

// Copying, deleting, replacing and swapping whole items, over descriptors
// relative to their folders so a deep tree costs no repeated path lookups.
#include "toolbox/fileservices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "files_internal.h"
#include "toolbox/memory.h"
#include "toolbox/pump.h"
#include "toolbox/textencoding.h"

namespace {

// Folders nested deeper than this stop a copy or a delete with ELOOP, which bounds the recursion
// of copyFolder and removeAt.
constexpr int kMaxDepth = 200;
// One mebibyte, the read/write buffer that copyBytes uses only when the kernel copy is not
// available.
constexpr std::size_t kBufferSize = 1 << 20;

using Fd = tb::UniqueFd;

// ---------------------------------------------------------------------------
// Fault injection

struct Faults {
  // Guards the fields below, which injectedFailure and tb::FailCopyAfter both change.
  std::mutex lock;
  // Set once the environment has been read, or once tb::FailCopyAfter has set a plan, so a plan
  // set from code is not overwritten by the environment later.
  bool loaded = false;
  // Files still allowed to copy before the next one fails; it counts down to zero, the failure
  // fires, and it returns to -1.
  int filesLeft = -1;  // -1: off
  // The errno the injected failure reports: ENOSPC unless the setting names another.
  int err = ENOSPC;
};

// One shared record, created on first use.
Faults& faults() {
  static Faults f;
  return f;
}

// True (with errno set) when the injected failure is due at this file.
bool injectedFailure() {
  Faults& f = faults();
  std::lock_guard g(f.lock);
  // The environment is read once per process. "3" lets three file copies pass and fails the fourth
  // with ENOSPC; "3:N" fails it with errno N instead. Text that does not start with a non-negative
  // number leaves injection off.
  if (!f.loaded) {
    f.loaded = true;
    if (const char* env = std::getenv("TOOLBOX_FAIL_COPY_AFTER"); env && *env) {
      char* end = nullptr;
      long n = std::strtol(env, &end, 10);
      f.filesLeft = end != env && n >= 0 ? int(n) : -1;
      if (end && *end == ':') f.err = int(std::strtol(end + 1, nullptr, 10));
    }
  }
  if (f.filesLeft < 0) return false;
  if (f.filesLeft > 0) {
    --f.filesLeft;
    return false;
  }
  // One failure per setting: after it fires, copies succeed again until a new plan is set.
  f.filesLeft = -1;
  errno = f.err;
  return true;
}

// ---------------------------------------------------------------------------
// Copy

// Copies the size bytes of in to out: in the kernel where it can, else
// through a large buffer (then up to the end, however long it has become).
bool copyBytes(int in, int out, off_t size) {
  // Copies in chunks of at most 1 GiB. copy_file_range with null offsets moves the positions of
  // both files, so the buffer loop below carries on from wherever the kernel copy stopped.
  off_t left = size;
  bool kernel = true;
  while (left > 0 && kernel) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(std::min<off_t>(left, 1 << 30)), 0);
    if (n > 0) {
      left -= n;
      continue;
    }
    if (n == 0) return true;  // the file shrank meanwhile
    if (errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files (for example across file
    // systems), so the rest goes through the buffer; any other error fails the copy.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
      kernel = false;
    else
      return false;
  }
  // The copy holds the bytes the file had when it was opened.
  if (left <= 0) return true;
  // The fallback reads until end of file rather than size bytes, and it retries a short write for
  // the rest of the chunk.
  std::vector<char> buf(kBufferSize);
  while (true) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t put = 0; put < n;) {
      ssize_t w = ::write(out, buf.data() + put, std::size_t(n - put));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      put += w;
    }
  }
}

// Copies the 16-byte Finder-information attribute when the source has one; a missing attribute or
// a failed write is ignored, so the copy still succeeds.
void copyFinderInfo(int in, int out) {
  UInt8 b[16];
  ssize_t n = ::fgetxattr(in, tb::detail::kFinderInfoAttr, b, sizeof b);
  if (n > 0) ::fsetxattr(out, tb::detail::kFinderInfoAttr, b, std::size_t(n), 0);
}

// Copies the item name in folder sdir to dname in folder ddir. errno tells
// why on false.
bool copyAt(int sdir, const char* name, int ddir, const char* dname, int depth);

// Each file copied counts toward the injected failure, before anything is opened.
bool copyFile(int sdir, const char* name, int ddir, const char* dname) {
  if (injectedFailure()) return false;
  // Non-blocking so that an item that became a pipe meanwhile cannot hang us.
  Fd in(::openat(sdir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return false;
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return false;
  // The item was a regular file when its kind was checked and is not one now, so it is dispatched
  // again by its present kind.
  if (!S_ISREG(st.st_mode)) return copyAt(sdir, name, ddir, dname, 0);
  // Kernel copies of a non-blocking source take a slower path.
  if (::fcntl(in.get(), F_SETFL, 0) != 0) return false;
  // O_EXCL makes an existing name fail with EEXIST instead of being overwritten. 0600 keeps the
  // partial copy private until fchmod gives it the source's mode after the bytes are in.
  Fd out(::openat(ddir, dname, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return false;
  if (!copyBytes(in.get(), out.get(), st.st_size)) return false;
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return false;
  copyFinderInfo(in.get(), out.get());
  // Times are set last, since writing the bytes changes the modification time; a failure here is
  // ignored.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  // The result of close is checked because some file systems report write errors only at close.
  return ::close(out.release()) == 0;
}

bool copyFolder(int sdir, const char* name, int ddir, const char* dname, int depth) {
  if (depth > kMaxDepth) {
    errno = ELOOP;
    return false;
  }
  Fd src(::openat(sdir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (src.get() < 0) return false;
  struct stat st;
  if (::fstat(src.get(), &st) != 0) return false;
  // The folder starts as 0700 and takes the source's mode only after its entries are copied, so a
  // read-only source folder such as 0555 still lets its copy be filled.
  if (::mkdirat(ddir, dname, 0700) != 0) return false;
  Fd dst(::openat(ddir, dname, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dst.get() < 0) return false;
  {
    // fdopendir takes ownership of the descriptor it is given and closedir closes it, so the
    // listing uses a duplicate and src stays open for the openat calls made for the children.
    int listFd = ::dup(src.get());
    if (listFd < 0) return false;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
      ::close(listFd);
      return false;
    }
    bool ok = true;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
      // Skips "." and "..".
      if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
      // The entry's type saves a status call for the common kinds.
      bool done = e->d_type == DT_REG   ? copyFile(src.get(), e->d_name, dst.get(), e->d_name)
                  : e->d_type == DT_DIR ? copyFolder(src.get(), e->d_name, dst.get(), e->d_name, depth + 1)
                                        : copyAt(src.get(), e->d_name, dst.get(), e->d_name, depth + 1);
      if (!done) {
        ok = false;
        break;
      }
    }
    // closedir may change errno, which carries to the caller the reason the child failed.
    int saved = errno;
    ::closedir(d);
    errno = saved;
    if (!ok) return false;
  }
  // Finder information, mode and times are applied after the entries, because adding entries
  // changes the folder's modification time.
  copyFinderInfo(src.get(), dst.get());
  if (::fchmod(dst.get(), st.st_mode & 07777) != 0) return false;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(dst.get(), times);
  return true;
}

bool copyAt(int sdir, const char* name, int ddir, const char* dname, int depth) {
  struct stat st;
  // The status call does not follow links, so a link is copied as a link and its target is not
  // visited.
  if (::fstatat(sdir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISREG(st.st_mode)) return copyFile(sdir, name, ddir, dname);
  if (S_ISDIR(st.st_mode)) return copyFolder(sdir, name, ddir, dname, depth);
  if (S_ISLNK(st.st_mode)) {
    // The buffer is the link's reported length plus one, or 256 bytes when the reported length is
    // 0; a result that fills the buffer means the link grew after the status call.
    std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlinkat(sdir, name, target.data(), target.size());
    if (n < 0) return false;
    if (std::size_t(n) >= target.size()) {  // changed meanwhile
      errno = EIO;
      return false;
    }
    target[std::size_t(n)] = 0;
    if (::symlinkat(target.data(), ddir, dname) != 0) return false;
    // The times are set on the new link or FIFO itself, not on what a link points at, and failures
    // are ignored.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(ddir, dname, times, AT_SYMLINK_NOFOLLOW);
    return true;
  }
  if (S_ISFIFO(st.st_mode)) {
    if (::mkfifoat(ddir, dname, st.st_mode & 07777) != 0) return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(ddir, dname, times, AT_SYMLINK_NOFOLLOW);
    return true;
  }
  errno = EIO;  // devices and sockets are no part of an installed program
  return false;
}

// ---------------------------------------------------------------------------
// Delete

// Removes name in folder dir (path is its path, for the read-only test).
bool removeAt(int dir, const char* name, const std::string& path, int depth) {
  // For each item, one that is already gone counts as removed, and a refused item stops the delete
  // with EACCES before anything inside it is touched.
  struct stat st;
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (tb::detail::Refused(path)) {
    errno = EACCES;
    return false;
  }
  // Files, links, FIFOs and the like are unlinked without being opened, so a link is removed and
  // not the item it points at.
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name, 0) == 0 || errno == ENOENT;
  if (depth > kMaxDepth) {
    errno = ELOOP;
    return false;
  }
  Fd sub(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (sub.get() < 0) return false;
  // All names are read before any is removed, so the removals do not disturb the listing being
  // read.
  std::vector<std::string> names;
  {
    int listFd = ::dup(sub.get());
    if (listFd < 0) return false;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
      ::close(listFd);
      return false;
    }
    while (dirent* e = ::readdir(d)) {
      std::string_view n(e->d_name);
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
  }
  // Children go first, each with its own path for the read-only test; the first failure stops the
  // delete and leaves the rest in place.
  for (const std::string& n : names)
    if (!removeAt(sub.get(), n.c_str(), tb::detail::PathJoin(path, n), depth + 1)) return false;
  // ENOENT counts as success, since the folder may have gone meanwhile.
  return ::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Opens the parent folder once and removes the last name through it: "/a/b" opens "/a" and removes
// "b".
bool removeTree(const std::string& path) {
  Fd parent(::open(tb::detail::PathParent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return false;
  return removeAt(parent.get(), tb::detail::PathLeaf(path).c_str(), path, 0);
}

// ---------------------------------------------------------------------------

// Source and target folder of a copy, checked.
struct CopyPlan {
  // Path of the item to copy.
  std::string source;
  // Path of the folder the copy goes into.
  std::string folder;
  // Linux name that the copy takes in that folder.
  std::string name;
};

OSErr planCopy(const FSSpec* source, const FSSpec* destFolder, ConstStr255Param newName, CopyPlan& plan) {
  if (!source || !destFolder) return paramErr;
  if (OSErr err = tb::SpecToPath(*source, plan.source)) return err;
  if (OSErr err = tb::SpecToPath(*destFolder, plan.folder)) return err;
  struct stat st;
  // The source must exist, though it may be a link; ENOTDIR means that something on its path is
  // not a folder.
  if (::lstat(plan.source.c_str(), &st) != 0) return errno == ENOTDIR ? OSErr(dirNFErr) : OSErr(fnfErr);
  if (::stat(plan.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  std::string_view given = pstr::view(newName);
  if (!given.empty()) {
    // A given name is limited to kSpecNameMax bytes and may not hold ":", which no file spec name
    // can carry; LinuxNameOf then maps "/" to ":".
    if (given.size() > tb::detail::kSpecNameMax || given.find(':') != std::string_view::npos) return bdNamErr;
    auto name = tb::detail::LinuxNameOf(given);
    if (!name) return bdNamErr;
    plan.name = *name;
  } else {
    // With no new name, the copy keeps the source's Linux name.
    plan.name = tb::detail::PathLeaf(plan.source);
  }
  if (plan.source == "/") return paramErr;
  // A folder copied into itself would never end.
  const std::string target = tb::detail::PathJoin(plan.folder, plan.name);
  // The test compares against the source plus "/", so copying "/a/b" into "/a/b/c" is refused
  // while a target of "/a/bc" is allowed.
  if (target == plan.source || target.compare(0, plan.source.size() + 1, plan.source + "/") == 0) return paramErr;
  return noErr;
}

// Copies plan.source to folder/leaf; no partial copy stays on failure.
OSErr copyTo(const CopyPlan& plan, const std::string& leaf) {
  // Refusal is tested on the target path before anything is opened.
  const std::string target = tb::detail::PathJoin(plan.folder, leaf);
  if (tb::detail::Refused(target)) return afpAccessDenied;
  Fd src(::open(tb::detail::PathParent(plan.source).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd dst(::open(plan.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (src.get() < 0) return fnfErr;
  if (dst.get() < 0) return dirNFErr;
  // Both sides are reached through folder descriptors, so the copy names only the last path
  // components.
  if (copyAt(src.get(), tb::detail::PathLeaf(plan.source).c_str(), dst.get(), leaf.c_str(), 0)) {
    tb::detail::NoteWritten(plan.folder);
    return noErr;
  }
  const int err = errno;
  // EEXIST comes from creating the top item over a name that is already taken, and that item is
  // not the copy, so it is kept. On any other failure the partial copy is removed, with errno kept
  // for the caller.
  if (err != EEXIST) {
    const int keep = errno;
    removeTree(target);
    errno = keep;
  }
  return tb::FileServicesError(err);
}

// The pid and a per-process counter keep names apart between processes and between calls:
// "report.txt" with "new" in process 1234 on the first call becomes ".report.txt.new-1234-0".
std::string hiddenName(const std::string& name, const char* what) {
  static std::atomic<unsigned> counter{0};
  char tag[48];
  std::snprintf(tag, sizeof tag, ".%s-%d-%u", what, int(::getpid()), counter++);
  // Kept within the file system's name limit whatever the name's length.
  return "." + std::string(tb::CharPrefix(name, 200)) + tag;
}

// Swaps two paths in one step where the file system can.
int exchangeItems(const std::string& a, const std::string& b) {
  // Returns 0 on success or an errno; RENAME_EXCHANGE swaps both names in one step.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
  // Only the "not supported" errors take the fallback; any other error, such as ENOENT, is
  // returned as it stands.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // No exchange here: three renames through a free name beside a.
  const std::string spare =
      tb::detail::PathJoin(tb::detail::PathParent(a), hiddenName(tb::detail::PathLeaf(a), "swap"));
  // The three renames are a to spare, b to a, then spare to b. When a step fails, the renames
  // already done are undone, as far as those undoing renames succeed.
  if (::rename(a.c_str(), spare.c_str()) != 0) return errno;
  if (::rename(b.c_str(), a.c_str()) != 0) {
    int e = errno;
    ::rename(spare.c_str(), a.c_str());
    return e;
  }
  if (::rename(spare.c_str(), b.c_str()) != 0) {
    int e = errno;
    ::rename(a.c_str(), b.c_str());
    ::rename(spare.c_str(), a.c_str());
    return e;
  }
  return 0;
}

}  // namespace

// Fails with dupFNErr when the target name is already taken, even by a link, instead of replacing
// what is there.
OSErr FSpCopyObject(const FSSpec* source, const FSSpec* destFolder, ConstStr255Param newName,
                    FSSpec* newObject) {
  CopyPlan plan;
  if (OSErr err = planCopy(source, destFolder, newName, plan)) return err;
  const std::string target = tb::detail::PathJoin(plan.folder, plan.name);
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) return dupFNErr;
  if (OSErr err = copyTo(plan, plan.name)) return err;
  if (newObject) return tb::PathToSpec(target, newObject);
  return noErr;
}

// Files go to FSpDelete; folders are removed with everything they hold, except the root.
OSErr FSpDeleteObject(const FSSpec* target) {
  if (!target) return paramErr;
  std::string path;
  if (OSErr err = tb::SpecToPath(*target, path)) return err;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOTDIR ? OSErr(dirNFErr) : OSErr(fnfErr);
  if (!S_ISDIR(st.st_mode)) return FSpDelete(target);
  if (path == "/") return fBsyErr;
  if (!removeTree(path)) return tb::FileServicesError(errno);
  tb::detail::NoteWritten(tb::detail::PathParent(path));
  return noErr;
}

OSErr FSpReplaceObject(const FSSpec* source, const FSSpec* destFolder, FSSpec* newObject) {
  CopyPlan plan;
  if (OSErr err = planCopy(source, destFolder, nullptr, plan)) return err;
  const std::string target = tb::detail::PathJoin(plan.folder, plan.name);
  struct stat st;
  // When nothing holds the name yet, this is a plain copy.
  if (::lstat(target.c_str(), &st) != 0) return FSpCopyObject(source, destFolder, nullptr, newObject);
  if (tb::detail::Refused(target)) return afpAccessDenied;
  // The replacement is built under a hidden name in the same folder, so the exchange below stays
  // within one file system.
  const std::string temp = hiddenName(plan.name, "new");
  if (OSErr err = copyTo(plan, temp)) return err;
  const std::string tempPath = tb::detail::PathJoin(plan.folder, temp);
  // The new copy reaches the disk before it takes the name.
  {
    Fd dir(::open(plan.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // syncfs flushes the whole file system the folder is on; if the folder cannot be opened, the
    // flush is skipped.
    if (dir.get() >= 0) ::syncfs(dir.get());
  }
  // On failure the hidden copy is removed and the old item stays where it was.
  if (int e = exchangeItems(tempPath, target)) {
    removeTree(tempPath);
    return tb::FileServicesError(e);
  }
  // The temporary name now holds the old item; a failure to remove it leaves
  // a hidden leftover but the replacement stands.
  removeTree(tempPath);
  tb::detail::NoteWritten(plan.folder);
  if (newObject) return tb::PathToSpec(target, newObject);
  return noErr;
}

// Swaps the names of two items on one device, whether they are files or folders.
OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest) {
  if (!source || !dest) return paramErr;
  std::string a, b;
  if (OSErr err = tb::SpecToPath(*source, a)) return err;
  if (OSErr err = tb::SpecToPath(*dest, b)) return err;
  struct stat sa, sb;
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return fnfErr;
  if (sa.st_dev != sb.st_dev) return diffVolErr;
  // The same path leaves nothing to swap.
  if (a == b) return noErr;
  if (tb::detail::Refused(a) || tb::detail::Refused(b)) return afpAccessDenied;
  // EXDEV, which rename also gives for two mount points of one device, is reported as diffVolErr.
  if (int e = exchangeItems(a, b)) return e == EXDEV ? OSErr(diffVolErr) : tb::FileServicesError(e);
  tb::detail::NoteWritten(tb::detail::PathParent(a));
  tb::detail::NoteWritten(tb::detail::PathParent(b));
  return noErr;
}

// Returns the colon path in a new handle that the caller owns. With fnfErr the path is still
// returned, because FullPath builds it before testing whether the item exists.
OSErr FSpGetFullPath(const FSSpec* spec, short* fullPathLength, Handle* fullPath) {
  if (!spec || !fullPathLength || !fullPath) return paramErr;
  *fullPathLength = 0;
  *fullPath = nullptr;
  std::string text;
  OSErr err = tb::FullPath(*spec, text);
  if (err && err != fnfErr) return err;
  // The length goes back as a short, so longer text is refused.
  if (text.size() > 32767) return paramErr;
  Handle h = NewHandle(Size(text.size()));
  if (!h) return memFullErr;
  std::memcpy(*h, text.data(), text.size());
  *fullPath = h;
  *fullPathLength = short(text.size());
  return err;
}

namespace tb {

// "/home/a/b.txt" becomes "Linux:home:a:b.txt", with each name passed through SpecNameOf, which
// turns ":" into "/" and shortens long names. A folder gets a trailing ":", and "/" alone gives
// "Linux:".
OSErr FullPath(const FSSpec& spec, std::string& out) {
  std::string path;
  if (OSErr err = SpecToPath(spec, path)) return err;
  out = "Linux:";
  if (path != "/") {
    std::size_t i = 1;
    while (i <= path.size()) {
      std::size_t j = path.find('/', i);
      if (j == std::string::npos) j = path.size();
      out += tb::detail::SpecNameOf(std::string_view(path).substr(i, j - i));
      if (j < path.size()) out += ':';
      i = j + 1;
    }
  }
  struct stat st;
  // The path is built even when the item does not exist, and fnfErr is returned along with it.
  if (::lstat(path.c_str(), &st) != 0) return fnfErr;
  if (S_ISDIR(st.st_mode) && out.back() != ':') out += ':';
  return noErr;
}

OSErr WriteFileAtomically(const FSSpec& spec, std::span<const UInt8> bytes, OSType creator, OSType fileType) {
  std::string path;
  if (OSErr err = SpecToPath(spec, path)) return err;
  // An empty name would name the folder itself.
  if (spec.name[0] == 0) return bdNamErr;
  struct stat st;
  // A folder at the name cannot be replaced by a file.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dupFNErr;
  if (OSErr err = detail::EnsureParentFolder(spec)) return err;
  // Type and creator take effect only where no regular file stood; an existing file keeps its own
  // Finder information through ReplaceWholeFile.
  FInfo info{};
  info.fdType = fileType;
  info.fdCreator = creator;
  return detail::ReplaceWholeFile(path, bytes, &info);
}

// Maps an errno to the nearest OSErr; any errno not listed becomes ioErr.
OSErr FileServicesError(int err) {
  switch (err) {
    case 0: return noErr;
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR: return dupFNErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EACCES:
    case EPERM:
    case EROFS: return afpAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    default: return ioErr;
  }
}

// Overrides the environment setting: files copies succeed and the next one fails with err, while a
// negative count turns injection off.
void FailCopyAfter(int files, int err) {
  Faults& f = faults();
  std::lock_guard g(f.lock);
  f.loaded = true;
  f.filesLeft = files < 0 ? -1 : files;
  f.err = err;
}

}  // namespace tb

// The debugger break and the computer's and owner's names.
#include "toolbox/system.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "toolbox/textencoding.h"

namespace {

// Supplies the computer name and the owner name, and writes debugger messages to standard error.
// SystemString looks a name up first in an override map set by SetSystemString, then in the
// TOOLBOX_COMPUTER_NAME or TOOLBOX_OWNER_NAME environment variable, and last in the host name or
// the account's password entry. Whichever source answers, the result is cut to 255 bytes on a
// character boundary. LoginName reads the account name from the same password entry.
std::map<SInt16, std::string>& overrides() {
  static std::map<SInt16, std::string> m;
  return m;
}

// At most 255 bytes, never ending inside a character.
std::string cut255(const std::string& s) { return std::string(tb::CharPrefix(s, 255)); }

std::string hostName() {
  // gethostname may fill at most 255 bytes of the zeroed buffer, so the last byte stays zero and
  // the name ends even when it is cut; on failure the name is empty.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string ownerName() {
  passwd pw{};
  passwd* found = nullptr;
  // Scratch space that getpwuid_r fills with the entry's strings.
  std::string buf(16384, '\0');
  // A failed lookup, a missing entry or a missing comment field all give an empty owner name.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_gecos) return "";
  std::string gecos = pw.pw_gecos;
  // The comment is "full name,room,work phone,home phone,other".
  return gecos.substr(0, gecos.find(','));
}

}  // namespace

void DebugStr(ConstStr255Param debuggerMsg) {
  // The Pascal string becomes one line, flushed at once so it shows before anything that follows.
  std::string line = pstr::str(debuggerMsg);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> tb::SystemString(SInt16 id) {
  // Only the two name IDs are known; any other ID gives no value, even one that has an override
  // stored.
  if (id != kComputerNameStrID && id != kOwnerNameStrID) return std::nullopt;
  auto it = overrides().find(id);
  if (it != overrides().end()) return cut255(it->second);
  const char* env = std::getenv(id == kComputerNameStrID ? "TOOLBOX_COMPUTER_NAME" : "TOOLBOX_OWNER_NAME");
  if (env) return cut255(env);
  return cut255(id == kComputerNameStrID ? hostName() : ownerName());
}

std::string tb::LoginName() {
  passwd pw{};
  passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_name) return "";
  return cut255(pw.pw_name);
}

// An override lasts until it is cleared by passing no text; it is stored whole and cut to 255
// bytes on each read.
void tb::SetSystemString(SInt16 id, std::optional<std::string> text) {
  if (text)
    overrides()[id] = std::move(*text);
  else
    overrides().erase(id);
}

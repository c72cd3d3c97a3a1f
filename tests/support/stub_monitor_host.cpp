// Test versions of the status monitor's functions that the FTP send window
// calls (src/OT/FTPSend.h).
#include "stub_monitor_host.h"

#include <cstdio>
#include <map>

namespace stubhost {
namespace {
std::map<DialogPtr, FileLists>& owners() {
  static std::map<DialogPtr, FileLists> m;
  return m;
}
}  // namespace

// Starts the owner's lists afresh with the given files queued to send, replacing any lists it had
// before.
void SetFiles(DialogPtr owner, const std::vector<FSSpec>& files) { owners()[owner] = FileLists{files, {}, 0}; }

// nullptr for an owner that SetFiles never saw, so every caller checks before use.
FileLists* Lists(DialogPtr owner) {
  auto it = owners().find(owner);
  return it == owners().end() ? nullptr : &it->second;
}

void Reset() { owners().clear(); }

}  // namespace stubhost

// Gives the front of the queue without removing it, so repeated calls return the same file until
// Move_FTP_File advances the queue; 0 for an unknown owner, an empty queue or a null fss.
short Get_FileSpec_FromList(DialogPtr owner, FSSpec* fss) {
  stubhost::FileLists* lists = stubhost::Lists(owner);
  if (!lists || lists->toSend.empty() || !fss) return 0;
  *fss = lists->toSend.front();
  return 1;
}

std::vector<std::string> Get_FTP_File_Names(DialogPtr owner) {
  std::vector<std::string> names;
  if (const stubhost::FileLists* lists = stubhost::Lists(owner))
    for (const FSSpec& f : lists->toSend) names.push_back(pstr::str(f.name));
  return names;
}

// The move count grows on every call, even with nothing queued, so a test can see how many moves
// were asked for.
void Move_FTP_File(DialogPtr owner) {
  stubhost::FileLists* lists = stubhost::Lists(owner);
  if (!lists) return;
  lists->moves++;
  if (lists->toSend.empty()) return;
  lists->sent.push_back(pstr::str(lists->toSend.front().name));
  lists->toSend.erase(lists->toSend.begin());
}

// The monitor's login item through the login window's preference list or
// the login-items service, and the start-up choice that adds or removes it.
#include "Monitor/MonitorLogin.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "common/AppGlobals.h"
#include "common/LoginPref.h"
#include "common/PrefFile.h"
#include "Monitor/StartupFiles.h"
#include "toolbox/cfpreferences.h"
#include "toolbox/files.h"
#include "toolbox/gestalt.h"
#include "toolbox/loginitems.h"
#include "toolbox/trace.h"

namespace {

constexpr SInt32 kLoginItemsSystem = 0x1080;
// Reading is tried ten times with a pause after each of the first nine failures, 90 ms of waiting
// in all.
constexpr int kListAttempts = 10;
constexpr useconds_t kListPause = 10000;

// Systems reporting at least kLoginItemsSystem use the login-items service; older ones use the
// login window's preference list.
bool loginItemsService() {
  SInt32 version = 0;
  return Gestalt(gestaltSystemVersion, &version) == noErr && version >= kLoginItemsSystem;
}

CFStringRef listKey() { return CFSTR("AutoLaunchedApplicationDictionary"); }
CFStringRef domain() { return CFSTR("loginwindow"); }

// The value is returned retained or null, with its type unchecked; the caller releases it.
CFArrayRef copyList() {
  return static_cast<CFArrayRef>(
      CFPreferencesCopyValue(listKey(), domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
}

void storeList(CFArrayRef list) {
  CFPreferencesSetValue(listKey(), list, domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
  // Synchronizing writes the change out at once, so that the next read sees it.
  CFPreferencesSynchronize(domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

// The list, stored empty first when the user has none yet.
CFArrayRef copyOrCreateList() {
  // Synchronizing first picks up changes made by other processes.
  CFPreferencesSynchronize(domain(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
  // A stored value that is not an array is discarded and overwritten by the empty list.
  if (CFArrayRef list = copyList(); list && CFGetTypeID(list) == CFArrayGetTypeID())
    return list;
  else if (list)
    CFRelease(list);
  CFMutableArrayRef empty = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  storeList(empty);
  CFRelease(empty);
  CFArrayRef list = copyList();
  // The list is read back after storing so that a value that still fails to be an array gives
  // null.
  if (list && CFGetTypeID(list) != CFArrayGetTypeID()) {
    CFRelease(list);
    return nullptr;
  }
  return list;
}

}  // namespace

SInt32 Get_Login_Preferences_Ex(const FSSpec* fSpec) {
  const std::string path = Get_Application_Path(fSpec);
  if (path.empty()) return -1;
  std::vector<LoginItem> items;
  int attempt = 0;
  while (LIAECopyLoginItems(&items) != noErr) {
    if (++attempt == kListAttempts) {
      tb::TraceRefusal("monitor", "the login items cannot be read");
      return -1;
    }
    usleep(kListPause);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An item without a path ends the search with -1, even if a later item would match.
    if (items[i].path.empty()) return -1;
    if (items[i].path == path) return SInt32(i);
  }
  return -1;
}

SInt32 Get_Login_Preferences(const FSSpec* fSpec) {
  if (loginItemsService()) return Get_Login_Preferences_Ex(fSpec);
  const std::string path = Get_Application_Path(fSpec);
  if (path.empty()) return -1;
  CFArrayRef list = copyOrCreateList();
  if (!list) return -1;
  SInt32 found = -1;
  CFStringRef wanted = tb::NewCFString(path);
  // The loop stops at the first match; entries that are not dictionaries are skipped.
  for (CFIndex i = 0; i < CFArrayGetCount(list) && found < 0; ++i) {
    auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
    if (CFGetTypeID(entry) != CFDictionaryGetTypeID()) continue;
    auto itemPath = static_cast<CFStringRef>(CFDictionaryGetValue(entry, CFSTR("Path")));
    if (itemPath && CFGetTypeID(itemPath) == CFStringGetTypeID() &&
        CFStringCompare(itemPath, wanted, kCFCompareLocalized) == kCFCompareEqualTo)
      found = SInt32(i);
  }
  CFRelease(wanted);
  CFRelease(list);
  return found;
}

SInt32 Set_Login_Preferences(const FSSpec* fSpec, short newSetting) {
  const SInt32 index = Get_Login_Preferences(fSpec);
  // Nothing is written when the item is already in the wanted state: an index of 2 with newSetting
  // 1 just returns 2.
  if ((index >= 0) == (newSetting != 0)) return index;
  if (loginItemsService()) return Set_Login_Preferences_Ex(fSpec, newSetting != 0);
  const std::string path = Get_Application_Path(fSpec);
  if (path.empty()) return index;
  // Adding may have to create the list, while removing needs an existing one because index was
  // found in it.
  CFArrayRef list = newSetting ? copyOrCreateList() : copyList();
  if (!list) return index;
  CFMutableArrayRef changed = CFArrayCreateMutableCopy(nullptr, 0, list);
  if (newSetting) {
    // The new entry is appended at the end, with Hide false and the application's path.
    const void* keys[] = {CFSTR("Hide"), CFSTR("Path")};
    CFStringRef p = tb::NewCFString(path);
    const void* values[] = {kCFBooleanFalse, p};
    CFDictionaryRef entry =
        CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFArrayAppendValue(changed, entry);
    CFRelease(entry);
    CFRelease(p);
  } else {
    // Removal relies on the index found above still being that entry's position.
    CFArrayRemoveValueAtIndex(changed, index);
  }
  storeList(changed);
  CFRelease(changed);
  CFRelease(list);
  // The index from before the change is returned, so a successful add still returns -1.
  return index;
}

OSErr Get_Startup_App_Spec(FSSpec* spec) {
  FSSpec app;
  if (const OSErr err = tb::GetApplicationSpec(&app); err != noErr) return err;
  Str255 name;
  // The partial path is resolved from the directory that holds the application.
  CopyCStringToPascal("::VEMO-MONITOR Startup.app", name);
  return FSMakeFSSpec(app.vRefNum, app.parID, name, spec);
}

SInt32 Set_Startup_Data(const PBOXinfo* pbox, short add, OSErr* failed) {
  OSErr written = noErr;
  // The start-up file is written first, and its error is what is reported unless the login check
  // below fails on its own.
  Save_Startup_Data(pbox, add, &written);
  if (failed) *failed = written;
  FSSpec app{};
  const OSErr err = Get_Startup_App_Spec(&app);
  if (err != noErr && err != fnfErr) {
    tb::TraceRefusal("monitor", "no start-up program to list");
    return 1;
  }
  // Other printers still start at login while the file lists one.
  const short listed = add ? 1 : Read_Startup_Data().empty() ? 0 : -1;
  if (listed < 0) return 1;
  Set_Login_Preferences(&app, listed);
  // The login items say themselves whether the change was kept.
  if ((Get_Login_Preferences(&app) >= 0) != (listed == 1) && failed && *failed == noErr) *failed = ioErr;
  return 1;
}

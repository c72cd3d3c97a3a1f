// The status monitor's data files as the installer commits them. Every
// format is the monitor's own module, pointed for the moment of the write
// at the folder the monitor was installed in, so the two programs can never
// disagree on a byte. Also the names the monitor's modules expect of the
// program that compiles them.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "common/AppGlobals.h"
#include "common/LoginPref.h"
#include "common/PrefFile.h"
#include "Installer/InstApp.h"
#include "Monitor/MonitorConfig.h"
#include "Monitor/StartupFiles.h"
#include "Monitor/StatusData.h"
#include "toolbox/files.h"
#include "toolbox/fileservices.h"
#include "toolbox/loginitems.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

char MonFileName[kAppFileNameSize] = "";
CONFIGURATION ConfigData{};
OSType Pref_File_Creator = kMonitorCreator;
SInt16 sysCheck = 0;
SETUPINFO EnvInfo{};

namespace {

constexpr int kLoginTries = 10;

// The monitor's files resolve inside the folder while this lives.
struct MonitorFolder {
  explicit MonitorFolder(const std::string& folder) { Set_Monitor_Folder(folder); }
  ~MonitorFolder() { Set_Monitor_Folder(""); }
  MonitorFolder(const MonitorFolder&) = delete;
  MonitorFolder& operator=(const MonitorFolder&) = delete;
};

void clearWildZone(CONFIGURATION& c) {
  if (c.SearchZoneName[0] == '\0' || c.SearchZoneName[0] == '*')
    std::memset(c.SearchZoneName, 0, sizeof c.SearchZoneName);
}

bool noFolder(const std::string& folder, const char* what) {
  if (!folder.empty()) return false;
  // No monitor was copied (its copy-list section names no file): there is
  // no folder to write into, and guessing one would scatter files.
  std::fprintf(stderr, "vemoplexinstall: no monitor folder; %s skipped\n", what);
  return true;
}

// The file spec of item n of the file-name list in the Preferences folder (made).
bool prefSpec(short index, FSSpec* fss, std::string* name) {
  Str255 p;
  SInt16 saved = CurResFile();
  UseResFile(Appl_Rsrc_Fork_No);
  GetIndString(p, kFileNamesID, index);
  UseResFile(saved);
  if (p[0] == 0) return false;
  SInt16 vol;
  SInt32 dir;
  if (FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &vol, &dir) != noErr) return false;
  if (name) name->assign(reinterpret_cast<const char*>(p + 1), p[0]);
  OSErr err = FSMakeFSSpec(vol, dir, p, fss);
  return err == noErr || err == fnfErr;
}

// The monitor's preference file made anew from the templates with the
// record, beside the old one, then renamed over it: the old file stays
// whole until the new one is. Its name and noErr, or the error that kept it
// from being written.
OSErr writePreferenceFile(const CONFIGURATION& config, std::string* name) {
  FSSpec fss, tmp;
  if (!prefSpec(2, &fss, name)) return dirNFErr;
  std::string path;
  if (tb::SpecToPath(fss, path) != noErr) return dirNFErr;
  const std::string tmpPath = path + ".new";
  ::unlink(tmpPath.c_str());
  if (OSErr err = tb::PathToSpec(tmpPath, &tmp); err != fnfErr) return err == noErr ? OSErr(dupFNErr) : err;
  SInt16 ref = Create_Pref_File(&tmp);
  if (ref < 0) {
    const OSErr why = ResError();
    UseResFile(Appl_Rsrc_Fork_No);
    return why != noErr ? why : OSErr(ioErr);
  }
  CloseResFile(ref);
  UseResFile(Appl_Rsrc_Fork_No);
  OSErr err = Save_Configuration(&tmp, &config);
  if (err == noErr && ::rename(tmpPath.c_str(), path.c_str()) != 0) err = tb::FileServicesError(errno);
  if (err != noErr) ::unlink(tmpPath.c_str());
  return err;
}

// The login item of the start-up program as asked (listed or not), read
// back from the login items.
OSErr setLoginItem(const std::string& folder, Boolean listed) {
  const std::string app = Startup_Application_Path(folder);
  Set_Login_Preferences(app, listed);
  FSSpec fss;
  const OSErr err = tb::PathToSpec(app, &fss);
  if (err != noErr && err != fnfErr) return err;
  return (Get_Login_Preferences(&fss) >= 0) == bool(listed) ? OSErr(noErr) : OSErr(ioErr);
}

}  // namespace

void Get_Search_Configuration(CONFIGURATION* config) {
  SInt16 saved = CurResFile();
  UseResFile(Appl_Rsrc_Fork_No);
  Handle h = Get1Resource('CNFG', 128);
  CONFIGURATION c = Default_Configuration();
  if (h && *h) UnpackConfiguration(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h), GetHandleSize(h)), c);
  UseResFile(saved);
  clearWildZone(c);
  *config = c;
}

SInt32 Get_Monitor_Config(const std::string& folder, const PBOXinfo* pbox, CONFIGURATION* config) {
  if (!pbox || !pbox->pbi_inuse || noFolder(folder, "the printer's settings")) return 0;
  MonitorFolder in(folder);
  // A printer without a settings file takes the set-up so far.
  ConfigData = *config;
  Get_Monitor_Config(pbox, config);
  clearWildZone(*config);
  return 1;
}

std::vector<CopyFailure> Delete_Data_File(const std::string& folder) {
  std::vector<CopyFailure> failed;
  if (noFolder(folder, "deleting the monitor's data files")) return failed;
  MonitorFolder in(folder);
  for (const std::string& name : {std::string("Brdadr"), Pointer_File_Name()}) {
    FSSpec fss;
    if (!Monitor_File_Spec(name, &fss)) continue;
    // A file left there would still open its printer at the monitor's start.
    if (const OSErr err = FSpDelete(&fss); err != noErr && err != fnfErr) failed.push_back({name, kMonitorTool, err});
  }
  return failed;
}

std::string Startup_Application_Path(const std::string& folder) {
  return folder + "/VEMO-MONITOR.app/Contents/VEMO-MONITOR Startup.app";
}

SInt32 Set_Startup_Data(const std::string& folder, const PBOXinfo* pbox, const CONFIGURATION*, short add,
                        std::vector<CopyFailure>* failed) {
  if (noFolder(folder, "the printer list")) return 0;
  bool listed;
  OSErr written = noErr;
  {
    MonitorFolder in(folder);
    Save_Startup_Data(pbox, add ? 1 : 0, &written);
    listed = !Read_Startup_Data().empty();
  }
  OSErr login = noErr;
  if (add)
    login = setLoginItem(folder, 1);
  else if (!listed)
    login = setLoginItem(folder, 0);
  if (failed && written != noErr) failed->push_back({kAliasFileName, kMonitorTool, written});
  if (failed && login != noErr) failed->push_back({kLoginItemName, kMonitorTool, login});
  return 1;
}

std::vector<CopyFailure> Write_Monitor_Setup(const std::string& folder, const PBOXinfo& pbox,
                                             const CONFIGURATION& config, const SETUPINFO& broadcast) {
  std::vector<CopyFailure> failed;
  const auto note = [&](const std::string& name, OSErr err) {
    if (err != noErr) failed.push_back({name, kMonitorTool, err});
  };
  std::string prefName;
  const OSErr prefs = writePreferenceFile(config, &prefName);
  note(prefName.empty() ? std::string("VEMO-MONITOR Preferences") : prefName, prefs);
  if (noFolder(folder, "the monitor's data files")) return failed;
  {
    MonitorFolder in(folder);
    OSErr err = noErr;
    Set_Config_Data(&pbox, &config, 1, &err);
    note(Settings_File_Name(pbox.pbi_nodeaddr), err);
    if (pbox.pbi_inuse) {
      Save_Status_Data(&pbox, &err);
      note(Pointer_File_Name(), err);
    }
    Save_Status_DataEx(&pbox, &err);
    note(Status_Data_File_Name(pbox.pbi_nodeaddr), err);
  }
  Set_Startup_Data(folder, &pbox, &config, config.StartupFlag ? 1 : 0, &failed);
  if (broadcast.tcp_count >= 2) {
    MonitorFolder in(folder);
    OSErr err = noErr;
    Save_Broadcast_Data(&broadcast, &err);
    note("Brdadr", err);
  }
  return failed;
}

SInt32 Get_Login_Preferences(const FSSpec* appSpec) {
  std::string path;
  if (!appSpec || tb::SpecToPath(*appSpec, path) != noErr || path.size() > 4096) return -1;
  std::vector<LoginItem> items;
  bool listed = false;
  for (int i = 0; i < kLoginTries && !listed; ++i) {
    listed = LIAECopyLoginItems(&items) == noErr;
    if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!listed) return -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].path == path) return SInt32(i);
  return -1;
}

SInt32 Set_Login_Preferences(const std::string& application, Boolean add) {
  FSSpec fss;
  OSErr err = tb::PathToSpec(application, &fss);
  if (err != noErr && err != fnfErr) return -1;
  return Set_Login_Preferences_Ex(&fss, add);
}

short Str_To_Num(ConstStr255Param text, long* number, long max, long min) {
  if (!text || !number) return 0;
  long v = 0;
  for (int i = 1; i <= text[0]; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    const int digit = text[i] - '0';
    // Leading zeros are digits like any other; a value past what a long
    // holds is refused before it can wrap into the range.
    if (v > (std::numeric_limits<long>::max() - digit) / 10) return 0;
    v = v * 10 + digit;
  }
  *number = v;
  return min <= v && v <= max ? 1 : 0;
}

// The search configuration and the files it lives in.
#include "Admin/SearchConfig.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Admin/AdminApp.h"
#include "common/IniFile.h"
#include "common/PrefFile.h"
#include "common/ReplaceResource.h"
#include "common/StrConv.h"
#include "OT/NBPLookup.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

// Built-in defaults, kept when no whole record is read: 3000 ms wait, 2 resends, 60 s between
// searches, the all-ones broadcast address, TCP/IP only, and zone "*", which Get_Configuration
// replaces with the machine's own zone.
CONFIGURATION ConfigData{3000, 2, 60, 0xFFFFFFFFu, 0, 1, 0, 0, "*"};
SETUPINFO EnvInfo{};
FTP_CONFIG ftpConfData{};
// Set to 1 when the settings text names CONFTYPE JPN; it then also forces oldVerCompati on.
Boolean confType = 0;

namespace {

constexpr SInt16 kConfigID = 128;
// Ceiling on the wait written for the transfer tool: 8000 ms is written as 5000, while 3000 stays
// 3000.
constexpr UInt16 kFtpRcvWaitMax = 5000;

// The settings file of a start by another program's launch event: a name
// of its own, so that deleting it at exit never touches the mode file.
SInt16 temp_pref_file() {
  FSSpec fss;
  // Returns -1 when no file spec can be made. An existing file is opened; otherwise
  // Create_Pref_File makes one.
  if (!Pref_Name_File_Spec(4, &fss)) return -1;
  SInt16 ref = FSpOpenResFile(&fss, fsRdWrPerm);
  if (ref >= 0) return ref;
  return Create_Pref_File(&fss);
}

}  // namespace

// Fixed big-endian layout: wait at 0, resends at 2, search interval at 4, broadcast address at
// 6-9, the four flags at 10-13 and the zone at 14-49. Bytes 50 and 51 stay zero from the memset.
// The zone's last byte is forced to 0, so the record always holds a terminated name.
void Pack_Config_Record(const CONFIGURATION& c, std::span<UInt8, kConfigRecordSize> out) {
  UInt8* b = out.data();
  std::memset(b, 0, kConfigRecordSize);
  be::put16(b + 0, c.rcvWait);
  be::put16(b + 2, static_cast<UInt16>(c.retry));
  be::put16(b + 4, static_cast<UInt16>(c.pollTime));
  be::put32(b + 6, c.brAddr);
  b[10] = c.oldVerCompati;
  b[11] = c.Protocol_1;
  b[12] = c.Protocol_2;
  b[13] = c.choiceNetworkzone;
  std::memcpy(b + 14, c.SearchZoneName, kZoneNameSize);
  b[14 + kZoneNameSize - 1] = 0;
}

// Reads only the first 52 bytes, so a longer record is accepted. Each flag byte is brought to 0 or
// 1, and the zone is terminated as in packing.
bool Unpack_Config_Record(std::span<const UInt8> bytes, CONFIGURATION& c) {
  if (bytes.size() < kConfigRecordSize) return false;
  const UInt8* b = bytes.data();
  c.rcvWait = be::get16(b + 0);
  c.retry = static_cast<SInt16>(be::get16(b + 2));
  c.pollTime = static_cast<SInt16>(be::get16(b + 4));
  c.brAddr = be::get32(b + 6);
  c.oldVerCompati = b[10] ? 1 : 0;
  c.Protocol_1 = b[11] ? 1 : 0;
  c.Protocol_2 = b[12] ? 1 : 0;
  c.choiceNetworkzone = b[13] ? 1 : 0;
  std::memcpy(c.SearchZoneName, b + 14, kZoneNameSize);
  c.SearchZoneName[kZoneNameSize - 1] = 0;
  return true;
}

// A null config gives 52 zero bytes.
std::vector<UInt8> Pack_Configuration(const CONFIGURATION* config) {
  std::vector<UInt8> out(kConfigRecordSize);
  if (config) Pack_Config_Record(*config, std::span<UInt8, kConfigRecordSize>(out.data(), kConfigRecordSize));
  return out;
}

// The transfer tool's 16-byte record: capped wait at 0, a fixed 5 at 2, resends at 4, broadcast
// address at 6, the old-version flag at 10, and bytes 11-15 zero.
void Pack_Ftp_Config(const CONFIGURATION& c, std::span<UInt8, kFtpConfigSize> out) {
  UInt8* b = out.data();
  std::memset(b, 0, kFtpConfigSize);
  be::put16(b + 0, c.rcvWait > kFtpRcvWaitMax ? kFtpRcvWaitMax : c.rcvWait);
  be::put16(b + 2, 5);
  be::put16(b + 4, static_cast<UInt16>(c.retry));
  be::put32(b + 6, c.brAddr);
  b[10] = c.oldVerCompati;
}

void Get_Configuration() {
  // Starts empty, so a key the loader does not fill counts as not JPN.
  char type[16] = "";
  Load_File_To_CstringEx("[CONFIGTAB]", "CONFTYPE=", type, sizeof type, IniFileName);
  confType = std::strcmp(type, "JPN") == 0 ? 1 : 0;

  // OpenMode 1 uses the regular preference file; any other mode uses the temporary one.
  SInt16 ref = OpenMode == 1 ? Open_Pref_File() : temp_pref_file();
  if (ref >= 0) {
    UseResFile(ref);
    // A file without a whole record keeps the built-in defaults.
    if (Handle h = Get1Resource('CNFG', kConfigID)) {
      Unpack_Config_Record(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h),
                                                  static_cast<std::size_t>(GetHandleSize(h))),
                           ConfigData);
    }
    CloseResFile(ref);
  }
  // An empty zone or "*" is replaced by the machine's own zone, a length-prefixed name cut to 35
  // bytes: a 40-byte zone keeps its first 35 bytes and a terminating 0. A failed lookup leaves the
  // zone as it was.
  if (ConfigData.SearchZoneName[0] == 0 || ConfigData.SearchZoneName[0] == '*') {
    UInt8 zone[64] = {0};
    OSStatus err = 0;
    if (ZIP_GetZone(zone, sizeof zone, ZIP_OWN_ZONE, &err, false) > 0 && zone[0] > 0) {
      std::size_t n = zone[0] < kZoneNameSize - 1 ? zone[0] : kZoneNameSize - 1;
      std::memcpy(ConfigData.SearchZoneName, zone + 1, n);
      ConfigData.SearchZoneName[n] = 0;
    }
  }
  // Applied after loading, so it overrides the record's own flag.
  if (confType == 1) ConfigData.oldVerCompati = 1;
  // The application's resource file is made current again whether or not the preference file
  // opened.
  UseResFile(Appl_Rsrc_Fork_No);
}

void Get_BroadcastAddr() {
  EnvInfo = SETUPINFO{};
  // Slot 0 holds ConfigData.brAddr in dotted form. The dialog treats slots from 1 as the user's
  // addresses and tcp_count as counting slot 0 too.
  iptoa(ConfigData.brAddr, EnvInfo.broadcast[0]);
  EnvInfo.tcp_count = Read_Broadcast_List(EnvInfo.broadcast);
}

std::vector<UInt8> Build_Status_Data(const SETUPINFO& info) {
  return Broadcast_List_Text(info.broadcast, info.tcp_count);
}

// Writes only when info is given and OpenMode is 1. The result is always 1, with the write's error
// in *failed.
short Save_Status_Data(const SETUPINFO* info, OSErr* failed) {
  const OSErr err =
      info && OpenMode == 1 ? Write_Broadcast_List(info->broadcast, info->tcp_count, kAdminCreator) : OSErr(noErr);
  if (failed) *failed = err;
  return 1;
}

void Check_Configuration() {
  // In mode 1 nothing is deleted; only the temporary settings file of other modes is removed.
  if (OpenMode == 1) return;
  FSSpec fss;
  if (Pref_Name_File_Spec(4, &fss)) FSpDelete(&fss);
}

// Compares the big-endian version in the first two bytes of 'PVER' 129 in the application and in
// refNum. A missing or short resource counts as 0, so two missing ones count as the same version.
// refNum is left as the current resource file.
SInt16 Check_VFTP_Preference_Version(SInt16 refNum) {
  auto version = [](SInt16 file) -> UInt16 {
    UseResFile(file);
    Handle h = Get1Resource('PVER', 129);
    if (!h || GetHandleSize(h) < 2) return 0;
    return be::get16(*h);
  };
  const UInt16 mine = version(Appl_Rsrc_Fork_No);
  const UInt16 theirs = version(refNum);
  return mine == theirs ? 0 : 1;
}

// Copies four resources from the application into a new preference file. 'VFTP' 128 becomes 'CNFG'
// 128, 'TMPL' 132 becomes 'TMPL' 128 renamed CNFG, and 'PVER' 129 and 'TMPL' 130 keep their types
// and IDs. A missing source is skipped. Returns the open file's reference, left current, or -1.
SInt16 Create_Ftp_Pref_File(const FSSpec* fss, OSErr* why) {
  OSErr ignored;
  if (!why) why = &ignored;
  *why = paramErr;
  if (!fss) return -1;
  struct Copy {
    ResType from;
    SInt16 fromID;
    ResType to;
    SInt16 toID;
    bool renameCNFG;
  };
  static constexpr Copy kCopies[] = {
      {'VFTP', 128, 'CNFG', 128, false},
      {'TMPL', 132, 'TMPL', 128, true},
      {'PVER', 129, 'PVER', 129, false},
      {'TMPL', 130, 'TMPL', 130, false},
  };
  struct Taken {
    Handle h = nullptr;
    Str255 name{};
    SInt16 attrs = 0;
  } taken[4];
  UseResFile(Appl_Rsrc_Fork_No);
  for (int i = 0; i < 4; ++i) {
    Handle h = Get1Resource(kCopies[i].from, kCopies[i].fromID);
    if (!h) continue;
    SInt16 id;
    ResType t;
    GetResInfo(h, &id, &t, taken[i].name);
    taken[i].attrs = GetResAttrs(h);
    // Detached so the handle is no longer tied to the application file and can be added to the new
    // one.
    DetachResource(h);
    taken[i].h = h;
    if (kCopies[i].renameCNFG) {
      // Pascal string: the length byte 4, then the four characters.
      taken[i].name[0] = 4;
      std::memcpy(taken[i].name + 1, "CNFG", 4);
    }
  }
  FSpCreateResFile(fss, kAdminCreator, 'pref', smSystemScript);
  // What kept the file from being made says more than the open after it.
  const OSErr made = ResError();
  SInt16 ref = FSpOpenResFile(fss, fsRdWrPerm);
  *why = ref >= 0 ? OSErr(noErr) : made != noErr ? made : ResError();
  // The detached handles belong to no file yet, so they are disposed of here.
  if (ref < 0) {
    for (auto& t : taken)
      if (t.h) DisposeHandle(t.h);
    return -1;
  }
  UseResFile(ref);
  for (int i = 0; i < 4; ++i) {
    if (!taken[i].h) continue;
    AddResource(taken[i].h, kCopies[i].to, kCopies[i].toID, taken[i].name);
    SetResAttrs(taken[i].h, taken[i].attrs);
    ChangedResource(taken[i].h);
    WriteResource(taken[i].h);
    // Already written to disk, so releasing only frees the memory copy.
    ReleaseResource(taken[i].h);
  }
  return ref;
}

// Name 3 is the transfer tool's file. A file with the same version is made current and returned.
// An outdated one is closed, deleted and made anew. A missing one, or one whose resource map
// cannot be read (mapReadErr, eofErr), is made. Any other open error is returned.
SInt16 Open_Ftp_Pref_File(OSErr* why) {
  FSSpec fss;
  if (why) *why = fnfErr;
  if (!Pref_Name_File_Spec(3, &fss)) return -1;
  SInt16 ref = FSpOpenResFile(&fss, fsRdWrPerm);
  if (ref >= 0) {
    if (Check_VFTP_Preference_Version(ref) == 0) {
      UseResFile(ref);
      if (why) *why = noErr;
      return ref;
    }
    CloseResFile(ref);
    // An outdated file that cannot be deleted is left alone: nothing is
    // written into it.
    if (const OSErr kept = FSpDelete(&fss); kept != noErr) {
      if (why) *why = kept;
      return -1;
    }
  } else if (const OSErr refused = ResError(); refused != fnfErr && refused != mapReadErr && refused != eofErr) {
    // A file that is there but refused is not made anew.
    if (why) *why = refused;
    return -1;
  }
  return Create_Ftp_Pref_File(&fss, why);
}

OSErr Set_Ftp_Configuration() {
  // ftpConfData keeps the values in memory with the broadcast address always all-ones, while the
  // record written to the file is packed from ConfigData itself.
  ftpConfData.rcvWait = ConfigData.rcvWait > kFtpRcvWaitMax ? kFtpRcvWaitMax : ConfigData.rcvWait;
  ftpConfData.datWait = 5;
  ftpConfData.retry = static_cast<UInt16>(ConfigData.retry);
  ftpConfData.brAddr = 0xFFFFFFFFu;
  ftpConfData.oldVerCompati = ConfigData.oldVerCompati;
  OSErr err = noErr;
  SInt16 ref = Open_Ftp_Pref_File(&err);
  if (ref >= 0) {
    UseResFile(ref);
    UInt8 record[kFtpConfigSize];
    Pack_Ftp_Config(ConfigData, std::span<UInt8, kFtpConfigSize>(record, kFtpConfigSize));
    err = Replace_Resource('CNFG', 128, record);
    CloseResFile(ref);
    // A failure noticed at closing is reported only when the replace succeeded.
    if (err == noErr) err = ResError();
  }
  // Restored on every path, a failed open included.
  UseResFile(Appl_Rsrc_Fork_No);
  return err;
}

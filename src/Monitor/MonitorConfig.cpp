// The monitor's settings record and broadcast list in their files, packed
// and unpacked field by field.
#include "Monitor/MonitorConfig.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/AppGlobals.h"
#include "common/IniFile.h"
#include "common/PrefFile.h"
#include "common/StrConv.h"
#include "OT/NBPLookup.h"
#include "toolbox/fileservices.h"
#include "toolbox/resources.h"
#include "toolbox/textencoding.h"

namespace {

constexpr SInt16 kConfigID = 128;
constexpr char kBrdadr[] = "Brdadr";

std::string gMonitorFolder;  // empty: the folder that holds the bundle

// Replaces an empty zone or "*" with the machine's own zone (empty when
// there is none).
void ownZone(CONFIGURATION& c) {
  // Only the first character is tested, so any name beginning with '*' (and an empty one) is
  // replaced, while every other name is kept as read.
  if (c.SearchZoneName[0] != '\0' && c.SearchZoneName[0] != '*') return;
  UInt8 zone[64] = {};
  OSStatus err = 0;
  ZIP_GetZone(zone, sizeof zone, ZIP_OWN_ZONE, &err, false);
  // The field is cleared before the copy so that a failed zone lookup leaves it empty and a
  // shorter name is zero-padded.
  std::memset(c.SearchZoneName, 0, sizeof c.SearchZoneName);
  if (err == 0)
    tb::CopyCutText(c.SearchZoneName, sizeof c.SearchZoneName, pstr::view(zone), GetApplicationTextEncoding());
}

// 'CNFG' 128 of the current resource file.
CONFIGURATION readRecord() {
  // Starting from the defaults means a missing resource or an empty handle still yields a full
  // record.
  CONFIGURATION c = Default_Configuration();
  Handle h = Get1Resource('CNFG', kConfigID);
  // Get1Resource searches only the current resource file, so callers open the settings file first,
  // as Get_Configuration and Load_Configuration do; the handle's own size bounds the span.
  if (h && *h) UnpackConfiguration(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h), GetHandleSize(h)), c);
  return c;
}

}  // namespace

CONFIGURATION Default_Configuration() {
  CONFIGURATION c{};
  c.statUpdate = 3000;
  c.brAddr = SInt32(0xFFFFFFFFu);
  c.retry = 3;
  c.popupCount = 8;
  c.popupFlag = 0xE0;  // a lost printer, supplies out and a printer error pop up
  c.Protocol_1 = 1;
  c.soundOpt = 1;
  return c;
}

void PackConfiguration(const CONFIGURATION& c, std::span<UInt8, kConfigurationSize> o) {
  // The zero fill is what leaves the bytes never written (2, 3 and 19) at 0.
  std::fill(o.begin(), o.end(), 0);
  be::put16(&o[0], c.statUpdate);
  be::put32(&o[4], UInt32(c.brAddr));
  be::put16(&o[8], UInt16(c.retry));
  o[10] = c.reserve_1;
  o[11] = c.oldVerCompati;
  o[12] = c.reserve_2;
  o[13] = c.activeErrWin;
  o[14] = c.popupCount;
  o[15] = c.popupReserve;
  o[16] = c.popupFlag;
  o[17] = c.monitorOption;
  o[18] = c.StartupFlag;
  be::put16(&o[20], c.windowH);
  be::put16(&o[22], c.windowV);
  o[24] = c.Protocol_1;
  o[25] = c.Protocol_2;
  o[26] = c.choiceNetworkzone;
  // 36 bytes from offset 27 reach byte 62, which the next line then forces to 0, so SearchZoneName
  // must hold at least 36 bytes.
  std::memcpy(&o[27], c.SearchZoneName, 36);
  o[62] = 0;  // the zone name always ends inside its field
  o[63] = c.soundOpt;
}

bool UnpackConfiguration(std::span<const UInt8> b, CONFIGURATION& c) {
  // A record shorter than 64 bytes is rejected whole rather than read in part.
  if (b.size() < kConfigurationSize) {
    c = Default_Configuration();
    return false;
  }
  // Resetting first keeps any field not read below at zero instead of the caller's old value.
  c = CONFIGURATION{};
  c.statUpdate = be::get16(&b[0]);
  c.brAddr = SInt32(be::get32(&b[4]));
  c.retry = SInt16(be::get16(&b[8]));
  c.reserve_1 = b[10];
  c.oldVerCompati = b[11];
  c.reserve_2 = b[12];
  c.activeErrWin = b[13];
  c.popupCount = b[14];
  c.popupReserve = b[15];
  c.popupFlag = b[16];
  c.monitorOption = b[17];
  c.StartupFlag = b[18];
  c.windowH = be::get16(&b[20]);
  c.windowV = be::get16(&b[22]);
  c.Protocol_1 = b[24];
  c.Protocol_2 = b[25];
  c.choiceNetworkzone = b[26];
  // Only 35 bytes (27 to 61) are taken and the terminator is set, so byte 62 is ignored even when
  // it is not 0.
  std::memcpy(c.SearchZoneName, &b[27], 35);
  c.SearchZoneName[35] = '\0';
  c.soundOpt = b[63];
  return true;
}

std::vector<UInt8> Pack_Configuration(const CONFIGURATION* config) {
  std::vector<UInt8> out(kConfigurationSize);
  PackConfiguration(*config, std::span<UInt8, kConfigurationSize>(out.data(), kConfigurationSize));
  return out;
}

std::string mactoa_colon(const UInt8* m) {
  char b[24];
  // Six pairs and five separators make 17 characters, which with the terminator fit in the 24-byte
  // buffer.
  std::snprintf(b, sizeof b, "%02X;%02X;%02X;%02X;%02X;%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return b;
}

void Set_Monitor_Folder(const std::string& folder) { gMonitorFolder = folder; }

bool Monitor_File_Spec(const std::string& name, FSSpec* fss) {
  if (!gMonitorFolder.empty()) {
    // A name is one file inside the folder, never a path out of it.
    if (name.empty() || name.find('/') != std::string::npos || name.size() > 255) return false;
    // fnfErr still counts as success because a spec for a file not yet created is what a later
    // write needs.
    const OSErr err = tb::PathToSpec(gMonitorFolder + "/" + name, fss);
    return err == noErr || err == fnfErr;
  }
  FSSpec app;
  if (tb::GetApplicationSpec(&app) != noErr) return false;
  std::string partial = "::::" + name;
  // The Pascal string's length byte holds at most 255, so a longer partial path cannot be made.
  if (partial.size() > 255) return false;
  Str255 p;
  p[0] = UInt8(partial.size());
  std::memcpy(p + 1, partial.data(), partial.size());
  OSErr err = FSMakeFSSpec(app.vRefNum, app.parID, p, fss);
  return err == noErr || err == fnfErr;
}

// For example, address bytes 00 1B 2C 3D 4E 5F give "VEMO-MONITOR-00;1B;2C;3D;4E;5F".
std::string Settings_File_Name(const UInt8* mac) { return "VEMO-MONITOR-" + mactoa_colon(mac); }

void Get_Configuration() {
  SInt16 ref = Open_Pref_File();
  // Defaults are set first so that a preference file that cannot be opened still leaves a full
  // record.
  ConfigData = Default_Configuration();
  if (ref >= 0) {
    ConfigData = readRecord();
    CloseResFile(ref);
  }
  // This makes the application's resource fork current again whether or not the preference file
  // was opened.
  UseResFile(Appl_Rsrc_Fork_No);
  // The zone is resolved even when only the defaults were loaded.
  ownZone(ConfigData);
}

SInt16 Load_Configuration(const FSSpec* fss, CONFIGURATION* config) {
  SInt16 ref = Open_MonitorPref_File(fss);
  // On failure config is left as the caller passed it.
  if (ref < 0) return -1;
  CONFIGURATION c = readRecord();
  CloseResFile(ref);
  UseResFile(Appl_Rsrc_Fork_No);
  ownZone(c);
  *config = c;
  return ref;
}

SInt32 Get_Monitor_Config(const PBOXinfo* pbox, CONFIGURATION* config) {
  if (!pbox || !pbox->pbi_inuse) {
    *config = ConfigData;
    return 1;
  }
  // The incoming record is kept so that its search fields can override what is loaded below.
  const CONFIGURATION prev = *config;
  FSSpec fss;
  bool haveSpec = Monitor_File_Spec(Settings_File_Name(pbox->pbi_nodeaddr), &fss);
  bool missing = !haveSpec || Load_Configuration(&fss, config) < 0;
  if (missing) {
    *config = ConfigData;
    // The port follows the box itself, never the program-wide record.
    config->oldVerCompati = pbox->pbi_socket == 9 ? 1 : 0;
  }
  // If either incoming protocol byte is 1, the caller's protocols, zone choice and zone name
  // replace those just loaded or copied.
  if (prev.Protocol_1 == 1 || prev.Protocol_2 == 1) {
    config->Protocol_1 = prev.Protocol_1;
    config->Protocol_2 = prev.Protocol_2;
    config->choiceNetworkzone = prev.choiceNetworkzone;
    std::memcpy(config->SearchZoneName, prev.SearchZoneName, sizeof config->SearchZoneName);
  }
  // Only a record made up from the program-wide one is written, and only when a spec exists; the
  // write's error is not reported.
  if (missing && haveSpec) Save_Configuration(&fss, config);
  return 1;
}

SInt32 Set_Config_Data(const PBOXinfo* pbox, const CONFIGURATION* config, short save, OSErr* failed) {
  FSSpec fss;
  OSErr err = noErr;
  // With no box nothing is written and noErr is reported; a box whose spec cannot be built reports
  // dirNFErr. A delete of a missing file counts as success.
  if (!pbox || !Monitor_File_Spec(Settings_File_Name(pbox->pbi_nodeaddr), &fss))
    err = pbox ? OSErr(dirNFErr) : OSErr(noErr);
  else if (save)
    err = Save_Configuration(&fss, config);
  else if (err = FSpDelete(&fss); err == fnfErr)
    err = noErr;
  if (failed) *failed = err;
  return 1;
}

void Get_BroadcastAddr() {
  // The whole list is reset, so entries from an earlier read never survive.
  EnvInfo = SETUPINFO{};
  iptoa(UInt32(ConfigData.brAddr), EnvInfo.broadcast[0]);
  int count = 1;
  FSSpec fss;
  std::string path;
  if (Monitor_File_Spec(kBrdadr, &fss) && tb::SpecToPath(fss, path) == noErr) {
    // Key UDPk fills entry k+1, so at most kBroadcastMax-1 keys are read, and the first missing
    // key ends the list.
    for (int k = 0; k < kBroadcastMax - 1; ++k) {
      char key[16], value[32] = "";
      std::snprintf(key, sizeof key, "UDP%02d=", k);
      if (!Load_File_To_CstringEx("[SYSTEM]", key, value, sizeof value, path.c_str())) break;
      // An entry holds 19 characters; a longer value is no address.
      if (std::strlen(value) >= kBroadcastEntry) break;
      std::memcpy(EnvInfo.broadcast[count], value, std::strlen(value) + 1);
      ++count;
    }
  }
  EnvInfo.tcp_count = count;
}

SInt32 Save_Broadcast_Data(const SETUPINFO* info, OSErr* failed) {
  std::string text = "[SYSTEM]\r\n";
  // The count is kept between 1 and kBroadcastMax, so a count of 0 writes no entries and a larger
  // one is cut.
  int count = std::clamp<int>(info->tcp_count, 1, kBroadcastMax);
  // Entry 0 is never written because it comes from ConfigData; entry k goes under key UDP(k-1), so
  // a count of 3 writes UDP00 and UDP01, matching how Get_BroadcastAddr reads them.
  for (int k = 1; k < count; ++k) {
    char line[48];
    // The precision caps each value at kBroadcastEntry-1 characters, even when an entry lacks a
    // terminator.
    std::snprintf(line, sizeof line, "UDP%02d=%.*s\r\n", k - 1, int(kBroadcastEntry - 1), info->broadcast[k]);
    text += line;
  }
  FSSpec fss;
  const OSErr err =
      Monitor_File_Spec(kBrdadr, &fss)
          ? tb::WriteFileAtomically(
                fss, std::span<const UInt8>(reinterpret_cast<const UInt8*>(text.data()), text.size()), 'VMxm', 'TEXT')
          : OSErr(dirNFErr);
  if (failed) *failed = err;
  return 1;
}

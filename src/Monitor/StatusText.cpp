// The status and information texts from the monitor's ini files, and the
// text helpers the monitor's modules share.
#include "Monitor/StatusText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/AppGlobals.h"
#include "common/IniFile.h"
#include "common/IniText.h"
#include "common/StrConv.h"
#include "common/TextFormat.h"
#include "Monitor/ReplyDecode.h"
#include "toolbox/textencoding.h"

namespace {

// A value of the monitor's ini file; empty when the key is missing.
std::string ini(const char* section, const std::string& key) {
  // The key is looked up with "=" added, in MonFileName, so callers pass bare keys such as
  // "LINE03".
  return Ini_Text(section, (key + "=").c_str(), "", MonFileName);
}

std::string fmt2(const char* prefix, int n) {
  char b[48];
  // At least two digits: fmt2("LINE", 3) gives "LINE03", and -1 gives "LINE-1".
  std::snprintf(b, sizeof b, "%s%02d", prefix, n);
  return b;
}

// Backslash-n pairs into CR; returns the line count.
int breakLines(std::string& text) {
  // SetKaigyou works in place on a NUL-ended buffer; the text is read back up to the first NUL.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  int lines = SetKaigyou(buf.data(), int(buf.size()));
  text.assign(buf.data());
  return lines;
}

// A format with one "%d" (any other conversion is refused: the format's
// text stands as it is).
std::string formatNumber(const std::string& format, long value) {
  // Example: "%d sheets" with 250 gives "250 sheets"; "%s" or "%d of %d" come back unchanged.
  std::size_t at = format.find('%');
  if (at == std::string::npos || format.compare(at, 2, "%d") != 0 || format.find('%', at + 2) != std::string::npos)
    return format;
  return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

std::string formatText(const std::string& format, const std::string& arg) {
  // One substitution needs at most the format and the argument together plus the NUL; a failed
  // format gives the format back.
  std::vector<char> out(format.size() + arg.size() + 1);
  if (Format_Strings(out.data(), out.size(), format.c_str(), {arg.c_str()}) < 0) return format;
  return out.data();
}

void message(const char* key, UInt8* out, SInt32* line) {
  std::string text = ini("[MAIN]", key);
  int lines = breakLines(text);
  // The layout value is chosen by the number of lines the text breaks into.
  if (line) *line = LineLayout(lines);
  Set_Pascal_Field(out, 256, text);
}

bool paperIconListed(int code) {
  for (int c : {4, 6, 8, 10, 14, 16, 18, 21, 29})
    if (c == code) return true;
  return false;
}

// The unknown-size text followed by the code: code 37 appends "37".
std::string unknownSize(int code) { return ini("[PAPER]", "SIZE???") + std::to_string(code); }

// The size text of a tray (the detail name, or the unknown-size text and
// the code).
std::string traySizeText(const PPRINFO& p) {
  char key[16];
  // Three-digit key: PprSiz 5 looks up "SIZE005".
  std::snprintf(key, sizeof key, "SIZE%03d", p.PprSiz);
  std::string text = ini("[DETAIL]", key);
  return text.empty() ? unknownSize(p.PprSiz) : text;
}

std::string blanks(int n) { return std::string(std::size_t(n), ' '); }

// Addresses as they arrive: four bytes in network order, six bytes.
std::string ipText(const UInt8* a) {
  char text[16];
  // The four bytes are read as one big-endian 32-bit value before formatting.
  iptoa(be::get32(a), text);
  return text;
}

std::string macText(const UInt8* a) {
  char text[18];
  mactoa(a, text);
  return text;
}

// Indents of the information page's three levels, and the marker before sub-lines.
constexpr int kL1 = 1, kL2 = 5, kL3 = 9;
constexpr char kMark = '-';

// A heading whose CR gives way to " : " and a value text.
void headingWithValue(std::string& t, const char* key, int indent, char marker, const std::string& value) {
  SetTagString(t, key, marker, indent);
  // Drops the CR SetTagString ended with, so the value stays on the heading's line.
  t.pop_back();
  t += " : " + value + "\r";
}

std::string valueName(const char* section, const char* label, int value) {
  // Example: "[DETAIL]", "DENSITY" and 3 look up "DENSITY03"; when that is missing, "3" itself is
  // shown.
  std::string text = ini(section, fmt2(label, value));
  return text.empty() ? std::to_string(value) : text;
}

}  // namespace

std::string Ini_Text(const char* section, const char* key, const char* fallback, const char* file) {
  // Without a file the language ini's Str255 text is used; with one, a failed read gives the
  // fallback, or an empty string when there is none.
  if (!file) {
    Str255 text;
    Get_Ini_Text(text, section, key, 0, fallback);
    return pstr::str(text);
  }
  char value[kIniLineMax + 1] = "";
  if (!Load_File_To_CstringEx(section, key, value, sizeof value, file)) return fallback ? fallback : "";
  return value;
}

void Set_Pascal_Field(UInt8* out, std::size_t cap, std::string_view text) {
  // cap counts the length byte and the closing NUL, so cap 32 holds at most 30 bytes and cap 256
  // at most 254; out must have cap bytes.
  const std::size_t n = tb::CharCutLength(text, std::min<std::size_t>(cap - 2, 255));
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
  out[n + 1] = 0;
}

void Copy_Text(char* out, std::size_t size, std::string_view text) { tb::CopyCutText(out, size, text); }

void CopiesPictures(UInt16 copies, SInt16 (&places)[4]) {
  char digits[8] = "    ";
  // Right-aligned in four places, at most 9999; blanks become picture 300 and digits 290 to 299.
  // Example: 42 gives 300, 300, 294, 292; 65535 gives four blanks.
  if (copies != 65535) std::snprintf(digits, sizeof digits, "%4u", unsigned(std::min<UInt16>(copies, 9999)));
  for (int i = 0; i < 4; ++i) places[i] = digits[i] == ' ' ? 300 : SInt16(290 + (digits[i] - '0'));
}

// "LINE" plus the two-digit count in "[MAIN]"; a missing or non-numeric value gives 0.
SInt32 LineLayout(int lines) { return SInt32(std::atol(ini("[MAIN]", fmt2("LINE", lines)).c_str())); }

// The status record is not used: the text depends on the key only.
void FirstMessage(const VEMOINFO*, const char* key, UInt8* out, SInt32* line) { message(key, out, line); }
void FirstOpenMessage(const VEMOINFO*, const char* key, UInt8* out, SInt32* line) { message(key, out, line); }
void ErrorMessage(const VEMOINFO*, const char* key, UInt8* out, SInt32* line) { message(key, out, line); }

void FirstComment(const char* key, UInt8* out) {
  std::string text = ini("[MAIN]", key);
  breakLines(text);
  Set_Pascal_Field(out, 256, text);
}

void ErrorComment(const char* key, UInt8* out) { FirstComment(key, out); }

void FirstOpenComment(const VEMOINFO*, const char* key, const UInt8* sizeText, UInt8* out, UInt8 warning) {
  std::string text = ini("[MAIN]", key);
  // The two processing comments get the "PROCESSING" format filled with the size text; backslash-n
  // pairs are added as text so breakLines turns them into CRs with the rest.
  if (std::strcmp(key, "COMMENT07") == 0 || std::strcmp(key, "COMMENT08") == 0) {
    if (!text.empty()) text += "\\n";
    std::string size = sizeText ? std::string(reinterpret_cast<const char*>(sizeText + 1), sizeText[0]) : "";
    text += formatText(ini("[MAIN]", "PROCESSING"), size);
  }
  if (warning) {
    // A warning follows after one blank line.
    if (!text.empty()) text += "\\n\\n";
    text += ini("[MAIN]", "WARNING");
  }
  breakLines(text);
  Set_Pascal_Field(out, 256, text);
}

void GetPaperSize(const VEMOINFO* v, UInt8* out, UInt32* icon, SInt32* line) {
  const PPRINFO* shown = nullptr;
  // The first of at most three trays whose PprTray is 0 is the one shown.
  for (int k = 0; k < v->CmPprNum && k < 3; ++k)
    if (v->pPpr[k].PprTray == 0) {
      shown = &v->pPpr[k];
      break;
    }
  std::string text;
  int lines = -1;
  if (shown) {
    text = traySizeText(*shown);
    std::string copy = text;
    // Lines are counted on a copy here; with no tray shown the count stays -1, so LineLayout reads
    // "LINE-1".
    lines = breakLines(copy);
  } else {
    // No tray shown: "AUTO" when the box has trays, "SIZE000" when it has none.
    text = ini("[PAPER]", v->CmPprNum != 0 ? "AUTO" : "SIZE000");
  }
  // An empty text falls back to the unknown-size text with the code, 0 when no tray is shown.
  if (text.empty()) text = unknownSize(shown ? shown->PprSiz : 0);
  breakLines(text);
  // With no tray shown the plain icon stands (no tray's type to go by).
  UInt32 id = 510;
  if (shown) {
    bool listed = paperIconListed(shown->PprSiz);
    // Type 0 gives 511 for a listed size and 510 otherwise; any other type gives 513 and 512.
    id = shown->PprType == 0 ? (listed ? 511 : 510) : (listed ? 513 : 512);
  }
  if (icon) *icon = id;
  if (line) *line = LineLayout(lines);
  // At most 30 bytes fit here.
  Set_Pascal_Field(out, 32, text);
}

void SetTagString(std::string& t, const char* key, char marker, int indent) {
  t += blanks(indent);
  if (marker) t += marker;
  std::string k(key);
  // "PRINTER=" looks up "PRINTER" in "[INFORMATION]"; the line is the indent's blanks, the marker
  // when not 0, the text and a CR.
  if (!k.empty() && k.back() == '=') k.pop_back();
  t += ini("[INFORMATION]", k) + "\r";
}

int SetInfoValue(std::string& t, const char* section, const char* label, int value) {
  t += valueName(section, label, value);
  // Always 0.
  return 0;
}

void SetInfoString(std::string& t, const char* section, const char* literal, const char* label, int value, char marker,
                   int indent) {
  t += blanks(indent);
  if (marker) t += marker;
  t += ini("[INFORMATION]", label) + " ";
  // 255 means a literal value: the given text, or nothing when null, stands in place of a lookup.
  if (value == 255)
    t += literal ? literal : "";
  else
    SetInfoValue(t, section, label, value);
  t += "\r";
}

namespace {

void line2(std::string& t, const char* label, int value, int indent = kL2, const char* section = "[DETAIL]") {
  // A "-" sub-line at the second indent, its value named from "[DETAIL]" unless another section is
  // given.
  SetInfoString(t, section, nullptr, label, value, kMark, indent);
}
// The texts the box gives (its names, addresses) are in the language's
// encoding; what the program writes itself is ASCII, which reads the same.
std::string boxText(std::string_view text) { return tb::TextFromEncoding(text, GetApplicationTextEncoding()); }
void literal2(std::string& t, const char* label, const std::string& text, int indent = kL2) {
  // Passing 255 makes SetInfoString show the text as it is.
  SetInfoString(t, nullptr, boxText(text).c_str(), label, 255, kMark, indent);
}

}  // namespace

void SetVemoInfo(std::string& t, const VEMOINFO* v) {
  SetTagString(t, "PRINTER=", 0, 0);
  SetInfoString(t, "[DETAIL]", nullptr, "SPEED", v->DePrintSpd, 0, kL1);

  // At most two drums; with one or none the density sits on the heading's line, and pDrm[0] is
  // read even when CmDrmNum is 0.
  int drums = std::clamp<int>(v->CmDrmNum, 0, 2);
  std::string dram = ini("[INFORMATION]", "DRAM");
  if (drums <= 1) {
    headingWithValue(t, "DENSITY=", kL1, 0, valueName("[DETAIL]", "DENSITY", v->pDrm[0].DrmDens));
  } else {
    SetTagString(t, "DENSITY=", 0, kL1);
    for (int k = 0; k < drums; ++k)
      t += blanks(kL2) + "-" + dram + " " + std::to_string(k + 1) + " : " +
           valueName("[DETAIL]", "DENSITY", v->pDrm[k].DrmDens) + "\r";
  }

  SetTagString(t, "SORT=", 0, kL1);
  // With no sorter connected only a "SORTER" line for 0 is written.
  if (v->DeSrtConn) {
    line2(t, "USED", v->DeSrtAct);
    line2(t, "REMAIN", v->DeSrtPaper);
    line2(t, "SORTER", v->DeSrtConn);
    line2(t, "SOMODE", v->DeSrtMode);
  } else {
    line2(t, "SORTER", 0);
  }
  // The tape block appears for any IcType other than 0.
  if (v->IcType != 0) {
    SetTagString(t, "TAPE=", kMark, kL2);
    line2(t, "TSORTER", v->DeTpSrtConn, kL3);
    if (v->DeTpSrtConn) {
      line2(t, "TREMAIN", v->DeTpSrtTape, kL3);
      line2(t, "TPMODE", v->DeTpSrtMode, kL3);
    } else {
      line2(t, "TREMAIN", 0, kL3);
    }
  }

  SetTagString(t, "SCAN=", 0, kL1);
  line2(t, "SDENSITY", v->DeScnDensity);
  line2(t, "ORIGINAL", v->DeScnOrg);
  line2(t, "SCMODE", v->DeScnMode);

  SetTagString(t, "STAPLE=", 0, kL1);
  if (v->DeStplFlg) {
    line2(t, "SREMAIN", v->DeStplHari);
    line2(t, "STAPLER", v->DeStplFlg);
    line2(t, "STMODE", v->DeStplMode);
  } else {
    line2(t, "STAPLER", 0);
  }

  SetTagString(t, "DRAM=", 0, kL1);
  const char* sizeName = v->IcType != 0 ? "SIZEB" : "SIZEA";
  if (drums <= 1) {
    line2(t, "INK", v->pDrm[0].DrmCol, kL2, "[INK]");
    line2(t, sizeName, v->pDrm[0].DrmSiz);
  } else {
    for (int k = 0; k < drums; ++k) {
      t += blanks(kL2) + "-" + dram + " " + std::to_string(k + 1) + "\r";
      line2(t, "INK", v->pDrm[k].DrmCol, kL3, "[INK]");
      line2(t, sizeName, v->pDrm[k].DrmSiz, kL3);
    }
  }

  t += " " + ini("[INFORMATION]", "MEMORY") + " : " + std::to_string(v->DeMemSize) + " MB\r";

  // With one box the " : " value follows the heading on its line; with two each gets its own
  // numbered line; with none the heading ends alone.
  int boxes = std::clamp<int>(v->CmDisNum, 0, 2);
  std::string disp = ini("[INFORMATION]", "DISPBOX");
  t += " " + disp;
  if (boxes > 1) t += "\r";
  for (int k = 0; k < boxes; ++k) {
    if (boxes > 1) t += blanks(6) + "-" + disp + " " + std::to_string(k + 1);
    UInt16 cap = v->pDis[k].HanMax;
    // A zero capacity takes "SHEET00"; otherwise "SHEET01" has its single "%d" filled.
    t += " : " + (cap == 0 ? ini("[DETAIL]", "SHEET00") : formatNumber(ini("[DETAIL]", "SHEET01"), cap)) + "\r";
  }
  if (boxes == 0) t += "\r";

  SetTagString(t, "PAPER=", 0, kL1);
  int trays = std::clamp<int>(v->CmPprNum, 0, 3);
  for (int k = 0; k < trays; ++k) {
    int indent = kL2;
    if (trays > 1) {
      // With several trays each gets a heading "TRY00", "TRY01" or "TRY02", k counting from 0, and
      // its lines go one level deeper.
      SetTagString(t, fmt2("TRY", k).append("=").c_str(), kMark, kL2);
      indent = kL3;
    }
    SetTagString(t, "PSIZE=", kMark, indent);
    t.pop_back();
    t += " " + traySizeText(v->pPpr[k]) + "\r";
    // Quantity and kind appear only for IcType 2 and 3.
    if (v->IcType == 2 || v->IcType == 3) {
      line2(t, "PQTY", v->pPpr[k].PprQty, indent);
      line2(t, "PKND", v->pPpr[k].PprType, indent);
    }
  }
  t += "\r";
}

void SetNetInfoA(std::string& t, const NETINFO* n) {
  SetTagString(t, "NETWORK=", 0, 0);
  SetTagString(t, "GENERAL=", 0, kL1);
  literal2(t, "HDADR", macText(n->pMac));
  t += " TCP/IP\r";
  literal2(t, "IPADR", ipText(n->pIp));
  literal2(t, "SBADR", ipText(n->pSubnet));
  t += " AppleTalk\r";
  literal2(t, "APPLE", n->szApple);
  t += "\r";
}

void SetNetInfoB(std::string& t, const VEMOINFO* v, const NETINFO* n) {
  const int T = v->IcType;
  // The mail and DNS blocks show for type 5, and for types 7 and up unless both KinoMainte and
  // KinoSupply are set.
  const bool mailBlocks = T == 5 || (T >= 7 && !(v->KinoMainte && v->KinoSupply));
  SetTagString(t, "NETWORK=", 0, 0);
  SetTagString(t, "GENERAL=", 0, kL1);
  if (T == 6 || T == 7) literal2(t, "PRINTERNAME", n->szApple);
  literal2(t, "HDADR", macText(n->pMac));
  if (n->bWireless) {
    SetTagString(t, "WIRELESS=", kMark, kL2);
    literal2(t, "WIREMODE", n->bWireMode ? "Infra." : "AdHoc", kL3);
    literal2(t, "LINKSPEED", std::to_string(n->wLinkSpeed) + " Mbps", kL3);
    literal2(t, "SSID", n->szSsid, kL3);
    literal2(t, "BSSID", macText(n->bBssid), kL3);
    literal2(t, "CHANNEL", std::to_string(n->bChannel), kL3);
  }
  t += " TCP/IP\r";
  literal2(t, "DHCP", n->bDhcp ? "Enable" : "Disable");
  literal2(t, "IPADR", ipText(n->pIp));
  literal2(t, "SBADR", ipText(n->pSubnet));
  literal2(t, "GATEWAY", ipText(n->pGateway));
  if (T == 5) {
    SetTagString(t, "WINS=", kMark, kL2);
    literal2(t, "SCOPE", n->szScopeId, kL3);
    literal2(t, "PRIMARY", ipText(n->bWins1st), kL3);
    literal2(t, "SECONDARY", ipText(n->bWins2nd), kL3);
  }
  if (mailBlocks) {
    SetTagString(t, "DNS=", kMark, kL2);
    literal2(t, "PRIMARY", ipText(n->bDns1st), kL3);
    literal2(t, "SECONDARY", ipText(n->bDns2nd), kL3);
  }
  // The AppleTalk and NetBIOS blocks are for types up to 5 only.
  if (T <= 5) {
    t += " AppleTalk\r";
    literal2(t, "APPLE", n->szApple);
    literal2(t, "ZONE", n->szZone);
    char model[8];
    UInt8 type[16] = {};
    // szType is copied into a zeroed 16-byte buffer, at most 16 bytes of it, so a name without a
    // terminator stays bounded.
    std::memcpy(type, n->szType, strnlen(n->szType, 16));
    GetVemoplexType(model, type);
    // The fifth character of the model from GetVemoplexType picks the heading: 'D' or later gives
    // "NetBIOS".
    t += model[4] >= 'D' ? " NetBIOS" : " NetBEUI";
    if (n->bNetbeui) {
      t += "\r";
      literal2(t, "COMPUTER", n->szMachine);
      literal2(t, "GROUP", n->szGroup);
      literal2(t, "COMMENT", n->szComment);
    } else {
      t += " : Disable\r";
    }
  }
  // SNMP shows for types up to 5, and for 6 and 7 unless KinoSNMP is set.
  if (T <= 5 || ((T == 6 || T == 7) && !v->KinoSNMP)) {
    t += " SNMP\r";
    literal2(t, "AUTHEN", "*****");
    literal2(t, "COMMNY", n->szTrap);
    literal2(t, "TRADR", ipText(n->pTrap));
    SetTagString(t, "MIBII=", kMark, kL2);
    t += "             -SysContact         : " + boxText(n->szContact) + "\r";
    t += "             -SysName            : " + boxText(n->szName) + "\r";
    t += "             -SysLocation        : " + boxText(n->szLocation) + "\r";
    t += "             -Default TTL        : " + std::to_string(n->bTtl) + "\r";
    // bAuthen 1 or 2 adds the trap line; other values add none.
    if (n->bAuthen == 1) t += "             -Enable Authen Trap : Enable\r";
    if (n->bAuthen == 2) t += "             -Enable Authen Trap : Disable\r";
  }
  if (mailBlocks) {
    if (n->bSmtp == 0) {
      t += " SMTP : Disable\r";
    } else {
      t += " SMTP\r";
      line2(t, "ENCODE", n->bSmtpCode, kL2, "[DETAIL]");
      struct Mail {
        bool hidden;
        const char* heading;
        const char* key;
        UInt8 on;
        const char *sv, *from, *to1, *to2;
        const char *k1, *k2;
        UInt16 port;
      };
      // A non-zero Kino flag hides that mail block; a shown one that is off becomes one line
      // ending ": Disable".
      const Mail mails[2] = {
          {v->KinoMainte != 0, "MAINTENANCE=", "MAINTENANCE", n->bMaintenance, n->szSmtpSvNameM, n->szFromAddrM,
           n->szToAddr1M, n->szToAddr2M, "TOADDR1M", "TOADDR2M", n->wPortNoM},
          {v->KinoSupply != 0, "SUPPLY=", "SUPPLY", n->bSupply, n->szSmtpSvNameS, n->szFromAddrS, n->szToAddr1S,
           n->szToAddr2S, "TOADDR1S", "TOADDR2S", n->wPortNoS},
      };
      for (const Mail& m : mails) {
        if (m.hidden) continue;
        if (m.on) {
          SetTagString(t, m.heading, kMark, kL2);
          literal2(t, "SVNAME", m.sv, kL3);
          literal2(t, "FROMADDR", m.from, kL3);
          literal2(t, m.k1, m.to1, kL3);
          literal2(t, m.k2, m.to2, kL3);
          literal2(t, "PORTNO", std::to_string(m.port), kL3);
        } else {
          literal2(t, m.key, ": Disable");
        }
      }
    }
  }
  t += "\r";
}

void SetVerInfo(std::string& t, const VEMOINFO* v, const NICINFO* nic) {
  static constexpr const char* kNames[] = {"VEMOPLEX2-QSV-A",     "VEMOPLEX-QSV-B",   "VEMOPLEX-QSV-C",
                                           "VEMOPLEX-QSV-C3",     "VEMOPLEX-QSV-D",   "VEMOPLEX-QSV-DII",
                                           "VEMO Network Card C", "VEMO Network Card"};
  SetTagString(t, "VERSION=", 0, 0);
  // The versions are the box's texts too.
  SetInfoString(t, nullptr, boxText(v->VerCon).c_str(), "CONT", 255, 0, kL1);
  // NicVer need not end in a NUL, so its length is bounded by the array's size.
  const std::string nicVer = boxText(std::string_view(nic->NicVer, strnlen(nic->NicVer, sizeof nic->NicVer)));
  SetInfoString(t, nullptr, nicVer.c_str(), "NIC", 255, 0, kL1);
  SetInfoString(t, nullptr, boxText(v->VerIF).c_str(), "IF", 255, 0, kL1);
  // The IC line comes from kNames, so only IcType 0 to 7 get one.
  if (v->IcType < 8) SetInfoString(t, nullptr, kNames[v->IcType], "IC", 255, 0, kL1);
  t += "\r";
}

std::string DispInfoStat(int choice, const VEMOINFO* v, const NICINFO* nic, const NETINFO* net) {
  std::string t;
  // No page at all when NicStat is 255, MainRsltErr is set or MainPower is 2.
  if (nic->NicStat == 255 || v->MainRsltErr || v->MainPower == 2) return t;
  std::string title = ini("[INFORMATION]", "TITLE");
  // The frame is as wide as the title, of its first character. The page
  // is laid out in columns as the language's encoding counts them (a
  // full-width character takes two), not in the program's UTF-8 bytes.
  const auto columns = [](std::string_view text) {
    std::string held;
    if (tb::TextToEncoding(text, GetApplicationTextEncoding(), &held)) return held.size();
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += tb::CharByteCount(text, i)) ++n;
    return n;
  };
  const std::string first = title.substr(0, tb::CharByteCount(title, 0));
  const std::size_t width = columns(title), step = columns(first);
  std::string rule;
  // The first character repeats while it still fits: a 10-column title with a 2-column first
  // character gives five copies; an empty title gives no rule.
  for (std::size_t used = 0; step && used + step <= width; used += step) rule += first;
  t += rule + "\r" + title + "\r" + rule + "\r";
  // choice 1 gives every block, 2 the printer, 3 the network and 4 the versions.
  if (choice == 1 || choice == 2) SetVemoInfo(t, v);
  if (choice == 1 || choice == 3) {
    // A non-zero bAuthen chooses the longer network layout.
    if (net->bAuthen != 0)
      SetNetInfoB(t, v, net);
    else
      SetNetInfoA(t, net);
  }
  if (choice == 1 || choice == 4) SetVerInfo(t, v, nic);
  t += "\r";
  breakLines(t);
  // The page is cut to at most kDetailTextSize - 1 bytes.
  if (t.size() > kDetailTextSize - 1) t.resize(tb::CharCutLength(t, kDetailTextSize - 1));
  return t;
}

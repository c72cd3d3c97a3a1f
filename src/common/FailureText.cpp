// The causes of failed writes and opens, and their words from a program's
// language file.
#include "common/FailureText.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"

// Unlisted codes fall to kOther. The cause's position in FailCause is also the index into a
// FailureKeys array, so kBadName, declared after kOther, takes the seventh key.
FailCause Failure_Cause(OSErr err) {
  switch (err) {
    case dskFulErr: return FailCause::kDiskFull;
    case afpAccessDenied:
    case permErr:
    case wrPermErr:
    case vLckdErr:
    case wPrErr:
    case fLckdErr: return FailCause::kNotAllowed;
    case dupFNErr: return FailCause::kInTheWay;
    case fnfErr:
    case dirNFErr:
    case nsvErr: return FailCause::kMissing;
    case ioErr: return FailCause::kReadWrite;
    case bdNamErr: return FailCause::kBadName;
    default: return FailCause::kOther;
  }
}

std::string Failure_Reason(OSErr err, const char* section, const FailureKeys& keys, const char* file) {
  char text[kIniLineMax + 1] = "";
  const char* key = keys[std::size_t(Failure_Cause(err))];
  if (key && file) Load_File_To_CstringEx(section, key, text, sizeof text, file);
  std::string reason = text;
  const std::string code = std::to_string(err);
  // Only the first "%d" is replaced: "disk error %d" with err -34 gives "disk error -34", while a
  // text with a second "%d" keeps a "%" and falls to the plain error text.
  if (auto at = reason.find("%d"); at != std::string::npos) reason.replace(at, 2, code);
  if (reason.empty() || reason.find('%') != std::string::npos) reason = "error " + code;
  return reason;
}

std::string Failure_Message(const char* section, const char* key, const char* fallback, OSErr err,
                            const FailureKeys& reasons, const char* file) {
  const std::string reason = Failure_Reason(err, section, reasons, file);
  char format[kIniLineMax + 1] = "";
  // An empty format, whether the key is missing or its text is blank, sends the message to the
  // fallback.
  if (!file || !Load_File_To_CstringEx(section, key, format, sizeof format, file)) format[0] = 0;
  char text[256];
  // Format_Strings gives -1 for any conversion other than "%s" or "%%", or for a second "%s",
  // since only one argument is passed. If the fallback fails too, it leaves text empty. Either way
  // the result is cut to 255 bytes.
  if (!format[0] || Format_Strings(text, sizeof text, format, {reason.c_str()}) < 0)
    Format_Strings(text, sizeof text, fallback, {reason.c_str()});
  return text;
}

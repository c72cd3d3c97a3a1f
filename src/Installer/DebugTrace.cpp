// Development traces of the installer (see DebugTrace.h).
#include "Installer/DebugTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "toolbox/files.h"
#include "toolbox/fonts.h"
#include "toolbox/script.h"
#include "toolbox/textencoding.h"

namespace {

// The format attribute lets the compiler check each call's arguments against fmt as it would for
// printf.
void show(Str255 out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void show(Str255 out, const char* fmt, ...) {
  // The whole text first, so its cut to 255 bytes sees its last character.
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  // vsnprintf returns the length it wanted, not what fit: a 1500-byte result keeps 1023 bytes
  // here, and a negative error return keeps none, before CharPrefix cuts to 255.
  const int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  const std::string_view kept =
      tb::CharPrefix(std::string_view(text, n < 0 ? 0 : std::min<std::size_t>(std::size_t(n), sizeof text - 1)), 255);
  // With a null out only the stderr line is written; 256 is the room for the length byte plus 255
  // characters.
  if (out) pstr::set(out, 256, kept);
  // The old system stopped in its debugger here; we leave a line.
  std::fprintf(stderr, "DebugStr: %.*s\n", int(kept.size()), kept.data());
}

// call_once runs the set-up in start_debug once even when callers race; if it fails, gLog stays
// null and later calls never retry.
std::once_flag gLogOnce;
FILE* gLog = nullptr;

}  // namespace

void Debug_Str_From_Pointer(const char* label, const void* p, Str255 out) {
  show(out, "%s : %#lx", label, (unsigned long)(std::uintptr_t)p);
}
void Debug_Str_From_Hex(const char* label, const UInt8* bytes, int index, Str255 out) {
  show(out, "%s : %#x", label, int(SInt8(bytes[index])));
}
void Debug_Str_From_Str(const char* label, const char* text, Str255 out) { show(out, "%s : %s", label, text); }
void Debug_Str_From_Long(const char* label, SInt32 value, Str255 out) { show(out, "%s : %ld", label, long(value)); }
void View_Debug_StrToString(const char* label, const char* text, Str255 out) { show(out, "%s : %s", label, text); }
void View_Debug_String(const char* label, SInt32 value, Str255 out) { show(out, "%s : %ld", label, long(value)); }

void Load_Script(const char* text) {
  // The text label with 0 brackets the font and script-variable lines, so the group stands out in
  // the trace.
  View_Debug_String("システムフォント", GetSysFont());
  View_Debug_String("アプリフォント", GetAppFont());
  View_Debug_String(text, 0);
  View_Debug_String("smSystemScript, smScriptSysFond", GetScriptVariable(smSystemScript, smScriptSysFond));
  View_Debug_String("smCurrentScript, smScriptSysFond", GetScriptVariable(smCurrentScript, smScriptSysFond));
  View_Debug_String("smAllScripts, smScriptSysFond", GetScriptVariable(smAllScripts, smScriptSysFond));
  View_Debug_String("smSystemScript, smScriptAppFond", GetScriptVariable(smSystemScript, smScriptAppFond));
  View_Debug_String("smCurrentScript, smScriptAppFond", GetScriptVariable(smCurrentScript, smScriptAppFond));
  View_Debug_String("smAllScripts, smScriptAppFond", GetScriptVariable(smAllScripts, smScriptAppFond));
  View_Debug_String(text, 0);
}

// Copies the system script's system and application fonts into the current script and into every
// script.
void Save_Script() {
  long sys = GetScriptVariable(smSystemScript, smScriptSysFond);
  long app = GetScriptVariable(smSystemScript, smScriptAppFond);
  SetScriptVariable(smCurrentScript, smScriptSysFond, sys);
  SetScriptVariable(smAllScripts, smScriptSysFond, sys);
  SetScriptVariable(smCurrentScript, smScriptAppFond, app);
  SetScriptVariable(smAllScripts, smScriptAppFond, app);
}

// Returns vprintf's result: the count of characters written, or a negative value on error.
int kq_debug_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = std::vprintf(fmt, ap);
  va_end(ap);
  return r;
}

FILE* start_debug() {
  std::call_once(gLogOnce, [] {
    std::string dir;
    // XDG_STATE_HOME counts only when absolute; otherwise HOME with .local/state is used, and with
    // neither there is no log.
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/') {
      dir = s;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
      dir = std::string(h) + "/.local/state";
    } else {
      return;
    }
    dir += "/vemo";
    // Makes each prefix ending before a '/' and then the whole path, e.g. "/h", "/h/.local", and
    // so on up to "/h/.local/state/vemo"; mkdir errors such as an existing folder are ignored, and
    // only the open decides.
    for (std::size_t i = 1; i <= dir.size(); ++i)
      if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
    // A log of its own: never through a link, never into a pipe that would
    // hold the installer.
    tb::UniqueFd fd;
    if (tb::OpenLocalFileToWrite(dir + "/VEMO_log.txt", O_CREAT | O_APPEND, fd, 0600) != noErr) return;
    gLog = fdopen(fd.get(), "a");
    // The descriptor is released only once the FILE owns it; if fdopen fails, UniqueFd still
    // closes it.
    if (gLog) fd.release();
  });
  return gLog;
}

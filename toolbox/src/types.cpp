// Conversions between C and Pascal strings.
#include "toolbox/types.h"

void c2pstr(char* s) {
  // strnlen reads at most 256 bytes, and pstr::cutLength limits the length to the 255 that a
  // length byte can hold.
  const std::size_t n = pstr::cutLength(std::string_view(s, strnlen(s, 256)), 255);
  std::memmove(s + 1, s, n);
  s[0] = static_cast<char>(n);
}

// The text moves down one byte, and the terminator goes where the last character was.
void p2cstr(unsigned char* s) {
  std::size_t n = s[0];
  std::memmove(s, s + 1, n);
  s[n] = 0;
}

void CopyCStringToPascal(const char* src, Str255 dst) { pstr::set(dst, sizeof(Str255), src); }

void CopyPascalStringToC(ConstStr255Param src, char* dst) { pstr::toC(dst, 256, src); }

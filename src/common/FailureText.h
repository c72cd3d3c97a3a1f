// Why a write or an open failed, in the person's words: the system's error
// sorted into the few causes a person can act on, each worded by the
// program in its own language file.
#pragma once

#include <array>
#include <string>

#include "toolbox/types.h"

enum class FailCause { kDiskFull, kNotAllowed, kInTheWay, kMissing, kReadWrite, kOther, kBadName, kCount };

// The cause of an error: the disk full, writing refused (access, a locked
// file or volume), something that is no file at the name, a folder or file
// missing, the disk failing to read or write, anything else, a name too
// long or not allowed. The system's code is never the whole of what a
// person reads: only the "anything else" words may carry it.
FailCause Failure_Cause(OSErr err);

// The keys of one program's texts, one per cause in the order of FailCause.
using FailureKeys = std::array<const char*, std::size_t(FailCause::kCount)>;

// The text of the cause's key in the section of the ini file, with "%d"
// replaced by the error's number; a missing text, or one that holds any
// other "%", reads "error <number>".
std::string Failure_Reason(OSErr err, const char* section, const FailureKeys& keys, const char* file);

// What a program tells of a failure: the text of key in the section of the
// ini file (the fallback when it has none or holds another conversion), a
// format whose one "%s", when it has one, takes the reason above; at most
// 255 bytes, cut on a character boundary.
std::string Failure_Message(const char* section, const char* key, const char* fallback, OSErr err,
                            const FailureKeys& reasons, const char* file);

// The reasons' keys of the programs whose texts sit in "[STATIC]".
inline constexpr FailureKeys kStaticFailureKeys = {
    "WRITEFULL=", "WRITELOCK=", "WRITEINWAY=", "WRITEMISSING=", "WRITEIO=", "WRITEOTHER=", "WRITENAME="};

// What a person types at the terminal, or what standard input and a small
// file hold: a line typed without showing it (a password), an answer to a
// question, a value file. Every such wait ends at once when the program is
// told to stop (StopInputWaits, from its signal handler), and each read is
// bounded, so neither a silent writer nor an endless source holds the
// program up or fills its memory.
#pragma once

#include "platform/base/export.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

enum class InputEnd {
    Read,    // a line, or the file's bytes
    End,     // the input ended before any line
    TooLong, // more than the limit
    Stopped, // StopInputWaits came first
    Failed,  // the system refused (the reason says why)
};

// Ends every wait for input at once, now and from now on, and gives the
// terminal back the echo a hidden line took away. Safe in a signal handler.
ZEL_PLATFORM_API void StopInputWaits();
// Input is waited for again (for tests).
void ResumeInputWaits();

// One line of standard input without its line end, at most `limit` bytes.
// At a terminal the prompt goes to standard error first and, when `hidden`,
// nothing typed is shown (the echo is back afterwards, also after a stop,
// which also drops what was typed ahead). Without a terminal the line is
// read as it comes.
ZEL_PLATFORM_API InputEnd ReadInputLine(const std::string& prompt, bool hidden, std::size_t limit, std::string& line);

// The bytes of a small file, up to `limit`: a regular file, or a pipe that
// is waited for until its writer ends. Anything else (a folder, a device)
// is refused, and so is a file that does not open: `reason` says why in
// the system's words.
ZEL_PLATFORM_API InputEnd ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason);

// Whether `stream` takes what is written to it now, or within `waitMs`: a
// pipe or a terminal with room, any other file at once (and one that
// fails the write at once, which tells why). For output after a stop,
// whose reader may take nothing at all.
ZEL_PLATFORM_API bool OutputRoom(std::FILE* stream, int waitMs);

} // namespace platform

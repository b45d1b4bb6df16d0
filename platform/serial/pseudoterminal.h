// A pseudo-terminal whose far end (its path, /dev/pts/N) is a serial line
// for whoever opens it; we hold the near end. The simulator answers on it.
//
// Closed, its number stays taken until LetGoEndedNumbers, and its path leads
// nowhere meanwhile, as an unplugged converter's does: the kernel gives a
// free number to the next pseudo-terminal opened, which may be another
// program's terminal, and a path kept for this line (a COM port the
// registry keeps, a project's port, a link to it) would open that terminal
// and make it a raw line (no echo, Ctrl-C no signal).
#pragma once

#include "platform/base/export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class ZEL_PLATFORM_API PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair with the line in raw mode; false on failure.
    bool Open();
    // Ends the line; its number stays taken (see above).
    void Close();
    bool IsOpen() const { return m_master >= 0; }

    // The device path that a COM port can be mapped to.
    const std::string& Path() const { return m_path; }

    // Waits up to timeoutMs (0: no wait) for bytes from the line and reads
    // what is there, at most `capacity`. Returns the count (0 when nothing
    // came), or -1 when the terminal is not open or has failed.
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs);
    // The same, the wait to the microsecond.
    int Read(std::uint8_t* buffer, std::size_t capacity, std::chrono::microseconds timeout);

    // Writes all bytes to the line; false on failure.
    bool Write(const std::uint8_t* data, std::size_t size);

    // The baud rate that the far end set (the line carries no timing of its
    // own; the rate tells how long a character would take). 0 if unknown.
    unsigned BaudRate() const;
    // The bits of one character as the far end framed it: the start bit,
    // the data bits, the parity bit when there is one and the stop bits
    // (two for one and a half). 0 if unknown.
    unsigned CharacterBits() const;

    // Keeps the number of the pseudo-terminal whose far end is `path` (the
    // line of another process, such as the simulator program's) taken once
    // that line ends, as Close keeps its own; false when it cannot be
    // opened.
    static bool HoldNumber(const std::string& path);
    // Lets the numbers of the lines that ended go: for when no path kept
    // for them can be opened any more (the folder that kept them is gone).
    static void LetGoEndedNumbers();

private:
    int m_master = -1;
    // Our own descriptor of the far end: it keeps the line alive while no
    // one has it open, so that a client may close and open it again.
    int m_slave = -1;
    std::string m_path;
};

} // namespace platform

// How long the frame waits for work that goes over a link, from the link's
// own settings instead of a fixed time: a request takes at most its
// attempts, each as long as the read time-out (the device's time to begin
// its answer) with the time the request and the answer take on the wire at
// the line's rate and character frame, as long again while the link listens
// for a late answer after a time-out, and the pauses between them; work of
// several requests takes as many; on a Bluetooth link the adapter's link
// commands add their own replies, each with the time the adapter has to
// give it; a margin covers the DTMs' own work on a loaded machine. A wait
// that runs out then means that the sensor answers too slowly for the
// settings, or not at all.
#pragma once

#include "platform/base/wintypes.h"

#include <string>

namespace frame {

class LinkBounds {
public:
    // The communication DTM's link: attempts of a request, its pause after
    // a failed one, and a bus scan (32 addresses, two requests each, one
    // attempt each).
    static constexpr DWORD kAttempts = 3;
    static constexpr DWORD kPauseMs = 150;
    // How long the link awaits an answer owed after its attempt gave up on
    // it, at the least (the read time-out, when longer).
    static constexpr DWORD kOwedAnswerMs = 2000;
    static constexpr unsigned kScanAddresses = 32;
    static constexpr unsigned kScanRequestsPerAddress = 2;
    // The most requests a sensor's page takes to begin (the identification
    // the DTM queued when it went online, then the page's first read) and
    // to end an action (a read or an apply with its read back).
    static constexpr unsigned kPageStartRequests = 64;
    static constexpr unsigned kPageActionRequests = 40;
    static constexpr DWORD kMarginMs = 10000;
    static constexpr DWORD kScanFloorMs = 180000;
    // The characters of the longest exchange on the line: a read of 125
    // registers (8 bytes out, 255 back) or a write of 123 (255 out, 8
    // back), carried in adapter frames with every byte stuffed.
    static constexpr DWORD kLongestExchange = 2 * (263 + 4) + 4;
    // The Bluetooth adapter's link commands (connect, disconnect): two
    // attempts of two replies each (the command's and the status that
    // confirms it), each given up to this long and listened after for as
    // long again; the most of them a page's work makes (a device described
    // and the one selected, each connected and disconnected), a register
    // request (its connection's), and a scan (a disconnect for every device
    // the adapter lists).
    static constexpr DWORD kLinkCommandReplyMs = 7500;
    static constexpr unsigned kLinkCommandReplies = 2 * 2;
    static constexpr unsigned kPageLinkCommands = 4;
    static constexpr unsigned kRequestLinkCommands = 2;
    static constexpr unsigned kScanLinkCommands = 8;

    // `characterMicros`: one character's time at the line's rate and
    // character frame (0: the line's time is not counted); `linkCommands`:
    // the link is a Bluetooth link, whose work includes the adapter's link
    // commands.
    explicit LinkBounds(DWORD readTimeoutMs, DWORD characterMicros = 0, bool linkCommands = false)
        : m_readTimeoutMs(readTimeoutMs), m_characterMicros(characterMicros), m_linkCommands(linkCommands)
    {
    }

    // One character's time in microseconds, rounded up, at a rate with
    // that many data bits, a parity bit or none, and stop bits as the port
    // takes them (0 one, 1 one and a half, 2 two); 0 for a rate of 0.
    static DWORD CharacterMicros(DWORD baudRate, DWORD dataBits, bool parity, DWORD stopBits);

    DWORD ReadTimeoutMs() const { return m_readTimeoutMs; }
    // The link's write time-out: a write's attempts wait as long (0: as
    // long as a read's).
    LinkBounds& WithWriteTimeout(DWORD writeTimeoutMs)
    {
        m_writeTimeoutMs = writeTimeoutMs;
        return *this;
    }
    // `requests` in a row, each with `attempts`, `linkCommands` of the
    // adapter where the link has them, and the margin.
    DWORD For(unsigned requests, DWORD attempts = kAttempts, unsigned linkCommands = 0) const;
    DWORD Request() const { return For(1, kAttempts, kRequestLinkCommands); }
    DWORD PageStart() const { return For(kPageStartRequests, kAttempts, kPageLinkCommands); }
    DWORD PageAction() const { return For(kPageActionRequests, kAttempts, kPageLinkCommands); }
    // A scan of a wireless link adds its radio and Bluetooth commands, with
    // waits of their own: never less than kScanFloorMs.
    DWORD Scan() const;

    // "a read time-out of 300 ms and 3 attempts a request".
    std::wstring Settings() const;
    // What a wait that ran out adds to its message: ": the sensor answers
    // too slowly for " and the settings, and how to give it more time.
    std::wstring TooSlow() const;
    // Whole seconds, rounded up, for a message.
    static std::wstring Seconds(DWORD milliseconds);

private:
    DWORD m_readTimeoutMs;
    DWORD m_writeTimeoutMs = 0;
    DWORD m_characterMicros;
    bool m_linkCommands;
};

} // namespace frame

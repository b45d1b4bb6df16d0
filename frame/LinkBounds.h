// How long the frame waits for work that goes over a link, from the link's
// own settings instead of a fixed time: a request takes at most its
// attempts, each as long as the read time-out and, after a time-out, as long
// again while the link listens for a late answer, and the pauses between them;
// work of several requests takes as many; a margin covers the DTMs' own
// work on a loaded machine. A wait that runs out then means that the sensor
// answers too slowly for the settings, or not at all.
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
    static constexpr unsigned kScanAddresses = 32;
    static constexpr unsigned kScanRequestsPerAddress = 2;
    // The most requests a sensor's page takes to begin (the identification
    // the DTM queued when it went online, then the page's first read) and
    // to end an action (a read or an apply with its read back).
    static constexpr unsigned kPageStartRequests = 64;
    static constexpr unsigned kPageActionRequests = 40;
    static constexpr DWORD kMarginMs = 10000;
    static constexpr DWORD kScanFloorMs = 180000;

    explicit LinkBounds(DWORD readTimeoutMs) : m_readTimeoutMs(readTimeoutMs) {}

    DWORD ReadTimeoutMs() const { return m_readTimeoutMs; }
    // `requests` in a row, each with `attempts`, and the margin.
    DWORD For(unsigned requests, DWORD attempts = kAttempts) const;
    DWORD Request() const { return For(1); }
    DWORD PageStart() const { return For(kPageStartRequests); }
    DWORD PageAction() const { return For(kPageActionRequests); }
    // A scan of a wireless link adds its radio and Bluetooth commands, with
    // waits of their own: never less than kScanFloorMs.
    DWORD Scan() const;

    // "a read time-out of 300 ms and 3 attempts a request".
    std::wstring Settings() const;
    // What a wait that ran out adds to its message: ": the sensor answers
    // too slowly for " and the settings.
    std::wstring TooSlow() const;
    // Whole seconds, rounded up, for a message.
    static std::wstring Seconds(DWORD milliseconds);

private:
    DWORD m_readTimeoutMs;
};

} // namespace frame

#include "frame/LinkBounds.h"

#include <algorithm>
#include <cstdint>

namespace frame {

DWORD LinkBounds::CharacterMicros(DWORD baudRate, DWORD dataBits, bool parity, DWORD stopBits)
{
    if (!baudRate)
        return 0;
    // Half bits: start, data, parity and stop bits.
    const std::uint64_t halfBits = 2 * (1 + static_cast<std::uint64_t>(dataBits) + (parity ? 1 : 0)) + (stopBits == 0 ? 2 : stopBits == 1 ? 3 : 4);
    return static_cast<DWORD>(std::min<std::uint64_t>((halfBits * 1'000'000 + 2ull * baudRate - 1) / (2ull * baudRate), 0xFFFFFFFEu));
}

DWORD LinkBounds::For(unsigned requests, DWORD attempts, unsigned linkCommands) const
{
    // The answer of an attempt that timed out is waited out for as long
    // again before the next request that could take it; the line carries
    // the request and the answer at its own pace.
    const std::uint64_t onWire = (static_cast<std::uint64_t>(m_characterMicros) * kLongestExchange + 999) / 1000;
    // A write waits its own time-out where that is longer.
    const DWORD timeout = std::max(m_readTimeoutMs, m_writeTimeoutMs);
    std::uint64_t request = static_cast<std::uint64_t>(attempts) * (2 * static_cast<std::uint64_t>(timeout) + onWire + kPauseMs);
    // A request that failed its attempts waits out the answers its sensor
    // still owes before its failure is said: the time-out and the owed time
    // after its last attempt (a scan's single attempt at an address does not).
    if (attempts > 1)
        request += static_cast<std::uint64_t>(timeout) + std::max<DWORD>(kOwedAnswerMs, timeout);
    const std::uint64_t commands = m_linkCommands ? static_cast<std::uint64_t>(linkCommands) * kLinkCommandReplies * 2 * kLinkCommandReplyMs : 0;
    const std::uint64_t total = request * requests + commands + kMarginMs;
    // The layer's waits take a DWORD of milliseconds: some 49 days.
    return static_cast<DWORD>(std::min<std::uint64_t>(total, 0xFFFFFFFEu));
}

DWORD LinkBounds::Scan() const { return std::max(For(kScanAddresses * kScanRequestsPerAddress, 1, kScanLinkCommands), kScanFloorMs); }

std::wstring LinkBounds::Settings() const
{
    return L"a read time-out of " + std::to_wstring(m_readTimeoutMs) + L" ms and " + std::to_wstring(kAttempts) + L" attempts a request";
}

std::wstring LinkBounds::TooSlow() const { return L": the sensor answers too slowly for " + Settings() + L"; give it more time with --read-timeout"; }

std::wstring LinkBounds::Seconds(DWORD milliseconds) { return std::to_wstring((static_cast<std::uint64_t>(milliseconds) + 999) / 1000) + L" s"; }

} // namespace frame

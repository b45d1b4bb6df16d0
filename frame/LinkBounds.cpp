#include "frame/LinkBounds.h"

#include <algorithm>
#include <cstdint>

namespace frame {

DWORD LinkBounds::For(unsigned requests, DWORD attempts) const
{
    // The answer of an attempt that timed out is waited out for as long
    // again before the next request that could take it.
    const std::uint64_t request = static_cast<std::uint64_t>(attempts) * (2 * static_cast<std::uint64_t>(m_readTimeoutMs) + kPauseMs);
    const std::uint64_t total = request * requests + kMarginMs;
    // The layer's waits take a DWORD of milliseconds: some 49 days.
    return static_cast<DWORD>(std::min<std::uint64_t>(total, 0xFFFFFFFEu));
}

DWORD LinkBounds::Scan() const { return std::max(For(kScanAddresses * kScanRequestsPerAddress, 1), kScanFloorMs); }

std::wstring LinkBounds::Settings() const
{
    return L"a read time-out of " + std::to_wstring(m_readTimeoutMs) + L" ms and " + std::to_wstring(kAttempts) + L" attempts a request";
}

std::wstring LinkBounds::TooSlow() const { return L": the sensor answers too slowly for " + Settings(); }

std::wstring LinkBounds::Seconds(DWORD milliseconds) { return std::to_wstring((static_cast<std::uint64_t>(milliseconds) + 999) / 1000) + L" s"; }

} // namespace frame

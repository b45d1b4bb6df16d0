/*
 * Swaps characters one for one, so the shown text keeps its length.
 */
#include "platform/base/showntext.h"

#include <cstdint>

namespace platform {

bool ShownReplaced(wchar_t c)
{
    // Unsigned, so that a negative wchar_t lands above 0x10FFFF and is replaced.
    const auto code = static_cast<std::uint32_t>(c);
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF ||
           code > 0x10FFFF;
}

std::wstring ShownText(std::wstring_view text)
{
    std::wstring shown(text);
    for (wchar_t& c : shown)
        if (ShownReplaced(c))
            c = L'\xFFFD';
    return shown;
}

} // namespace platform

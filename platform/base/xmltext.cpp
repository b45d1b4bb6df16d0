#include "platform/base/xmltext.h"

#include <cstdint>

namespace platform {

namespace {

// Whether XML 1.0 allows the character in a document.
bool Allowed(wchar_t c)
{
    const auto code = static_cast<std::uint32_t>(c);
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
           (code >= 0x10000 && code <= 0x10FFFF);
}

} // namespace

std::wstring XmlEscape(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        // A text from outside (a device's) may hold characters XML does
        // not allow: shown replaced, they never break the document.
        default: out += Allowed(c) ? c : L'\xFFFD';
        }
    }
    return out;
}

} // namespace platform

// Text keys numbered the system's way: prefix and a two-digit number.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::wstring> NumberedKeys(const std::wstring& prefix, int first, int last)
{
    std::vector<std::wstring> keys;
    for (int n = first; n <= last; ++n)
        keys.push_back(prefix + (n < 10 ? L"0" : L"") + std::to_wstring(n));
    return keys;
}

} // namespace testsupport

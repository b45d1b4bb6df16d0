// The text key of a command result on a page: the row of the code in the
// page's table, or the key for any other code.
#pragma once

#include "platform/com/bstr.h"

#include <utility>
#include <vector>

using ResultTexts = std::vector<std::pair<LONG, const wchar_t*>>;

inline const wchar_t* TextOfCode(LONG code, const ResultTexts& table, const wchar_t* other)
{
    for (const auto& [known, key] : table)
        if (known == code)
            return key;
    return other;
}

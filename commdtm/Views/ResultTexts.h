// The text key of a command result on a page: the row of the code in the
// page's table, or the key for any other code; work a stop cut short in its
// own words.
#pragma once

#include "CommandResult.h"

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

// What the page says of a result: in the command set's own words where
// they say what the page cannot know (whether the device took all of the
// work a stop cut short or whose end it did not confirm, the path and the
// reason of a file that does not open), any other code by the page's table
// (`text` translates a key's suffix).
template <typename Translate>
_bstr_t TextOfResult(const CommandResult& result, const ResultTexts& table, const wchar_t* other, Translate text)
{
    if (result.code == CommandResult::Stopped || result.code == CommandResult::FileNotOpened ||
        result.code == CommandResult::EndNotConfirmed)
        return result.text;
    return text(TextOfCode(result.code, table, other));
}

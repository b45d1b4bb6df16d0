// Whether a text (a type code, a generation or an operator level) is one
// of a few the pages name.
#pragma once

#include "platform/com/bstr.h"

#include <initializer_list>

inline bool IsOneOf(const _bstr_t& text, std::initializer_list<const wchar_t*> values)
{
    for (const wchar_t* v : values)
        if (text == _bstr_t(v))
            return true;
    return false;
}

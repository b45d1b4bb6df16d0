// A fixed list of texts, as the page records and the sensor identity hold
// repeated rows. Rows not in use stay unset, which counts as empty
// everywhere (_bstr_t compares an unset text equal to an empty one).
#pragma once

#include "platform/com/bstr.h"

#include <array>
#include <cstddef>

template <std::size_t N>
using TextList = std::array<_bstr_t, N>;

// A list whose every row holds the text.
template <std::size_t N>
TextList<N> TextListOf(const wchar_t* text)
{
    TextList<N> list;
    list.fill(_bstr_t(text));
    return list;
}

// True when any row differs between the two lists (an unset row equals an
// empty one); every row is compared.
template <std::size_t N>
bool TextListsDiffer(const TextList<N>& a, const TextList<N>& b)
{
    bool differ = false;
    for (std::size_t i = 0; i < N; ++i)
        differ = (a[i] != b[i]) || differ;
    return differ;
}

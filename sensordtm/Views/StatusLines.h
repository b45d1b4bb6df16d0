// The lines of the status pages (current warnings and errors, and their
// history): each section (warnings, errors) has four 32-bit words, one per
// category in the order Ms, Cl, If, Hw; the control of bit b of a category
// has the category's base id + b and its tag prefix followed by b.
#pragma once

#include "ModbusData.h"
#include "StatusWord.h"

#include <array>
#include <vector>

class CUILayoutDescription;
class CViewData;

class StatusLines {
public:
    struct Category {
        const wchar_t* tagPrefix;
        ULONG baseId;
        const wchar_t* labelKey;
    };
    using Section = std::array<Category, 4>;
    using Words = std::array<StatusWord, 4>;

    // One shown line.
    struct Line {
        ULONG id;
        _bstr_t tag;
        _bstr_t labelKey;
        _bstr_t value;
    };

    // The lines of the set bits, category by category in increasing bit
    // order. With noneForClearWord a category whose word is 0 gives the line
    // of its bit 0, which holds the none text.
    static std::vector<Line> SetBits(const Words& words, const Section& section, bool noneForClearWord);
    // Text controls for the lines, 220 wide.
    static void AddToLayout(CUILayoutDescription& layout, const std::vector<Line>& lines);
    // The 32 entries of every category (also of bits without a control),
    // read only, each with the tooltip.
    static void AddViewData(CViewData& viewData, const Words& words, const Section& section, const _bstr_t& tooltip);
    // Four words at the block's cursor, low register first.
    static void ReadWords(ModbusData& block, Words& words);
    static bool SameWords(const Words& a, const Words& b);
};

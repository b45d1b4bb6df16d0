/*
 * Turns the four status words of a section into the lines and values of a status page. ReadWords
 * takes the masks from a register block, SetBits picks the lines to show and AddToLayout makes
 * their controls, while AddViewData supplies the values. Layout and values meet through the tag
 * that both build from category and bit.
 */
#include "StatusLines.h"

#include "LanguageSupport.h"
#include "UILayoutDescription.h"
#include "ViewData.h"

#include <string>

namespace {

_bstr_t Tag(const StatusLines::Category& category, int bit) { return _bstr_t(category.tagPrefix) + _bstr_t(std::to_wstring(bit).c_str()); }

} // namespace

std::vector<StatusLines::Line> StatusLines::SetBits(const Words& words, const Section& section, bool noneForClearWord)
{
    std::vector<Line> lines;
    for (std::size_t c = 0; c < section.size(); ++c) {
        const Category& category = section[c];
        if (words[c].mask == 0 && noneForClearWord) {
            lines.push_back({category.baseId, Tag(category, 0), category.labelKey, words[c].texts[0]});
            continue;
        }
        // Mask 5 has bits 0 and 2 set and so gives the ids baseId and baseId + 2, in that order.
        for (int bit = 0; bit < 32; ++bit)
            if (words[c].mask & (1ul << bit))
                lines.push_back({category.baseId + static_cast<ULONG>(bit), Tag(category, bit), category.labelKey, words[c].texts[bit]});
    }
    return lines;
}

void StatusLines::AddToLayout(CUILayoutDescription& layout, const std::vector<Line>& lines)
{
    for (const Line& line : lines) {
        layout.AddTextControl(line.id, line.tag, TranslateText(line.labelKey), -1, false);
        layout.SetOverwriteSize(220, 0);
    }
}

void StatusLines::AddViewData(CViewData& viewData, const Words& words, const Section& section, const _bstr_t& tooltip)
{
    for (std::size_t c = 0; c < section.size(); ++c)
        for (int bit = 0; bit < 32; ++bit) {
            // A word not marked as given shows empty values, whatever its texts hold.
            viewData.AddControlData(Tag(section[c], bit), words[c].given ? words[c].texts[bit] : _bstr_t(), L"", false, false);
            viewData.SetTooltip(tooltip);
        }
}

void StatusLines::ReadWords(ModbusData& block, Words& words)
{
    // Only mask and given are set here; the texts stay as they were.
    for (StatusWord& word : words) {
        word.mask = static_cast<ULONG>(block.GetLong());
        word.given = true;
    }
}

bool StatusLines::SameWords(const Words& a, const Words& b)
{
    // The masks alone decide; differing texts or given flags still count as the same.
    for (std::size_t c = 0; c < a.size(); ++c)
        if (a[c].mask != b[c].mask)
            return false;
    return true;
}

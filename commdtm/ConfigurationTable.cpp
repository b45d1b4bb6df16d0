/*
 * Builds the table in memory from the back layer forward: 0xFF everywhere, then the header, then
 * each text converted to ANSI at its row's offset.
 */
#include "ConfigurationTable.h"

#include "TextEncoding.h"

#include <algorithm>
#include <string>

void ConfigurationTable::PadTexts(_bstr_t (&texts)[12])
{
    for (auto& text : texts)
        if (text.length() < 16)
            text = text.str() + std::wstring(16 - text.length(), L' ');
}

CBinaryData ConfigurationTable::Build(const std::vector<BYTE>& header, const _bstr_t (&texts)[12])
{
    std::vector<BYTE> table(512, 0xFF);
    // A header longer than 16 bytes is cut, so it cannot spill into row 1.
    std::copy(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(header.size(), 16)), table.begin());
    for (int row = 0; row < 12; ++row) {
        std::wstring text = texts[row].str();
        if (text.size() < 16)
            text.append(16 - text.size(), L' ');
        std::string ansi = TextEncoding::ToAnsi(text);
        // The last row ends at 256 + 16 * 11 + 15 = 447.
        for (int i = 0; i < 16; ++i)
            table[256 + 16 * row + i] = static_cast<BYTE>(ansi[i]);
    }
    return CBinaryData(table.data(), static_cast<DWORD>(table.size()));
}

/*
 * Checks the fixed bytes before cutting the texts, so one stray byte there rejects the whole
 * image.
 */
#include "sim/DongleTable.h"

namespace sim {

std::optional<std::vector<std::string>> DecodeDongleTable(const std::vector<std::uint8_t>& image)
{
    if (image.size() != kDongleTableSize)
        return std::nullopt;
    const std::uint8_t header[16] = {0x00, 0xF8, 0x00, 0x00, 'Z', 'E', 'L', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < 16; ++i)
        if (image[i] != header[i])
            return std::nullopt;
    for (std::size_t i = 16; i < kDongleTableSize; ++i) {
        // Rows 16 to 27 are bytes 16 * 16 = 256 up to 16 * 28 = 448, exclusive; any byte value
        // passes there.
        bool textRow = i >= 256 && i < 448;
        if (!textRow && image[i] != 0xFF)
            return std::nullopt;
    }
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < 12; ++row)
        texts.emplace_back(image.begin() + 256 + 16 * row, image.begin() + 256 + 16 * (row + 1));
    return texts;
}

} // namespace sim

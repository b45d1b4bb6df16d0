// The size of a PNG picture, from its header.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace zeltest {

// Width and height from a PNG's header; 0 x 0 when it is none.
inline std::pair<unsigned, unsigned> PngSize(const std::string& png)
{
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&](std::size_t at) {
        return (unsigned(std::uint8_t(png[at])) << 24) | (unsigned(std::uint8_t(png[at + 1])) << 16) |
               (unsigned(std::uint8_t(png[at + 2])) << 8) | unsigned(std::uint8_t(png[at + 3]));
    };
    return {word(16), word(20)};
}

} // namespace zeltest

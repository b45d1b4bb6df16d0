#include "ControlResources.h"

#include "platform/base/modules.h"
#include "platform/ui/resources.h"

#include <cstdint>

namespace controlresources {

namespace {

constexpr int kSide = 16;

struct Colour {
    BYTE r, g, b;
};

// A small window: a frame, a title bar, a navigation pane on the left and
// a page with two fields on the right.
Colour Pixel(int x, int y)
{
    const Colour frame{0x40, 0x40, 0x40}, title{0x1F, 0x5F, 0xC8}, pane{0xCF, 0xE8, 0xCF}, page{0xFF, 0xFF, 0xFF},
        field{0x90, 0x90, 0x90}, outside{0xC0, 0xC0, 0xC0};
    if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
        return outside;
    if (x == 1 || y == 1 || x == kSide - 2 || y == kSide - 2)
        return frame;
    if (y <= 4)
        return title;
    if (x <= 5)
        return (y % 3 == 0 && x >= 3) ? field : pane;
    if ((y == 7 || y == 10) && x >= 7 && x <= 12)
        return field;
    return page;
}

void Put(std::vector<BYTE>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

} // namespace

std::vector<BYTE> ToolboxBitmap()
{
    constexpr std::uint32_t headers = 14 + 40;
    constexpr std::uint32_t pixels = kSide * kSide * 3; // rows of 48 bytes need no padding
    std::vector<BYTE> out{'B', 'M'};
    Put(out, headers + pixels, 4);
    Put(out, 0, 4);
    Put(out, headers, 4);
    Put(out, 40, 4);
    Put(out, kSide, 4);
    Put(out, kSide, 4); // positive height: the bottom row first
    Put(out, 1, 2);
    Put(out, 24, 2);
    Put(out, 0, 4); // no compression
    Put(out, pixels, 4);
    Put(out, 2835, 4); // 72 dots per inch
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; ++x) {
            const Colour c = Pixel(x, y);
            out.insert(out.end(), {c.b, c.g, c.r});
        }
    return out;
}

void Add()
{
    platform::ResourceTable* table = platform::ModuleResources(platform::ThisModuleInstance());
    if (!table)
        return;
    table->AddData(RT_BITMAP, platform::ResourceKey{kToolboxBitmap, L""}, ToolboxBitmap());
}

} // namespace controlresources

// Writes the control's icon library: a resource file with icon resources 1
// to 44 at 16 x 16 pixels (43, the help icon, also at 32 x 32), drawn here
// from simple shapes. Usage: MakeIconLibrary <output file>
#include "platform/ui/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Coverage of a shape in unit coordinates (0..1 across the icon).
using Shape = std::function<bool(double x, double y)>;

struct Layer {
    Shape shape;
    Rgb colour;
};

bool InCircle(double x, double y, double cx, double cy, double r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

double SegmentDistance(double x, double y, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    double px = ax + t * dx - x, py = ay + t * dy - y;
    return std::sqrt(px * px + py * py);
}

Shape Disc(double r = 0.44) { return [r](double x, double y) { return InCircle(x, y, 0.5, 0.5, r); }; }
Shape Ring(double r, double w) { return [r, w](double x, double y) { return InCircle(x, y, 0.5, 0.5, r) && !InCircle(x, y, 0.5, 0.5, r - w); }; }
Shape Box(double l, double t, double r, double b) { return [=](double x, double y) { return x >= l && x <= r && y >= t && y <= b; }; }
Shape Line(double ax, double ay, double bx, double by, double w)
{
    return [=](double x, double y) { return SegmentDistance(x, y, ax, ay, bx, by) <= w / 2; };
}
Shape Triangle()
{
    return [](double x, double y) { return y <= 0.92 && y >= 0.08 + std::abs(x - 0.5) * 1.7; };
}
Shape Diamond() { return [](double x, double y) { return std::abs(x - 0.5) + std::abs(y - 0.5) <= 0.46; }; }

const Rgb kGreen{0x2E, 0xA0, 0x3A}, kRed{0xD0, 0x21, 0x21}, kYellow{0xF2, 0xC0, 0x1E}, kOrange{0xF0, 0x80, 0x1A},
    kBlue{0x1F, 0x5F, 0xC8}, kGrey{0x90, 0x90, 0x90}, kDark{0x30, 0x30, 0x30}, kWhite{0xFF, 0xFF, 0xFF},
    kPaper{0xF4, 0xF4, 0xEA}, kPurple{0x7A, 0x3F, 0xB0};

// A disc of a colour with a symbol in white.
std::vector<Layer> Badge(Rgb colour, std::vector<Shape> symbol = {})
{
    std::vector<Layer> layers{{Disc(0.47), kDark}, {Disc(0.40), colour}};
    for (auto& s : symbol)
        layers.push_back({s, kWhite});
    return layers;
}

std::vector<Shape> Cross() { return {Line(0.32, 0.32, 0.68, 0.68, 0.14), Line(0.68, 0.32, 0.32, 0.68, 0.14)}; }
std::vector<Shape> Check() { return {Line(0.28, 0.52, 0.44, 0.68, 0.14), Line(0.44, 0.68, 0.72, 0.34, 0.14)}; }
std::vector<Shape> Bar() { return {Line(0.28, 0.5, 0.72, 0.5, 0.16)}; }
std::vector<Shape> Exclamation() { return {Line(0.5, 0.26, 0.5, 0.56, 0.14), Box(0.44, 0.66, 0.56, 0.76)}; }
std::vector<Shape> Question()
{
    return {[](double x, double y) { return Ring(0.16, 0.09)(x, y + 0.12) && !(y > 0.38 && x < 0.5); },
            Line(0.5, 0.5, 0.5, 0.6, 0.11), Box(0.45, 0.68, 0.55, 0.77)};
}
std::vector<Shape> Refresh()
{
    return {[](double x, double y) { return Ring(0.26, 0.09)(x, y) && !(x > 0.5 && y < 0.5); },
            [](double x, double y) { return y >= 0.12 && y <= 0.42 && x >= 0.5 && x <= 0.5 + (0.42 - std::abs(y - 0.27) * 2) * 0.5; }};
}
std::vector<Shape> Pencil() { return {Line(0.3, 0.7, 0.7, 0.3, 0.16)}; }

// A document page, optionally with a coloured corner mark.
std::vector<Layer> Page(Rgb mark, bool locked = false)
{
    std::vector<Layer> layers{{Box(0.18, 0.08, 0.82, 0.92), kDark}, {Box(0.24, 0.14, 0.76, 0.86), kPaper},
                              {Box(0.32, 0.3, 0.68, 0.36), kGrey}, {Box(0.32, 0.46, 0.68, 0.52), kGrey},
                              {Box(0.32, 0.62, 0.6, 0.68), kGrey}};
    layers.push_back({[](double x, double y) { return InCircle(x, y, 0.78, 0.78, 0.2); }, mark});
    if (locked)
        layers.push_back({Box(0.7, 0.74, 0.86, 0.84), kDark});
    return layers;
}

// A device box, optionally with a coloured mark.
std::vector<Layer> Device(Rgb mark, bool locked = false)
{
    std::vector<Layer> layers{{Box(0.1, 0.22, 0.9, 0.78), kDark}, {Box(0.16, 0.28, 0.84, 0.72), kGrey},
                              {Box(0.24, 0.36, 0.56, 0.5), kGreen}};
    layers.push_back({[](double x, double y) { return InCircle(x, y, 0.78, 0.78, 0.2); }, mark});
    if (locked)
        layers.push_back({Box(0.7, 0.74, 0.86, 0.84), kDark});
    return layers;
}

// A warning triangle of a colour.
std::vector<Layer> Warning(Rgb colour)
{
    return {{Triangle(), kDark}, {[](double x, double y) { return Triangle()(x, y - 0.06) && y > 0.2; }, colour}};
}

// Each id drawn for what the control shows it for: the status bar's panes
// (connection, data source, diagnosis, modification, direct mode, activity)
// and the value states of fields and navigation entries.
std::vector<Layer> Design(int id)
{
    switch (id) {
    case 1: return Badge(kRed, Exclamation());     // disturbed
    case 2: return Badge(kGrey, Cross());           // disconnected
    case 3: return Badge(kOrange, Refresh());       // disconnecting
    case 4: return Badge(kYellow, Refresh());       // connecting
    case 5: return Badge(kGreen, Check());          // connected
    case 6: return Page(kBlue);                     // data set; a data-set value
    case 7: return Page(kBlue, true);               // data set locked
    case 8: return Device(kGreen);                  // device
    case 9: return Device(kGreen, true);            // device locked
    case 11: return Badge(kBlue, Exclamation());    // maintenance required
    case 12: return Badge(kRed, Cross());           // failure
    case 13: return Warning(kOrange);               // functional check
    case 15: return {{Diamond(), kDark}, {[](double x, double y) { return std::abs(x - 0.5) + std::abs(y - 0.5) <= 0.36; }, kPurple}};
    case 16: return Badge(kBlue, Refresh());        // refreshing
    case 29: return Badge(kGrey, Question());       // not available; insecure value
    case 30: return Badge(kRed, Cross());           // invalid
    case 31: return Badge(kYellow, Pencil());       // modified
    case 34: return {};                             // normal: nothing shown
    case 35: return Warning(kYellow);               // value outside its limits
    case 36: return Badge(kGreen, Check());         // diagnosis OK
    case 38: return Badge(kBlue, Bar());            // stand by
    case 39: return Device(kBlue);                  // device / data set
    case 40: return Device(kBlue, true);            // device / data set locked
    case 41: return Page(kRed);                     // data set differs from device
    case 42: return Badge(kGrey, Bar());            // diagnosis deactivated
    case 43: return Badge(kBlue, Question());       // help
    case 44: return Badge(kGreen, Refresh());       // communication in progress
    default: return Badge(kGrey);                   // unused ids: a plain disc
    }
}

void Put32(std::vector<BYTE>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(std::vector<BYTE>& b, std::uint16_t v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

// One icon image: a 32-bit bottom-up DIB with alpha, its height doubled
// for the (empty) AND mask that follows it.
std::vector<BYTE> Image(const std::vector<Layer>& layers, int size)
{
    std::vector<BYTE> b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(size));
    Put32(b, static_cast<std::uint32_t>(size * 2));
    Put16(b, 1);
    Put16(b, 32);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    const int samples = 4;
    std::vector<bool> clear; // pixels without colour, bottom-up like the image
    for (int row = size - 1; row >= 0; --row)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, bl = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    double u = (x + (sx + 0.5) / samples) / size, v = (row + (sy + 0.5) / samples) / size;
                    const Rgb* top = nullptr;
                    for (const auto& layer : layers)
                        if (layer.shape(u, v))
                            top = &layer.colour;
                    if (top)
                        r += top->r, g += top->g, bl += top->b, a += 1;
                }
            if (a > 0)
                r /= a, g /= a, bl /= a;
            b.push_back(static_cast<BYTE>(bl));
            b.push_back(static_cast<BYTE>(g));
            b.push_back(static_cast<BYTE>(r));
            b.push_back(static_cast<BYTE>(a * 255 / (samples * samples)));
            clear.push_back(a == 0);
        }
    // The AND mask: set where nothing is drawn, so an icon without any
    // coloured pixel (the normal state) shows as nothing.
    std::size_t maskRow = static_cast<std::size_t>((size + 31) / 32 * 4);
    for (int row = 0; row < size; ++row) {
        std::vector<BYTE> line(maskRow, 0);
        for (int x = 0; x < size; ++x)
            if (clear[static_cast<std::size_t>(row * size + x)])
                line[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

std::vector<BYTE> Icon(const std::vector<Layer>& layers, const std::vector<int>& sizes)
{
    std::vector<std::vector<BYTE>> images;
    for (int s : sizes)
        images.push_back(Image(layers, s));
    std::vector<BYTE> b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        b.push_back(static_cast<BYTE>(sizes[i]));
        b.push_back(static_cast<BYTE>(sizes[i]));
        b.push_back(0);
        b.push_back(0);
        Put16(b, 1);
        Put16(b, 32);
        Put32(b, static_cast<std::uint32_t>(images[i].size()));
        Put32(b, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (auto& image : images)
        b.insert(b.end(), image.begin(), image.end());
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeIconLibrary <output file>\n");
        return 2;
    }
    platform::ResourceTable table;
    for (int id = 1; id <= 44; ++id) {
        std::vector<int> sizes{16};
        if (id == 43)
            sizes.push_back(32);
        table.AddData(RT_GROUP_ICON, platform::ResourceKey{static_cast<WORD>(id), L""}, Icon(Design(id), sizes));
    }
    if (!platform::WriteResourceFile(argv[1], table)) {
        std::fprintf(stderr, "MakeIconLibrary: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

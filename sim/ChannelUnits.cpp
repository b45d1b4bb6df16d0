#include "sim/ChannelUnits.h"

#include <optional>

namespace sim {
namespace {

constexpr std::uint32_t kBlock = 2090; // unit, value, status, lower and upper limit
constexpr std::uint32_t kStride = 64;

// A unit as a multiple of its quantity's first unit, plus an offset.
struct Scale {
    int quantity;
    double factor;
    double offset;
};

// By unit bit. Oxygen relative to %-sat: 20.95 % of the air, and 8.26 mg/l
// of air-saturated water at 25 °C.
std::optional<Scale> ScaleOf(std::uint32_t mask)
{
    switch (mask) {
    case 1u << 15: return Scale{0, 1.0, 0.0};       // %-sat
    case 1u << 25: return Scale{0, 0.2095, 0.0};    // %-vol
    case 1u << 3: return Scale{0, 0.0826, 0.0};     // mg/l ppm
    case 1u << 2: return Scale{0, 82.6, 0.0};       // ug/l ppb
    case 1u << 4: return Scale{1, 1.0, 0.0};        // °C
    case 1u << 5: return Scale{1, 1.8, 32.0};       // °F
    case 1u << 7: return Scale{2, 1.0, 0.0};        // mbar
    case 1u << 8: return Scale{2, 1.0, 0.0};        // hPa
    case 1u << 11: return Scale{3, 1.0, 0.0};       // uS/cm
    case 1u << 20: return Scale{3, 0.001, 0.0};     // mS/cm
    default: return std::nullopt;
    }
}

} // namespace

void ChannelUnits::Fill(const RegisterStore& store)
{
    for (std::uint32_t i = 0; i < kChannels; ++i)
        m_units[i] = store.Defined(kBlock + kStride * i, 2) ? store.GetLong(kBlock + kStride * i) : 0;
}

void ChannelUnits::AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < kChannels; ++i) {
        const std::uint32_t block = kBlock + kStride * i;
        if (block + 1 < first || block >= first + count)
            continue;
        const std::uint32_t unit = store.GetLong(block);
        const auto from = ScaleOf(m_units[i]), to = ScaleOf(unit);
        m_units[i] = unit;
        if (!from || !to || from->quantity != to->quantity)
            continue;
        for (std::uint32_t at : {block + 2, block + 6, block + 8}) {
            const double base = (store.GetFloat(at) - from->offset) / from->factor;
            store.SetFloat(at, static_cast<float>(base * to->factor + to->offset));
        }
    }
}

} // namespace sim

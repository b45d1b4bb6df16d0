/*
 * Holds 16-bit registers in a map by number, so a register exists only once something has set it.
 * Longs, floats and texts are built on Get and Set: a long takes two registers with the low word
 * first, a float is stored as the long with its bits, and a text packs two characters into each
 * register.
 */
#include "sim/RegisterStore.h"

#include <cstring>

namespace sim {

bool RegisterStore::Defined(std::uint32_t first, std::uint32_t count) const
{
    // An empty range counts as undefined, and the last register may be 65535 at most.
    if (first < 1 || count == 0 || first + count - 1 > 0xFFFF)
        return false;
    for (std::uint32_t r = first; r < first + count; ++r)
        if (!m_registers.count(r))
            return false;
    return true;
}

std::uint16_t RegisterStore::Get(std::uint32_t reg) const
{
    auto it = m_registers.find(reg);
    // An undefined register reads as 0 here; Defined tells it from one that holds 0.
    return it == m_registers.end() ? 0 : it->second;
}

void RegisterStore::Set(std::uint32_t reg, std::uint16_t value)
{
    m_registers[reg] = value;
}

void RegisterStore::Fill(std::uint32_t first, std::uint32_t count, std::uint16_t value)
{
    for (std::uint32_t r = first; r < first + count; ++r)
        m_registers[r] = value;
}

void RegisterStore::SetWords(std::uint32_t first, const std::vector<std::uint16_t>& words)
{
    for (std::size_t i = 0; i < words.size(); ++i)
        m_registers[first + static_cast<std::uint32_t>(i)] = words[i];
}

std::vector<std::uint16_t> RegisterStore::Words(std::uint32_t first, std::uint32_t count) const
{
    std::vector<std::uint16_t> words;
    for (std::uint32_t r = first; r < first + count; ++r)
        words.push_back(Get(r));
    return words;
}

void RegisterStore::SetLong(std::uint32_t reg, std::uint32_t value)
{
    // 115200 is 0x0001C200: reg gets 0xC200 and reg + 1 gets 0x0001.
    Set(reg, static_cast<std::uint16_t>(value & 0xFFFF));
    Set(reg + 1, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t RegisterStore::GetLong(std::uint32_t reg) const
{
    return static_cast<std::uint32_t>(Get(reg)) | (static_cast<std::uint32_t>(Get(reg + 1)) << 16);
}

void RegisterStore::SetFloat(std::uint32_t reg, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    SetLong(reg, bits);
}

float RegisterStore::GetFloat(std::uint32_t reg) const
{
    std::uint32_t bits = GetLong(reg);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void RegisterStore::SetText(std::uint32_t reg, std::uint32_t registers, const std::string& text)
{
    std::string padded = text.substr(0, 2 * registers);
    padded.resize(2 * registers, ' ');
    for (std::uint32_t i = 0; i < registers; ++i) {
        // The first character goes to the low byte: "pH" in two registers gives 0x4870, then
        // 0x2020 for the padding.
        auto low = static_cast<std::uint8_t>(padded[2 * i]);
        auto high = static_cast<std::uint8_t>(padded[2 * i + 1]);
        Set(reg + i, static_cast<std::uint16_t>(low | (high << 8)));
    }
}

std::string RegisterStore::GetText(std::uint32_t reg, std::uint32_t registers) const
{
    std::string text;
    for (std::uint32_t i = 0; i < registers; ++i) {
        std::uint16_t w = Get(reg + i);
        text += static_cast<char>(w & 0xFF);
        text += static_cast<char>(w >> 8);
    }
    // Cut at the zero first, so that spaces in front of it are at the end and get stripped too.
    auto zero = text.find('\0');
    if (zero != std::string::npos)
        text.erase(zero);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace sim

// The holding registers of one simulated sensor.
//
// Registers are numbered from 1 as the sensor's register maps number them
// (on the wire the address is the number minus 1). A 32-bit value takes two
// registers, low word first; a text takes one register per two characters,
// the first character in the low byte, padded with blanks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

class RegisterStore {
public:
    bool Defined(std::uint32_t first, std::uint32_t count) const;
    std::uint16_t Get(std::uint32_t reg) const; // 0 for an undefined register
    void Set(std::uint32_t reg, std::uint16_t value);
    void Fill(std::uint32_t first, std::uint32_t count, std::uint16_t value = 0);
    void SetWords(std::uint32_t first, const std::vector<std::uint16_t>& words);
    std::vector<std::uint16_t> Words(std::uint32_t first, std::uint32_t count) const;

    void SetLong(std::uint32_t reg, std::uint32_t value);
    std::uint32_t GetLong(std::uint32_t reg) const;
    void SetFloat(std::uint32_t reg, float value);
    float GetFloat(std::uint32_t reg) const;
    // Writes `registers` registers: the text cut or padded with blanks.
    void SetText(std::uint32_t reg, std::uint32_t registers, const std::string& text);
    // The text of `registers` registers, up to the first zero byte, trailing
    // blanks removed.
    std::string GetText(std::uint32_t reg, std::uint32_t registers) const;

private:
    std::map<std::uint32_t, std::uint16_t> m_registers;
};

} // namespace sim

/*
 * Packs and unpacks numbers and texts in a byte buffer laid out like the sensor's registers.
 * Numbers pass through GetDWord and PutDWord, which swap the two words with the help of m_scratch,
 * and the cursor moves on only after the bytes were read or written. Owner and Counting queue
 * field tags ahead of a Put, which turns them into marks holding the byte range it writes.
 */
#include "ModbusData.h"

#include "TextEncoding.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// Texts occupy whole registers.
DWORD WholeRegisters(int byteCount) { return byteCount <= 0 ? 0 : static_cast<DWORD>(byteCount + (byteCount & 1)); }

} // namespace

// GetDWord and PutDWord rely on this order to have the most significant byte first in the scratch
// buffer.
ModbusData::ModbusData() : m_cursor(0) { m_scratch.SetByteOrder(1); }

ModbusData::ModbusData(const ModbusData& other) = default;
ModbusData& ModbusData::operator=(const ModbusData& other) = default;
ModbusData::~ModbusData() = default;

DWORD ModbusData::ValueOffset() const
{
    // Widening to 64 bits keeps the sum from wrapping. With 6 bytes held, cursor 2 passes (2 + 4 =
    // 6) and cursor 4 is refused.
    if (m_cursor < 0 || static_cast<std::uint64_t>(m_cursor) + 4 > m_data.GetLength())
        throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
    return static_cast<DWORD>(m_cursor);
}

DWORD ModbusData::GetDWord()
{
    DWORD at = ValueOffset();
    // Most significant byte first into the byte-reversed scratch buffer:
    // the high word is the second register.
    const BYTE ordered[4] = {m_data[at + 2], m_data[at + 3], m_data[at], m_data[at + 1]};
    m_scratch.Clear();
    m_scratch.Write(ordered, 4, 0);
    DWORD value = m_scratch.ReadDWord(0);
    m_cursor += 4;
    return value;
}

std::vector<unsigned short> ModbusData::Words() const
{
    std::vector<unsigned short> words;
    for (DWORD i = 0; i < m_data.GetLength(); i += 2)
        words.push_back(static_cast<unsigned short>((m_data[i] << 8) | (i + 1 < m_data.GetLength() ? m_data[i + 1] : 0)));
    return words;
}

void ModbusData::Owner(const _bstr_t& tag, bool held)
{
    Mark owner;
    owner.tag = tag.str();
    owner.held = held;
    m_owners.push_back(std::move(owner));
}

void ModbusData::Counting(const _bstr_t& tag)
{
    Mark owner;
    owner.tag = tag.str();
    owner.counting = true;
    m_owners.push_back(std::move(owner));
}

// Must run before the cursor moves, as the marks take their offset from it: two tags named at
// cursor 8 before a PutFloat both get offset 8 and count 4. Clearing the queue keeps them off the
// next Put.
void ModbusData::MarkOwned(DWORD count)
{
    for (Mark& mark : m_owners) {
        mark.offset = static_cast<DWORD>(m_cursor);
        mark.count = count;
        m_marks.push_back(std::move(mark));
    }
    m_owners.clear();
}

void ModbusData::PutDWord(DWORD value)
{
    if (m_cursor < 0)
        throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
    MarkOwned(4);
    m_scratch.Clear();
    m_scratch.AppendDWord(value); // b3 b2 b1 b0
    // For 0x12345678 the scratch holds 12 34 56 78 and the wire gets 56 78 12 34.
    const BYTE wire[4] = {m_scratch[2], m_scratch[3], m_scratch[0], m_scratch[1]};
    m_data.Write(wire, 4, static_cast<DWORD>(m_cursor));
    m_cursor += 4;
}

LONG ModbusData::GetLong() { return static_cast<LONG>(GetDWord()); }

// The bits are reinterpreted, not converted: 0x3F800000 reads as 1.0.
float ModbusData::GetFloat() { return std::bit_cast<float>(static_cast<std::uint32_t>(GetDWord())); }

void ModbusData::PutLong(LONG value) { PutDWord(static_cast<DWORD>(value)); }

void ModbusData::PutFloat(float value) { PutDWord(std::bit_cast<std::uint32_t>(value)); }

_bstr_t ModbusData::GetString(int byteCount) const
{
    DWORD count = WholeRegisters(byteCount);
    if (m_data.GetLength() < count)
        return _bstr_t(L"");
    std::string text;
    for (DWORD i = 0; i < count; ++i) {
        // Character i sits in the other byte of its register.
        text += static_cast<char>(m_data[i ^ 1u]);
    }
    return TextEncoding::DeviceText(text);
}

void ModbusData::PutString(int byteCount, const _bstr_t& text)
{
    DWORD count = WholeRegisters(byteCount);
    if (m_cursor < 0)
        throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
    std::wstring padded = text.str();
    // Cuts or pads in one step: "abc" for 4 bytes becomes "abc " and is stored as "ba c".
    padded.resize(count, L' ');
    std::string ansi = TextEncoding::ToAnsi(padded);
    std::string wire(count, ' ');
    for (DWORD i = 0; i < count; ++i)
        wire[i ^ 1u] = ansi[i];
    MarkOwned(count);
    if (count > 0)
        m_data.Write(reinterpret_cast<const BYTE*>(wire.data()), count, static_cast<DWORD>(m_cursor));
    m_cursor += static_cast<LONG>(count);
}

// The contents of a run of the sensor's holding registers, in wire order,
// with a byte cursor for packing and unpacking values in the sensor's
// register layout:
//   - each register high byte first;
//   - 32-bit integers and floats in two registers, the low word first: the
//     value b3 b2 b1 b0 is stored as b1 b0 b3 b2;
//   - texts two 8-bit (ANSI) characters per register, the first character
//     in the low byte: "mV" is stored as 56 6D.
// GetLong, GetFloat, PutLong, PutFloat and PutString work at the cursor and
// advance it; GetString always reads from the first byte. A value type.
#pragma once

#include "BinaryData.h"

#include <string>
#include <vector>

class ModbusData {
public:
    ModbusData();
    ModbusData(const ModbusData& other);
    ModbusData& operator=(const ModbusData& other);
    ~ModbusData();

    // The 4 bytes at the cursor. Data that end before them (a short reply)
    // fail with std::invalid_argument "Invalid index at
    // CBinaryData::operator[]" and leave the cursor where it was.
    LONG GetLong();
    float GetFloat();
    // Write at the cursor, growing the data as needed.
    void PutLong(LONG value);
    void PutFloat(float value);

    // The text in the first byteCount bytes, up to the first zero byte, with
    // blanks, tabs, carriage returns and line feeds removed at both ends;
    // empty when the data are shorter. The cursor does not move.
    _bstr_t GetString(int byteCount) const;
    // The text padded with blanks (or cut) to byteCount characters, written
    // at the cursor; cursor += byteCount.
    //
    // Texts occupy whole registers: an odd byteCount counts as the next even
    // one in both directions (the extra character is a blank).
    void PutString(int byteCount, const _bstr_t& text);

    // The cursor, in bytes from the first register; a Put at a cursor
    // inside the data overwrites the bytes there.
    LONG GetCursor() const { return m_cursor; }
    void SetCursor(LONG byteOffset) { m_cursor = byteOffset; }
    // The number of bytes held (two per register).
    DWORD GetByteCount() const { return m_data.GetLength(); }

    // A field of a page that the next value put belongs to (one Put; named
    // twice, two fields that share its bits), so that an apply judges field
    // by field whether the sensor holds what it wrote (ApplyBook). `held`
    // false: a value the sensor moves on by itself (a measured value) or one
    // that asks for work, which holds nothing to compare.
    void Owner(const _bstr_t& tag, bool held = true);
    // A field whose value counts on by the second from the one written (a
    // running clock): it holds no word to compare, but a value it can have
    // come to since the write.
    void Counting(const _bstr_t& tag);
    // The bytes a field's value went into.
    struct Mark {
        std::wstring tag;
        DWORD offset = 0;
        DWORD count = 0;
        bool held = true;
        bool counting = false;
    };
    const std::vector<Mark>& Marks() const { return m_marks; }
    // The registers' words, in order (a last odd byte as a word's high
    // byte).
    std::vector<unsigned short> Words() const;

private:
    friend class ModbusHandler;

    // Offset of the 4 bytes at the cursor; refuses a cursor whose 4 bytes
    // are not all inside the data.
    DWORD ValueOffset() const;
    void PutDWord(DWORD value);
    DWORD GetDWord();
    // The owner named for the bytes from the cursor on, if one is.
    void MarkOwned(DWORD count);

    LONG m_cursor;
    CBinaryData m_data;
    CBinaryData m_scratch; // byte-reversed 4-byte work buffer
    std::vector<Mark> m_marks;
    std::vector<Mark> m_owners; // named for the next Put
};

// Growable byte buffer for device traffic: payloads, register images and
// link frames. Reads and writes at any offset; a byte-order flag of 1 stores
// multi-byte values most significant byte first.
#pragma once

#include "platform/com/bstr.h"

class CBinaryData {
public:
    CBinaryData();
    explicit CBinaryData(DWORD capacity);
    CBinaryData(const BYTE* bytes, DWORD count);
    CBinaryData(const CBinaryData& other);
    CBinaryData& operator=(const CBinaryData& other);
    virtual ~CBinaryData();

    // Zero-fills the storage and empties the buffer; the storage stays.
    void Clear();
    // Releases the storage.
    void Free();
    void SetByteOrder(LONG byteOrder);
    // Grows the storage to exactly this size; never shrinks.
    void Reserve(DWORD capacity);
    static void SwapBytes(BYTE* bytes, DWORD count);

    BYTE& operator[](DWORD index);
    const BYTE& operator[](DWORD index) const;

    void Write(const BYTE* source, DWORD count, DWORD offset);
    // Copies what the buffer holds of [offset, offset + count); returns the
    // number of bytes copied. An offset at or past the end fails.
    DWORD Read(BYTE* target, DWORD count, DWORD offset) const;
    void SetData(const BYTE* source, DWORD count);

    DWORD AppendByte(BYTE value);
    DWORD AppendDWord(DWORD value);
    void WriteDWord(DWORD value, DWORD offset);
    DWORD AppendBytes(const BYTE* source, DWORD count);
    DWORD ReadDWord(DWORD offset) const;
    float ReadFloat(DWORD offset) const;

    // A 32-bit character count (in the buffer's byte order) followed by the
    // UTF-16LE code units.
    void WriteText(const _bstr_t& text, DWORD offset, DWORD& written);
    _bstr_t ReadText(DWORD offset, DWORD& consumed) const;

    void FromHexString(const _bstr_t& text, bool removeBlanks);
    _bstr_t ToHexString() const;

    const BYTE* GetData() const { return m_data; }
    BYTE* GetData() { return m_data; }
    DWORD GetLength() const { return m_length; }

private:
    BYTE* m_data;
    DWORD m_length;
    DWORD m_capacity;
    LONG m_byteOrder;
};

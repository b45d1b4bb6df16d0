/*
 * Holds a heap array with a used length and a storage size that is at least as large. Appends and
 * multi-byte writes go through Write, which has Reserve grow the storage before it copies; reads
 * are bounded by the length, not by the storage. Text records build on the DWord methods for their
 * count. Growth moves the array, so pointers from GetData and references from operator[] are valid
 * only until the buffer next grows, is freed or is assigned to.
 */
#include "BinaryData.h"

#include "Conversions.h"
#include "TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

const char kReadIndex[] = "Invalid index at CBinaryData::Read";

// End of [offset, offset + count) as a 32-bit size; the buffer's sizes are
// 32-bit, so a range that does not fit is refused before anything changes.
DWORD EndOf(DWORD offset, DWORD count)
{
    // Summed in 64 bits because a 32-bit sum would wrap: 0xFFFFFFFF + 1 gives 0x100000000 here and
    // is refused, where 32 bits would give 0.
    std::uint64_t end = static_cast<std::uint64_t>(offset) + count;
    if (end > 0xFFFFFFFFull)
        throw std::length_error("Size overflow at CBinaryData::Write");
    return static_cast<DWORD>(end);
}

} // namespace

// With byte order 0, multi-byte values are stored as they lie in the machine's memory.
CBinaryData::CBinaryData() : m_data(nullptr), m_length(0), m_capacity(0), m_byteOrder(0) {}

CBinaryData::CBinaryData(DWORD capacity) : CBinaryData() { Reserve(capacity); }

CBinaryData::CBinaryData(const BYTE* bytes, DWORD count) : CBinaryData() { SetData(bytes, count); }

CBinaryData::CBinaryData(const CBinaryData& other) : CBinaryData()
{
    // The whole storage is copied, not just the used length, so the copy has the same room to
    // grow.
    if (other.m_capacity > 0) {
        m_data = new BYTE[other.m_capacity];
        std::memcpy(m_data, other.m_data, other.m_capacity);
    }
    m_length = other.m_length;
    m_capacity = other.m_capacity;
    m_byteOrder = other.m_byteOrder;
}

CBinaryData& CBinaryData::operator=(const CBinaryData& other)
{
    if (this != &other) {
        CBinaryData copy(other); // a failed allocation leaves this buffer as it was
        // After the swaps the local copy holds the old storage, and its destructor releases it.
        std::swap(m_data, copy.m_data);
        std::swap(m_length, copy.m_length);
        std::swap(m_capacity, copy.m_capacity);
        std::swap(m_byteOrder, copy.m_byteOrder);
    }
    return *this;
}

CBinaryData::~CBinaryData() { delete[] m_data; }

void CBinaryData::Clear()
{
    if (m_data)
        std::memset(m_data, 0, m_capacity);
    m_length = 0;
}

void CBinaryData::Free()
{
    // The byte order stays as set, so a freed buffer can be refilled with the same setting.
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void CBinaryData::SetByteOrder(LONG byteOrder) { m_byteOrder = byteOrder; }

void CBinaryData::Reserve(DWORD capacity)
{
    if (m_data == nullptr && capacity == 0)
        return;
    if (m_data != nullptr && m_capacity >= capacity)
        return;
    // Allocated before the old storage is released, so a failing new leaves the buffer as it was.
    BYTE* storage = new BYTE[capacity];
    if (m_data)
        std::memcpy(storage, m_data, m_capacity);
    // The copy above took the old storage with its bytes past the length; they are cleared here
    // together with the new room.
    std::memset(storage + m_length, 0, capacity - m_length);
    delete[] m_data;
    m_data = storage;
    m_capacity = capacity;
}

void CBinaryData::SwapBytes(BYTE* bytes, DWORD count)
{
    if (bytes && count > 1)
        std::reverse(bytes, bytes + count);
}

BYTE& CBinaryData::operator[](DWORD index)
{
    if (index >= m_length)
        throw std::invalid_argument("Invalid index at CBinaryData::operator[]");
    return m_data[index];
}

// Shares the range check of the other operator; the cast is harmless to the object because that
// operator changes nothing.
const BYTE& CBinaryData::operator[](DWORD index) const { return const_cast<CBinaryData&>(*this)[index]; }

void CBinaryData::Write(const BYTE* source, DWORD count, DWORD offset)
{
    if (source == nullptr && count > 0)
        throw std::invalid_argument("Invalid argument at CBinaryData::Write");
    // A write inside the buffer keeps the length, one past the end extends it: length 10, offset
    // 8, count 4 gives 12. The source must not point into this buffer, as Reserve may release the
    // storage before the copy.
    DWORD newLength = std::max(m_length, EndOf(offset, count));
    Reserve(newLength);
    if (count > 0)
        std::memcpy(m_data + offset, source, count);
    m_length = newLength;
}

DWORD CBinaryData::Read(BYTE* target, DWORD count, DWORD offset) const
{
    if (offset >= m_length)
        throw std::runtime_error(kReadIndex);
    // Cuts the range at the length: length 10, offset 8, count 4 ends at 10, so 2 bytes are
    // copied.
    std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(offset) + count, m_length);
    auto copied = static_cast<DWORD>(end - offset);
    if (copied > 0) {
        if (target == nullptr)
            throw std::invalid_argument("Invalid argument at CBinaryData::Read");
        std::memcpy(target, m_data + offset, copied);
    }
    return copied;
}

void CBinaryData::SetData(const BYTE* source, DWORD count)
{
    // Setting nothing also releases the storage, unlike Clear, so ToHexString then sees a buffer
    // without storage.
    if (source == nullptr || count == 0) {
        Free();
        return;
    }
    Reserve(count);
    std::memcpy(m_data, source, count);
    m_length = count;
}

DWORD CBinaryData::AppendByte(BYTE value)
{
    DWORD offset = m_length;
    Write(&value, 1, offset);
    return offset;
}

DWORD CBinaryData::AppendDWord(DWORD value)
{
    DWORD offset = m_length;
    WriteDWord(value, offset);
    return offset;
}

void CBinaryData::WriteDWord(DWORD value, DWORD offset)
{
    BYTE bytes[4];
    std::memcpy(bytes, &value, 4);
    if (m_byteOrder == 1)
        SwapBytes(bytes, 4);
    Write(bytes, 4, offset);
}

DWORD CBinaryData::AppendBytes(const BYTE* source, DWORD count)
{
    DWORD offset = m_length;
    Write(source, count, offset);
    // The block is reversed as a whole, so it counts as one multi-byte value: 01 02 03 04 is
    // stored as 04 03 02 01. Append a series of values one by one.
    if (m_byteOrder == 1 && count > 0)
        SwapBytes(m_data + offset, count);
    return offset;
}

DWORD CBinaryData::ReadDWord(DWORD offset) const
{
    // Read may deliver fewer than 4 bytes near the end; the missing ones count as zero, placed
    // before any swap.
    BYTE bytes[4] = {0, 0, 0, 0};
    Read(bytes, 4, offset);
    if (m_byteOrder == 1)
        SwapBytes(bytes, 4);
    DWORD value;
    std::memcpy(&value, bytes, 4);
    return value;
}

float CBinaryData::ReadFloat(DWORD offset) const
{
    DWORD bits = ReadDWord(offset);
    float value;
    // Copies the bit pattern; a cast from DWORD would convert the number instead.
    std::memcpy(&value, &bits, 4);
    return value;
}

void CBinaryData::WriteText(const _bstr_t& text, DWORD offset, DWORD& written)
{
    std::u16string units = TextEncoding::ToUtf16(text.str());
    // Keeps 2 * characters + 4 within 32 bits, so the DWORD arithmetic below cannot wrap.
    if (units.size() > (0xFFFFFFFFull - 4) / 2)
        throw std::length_error("Size overflow at CBinaryData::Write");
    auto characters = static_cast<DWORD>(units.size());
    DWORD bytes = 2 * characters;
    // Room for the whole record first, so a failure changes nothing.
    DWORD end = EndOf(EndOf(offset, 4), bytes);
    std::unique_ptr<BYTE[]> image(new BYTE[bytes > 0 ? bytes : 1]);
    TextEncoding::Utf16ToBytes(units, image.get());
    Reserve(std::max(m_length, end));
    // The count is in characters, not bytes: "AB" writes the count 2, then 4 bytes, and reports 8
    // written.
    WriteDWord(characters, offset);
    Write(image.get(), bytes, offset + 4);
    written = 4 + bytes;
}

_bstr_t CBinaryData::ReadText(DWORD offset, DWORD& consumed) const
{
    DWORD characters = ReadDWord(offset);
    // The count comes from outside (a device or a stored image): the whole
    // text must lie inside the buffer.
    std::uint64_t end = static_cast<std::uint64_t>(offset) + 4 + 2ull * characters;
    // ReadDWord accepts a count cut off by the end, so the header is checked too. With length 8,
    // offset 0 and count 3 the end would be 10, which is refused.
    if (static_cast<std::uint64_t>(offset) + 4 > m_length || end > m_length)
        throw std::runtime_error(kReadIndex);
    std::u16string units = TextEncoding::Utf16FromBytes(m_data + offset + 4, characters);
    consumed = static_cast<DWORD>(end - offset);
    return _bstr_t(TextEncoding::FromUtf16(units.data(), units.size()));
}

void CBinaryData::FromHexString(const _bstr_t& text, bool removeBlanks)
{
    DWORD count = 0;
    // The returned array is owned here and released with delete[], also when SetData throws.
    std::unique_ptr<BYTE[]> bytes(CConversions::to_byte_array(text, count, removeBlanks));
    SetData(bytes.get(), count);
}

_bstr_t CBinaryData::ToHexString() const
{
    // A buffer without storage is the empty text; one that holds storage
    // but nothing in it (after Clear) fails as inconsistent input.
    return CConversions::to_hex_string(m_data, m_length);
}

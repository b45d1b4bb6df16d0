/*
 * Checks a growable byte buffer that is read and written at offsets, as raw bytes, numbers,
 * counted texts and hexadecimal text. The byte order flag governs how numbers are stored and read
 * back, and a copy takes it along. Reads that start at or behind the end fail, while a write past
 * the end enlarges the buffer. An emptied buffer that still holds storage differs from one without
 * any, which shows when it is turned into text.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Copies exactly GetLength bytes, so comparing the result checks the length as well as the
// content.
std::vector<BYTE> Bytes(const CBinaryData& data) { return std::vector<BYTE>(data.GetData(), data.GetData() + data.GetLength()); }

// Returns the message only for an exception of type E. Any other standard exception gets a prefix,
// so one comparison checks both type and text.
template <class E>
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type: ") + e.what();
    }
    return "no exception";
}

// ReadDWord and ReadText fail with this text too, because their failures carry the name of Read.
const std::string kReadIndex = "Invalid index at CBinaryData::Read";

} // namespace

TEST(BinaryData, NewBufferIsEmpty)
{
    CBinaryData data;
    EXPECT_EQ(data.GetLength(), 0u);
    EXPECT_EQ(data.ToHexString().str(), L"");
    // The index operator throws invalid_argument, the read functions runtime_error; callers that
    // catch by type depend on the difference.
    EXPECT_EQ(MessageOf<std::invalid_argument>([&] { data[0]; }), "Invalid index at CBinaryData::operator[]");
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { data.ReadDWord(0); }), kReadIndex);
}

TEST(BinaryData, DWordsFollowTheByteOrderFlag)
{
    // Flag 1 stores the highest byte first, flag 0 the lowest.
    struct Case {
        LONG byteOrder;
        std::vector<BYTE> stored;
    } cases[] = {{1, {0x0A, 0x0B, 0x0C, 0x0D}}, {0, {0x0D, 0x0C, 0x0B, 0x0A}}};
    for (const auto& c : cases) {
        CBinaryData data;
        data.SetByteOrder(c.byteOrder);
        // Returns the offset at which the value was placed, here 0 for an empty buffer.
        EXPECT_EQ(data.AppendDWord(0x0A0B0C0Du), 0u);
        EXPECT_EQ(Bytes(data), c.stored);
        EXPECT_EQ(data.ReadDWord(0), 0x0A0B0C0Du);
        // Four bytes at offset 2 end at 6, so two old bytes are replaced and two are added.
        data.WriteDWord(0x01020304u, 2); // overlaps and grows
        EXPECT_EQ(data.GetLength(), 6u);
        EXPECT_EQ(data.ReadDWord(2), 0x01020304u);
    }

    // A short tail: the missing bytes read as zero before reversing.
    CBinaryData tail;
    const BYTE six[] = {0, 0, 0, 0, 0xB4, 0xB5};
    tail.SetData(six, 6);
    tail.SetByteOrder(1);
    // Only B4 B5 remain from offset 4. Filled up to B4 B5 00 00 and read highest byte first, they
    // give 0xB4B50000.
    EXPECT_EQ(tail.ReadDWord(4), 0xB4B50000u);

    CBinaryData floats;
    floats.SetByteOrder(1);
    const BYTE one[] = {0x3F, 0x80, 0x00, 0x00};
    // Write stores the bytes as given, whatever the flag says; only ReadFloat applies the order,
    // and 0x3F800000 is 1.0.
    floats.Write(one, 4, 0);
    EXPECT_FLOAT_EQ(floats.ReadFloat(0), 1.0f);

    CBinaryData block;
    block.SetByteOrder(1);
    block.AppendByte(0xFF);
    const BYTE three[] = {1, 2, 3};
    // With flag 1 AppendBytes reverses the whole block, unlike Write. It returns 1, the offset
    // behind the first byte.
    EXPECT_EQ(block.AppendBytes(three, 3), 1u);
    EXPECT_EQ(Bytes(block), (std::vector<BYTE>{0xFF, 3, 2, 1}));
}

TEST(BinaryData, WritesAndReadsAtOffsets)
{
    CBinaryData data;
    const BYTE three[] = {7, 8, 9};
    // Writing behind the end fills the gap with zeros: 10 of them and 3 bytes make 13.
    data.Write(three, 3, 10);
    EXPECT_EQ(data.GetLength(), 13u);
    EXPECT_EQ(Bytes(data), (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9}));

    CBinaryData six;
    const BYTE src[] = {1, 2, 3, 4, 5, 6};
    six.SetData(src, 6);
    BYTE out[8] = {};
    // Eight bytes are asked for, but only 6 - 4 = 2 are there; a short read returns the number
    // copied.
    EXPECT_EQ(six.Read(out, 8, 4), 2u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    // A count that would wrap the 32-bit end is a short read, not a copy of
    // everything behind the buffer.
    EXPECT_EQ(six.Read(out, 0xFFFFFFFFu, 5), 1u);
    // An offset equal to the length is already an error and not a read of zero bytes.
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { six.Read(out, 1, 6); }), kReadIndex);
    // A write whose end does not fit 32 bits is refused and changes nothing.
    EXPECT_THROW(six.Write(src, 2, 0xFFFFFFFFu), std::length_error);
    EXPECT_EQ(Bytes(six), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    six[5] = 0x60;
    EXPECT_EQ(six[5], 0x60);
}

TEST(BinaryData, TextLayoutIsCountThenUtf16)
{
    CBinaryData data;
    data.SetByteOrder(1);
    DWORD written = 0;
    // A count of 4 bytes and three units of 2 bytes make 10. The flag turns only the count around;
    // the characters keep their low byte first.
    data.WriteText(L"AB\u00E4", 0, written);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(Bytes(data), (std::vector<BYTE>{0, 0, 0, 3, 'A', 0, 'B', 0, 0xE4, 0}));
    DWORD consumed = 0;
    EXPECT_EQ(data.ReadText(0, consumed).str(), L"AB\u00E4");
    EXPECT_EQ(consumed, 10u);

    CBinaryData host;
    host.WriteText(L"\U0001F600", 0, written); // one code point, two UTF-16 units
    EXPECT_EQ(Bytes(host), (std::vector<BYTE>{2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(host.ReadText(0, consumed).str(), L"\U0001F600");
    // The first text took 4 + 4 = 8 bytes, so the next starts at 8. An empty text is a count of
    // zero and takes 4 bytes.
    host.WriteText(L"", 8, written);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(host.ReadText(8, consumed).str(), L"");
    EXPECT_EQ(consumed, 4u);
}

TEST(BinaryData, ReadTextRefusesCountsBeyondTheBuffer)
{
    // Three characters need 6 bytes where 2 are left. 0xFFFFFFFF doubled wraps to 0xFFFFFFFE in 32
    // bits, so the check must not rely on that product. A count cut short is refused, although
    // ReadDWord itself would fill it up with zeros.
    struct Case {
        std::vector<BYTE> bytes;
    } cases[] = {
        {{3, 0, 0, 0, 'A', 0}},             // three characters announced, one there
        {{0xFF, 0xFF, 0xFF, 0xFF, 'A', 0}}, // a count whose byte size wraps 32 bits
        {{1, 0}},                           // not even the count is whole
    };
    for (const auto& c : cases) {
        CBinaryData data(c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        DWORD consumed = 77;
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { data.ReadText(0, consumed); }), kReadIndex);
        // The output argument must be left alone when the read fails.
        EXPECT_EQ(consumed, 77u);
    }
}

TEST(BinaryData, HexAndLifecycle)
{
    CBinaryData data;
    data.SetByteOrder(1);
    data.FromHexString(L"0A0B", false);
    EXPECT_EQ(data.GetLength(), 2u);
    EXPECT_EQ(data.ToHexString().str(), L"0A0B");
    EXPECT_THROW(data.FromHexString(L"0A0", false), std::invalid_argument);
    EXPECT_EQ(data.ToHexString().str(), L"0A0B"); // unchanged after the failure
    data.AppendDWord(1); // the flag survived FromHexString
    EXPECT_EQ(data.ToHexString().str(), L"0A0B00000001");

    data.Clear();
    EXPECT_EQ(data.GetLength(), 0u);
    EXPECT_NE(data.GetData(), nullptr);
    // Storage held, nothing in it: callers learn that from the failure.
    try {
        data.ToHexString();
        ADD_FAILURE() << "no failure after Clear";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Input values are inconsistent");
    }
    // Setting a null pointer with length 0 gives the storage up, and the conversion to text works
    // again with an empty result.
    data.SetData(nullptr, 0);
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.ToHexString().str(), L"");
    data.FromHexString(L"", false);
    EXPECT_EQ(data.GetData(), nullptr);

    // The argument reserves room only; the length stays 0 until something is written.
    CBinaryData reserved(16);
    EXPECT_EQ(reserved.GetLength(), 0u);
    reserved.AppendByte(5);
    EXPECT_EQ(reserved.ToHexString().str(), L"05");
}

TEST(BinaryData, CopiesAreDeepAndSelfAssignmentIsSafe)
{
    const BYTE src[] = {1, 2, 3};
    CBinaryData a(src, 3);
    a.SetByteOrder(1);
    CBinaryData b(a);
    b[0] = 9;
    EXPECT_EQ(a[0], 1);
    b.AppendDWord(0x01020304u);
    EXPECT_EQ(b.ToHexString().str(), L"09020301020304"); // byte order copied

    CBinaryData& same = a;
    // Source and target are one object here. An assignment that released its storage before
    // copying would lose the three bytes.
    a = same;
    EXPECT_EQ(a.ToHexString().str(), L"010203");
    CBinaryData c;
    c = a;
    EXPECT_EQ(c.ToHexString().str(), L"010203");
}

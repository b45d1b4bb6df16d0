/*
 * Fixes the byte layout of the parts a data set is made of: numbers, counted texts, typed values,
 * the storage header and the repository. The tests write into memory streams and compare bytes,
 * read hand-made bytes back, and copy from one stream to another. A broken text, value or number
 * must raise CBaseException and leave the stream where the item began, so the position is checked
 * along with the error. A wrapper and its stream share one position, which lets a test seek on the
 * stream and read on through the wrapper.
 */
#include "BaseException.h"
#include "CopyStream.h"
#include "Repository.h"
#include "StorageHeader.h"
#include "StreamWrapper.h"

#include "RecordingLogger.h"
#include "StreamBytes.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace {

// Takes a plain function pointer, so only lambdas without captures can be passed.
Bytes Written(void (*write)(CStreamWrapper&))
{
    CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper wrapper(stream);
    write(wrapper);
    return AllBytes(stream);
}

Bytes ValueBytes(const VARIANT& value)
{
    CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper wrapper(stream);
    wrapper.WriteVariant(value);
    return AllBytes(stream);
}

// Runs the read; expects CBaseException 522 and the stream back at 'at'.
template <class Read>
void ExpectStreamErrorAt(IStream* stream, Read read, ULONGLONG at, const char* what)
{
    try {
        read();
        // Not fatal, so the position below is checked even when the read did not fail.
        ADD_FAILURE() << what << ": no failure";
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 522) << what;
    }
    EXPECT_EQ(PositionOf(stream), at) << what;
}

// Set by hand to get a VT_BSTR without a string; it is written with count 0 and must come back as
// null.
_variant_t NullBstr()
{
    _variant_t v;
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    return v;
}

} // namespace

TEST(StreamFormat, ValueAndTextByteVectors)
{
    EXPECT_EQ(Written([](CStreamWrapper& w) { w.WriteString(L""); }), Dword(0));
    EXPECT_EQ(Written([](CStreamWrapper& w) { w.WriteString(L"ab"); }), (Bytes{4, 0, 0, 0, 'a', 0, 'b', 0}));
    EXPECT_EQ(Written([](CStreamWrapper& w) { CRepository().WriteToStream(w); }), Dword(0));

    struct Case {
        const char* name;
        _variant_t value;
        Bytes bytes;
    };
    _variant_t boolTrue;
    boolTrue.vt = VT_BOOL;
    boolTrue.boolVal = VARIANT_TRUE;
    // A value is a type word followed by its payload. Text values count their terminator, so "ab"
    // has 6 bytes here but 4 through WriteString. VT_EMPTY carries an empty text, count 2 for the
    // terminator alone, while a null BSTR has count 0. The double 1.5 ends in F8 3F because its
    // high bytes come last.
    const Case cases[] = {
        {"VT_I4 5", _variant_t(5L, VT_I4), {0x03, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"VT_BOOL true", boolTrue, {0x0B, 0x00, 0xFF, 0xFF}},
        {"VT_EMPTY", _variant_t(), {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"null BSTR", NullBstr(), {0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"BSTR ab", _variant_t(L"ab"), {0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 'a', 0x00, 'b', 0x00, 0x00, 0x00}},
        {"VT_R8 1.5", _variant_t(1.5), {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValueBytes(c.value), c.bytes) << c.name;
        CComPtr<IStream> stream = StreamOf(c.bytes);
        CStreamWrapper wrapper(stream);
        _variant_t back = wrapper.ReadVariant();
        EXPECT_EQ(back.vt, c.value.vt) << c.name;
        // The read must take exactly the bytes written, or whatever follows in a stream would be
        // read from the wrong place.
        EXPECT_EQ(PositionOf(stream), c.bytes.size()) << c.name;
        // Null is compared separately, and the strings through copies (true), so the variants keep
        // their own.
        if (c.value.vt == VT_BSTR) {
            EXPECT_EQ(back.bstrVal == nullptr, c.value.bstrVal == nullptr) << c.name;
            EXPECT_EQ(_bstr_t(back.bstrVal, true).str(), _bstr_t(c.value.bstrVal, true).str()) << c.name;
        } else if (c.value.vt != VT_EMPTY) {
            EXPECT_EQ(back.ullVal & 0xFFFFFFFFFFFFull, c.value.ullVal & 0xFFFFFFFFFFFFull) << c.name;
        }
    }
}

TEST(StreamFormat, BrokenItemsFailWithStreamErrorAndRewind)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool asValue; // else as counted text
    };
    // Apart from 0 for null, a value text needs an even count that includes a zero terminator; 1,
    // 5 and a count of 4 holding just "ab" break this. 0x100002 is even and 2 above 1 MiB. The
    // object types are followed by 16 bytes, so they fail for their type and not for missing data.
    const Case cases[] = {
        {"text count beyond the stream", Dword(8) + Bytes{'a', 0}, false},
        {"odd text count", Dword(3) + Bytes{'a', 0, 'b', 0}, false},
        {"text count cut short", Bytes{4, 0}, false},
        {"value text count 1", Bytes{8, 0} + Dword(1) + Bytes{0, 0}, true},
        {"value text count above 1 MiB", Bytes{8, 0} + Dword(0x100002) + Bytes(16, 0), true},
        {"value text count beyond the stream", Bytes{8, 0} + Dword(20) + Bytes{'a', 0, 0, 0}, true},
        {"value text count odd", Bytes{8, 0} + Dword(5) + Bytes{'a', 0, 'b', 0, 0, 0}, true},
        {"value terminator not zero", Bytes{8, 0} + Dword(4) + Bytes{'a', 0, 'b', 0}, true},
        {"value payload short", Bytes{3, 0, 5, 0}, true},
        {"value type word short", Bytes{3}, true},
        {"object value (VT_UNKNOWN)", Bytes{13, 0} + Bytes(16, 0), true},
        {"object value (VT_DISPATCH)", Bytes{9, 0} + Bytes(16, 0x11), true},
    };
    for (const Case& c : cases) {
        // A prefix, so "rewound" means back to the item, not to 0.
        CComPtr<IStream> stream = StreamOf(Bytes{0xAA, 0xBB} + c.bytes);
        SeekTo(stream, 2);
        CStreamWrapper wrapper(stream);
        if (c.asValue)
            ExpectStreamErrorAt(stream, [&] { wrapper.ReadVariant(); }, 2, c.name);
        else
            ExpectStreamErrorAt(stream, [&] { wrapper.ReadString(); }, 2, c.name);
    }
    // Two of four bytes must raise an error, not yield 0 or a partial number, and the position
    // returns to 0.
    CComPtr<IStream> shortDword = StreamOf(Bytes{1, 2});
    CStreamWrapper wrapper(shortDword);
    ExpectStreamErrorAt(shortDword, [&] { wrapper.ReadDWORD(); }, 0, "short DWORD is no zero");

    // Object values are not written either.
    CComPtr<IStream> out = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper writer(out);
    _variant_t object;
    object.vt = VT_UNKNOWN;
    object.punkVal = nullptr;
    EXPECT_THROW(writer.WriteVariant(object), CBaseException);
    // A value without a text form is refused before a byte is written.
    _variant_t null;
    null.vt = VT_NULL;
    EXPECT_THROW(writer.WriteVariant(null), CBaseException);
    // Covers both refusals: not even a type word has gone out.
    EXPECT_TRUE(AllBytes(out).empty());
}

TEST(StreamFormat, WrapperWithoutStream)
{
    // The failure depends on the method: ReadDWORD raises 528, ResetSeekPointer a _com_error, and
    // ReadVariant 522 with a number as its message text.
    CStreamWrapper wrapper(nullptr);
    try {
        wrapper.ReadDWORD();
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 528);
        EXPECT_NE(e.GetLocation().str().find(L"CStreamWrapper::ReadDWORD"), std::wstring::npos);
    }
    EXPECT_THROW(wrapper.ResetSeekPointer(), _com_error);
    try {
        wrapper.ReadVariant();
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 522);
        EXPECT_EQ(e.GetMessage().str(), L"-2147024809");
    }
}

TEST(StorageHeader, WritesSignatureVersionAndCount)
{
    CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
    CStorageHeader header;
    // Only the count is set; a new header already carries version 4.
    header.SetItemCount(3);
    header.WriteToStream(stream);
    const Bytes bytes = AllBytes(stream);
    ASSERT_EQ(bytes.size(), 84u);
    // 0x48 is 72, the byte count of the 36 signature characters; 4 + 72 + 4 + 4 makes the 84
    // above.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x48, 0, 0, 0}));
    EXPECT_EQ(bytes, Header(4, 3));
}

TEST(StorageHeader, DetectionTable)
{
    struct Case {
        const char* name;
        Bytes bytes;
        DWORD version;
        DWORD count;
        ULONGLONG positionAfter;
    };
    const Bytes text = CountedText("<x/>");
    // A stream without a matching signature is no error: version and count are 0 and the position
    // returns to 0, so the same bytes can be read as the start of the data. That holds for a
    // signature in lower case, a first count of 0xFFFFFFF0 and an empty stream. A version above 4
    // is passed on as read.
    const Case cases[] = {
        {"current header", Header(4, 2) + text, 4, 2, 84},
        {"version 9", Header(9, 1) + text, 9, 1, 84},
        {"no header", text, 0, 0, 0},
        {"lower-case signature", CountedText("786733b6-1a38-4008-8279-35199c31106c") + Dword(4) + Dword(1), 0, 0, 0},
        {"garbage first count", Dword(0xFFFFFFF0) + Bytes{1, 2}, 0, 0, 0},
        {"empty stream", Bytes{}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CComPtr<IStream> stream = StreamOf(c.bytes);
        CStorageHeader header;
        header.ReadFromStream(stream);
        EXPECT_EQ(header.GetVersion(), c.version) << c.name;
        EXPECT_EQ(header.GetItemCount(), c.count) << c.name;
        EXPECT_EQ(PositionOf(stream), c.positionAfter) << c.name;
    }
}

TEST(StreamWrapper, FindInitialReadPosition)
{
    const Bytes data{1, 2, 3, 4, 5, 6};
    struct Case {
        ULONGLONG handedAt;
        ULONGLONG startsAt;
        size_t warnings;
    };
    // At 6, the end of the data, the position is reset to 0 with two warnings; at 2 it stays where
    // it is and gives one.
    for (const Case& c : {Case{0, 0, 0}, Case{6, 0, 2}, Case{2, 2, 1}}) {
        RecordingLogger logger;
        CComPtr<IStream> stream = StreamOf(data);
        SeekTo(stream, c.handedAt);
        CStreamWrapper wrapper(stream);
        wrapper.FindInitialReadPosition();
        EXPECT_EQ(PositionOf(stream), c.startsAt);
        EXPECT_EQ(logger.Entries().size(), c.warnings);
        if (c.warnings >= 1) {
            EXPECT_EQ(logger.Entries()[0].message, L"Stream pointer is not 0!");
        }
        if (c.warnings == 2) {
            EXPECT_EQ(logger.Entries()[1].message, L"Stream pointer was at the end of the stream. Set pointer to 0!");
        }
    }
}

TEST(Repository, WritesInNameOrderAndReadsOverExistingItems)
{
    CRepository repository;
    repository.SetItem(L"b", _variant_t(2L, VT_I4));
    repository.SetItem(L"ab", _variant_t(L"x"));
    repository.SetItem(L"a", _variant_t(1L, VT_I4));
    repository.SetItem(L"", _variant_t(0L, VT_I4));
    repository.SetItem(L"B", _variant_t(3L, VT_I4));
    CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper wrapper(stream);
    repository.WriteToStream(wrapper);
    const Bytes i4 = {0x03, 0x00};
    // Names sort by character code, not by insertion: empty, B (0x42), a (0x61), ab, b. The text x
    // has count 4, two bytes for the character and two for the terminator.
    const Bytes expected = Dword(5) + CountedText("") + i4 + Dword(0) + CountedText("B") + i4 + Dword(3) + CountedText("a") + i4 +
                           Dword(1) + CountedText("ab") + Bytes{0x08, 0x00} + Dword(4) + Bytes{'x', 0, 0, 0} + CountedText("b") + i4 +
                           Dword(2);
    EXPECT_EQ(AllBytes(stream), expected);

    CRepository target;
    // Reading merges: a goes from 99 to 1, keep is not in the stream and survives, and the dirty
    // flag is cleared.
    target.SetItem(L"a", _variant_t(99L, VT_I4));
    target.SetItem(L"keep", _variant_t(7L, VT_I4));
    EXPECT_TRUE(target.IsDirty());
    // The wrapper uses this same stream, which the write left at its end.
    SeekTo(stream, 0);
    target.ReadFromStream(wrapper);
    EXPECT_FALSE(target.IsDirty());
    EXPECT_EQ(target.GetItem(L"a").lVal, 1);
    EXPECT_EQ(target.GetItem(L"keep").lVal, 7);
    EXPECT_EQ(_bstr_t(target.GetItem(L"ab").bstrVal, true).str(), L"x");
    try {
        target.GetItem(L"missing");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CRepository: Item not found");
    }
}

TEST(Repository, StreamFailingHalfwayChangesNothing)
{
    CRepository target;
    target.SetItem(L"a", _variant_t(99L, VT_I4));
    target.ResetDirty();
    // Two items announced, the second one cut off.
    const Bytes bytes = Dword(2) + CountedText("a") + Bytes{3, 0} + Dword(1) + CountedText("b") + Bytes{3, 0, 1};
    CComPtr<IStream> stream = StreamOf(bytes);
    CStreamWrapper wrapper(stream);
    // The first item is whole, the second has 1 of 4 value bytes. a must still be 99 afterwards,
    // so items can be applied only once the whole repository has been read.
    EXPECT_THROW(target.ReadFromStream(wrapper), CBaseException);
    EXPECT_EQ(target.GetItem(L"a").lVal, 99);
    EXPECT_THROW(target.GetItem(L"b"), std::runtime_error);
    EXPECT_FALSE(target.IsDirty());
}

namespace {

// A stream that accepts only part of what it is given.
class ShortWriteStream : public IStream {
public:
    explicit ShortWriteStream(ULONG accept) : m_accept(accept) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts: the object is created on the stack, so Release must not delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        if (read)
            *read = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG count, ULONG* written) override
    {
        // The limit holds per call, not in total: with m_accept = 3, 5 bytes give 3 written and
        // still S_OK, so the caller must compare the counts.
        if (written)
            *written = count < m_accept ? count : m_accept;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override
    {
        if (position)
            position->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    ULONG m_accept;
};

} // namespace

TEST(CopyStream, CopiesWholeOrFails)
{
    CComPtr<IStream> source = StreamOf(Bytes{1, 2, 3, 4, 5});
    CComPtr<IStream> target = CStreamWrapper::CreateMemoryStream();
    EXPECT_EQ(CopyStream(source, target, 5), 5u);
    EXPECT_EQ(AllBytes(target), (Bytes{1, 2, 3, 4, 5}));

    // The first copy left the source at its end.
    SeekTo(source, 0);
    // Takes 3 of the 5 bytes; CopyStream must fail, not return 3.
    ShortWriteStream shortTarget(3);
    EXPECT_THROW(CopyStream(source, &shortTarget, 5), CBaseException);

    SeekTo(source, 2);
    CComPtr<IStream> other = CStreamWrapper::CreateMemoryStream();
    EXPECT_THROW(CopyStream(source, other, 5), CBaseException) << "three bytes left, five asked for";
}

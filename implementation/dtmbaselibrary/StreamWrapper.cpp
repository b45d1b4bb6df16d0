/*
 * Encodes and decodes the items of a data set on a COM stream. Each public read notes where its
 * item starts and hands that position down, so a failure in a later part still rewinds to the
 * beginning of the item. Numbers are split into bytes by shifting, lowest byte first, which makes
 * the format independent of the host's byte order. Variants take one of two routes, chosen by
 * BinaryPayloadSize: raw bytes of a fixed width, or terminated text. The saved position is shared
 * by the store, restore and find methods.
 */
#include "StreamWrapper.h"

#include "BaseException.h"
#include "Conversions.h"
#include "Logger.h"
#include "StringUtilities.h"
#include "TextEncoding.h"
#include "array_ptr.h"

#include <stdexcept>
#include <string>

namespace {

const WORD kStreamError = 522;
const WORD kNotInitialized = 528;
const WORD kCreateComObjectFailed = 534;
// Longest terminated text a value may hold, in bytes.
const DWORD kMaxValueTextBytes = 0x100000;


[[noreturn]] void ThrowStreamError(const _bstr_t& location, HRESULT hr)
{
    throw CBaseException(location, kStreamError, CConversions::from_long(hr));
}

[[noreturn]] void ThrowNotInitialized(const _bstr_t& location)
{
    throw CBaseException(location, kNotInitialized, L"");
}

// Size of the payload of a value stored in binary form; 0 for the types
// stored as text.
ULONG BinaryPayloadSize(VARTYPE type)
{
    // The sizes are part of the stored format, since reader and writer both take the payload
    // length from here. VT_BOOL takes two bytes because a VARIANT_BOOL is a 16-bit value.
    switch (type) {
    case VT_I1: case VT_UI1:
        return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
        return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR:
        return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE:
        return 8;
    // VT_BSTR and VT_DECIMAL are among the types that land here and go through text.
    default:
        return 0;
    }
}

bool IsObjectType(VARTYPE type) { return type == VT_DISPATCH || type == VT_UNKNOWN; }

} // namespace

CStreamWrapper::CStreamWrapper(IStream* stream) : m_stream(stream), m_savedPosition(0) {}

CStreamWrapper::~CStreamWrapper() = default;

// A seek by zero from the current position moves nothing and only reports where the stream stands.
ULONGLONG CStreamWrapper::CurrentPosition(const _bstr_t& location)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_CUR, &position);
    if (hr != S_OK)
        ThrowStreamError(location, hr);
    return position.QuadPart;
}

// Measures by seeking to the end, then goes back to where the stream stood, so a caller can read
// on as if nothing had moved. A position beyond the end gives 0 instead of a wrapped, huge number.
ULONGLONG CStreamWrapper::Remaining(const _bstr_t& location)
{
    const ULONGLONG current = CurrentPosition(location);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_END, &end);
    if (hr != S_OK)
        ThrowStreamError(location, hr);
    SeekTo(current, location);
    return end.QuadPart > current ? end.QuadPart - current : 0;
}

void CStreamWrapper::SeekTo(ULONGLONG position, const _bstr_t& location)
{
    LARGE_INTEGER target{};
    target.QuadPart = static_cast<LONGLONG>(position);
    HRESULT hr = m_stream->Seek(target, STREAM_SEEK_SET, nullptr);
    if (hr != S_OK)
        ThrowStreamError(location, hr);
}

void CStreamWrapper::Rewind(ULONGLONG position)
{
    LARGE_INTEGER target{};
    target.QuadPart = static_cast<LONGLONG>(position);
    m_stream->Seek(target, STREAM_SEEK_SET, nullptr);
}

// The start argument is the beginning of the whole item, not of this read. When the payload of a
// variant is short, the rewind therefore passes back over its type as well.
void CStreamWrapper::ReadExactly(void* data, ULONG count, ULONGLONG start, const _bstr_t& location)
{
    ULONG read = 0;
    HRESULT hr = m_stream->Read(data, count, &read);
    if (hr != S_OK || read != count) {
        Rewind(start);
        // A short read that still reports S_OK has no error code of its own, so it gets
        // STG_E_READFAULT.
        ThrowStreamError(location, hr != S_OK ? hr : STG_E_READFAULT);
    }
}

// Unlike ReadExactly this does not rewind: after a failure the stream stays where the write
// stopped.
void CStreamWrapper::WriteExactly(const void* data, ULONG count, const _bstr_t& location)
{
    ULONG written = 0;
    HRESULT hr = m_stream->Write(data, count, &written);
    if (hr != S_OK || written != count)
        ThrowStreamError(location, hr != S_OK ? hr : STG_E_WRITEFAULT);
}

DWORD CStreamWrapper::StoreSeekPointer()
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowNotInitialized(location);
    // The full 64-bit position is kept for RestoreSeekPointer; the returned value is only its low
    // half.
    m_savedPosition = CurrentPosition(location);
    return static_cast<DWORD>(m_savedPosition);
}

// Without an earlier store the saved position is 0, so this goes to the start of the stream.
void CStreamWrapper::RestoreSeekPointer()
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowNotInitialized(location);
    SeekTo(m_savedPosition, location);
}

void CStreamWrapper::ResetSeekPointer()
{
    if (!m_stream)
        _com_issue_error(E_POINTER);
    SeekTo(0, ZEL_LOCATION());
}

DWORD CStreamWrapper::ReadDWORD()
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowNotInitialized(location);
    const ULONGLONG start = CurrentPosition(location);
    BYTE bytes[4] = {0, 0, 0, 0};
    ReadExactly(bytes, 4, start, location);
    // The bytes 01 02 00 00 give 0x0201, which is 513. The top byte is widened to DWORD before its
    // shift, because as a promoted int it could reach the sign bit.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

void CStreamWrapper::WriteDWORD(DWORD value)
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowNotInitialized(location);
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    WriteExactly(bytes, 4, location);
}

_bstr_t CStreamWrapper::ReadString()
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowNotInitialized(location);
    const ULONGLONG start = CurrentPosition(location);
    try {
        return CStringUtilities::ReadFromStream(m_stream.p);
    } catch (const std::exception& e) {
        // The text helper already refuses odd, overlong and short texts;
        // here the refusal becomes the stream error of the data set.
        Rewind(start);
        throw CBaseException(location, kStreamError, TextEncoding::FromAnsi(e.what()));
    }
}

void CStreamWrapper::WriteString(const _bstr_t& text)
{
    if (!m_stream)
        ThrowNotInitialized(ZEL_LOCATION());
    CStringUtilities::WriteToStream(text, m_stream.p);
}

// Reads the text form used inside variants: a byte count that includes the terminator, then the
// UTF-16 units. This differs from ReadString, whose count covers the characters alone.
_bstr_t CStreamWrapper::ReadTerminatedText(ULONGLONG start)
{
    const _bstr_t location = ZEL_LOCATION();
    BYTE countBytes[4] = {0, 0, 0, 0};
    ReadExactly(countBytes, 4, start, location);
    const DWORD count = countBytes[0] | (countBytes[1] << 8) | (countBytes[2] << 16) | (static_cast<DWORD>(countBytes[3]) << 24);
    // A count of 0 stands for a null text. An empty text is stored with count 2, for its
    // terminator alone, so the two stay distinct in the stream.
    if (count == 0)
        return _bstr_t();
    // The count is checked before it sizes a buffer. The cheap tests come first, and Remaining,
    // which has to seek, runs only for an even count within the limit.
    HRESULT refusal = S_OK;
    if (count > kMaxValueTextBytes)
        refusal = E_ACCESSDENIED;
    else if (count % 2 != 0)
        refusal = STG_E_READFAULT;
    else if (count > Remaining(location))
        refusal = STG_E_READFAULT;
    if (refusal != S_OK) {
        Rewind(start);
        ThrowStreamError(location, refusal);
    }
    array_ptr<BYTE> bytes(new BYTE[count]);
    ReadExactly(bytes.get(), count, start, location);
    // The count is even and not 0 here, so it is at least 2 and both indexes are valid.
    if (bytes[count - 2] != 0 || bytes[count - 1] != 0) {
        Rewind(start);
        ThrowStreamError(location, STG_E_READFAULT);
    }
    // Leaves out the terminator: a count of 6 yields two units.
    std::u16string units = TextEncoding::Utf16FromBytes(bytes.get(), (count - 2) / 2);
    std::wstring text = TextEncoding::FromUtf16(units.data(), units.size());
    return _bstr_t(text);
}

void CStreamWrapper::WriteTerminatedText(BSTR text)
{
    const _bstr_t location = ZEL_LOCATION();
    if (text == nullptr) {
        WriteDWORD(0);
        return;
    }
    // The length comes from the BSTR itself, so characters after an embedded null are written too.
    std::u16string units = TextEncoding::ToUtf16(std::wstring_view(text, SysStringLen(text)));
    units.push_back(u'\0');
    // The reader applies the same limit, so a text stored here is not refused for its length when
    // it is read back.
    if (units.size() * 2 > kMaxValueTextBytes)
        ThrowStreamError(location, E_ACCESSDENIED);
    const auto count = static_cast<DWORD>(units.size() * 2);
    WriteDWORD(count);
    array_ptr<BYTE> bytes(new BYTE[count]);
    TextEncoding::Utf16ToBytes(units, bytes.get());
    WriteExactly(bytes.get(), count, location);
}

// Reads the type, then lets its payload size pick the route. Fixed-width values are rebuilt from
// their bytes; the others are read as text and converted back to the stored type.
_variant_t CStreamWrapper::ReadVariant()
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowStreamError(location, E_INVALIDARG);
    const ULONGLONG start = CurrentPosition(location);
    BYTE typeBytes[2] = {0, 0};
    ReadExactly(typeBytes, 2, start, location);
    const auto type = static_cast<VARTYPE>(typeBytes[0] | (typeBytes[1] << 8));

    if (IsObjectType(type)) {
        Rewind(start);
        ThrowStreamError(location, DISP_E_BADVARTYPE);
    }

    _variant_t value;
    if (const ULONG size = BinaryPayloadSize(type)) {
        BYTE payload[8] = {};
        ReadExactly(payload, size, start, location);
        // Puts the lowest byte first, as WriteVariant stored it. A VT_I2 with the bytes FE FF
        // becomes 0xFFFE, which reads as -2 through the signed member.
        ULONGLONG bits = 0;
        for (ULONG i = 0; i < size; ++i)
            bits |= static_cast<ULONGLONG>(payload[i]) << (8 * i);
        VARIANT raw;
        VariantInit(&raw);
        raw.vt = type;
        // The members of a VARIANT share storage, so filling the unsigned member of the right
        // width also sets the signed, floating-point or date value that the type names. No numeric
        // conversion takes place.
        switch (size) {
        case 1: raw.bVal = static_cast<BYTE>(bits); break;
        case 2: raw.uiVal = static_cast<USHORT>(bits); break;
        case 4: raw.ulVal = static_cast<ULONG>(bits); break;
        default: raw.ullVal = bits; break;
        }
        value.Attach(raw);
        return value;
    }

    _bstr_t text = ReadTerminatedText(start);
    VARIANT stored;
    VariantInit(&stored);
    stored.vt = VT_BSTR;
    // Borrows the string owned by text, so stored must not be cleared and must not be used after
    // text is gone.
    stored.bstrVal = text.GetBSTR();
    if (type == VT_BSTR) {
        value = _variant_t(stored);
        return value;
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &stored, VARIANT_NOVALUEPROP, type);
    if (FAILED(hr)) {
        Rewind(start);
        ThrowStreamError(location, hr);
    }
    // Attach hands the converted value over without a copy, so converted must not be cleared
    // afterwards.
    value.Attach(converted);
    return value;
}

// The mirror of ReadVariant: both must agree on the order of type and payload and on which types
// travel as text.
void CStreamWrapper::WriteVariant(const VARIANT& value)
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowStreamError(location, E_INVALIDARG);
    _variant_t copy;
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr))
        _com_issue_error(hr);

    const VARTYPE type = copy.vt;
    // Refused before the first byte is written, so the stream is unchanged.
    if (IsObjectType(type))
        ThrowStreamError(location, DISP_E_BADVARTYPE);

    const ULONG size = BinaryPayloadSize(type);
    _variant_t text;
    if (size == 0) {
        // Converted before anything is written, so a value without a text
        // form leaves no half-written item behind.
        hr = VariantChangeType(&text, &copy, VARIANT_NOVALUEPROP, VT_BSTR);
        if (FAILED(hr))
            ThrowStreamError(location, hr);
    }

    const BYTE typeBytes[2] = {static_cast<BYTE>(type), static_cast<BYTE>(type >> 8)};
    WriteExactly(typeBytes, 2, location);
    if (size == 0) {
        WriteTerminatedText(text.bstrVal);
        return;
    }
    ULONGLONG bits = 0;
    // Reads only the union member of the payload's width, so unrelated bytes of the VARIANT stay
    // out of the stream.
    switch (size) {
    case 1: bits = copy.bVal; break;
    case 2: bits = copy.uiVal; break;
    case 4: bits = copy.ulVal; break;
    default: bits = copy.ullVal; break;
    }
    BYTE payload[8];
    for (ULONG i = 0; i < size; ++i)
        payload[i] = static_cast<BYTE>(bits >> (8 * i));
    WriteExactly(payload, size, location);
}

CComPtr<IStream> CStreamWrapper::CreateMemoryStream()
{
    CComPtr<IStream> stream;
    // TRUE lets the stream free its global memory when the last reference is released.
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
    if (FAILED(hr) || !stream)
        throw CBaseException(ZEL_LOCATION(), kCreateComObjectFailed, L"IStream");
    return stream;
}

// The position equals the size of the data only when the stream was written from 0 and has not
// been moved back since.
DWORD CStreamWrapper::GetDataSizeInBytes(IStream* stream)
{
    if (!stream)
        _com_issue_error(E_POINTER);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &position);
    if (hr != S_OK)
        ThrowStreamError(ZEL_LOCATION(), hr);
    return static_cast<DWORD>(position.QuadPart);
}

DWORD CStreamWrapper::GetDataSizeInBytes() { return GetDataSizeInBytes(m_stream.p); }

void CStreamWrapper::FindInitialReadPosition()
{
    const _bstr_t location = ZEL_LOCATION();
    if (!m_stream)
        ThrowNotInitialized(location);
    const ULONGLONG current = CurrentPosition(location);
    if (current == 0) {
        m_savedPosition = 0;
        return;
    }
    CLogger* logger = CLogger::GetInstance();
    logger->Log(2, L"", location, L"Stream pointer is not 0!", L"");
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_END, &end);
    if (hr != S_OK)
        ThrowStreamError(location, hr);
    // With 100 bytes in the stream, position 100 leads to 0, while position 40 is kept as the
    // start.
    if (end.QuadPart == current) {
        logger->Log(2, L"", location, L"Stream pointer was at the end of the stream. Set pointer to 0!", L"");
        m_savedPosition = 0;
    } else {
        m_savedPosition = current;
    }
    // Needed in both cases, because measuring the end has moved the stream pointer there.
    SeekTo(m_savedPosition, location);
}

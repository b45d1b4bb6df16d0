/*
 * Offers text helpers on _bstr_t and the counted text format used in streams. The helpers work on
 * views made by View, which turns a null text into an empty one, and they return new strings.
 * Stream calls on an IStream wrap it in StreamBytes and pass on to the overloads for byte readers
 * and writers, which hold the actual format. Failures there are raised as standard exceptions,
 * which CStreamWrapper::ReadString catches and turns into its own error.
 */
#include "StringUtilities.h"

#include "Conversions.h"
#include "TextEncoding.h"

#include "platform/base/text.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>
#include <string_view>

namespace {

// Takes the stored length instead of searching for a terminator, so embedded nulls count as
// characters.
std::wstring_view View(const _bstr_t& text)
{
    const wchar_t* p = text;
    return p ? std::wstring_view(p, text.length()) : std::wstring_view();
}

bool IsWhite(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

} // namespace

bool CStringUtilities::Equals(const _bstr_t& a, const _bstr_t& b, bool ignoreCase)
{
    std::wstring_view x = View(a), y = View(b);
    if (x.size() != y.size())
        return false;
    // Null and empty texts are equal. Leaving here also keeps a null pointer away from _wcsicmp
    // below.
    if (x.empty())
        return true;
    if (ignoreCase)
        return _wcsicmp(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b)) == 0;
    return x == y;
}

_bstr_t CStringUtilities::ToLower(const _bstr_t& text)
{
    std::wstring copy(View(text));
    // CharLowerBuffW works on a counted buffer, so the whole text is converted even across an
    // embedded null.
    if (!copy.empty())
        CharLowerBuffW(copy.data(), static_cast<DWORD>(copy.size()));
    return _bstr_t(copy);
}

_bstr_t CStringUtilities::TrimLeft(const _bstr_t& text)
{
    std::wstring_view v = View(text);
    std::size_t b = 0;
    while (b < v.size() && IsWhite(v[b]))
        ++b;
    return _bstr_t(v.substr(b));
}

_bstr_t CStringUtilities::TrimRight(const _bstr_t& text)
{
    // A text made only of white space becomes empty (not its first character).
    std::wstring_view v = View(text);
    std::size_t e = v.size();
    while (e > 0 && IsWhite(v[e - 1]))
        --e;
    return _bstr_t(v.substr(0, e));
}

_bstr_t CStringUtilities::Trim(const _bstr_t& text) { return TrimLeft(TrimRight(text)); }

// Replaces the first occurrence only: with "{0}" as search and "x" as replacement, "a{0}b{0}"
// becomes "axb{0}". An empty search matches at 0, which puts the replacement in front of the text.
_bstr_t CStringUtilities::Replace(const _bstr_t& text, const _bstr_t& search, const _bstr_t& replacement)
{
    std::wstring_view v = View(text);
    std::size_t pos = v.find(View(search));
    if (pos == std::wstring_view::npos)
        return _bstr_t(v);
    std::wstring result(v.substr(0, pos));
    result += View(replacement);
    result += v.substr(pos + search.length());
    return _bstr_t(result);
}

bool CStringUtilities::Contains(const _bstr_t& text, const _bstr_t& search) { return View(text).find(View(search)) != std::wstring_view::npos; }

// An empty search is found at 0, so every text starts with it.
bool CStringUtilities::StartsWith(const _bstr_t& text, const _bstr_t& search) { return View(text).find(View(search)) == 0; }

bool CStringUtilities::EndsWith(const _bstr_t& text, const _bstr_t& search)
{
    // A plain suffix test: a suffix that overlaps an earlier occurrence
    // ("aaa" ends with "aa") counts too.
    return View(text).ends_with(View(search));
}

// The separators are a set of single characters, not one string. "a/b.c" with "/." gives "c"; a
// text that ends in a separator gives an empty result.
_bstr_t CStringUtilities::AfterLast(const _bstr_t& text, const _bstr_t& separators)
{
    std::wstring_view v = View(text), set = View(separators);
    if (set.empty())
        return _bstr_t(v);
    std::size_t pos = v.find_last_of(set);
    return pos == std::wstring_view::npos ? _bstr_t(v) : _bstr_t(v.substr(pos + 1));
}

_bstr_t CStringUtilities::BeforeFirst(const _bstr_t& text, const _bstr_t& separators)
{
    std::wstring_view v = View(text), set = View(separators);
    if (set.empty())
        return _bstr_t(v);
    std::size_t pos = v.find_first_of(set);
    return pos == std::wstring_view::npos ? _bstr_t(v) : _bstr_t(v.substr(0, pos));
}

_bstr_t CStringUtilities::Mid(const _bstr_t& text, UINT start, UINT count)
{
    std::wstring_view v = View(text);
    // All or nothing: "abcd" with start 3 and count 2 needs five characters and gives an empty
    // text, not "d". The sum is formed in 64 bits, so large arguments cannot wrap past the test.
    if (v.size() < static_cast<std::uint64_t>(start) + count)
        return _bstr_t(L"");
    return _bstr_t(v.substr(start, count));
}

// Appends to the list without clearing it. Neighbouring separators produce empty pieces: "a,,b"
// gives "a", "" and "b", and an empty text gives one empty piece.
void CStringUtilities::Split(const _bstr_t& text, std::list<_bstr_t>& pieces, const _bstr_t& separators)
{
    std::wstring_view v = View(text), set = View(separators);
    if (set.empty()) {
        pieces.emplace_back(v);
        return;
    }
    std::size_t begin = 0;
    for (;;) {
        std::size_t pos = v.find_first_of(set, begin);
        if (pos == std::wstring_view::npos) {
            pieces.emplace_back(v.substr(begin));
            return;
        }
        pieces.emplace_back(v.substr(begin, pos - begin));
        begin = pos + 1;
    }
}

namespace {

// The stream messages are wide templates with the HRESULT in signed decimal.
[[noreturn]] void ThrowStreamFailure(const wchar_t* operation, HRESULT hr)
{
    _bstr_t message = CStringUtilities::Replace(_bstr_t(operation) + L": Failed writing to stream. HRESULT={0}", L"{0}",
                                                CConversions::from_long(hr));
    throw std::runtime_error(TextEncoding::ToAnsi(message.str()));
}

} // namespace

// Writes a four-byte count of bytes, lowest first, and then the UTF-16 units. "ab" becomes 04 00
// 00 00 61 00 62 00; an empty text is the four count bytes alone.
void CStringUtilities::WriteToStream(const _bstr_t& text, IByteWriter* stream)
{
    static const wchar_t kOperation[] = L"CStringUtilities::WriteToStream";
    if (stream == nullptr)
        throw std::invalid_argument("CStringUtilities::WriteToStream: Stream is null");
    std::u16string units = TextEncoding::ToUtf16(View(text));
    // At this limit the doubled size is 0xFFFFFFFE, which still fits the 32-bit count. One unit
    // more would wrap to 0.
    if (units.size() > 0x7FFFFFFFu)
        throw std::length_error("CStringUtilities::WriteToStream: Text is too long");
    auto byteCount = static_cast<ULONG>(units.size() * 2);
    const BYTE count[4] = {static_cast<BYTE>(byteCount), static_cast<BYTE>(byteCount >> 8), static_cast<BYTE>(byteCount >> 16),
                           static_cast<BYTE>(byteCount >> 24)};
    ULONG written = 0;
    HRESULT hr = stream->Write(count, 4, &written);
    // A write that moved fewer bytes than asked fails like an error.
    if (hr != S_OK || written < 4)
        ThrowStreamFailure(kOperation, hr != S_OK ? hr : STG_E_WRITEFAULT);
    if (byteCount == 0)
        return;
    std::vector<BYTE> bytes(byteCount);
    TextEncoding::Utf16ToBytes(units, bytes.data());
    written = 0;
    hr = stream->Write(bytes.data(), byteCount, &written);
    if (hr != S_OK || written != byteCount)
        ThrowStreamFailure(kOperation, hr != S_OK ? hr : STG_E_WRITEFAULT);
}

_bstr_t CStringUtilities::ReadFromStream(IByteReader* stream)
{
    static const wchar_t kOperation[] = L"CStringUtilities::ReadFromStream";
    if (stream == nullptr)
        throw std::invalid_argument("CStringUtilities::ReadFromStream: Stream is null");
    BYTE count[4] = {0, 0, 0, 0};
    ULONG read = 0;
    HRESULT hr = stream->Read(count, 4, &read);
    if (hr != S_OK || read != 4)
        ThrowStreamFailure(kOperation, hr != S_OK ? hr : STG_E_READFAULT);
    ULONG byteCount = count[0] | (count[1] << 8) | (count[2] << 16) | (static_cast<ULONG>(count[3]) << 24);
    if (byteCount == 0)
        return _bstr_t(L"");
    // The count comes from a stored data set: it must describe whole UTF-16
    // units that are actually there before anything is allocated.
    ULONGLONG remaining = 0;
    hr = stream->GetRemaining(&remaining);
    if (FAILED(hr))
        ThrowStreamFailure(kOperation, hr);
    if (byteCount % 2 != 0 || byteCount > remaining)
        throw std::runtime_error("CStringUtilities::ReadFromStream: Stored text length is not valid");
    // The nothrow form returns null, so a failed allocation is reported as a runtime_error like
    // the other refusals and not as bad_alloc.
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[byteCount]);
    if (!bytes)
        throw std::runtime_error("CStringUtilities::ReadFromStream: Out of memory");
    read = 0;
    hr = stream->Read(bytes.get(), byteCount, &read);
    if (hr != S_OK || read != byteCount)
        ThrowStreamFailure(kOperation, hr != S_OK ? hr : STG_E_READFAULT);
    std::u16string units = TextEncoding::Utf16FromBytes(bytes.get(), byteCount / 2);
    return _bstr_t(TextEncoding::FromUtf16(units.data(), units.size()));
}

namespace {

// The byte side of the stream form over a COM stream.
class StreamBytes final : public CStringUtilities::IByteReader, public CStringUtilities::IByteWriter {
public:
    explicit StreamBytes(IStream* stream) : m_stream(stream) {}

    HRESULT Write(const void* data, ULONG count, ULONG* written) override { return m_stream->Write(data, count, written); }
    HRESULT Read(void* data, ULONG count, ULONG* read) override { return m_stream->Read(data, count, read); }
    // Takes the size from Stat and the position from a seek by zero, so the stream pointer stays
    // where it is. STATFLAG_NONAME avoids a name string that would have to be freed here.
    HRESULT GetRemaining(ULONGLONG* bytes) override
    {
        STATSTG stat{};
        HRESULT hr = m_stream->Stat(&stat, STATFLAG_NONAME);
        if (FAILED(hr))
            return hr;
        LARGE_INTEGER zero{};
        ULARGE_INTEGER position{};
        hr = m_stream->Seek(zero, STREAM_SEEK_CUR, &position);
        if (FAILED(hr))
            return hr;
        *bytes = stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
        return S_OK;
    }

private:
    // Borrowed without a reference; the adapter lives on the stack of one call, during which the
    // caller keeps the stream alive.
    IStream* m_stream;
};

} // namespace

void CStringUtilities::WriteToStream(const _bstr_t& text, IStream* stream)
{
    if (stream == nullptr)
        throw std::invalid_argument("CStringUtilities::WriteToStream: Stream is null");
    StreamBytes bytes(stream);
    WriteToStream(text, static_cast<IByteWriter*>(&bytes));
}

_bstr_t CStringUtilities::ReadFromStream(IStream* stream)
{
    if (stream == nullptr)
        throw std::invalid_argument("CStringUtilities::ReadFromStream: Stream is null");
    StreamBytes bytes(stream);
    return ReadFromStream(static_cast<IByteReader*>(&bytes));
}

// Joins with a single separator at the seam. With "/", the pairs "a" and "b", "a/" and "b", and
// "a/" and "/b" all give "a/b".
_bstr_t CStringUtilities::JoinWithSeparator(const _bstr_t& first, const _bstr_t& second, const _bstr_t& separator)
{
    if (separator.length() == 0)
        return first + second;
    bool firstEnds = EndsWith(first, separator);
    bool secondStarts = StartsWith(second, separator);
    // Exactly one side brings the separator, so plain joining is enough.
    if (firstEnds != secondStarts)
        return first + second;
    if (!firstEnds)
        return first + separator + second;
    // Both sides bring it, so the copy at the front of second is skipped. The separator is not
    // empty here, so second has at least its length.
    std::wstring rest(static_cast<const wchar_t*>(second) + separator.length());
    return first + _bstr_t(rest.c_str());
}

/*
 * Allocates, measures and frees length-prefixed wide strings, shares them through a
 * reference-counted wrapper, and converts wide text to and from UTF-8. String blocks come from
 * Allocate, and HeaderOf steps back from the characters to the header for both length and release,
 * so a pointer from elsewhere must not reach those calls. Wrappers that are copies of each other
 * point to one Data, and the last Release frees it with its text. Changes to the text build a new
 * string and then assign it, so other sharers keep the old one. Both converters put U+FFFD in
 * place of what cannot be represented.
 */
#include "platform/com/bstr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The character count sits in front of the characters; the header is 8 bytes
// so the characters stay aligned for wchar_t.
struct BstrHeader {
    // Characters without the terminating NUL.
    std::uint32_t length;
    std::uint32_t reserved;
};

// Needs a non-null string; callers check first.
BstrHeader* HeaderOf(BSTR s) { return reinterpret_cast<BstrHeader*>(reinterpret_cast<char*>(s) - sizeof(BstrHeader)); }

BSTR Allocate(UINT cch)
{
    // The count is widened before the 1 is added, so the largest UINT does not wrap to 0. Five
    // characters of 4 bytes take 8 + 6 * 4 = 32 bytes.
    void* block = std::malloc(sizeof(BstrHeader) + (static_cast<std::size_t>(cch) + 1) * sizeof(OLECHAR));
    if (!block)
        return nullptr;
    auto* header = static_cast<BstrHeader*>(block);
    header->length = cch;
    header->reserved = 0;
    BSTR s = reinterpret_cast<BSTR>(header + 1);
    s[cch] = 0;
    return s;
}

} // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    // Stops at the first NUL; text with NULs inside has to go through SysAllocStringLen with its
    // count.
    return SysAllocStringLen(psz, static_cast<UINT>(std::wcslen(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch)
{
    BSTR s = Allocate(cch);
    if (!s)
        return nullptr;
    // A null source gives cch zero characters, a buffer for the caller to fill.
    if (pch)
        std::memcpy(s, pch, static_cast<std::size_t>(cch) * sizeof(OLECHAR));
    else
        std::memset(s, 0, static_cast<std::size_t>(cch) * sizeof(OLECHAR));
    return s;
}

BSTR SysAllocStringByteLen(const char* psz, UINT cb)
{
    // Rounds up: 5 bytes with 4-byte characters give (5 + 3) / 4 = 2 characters.
    UINT cch = static_cast<UINT>((cb + sizeof(OLECHAR) - 1) / sizeof(OLECHAR));
    BSTR s = Allocate(cch);
    if (!s)
        return nullptr;
    // Zeroes the bytes of the last character that psz does not fill.
    std::memset(s, 0, static_cast<std::size_t>(cch) * sizeof(OLECHAR));
    if (psz)
        std::memcpy(s, psz, cb);
    return s;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    // A null psz yields an allocated string of length 0, not a null one.
    return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(std::wcslen(psz)) : 0);
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT cch)
{
    if (!pbstr)
        return FALSE;
    // Copies before freeing, so psz may point into the old string, and a failed allocation leaves
    // *pbstr as it was.
    BSTR s = SysAllocStringLen(psz, cch);
    if (!s)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = s;
    return TRUE;
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(HeaderOf(bstr));
}

UINT SysStringLen(BSTR bstr) { return bstr ? HeaderOf(bstr)->length : 0; }

// Counts whole characters, so a string made from 5 bytes reports 8.
UINT SysStringByteLen(BSTR bstr) { return SysStringLen(bstr) * static_cast<UINT>(sizeof(OLECHAR)); }

// _bstr_t -------------------------------------------------------------------

_bstr_t::_bstr_t(const _bstr_t& other) noexcept : m_data(other.m_data)
{
    // Relaxed order is enough, since the other wrapper's own reference keeps the count above zero
    // meanwhile.
    if (m_data)
        __atomic_add_fetch(&m_data->refs, 1, __ATOMIC_RELAXED);
}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : m_data(other.m_data) { other.m_data = nullptr; }

_bstr_t::_bstr_t(const wchar_t* text)
{
    // Null text leaves m_data null, with nothing allocated.
    if (text) {
        m_data = new Data;
        m_data->bstr = SysAllocString(text);
        if (!m_data->bstr) {
            delete m_data;
            throw std::bad_alloc();
        }
    }
}

_bstr_t::_bstr_t(const char* text) : _bstr_t(text ? platform::FromUtf8(text) : std::wstring())
{
    // The delegated constructor has already built an empty but non-null string; dropping it makes
    // null narrow text give a null wrapper, as null wide text does.
    if (!text)
        Release();
}

_bstr_t::_bstr_t(const std::wstring& text) : _bstr_t(std::wstring_view(text)) {}

_bstr_t::_bstr_t(std::wstring_view text)
{
    m_data = new Data;
    // An empty view still yields an allocated string, so the wrapper is non-null with length 0.
    m_data->bstr = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!m_data->bstr) {
        delete m_data;
        m_data = nullptr;
        throw std::bad_alloc();
    }
}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy)
{
    m_data = new Data;
    if (fCopy && bstr) {
        m_data->bstr = SysAllocStringLen(bstr, SysStringLen(bstr));
        if (!m_data->bstr) {
            delete m_data;
            m_data = nullptr;
            throw std::bad_alloc();
        }
    } else {
        // The wrapper now owns bstr and will free it; null is kept as null.
        m_data->bstr = bstr;
    }
}

_bstr_t::~_bstr_t() { Release(); }

void _bstr_t::Release() noexcept
{
    // Acquire-release order makes the other sharers' earlier use of the text complete before the
    // last one frees it.
    if (m_data && __atomic_sub_fetch(&m_data->refs, 1, __ATOMIC_ACQ_REL) == 0) {
        SysFreeString(m_data->bstr);
        delete m_data;
    }
    m_data = nullptr;
}

void _bstr_t::Unshare()
{
    // A count of 1 means no other wrapper can see the data. Otherwise this one moves to a private
    // copy and gives up its share.
    if (m_data && __atomic_load_n(&m_data->refs, __ATOMIC_ACQUIRE) > 1) {
        _bstr_t copy(m_data->bstr, true);
        *this = std::move(copy);
    }
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other) noexcept
{
    // Wrappers that already share one Data need no change to the count.
    if (this != &other && m_data != other.m_data) {
        Release();
        m_data = other.m_data;
        if (m_data)
            __atomic_add_fetch(&m_data->refs, 1, __ATOMIC_RELAXED);
    }
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = other.m_data;
        other.m_data = nullptr;
    }
    return *this;
}

// The temporary is complete before the old text is released, so text may point into this very
// string.
_bstr_t& _bstr_t::operator=(const wchar_t* text) { return *this = _bstr_t(text); }
_bstr_t& _bstr_t::operator=(const char* text) { return *this = _bstr_t(text); }
_bstr_t& _bstr_t::operator=(const std::wstring& text) { return *this = _bstr_t(text); }

_bstr_t& _bstr_t::operator+=(const _bstr_t& other)
{
    // Adding nothing keeps the shared data. A null wrapper does take over an empty, non-null
    // operand, and so becomes non-null.
    if (other.length() == 0) {
        if (!m_data && other.m_data)
            *this = other;
        return *this;
    }
    std::wstring joined = str() + other.str();
    return *this = _bstr_t(joined);
}

_bstr_t _bstr_t::operator+(const _bstr_t& other) const
{
    _bstr_t result(*this);
    result += other;
    return result;
}

_bstr_t operator+(const wchar_t* a, const _bstr_t& b) { return _bstr_t(a) + b; }

bool _bstr_t::operator==(const _bstr_t& other) const noexcept
{
    unsigned n = length();
    // Null and empty compare equal, both having length 0. The explicit count also compares what
    // follows a NUL inside the text.
    if (n != other.length())
        return false;
    return n == 0 || std::wmemcmp(GetBSTR(), other.GetBSTR(), n) == 0;
}

bool _bstr_t::operator<(const _bstr_t& other) const noexcept
{
    // Orders by character value, not by language rules; L"" stands in for null, which a view must
    // not be compared through.
    return std::wstring_view(GetBSTR() ? GetBSTR() : L"", length()) < std::wstring_view(other.GetBSTR() ? other.GetBSTR() : L"", other.length());
}

BSTR _bstr_t::copy(bool fCopy) const
{
    // Without a copy the result still belongs to the wrapper, and the caller must not free it.
    if (!fCopy)
        return GetBSTR();
    BSTR s = GetBSTR();
    return s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
}

BSTR* _bstr_t::GetAddress()
{
    Release();
    // New Data keeps the caller's write away from former sharers. The address is good only while
    // this wrapper holds that Data.
    m_data = new Data;
    return &m_data->bstr;
}

void _bstr_t::Attach(BSTR s)
{
    Release();
    m_data = new Data;
    m_data->bstr = s;
}

BSTR _bstr_t::Detach()
{
    if (!m_data)
        return nullptr;
    // With two sharers the caller gets a copy and the other wrapper keeps the original.
    Unshare();
    BSTR s = m_data->bstr;
    // Cleared so that Release frees the Data but not the string handed out.
    m_data->bstr = nullptr;
    Release();
    return s;
}

void _bstr_t::Assign(BSTR s) { *this = _bstr_t(s, true); }

std::string _bstr_t::utf8() const { return platform::ToUtf8(std::wstring_view(GetBSTR() ? GetBSTR() : L"", length())); }

// UTF-8 ---------------------------------------------------------------------

namespace platform {

namespace {

std::uint32_t Encodable(wchar_t wc)
{
    const auto c = static_cast<std::uint32_t>(wc);
    // A negative wchar_t becomes a large unsigned value and is caught by the upper limit.
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
}

} // namespace

std::string ToUtf8(std::wstring_view text)
{
    // Sized first and written in place: documents go through here whole.
    std::size_t size = 0;
    for (wchar_t wc : text) {
        const std::uint32_t c = Encodable(wc);
        // Both passes must map characters through Encodable, or the size would not match the bytes
        // written. A lone 0xD800 counts as 3 here, the length of U+FFFD.
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::string out(size, '\0');
    char* at = out.data();
    for (wchar_t wc : text) {
        const std::uint32_t c = Encodable(wc);
        if (c < 0x80) {
            *at++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xC0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *at++ = static_cast<char>(0xE0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *at++ = static_cast<char>(0xF0 | (c >> 18));
            *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(std::string_view text)
{
    std::wstring out;
    // Enough for the whole result, as no byte yields more than one character.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t c;
        int extra;
        // The lead byte gives the number of continuation bytes and the top bits. E2 82 AC starts
        // with 2, then becomes 0x82 and finally 0x20AC.
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else { out += L'\xFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        // Skips just the lead byte, so the byte that broke the sequence is read afresh: C3 41
        // gives U+FFFD and then A.
        if (!ok) { out += L'\xFFFD'; ++i; continue; }
        // Smallest value that needs each length, indexed by extra. C0 80 decodes to 0, below 0x80,
        // so the pair becomes one U+FFFD.
        static const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace platform

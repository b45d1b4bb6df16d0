// BSTR: a length-prefixed, NUL-terminated wide string allocated by the layer.
// A null BSTR is the empty text everywhere.
//
// _bstr_t: shared, reference-counted string wrapper (copies share one BSTR).
#pragma once

#include "platform/base/export.h"

#include "platform/com/unknown.h"

#include <string>
#include <string_view>

ZEL_PLATFORM_API BSTR SysAllocString(const OLECHAR* psz);
ZEL_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
// Allocates cb bytes of character storage (rounded up to whole characters).
BSTR SysAllocStringByteLen(const char* psz, UINT cb);
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT cch);
ZEL_PLATFORM_API void SysFreeString(BSTR bstr);
ZEL_PLATFORM_API UINT SysStringLen(BSTR bstr);
// Size of the character storage in bytes (characters * sizeof(OLECHAR)).
UINT SysStringByteLen(BSTR bstr);

class ZEL_PLATFORM_API _bstr_t {
public:
    _bstr_t() noexcept = default;
    _bstr_t(const _bstr_t& other) noexcept;
    _bstr_t(_bstr_t&& other) noexcept;
    _bstr_t(const wchar_t* text);
    _bstr_t(const char* text); // UTF-8
    _bstr_t(const std::wstring& text);
    _bstr_t(std::wstring_view text);
    // Takes the BSTR over (fCopy false) or copies it (fCopy true).
    _bstr_t(BSTR bstr, bool fCopy);
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& other) noexcept;
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    _bstr_t& operator=(const wchar_t* text);
    _bstr_t& operator=(const char* text);
    _bstr_t& operator=(const std::wstring& text);

    _bstr_t& operator+=(const _bstr_t& other);
    _bstr_t operator+(const _bstr_t& other) const;
    friend _bstr_t operator+(const wchar_t* a, const _bstr_t& b);

    // Null for the empty default-constructed string, as the original wrapper.
    operator const wchar_t*() const noexcept { return m_data ? m_data->bstr : nullptr; }
    operator wchar_t*() const noexcept { return m_data ? m_data->bstr : nullptr; }
    bool operator!() const noexcept { return m_data == nullptr || m_data->bstr == nullptr; }

    bool operator==(const _bstr_t& other) const noexcept;
    bool operator!=(const _bstr_t& other) const noexcept { return !(*this == other); }
    bool operator<(const _bstr_t& other) const noexcept;
    bool operator==(const wchar_t* other) const noexcept { return *this == _bstr_t(other); }
    bool operator!=(const wchar_t* other) const noexcept { return !(*this == other); }

    unsigned int length() const noexcept { return m_data ? SysStringLen(m_data->bstr) : 0; }
    // A new BSTR copy owned by the caller.
    BSTR copy(bool fCopy = true) const;
    // The held BSTR (still owned by the wrapper); null when empty.
    BSTR GetBSTR() const noexcept { return m_data ? m_data->bstr : nullptr; }
    // Frees the held text and returns the slot for an out parameter.
    BSTR* GetAddress();
    void Attach(BSTR s);
    BSTR Detach();
    void Assign(BSTR s); // copies s

    std::wstring str() const { return m_data && m_data->bstr ? std::wstring(m_data->bstr, SysStringLen(m_data->bstr)) : std::wstring(); }
    std::string utf8() const;

private:
    struct Data {
        BSTR bstr = nullptr;
        long refs = 1;
    };
    void Release() noexcept;
    void Unshare(); // makes this wrapper the only owner of its data
    Data* m_data = nullptr;
};

ZEL_PLATFORM_API _bstr_t operator+(const wchar_t* a, const _bstr_t& b);

// Wide <-> UTF-8 helpers used across the layer (wchar_t is UTF-32 here).
namespace platform {
ZEL_PLATFORM_API std::string ToUtf8(std::wstring_view text);
ZEL_PLATFORM_API std::wstring FromUtf8(std::string_view text);
} // namespace platform

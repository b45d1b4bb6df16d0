// _com_error: the exception that a failing COM call raises, carrying the
// HRESULT and (optionally) the error object of the failure.
#pragma once

#include "platform/base/export.h"

#include "platform/com/bstr.h"

class ZEL_PLATFORM_API _com_error {
public:
    explicit _com_error(HRESULT hr, IErrorInfo* perrinfo = nullptr, bool fAddRef = false) noexcept;
    _com_error(const _com_error& that) noexcept;
    _com_error& operator=(const _com_error& that) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return m_hr; }
    WORD WCode() const noexcept;
    IErrorInfo* ErrorInfo() const noexcept; // with a reference added, or null
    _bstr_t Description() const;
    _bstr_t Source() const;
    GUID GUID_() const;
    // The system text of the result ("Unspecified error", ...), never null.
    const wchar_t* ErrorMessage() const;

private:
    HRESULT m_hr;
    IErrorInfo* m_errorInfo;
    mutable std::wstring m_message;
};

// Raises _com_error for hr, with the thread's current error object when the
// object set one.
[[noreturn]] ZEL_PLATFORM_API void _com_issue_error(HRESULT hr);
[[noreturn]] ZEL_PLATFORM_API void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid);

namespace platform {
// The system's message text for an HRESULT or Win32 error code.
ZEL_PLATFORM_API std::wstring SystemMessageText(HRESULT hr);
} // namespace platform

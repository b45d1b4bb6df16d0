/*
 * Turns failed HRESULTs into C++ exceptions and supplies their message text. The two _com_issue
 * functions can take the thread's pending error object with GetErrorInfo and throw a _com_error
 * that becomes the owner of that reference. Exceptions that carry an error object hold one counted
 * reference each, so copies share the same object. Description, Source and GUID_ ask that object
 * on demand, while ErrorMessage depends on the HRESULT alone.
 */
#include "platform/com/comerror.h"

#include <cstdio>

// With fAddRef false the exception takes over the caller's reference; with true it adds its own
// and the caller still has to release theirs.
_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept : m_hr(hr), m_errorInfo(perrinfo)
{
    if (m_errorInfo && fAddRef)
        m_errorInfo->AddRef();
}

// The message text is not copied; the new exception builds its own when asked.
_com_error::_com_error(const _com_error& that) noexcept : m_hr(that.m_hr), m_errorInfo(that.m_errorInfo)
{
    if (m_errorInfo)
        m_errorInfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) noexcept
{
    if (this != &that) {
        // The new reference is taken before the old one is dropped: both exceptions may hold the
        // same error object, and releasing first could destroy it.
        if (that.m_errorInfo)
            that.m_errorInfo->AddRef();
        if (m_errorInfo)
            m_errorInfo->Release();
        m_hr = that.m_hr;
        m_errorInfo = that.m_errorInfo;
        // Empty means not built yet, so the next ErrorMessage call looks up the text of the new
        // HRESULT.
        m_message.clear();
    }
    return *this;
}

_com_error::~_com_error()
{
    if (m_errorInfo)
        m_errorInfo->Release();
}

WORD _com_error::WCode() const noexcept
{
    // Results of the interface facility in the range 0x80040200.. carry a code.
    std::uint32_t u = static_cast<std::uint32_t>(m_hr);
    // 0x80040205 gives 5, and the upper bound gives 0xFDFF, which still fits a WORD. Results
    // outside the range give 0.
    return (u >= 0x80040200u && u <= 0x8004FFFFu) ? static_cast<WORD>(u - 0x80040200u) : 0;
}

IErrorInfo* _com_error::ErrorInfo() const noexcept
{
    if (m_errorInfo)
        m_errorInfo->AddRef();
    return m_errorInfo;
}

_bstr_t _com_error::Description() const
{
    BSTR text = nullptr;
    if (m_errorInfo)
        m_errorInfo->GetDescription(&text);
    // Passing false makes the _bstr_t take over the BSTR that GetDescription allocated, instead of
    // copying it.
    return _bstr_t(text, false);
}

_bstr_t _com_error::Source() const
{
    BSTR text = nullptr;
    if (m_errorInfo)
        m_errorInfo->GetSource(&text);
    return _bstr_t(text, false);
}

GUID _com_error::GUID_() const
{
    GUID g{};
    if (m_errorInfo)
        m_errorInfo->GetGUID(&g);
    return g;
}

// The returned pointer refers to m_message, so it is valid only until this exception is assigned
// to or destroyed.
const wchar_t* _com_error::ErrorMessage() const
{
    if (m_message.empty())
        m_message = platform::SystemMessageText(m_hr);
    return m_message.c_str();
}

void _com_issue_error(HRESULT hr)
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK)
        info = nullptr;
    // GetErrorInfo already handed over a reference, so none is added here.
    throw _com_error(hr, info, false);
}

void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid)
{
    IErrorInfo* info = nullptr;
    ISupportErrorInfo* support = nullptr;
    if (punk && SUCCEEDED(punk->QueryInterface(uuidof<ISupportErrorInfo>(), reinterpret_cast<void**>(&support))) && support) {
        // The error object is read only if the source vouches for riid; otherwise info stays null
        // and the thread's slot is left untouched.
        if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK)
            info = nullptr;
        support->Release();
    }
    throw _com_error(hr, info, false);
}

namespace platform {

std::wstring SystemMessageText(HRESULT hr)
{
    struct Entry {
        std::uint32_t code;
        const wchar_t* text;
    };
    static const Entry table[] = {
        {0x00000000u, L"The operation completed successfully."},
        {0x00000001u, L"Incorrect function."},
        {0x80004001u, L"Not implemented"},
        {0x80004002u, L"No such interface supported"},
        {0x80004003u, L"Invalid pointer"},
        {0x80004004u, L"Operation aborted"},
        {0x80004005u, L"Unspecified error"},
        {0x8000FFFFu, L"Catastrophic failure"},
        {0x80070005u, L"Access is denied."},
        {0x80070006u, L"The handle is invalid."},
        {0x8007000Eu, L"Not enough memory resources are available to complete this operation."},
        {0x80070057u, L"The parameter is incorrect."},
        {0x80070002u, L"The system cannot find the file specified."},
        {0x80070003u, L"The system cannot find the path specified."},
        {0x80040110u, L"Class does not support aggregation (or class object is remote)"},
        {0x80040111u, L"ClassFactory cannot supply requested class"},
        {0x80040154u, L"Class not registered"},
        {0x800401F0u, L"CoInitialize has not been called."},
        {0x800401F3u, L"Invalid class string"},
        {0x80020003u, L"Member not found."},
        {0x80020005u, L"Type mismatch."},
        {0x80020006u, L"Unknown name."},
        {0x80020009u, L"Exception occurred."},
        {0x8002000Au, L"Out of present range."},
        {0x8002000Bu, L"Invalid index."},
        {0x8002000Eu, L"Invalid number of parameters."},
        {0x8001010Eu, L"The application called an interface that was marshalled for a different thread."},
    };
    for (const auto& e : table)
        if (e.code == static_cast<std::uint32_t>(hr))
            return e.text;
    wchar_t buf[64];
    std::uint32_t u = static_cast<std::uint32_t>(hr);
    // Same range as WCode, so 0x80040205 reads "IDispatch error #5". Other codes absent from the
    // table are shown in hex.
    if (u >= 0x80040200u && u <= 0x8004FFFFu)
        std::swprintf(buf, 64, L"IDispatch error #%u", u - 0x80040200u);
    else
        std::swprintf(buf, 64, L"Unknown error 0x%08X", u);
    return buf;
}

} // namespace platform

/*
 * Carries a frame failure as UTF-8 in std::runtime_error and turns it back into wide text on
 * demand, and words COM results and the thread's error information for such messages.
 */
#include "frame/FrameError.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/com/comerror.h"
#include "platform/com/comptr.h"

#include <cwchar>
#include <utility>

namespace frame {

FrameError::FrameError(const std::wstring& text, std::vector<std::wstring> details)
    : std::runtime_error(platform::ToUtf8(text)), m_details(std::move(details))
{
}

std::wstring FrameError::Text() const { return platform::FromUtf8(what()); }

std::wstring FrameError::ResultText(HRESULT hr)
{
    // "0x" and eight digits need eleven characters with the terminator.
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08X", static_cast<unsigned>(hr));
    std::wstring text = platform::Win32MessageText(static_cast<DWORD>(hr));
    if (text.empty())
        text = platform::SystemMessageText(hr);
    // System messages tend to end in a full stop and line break, which would split the text from
    // the code appended below.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? std::wstring(code) : text + L" (" + code + L")";
}

std::wstring FrameError::ErrorInfoText()
{
    CComPtr<IErrorInfo> info;
    BSTR description = nullptr;
    // GetErrorInfo also clears the thread's error object, so a second call finds nothing.
    if (GetErrorInfo(0, &info.p) != S_OK || !info || FAILED(info->GetDescription(&description)) || !description)
        return {};
    // False hands the BSTR to _bstr_t without copying, and its destructor frees it.
    return _bstr_t(description, false).str();
}

} // namespace frame

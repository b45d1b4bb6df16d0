/*
 * Filters what can enter an edit field against one table, which the constructor fills. Typed
 * characters are checked one at a time, a paste as a whole, and the edit window's own style does
 * the upper-casing, so lower-case codes must pass the filter too.
 */
#include "FdtPackedAsciiControl.h"

#include "platform/ui/clipboard.h"

#include <cwchar>
#include <string>

CFdtPackedAsciiControl::CFdtPackedAsciiControl(ULONG controlId, IApplicationView* view, IUIController* controller,
                                               bool enableIconTooltip, bool showDataSetIcon)
    : CFdtTextControl(controlId, view, controller, enableIconTooltip, showDataSetIcon)
{
    for (std::size_t c = 0x20; c <= 0x5F; ++c)
        m_allowed[c] = true;
    for (std::size_t c = 0x61; c <= 0x7A; ++c)
        m_allowed[c] = true;
    // Backspace arrives as WM_CHAR with code 8; without this entry it would be dropped.
    m_allowed[0x08] = true;
}

void CFdtPackedAsciiControl::Create()
{
    CFdtTextControl::Create();
    if (IsWindow())
        ModifyStyle(0, ES_UPPERCASE);
}

LRESULT CFdtPackedAsciiControl::OnChar(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    // Allowed characters go on to the edit window (upper-cased there); any
    // other, Return and the Ctrl+C/V/X/Z characters among them, is dropped.
    bHandled = IsAllowed(static_cast<wchar_t>(wParam)) ? FALSE : TRUE;
    return 0;
}

LRESULT CFdtPackedAsciiControl::OnPaste(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&)
{
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT) || !::OpenClipboard(m_hWnd))
        return 0;
    bool allowed = false;
    try {
        HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        const auto* text = data ? static_cast<const wchar_t*>(::GlobalLock(data)) : nullptr;
        // Text that cannot be read cannot be checked: it is not pasted.
        if (text) {
            // GlobalSize counts bytes and can exceed the text, so the length stops at the
            // terminator or the block's end: 10 bytes give at most 5 characters.
            std::wstring pasted(text, ::wcsnlen(text, ::GlobalSize(data) / sizeof(wchar_t)));
            ::GlobalUnlock(data);
            allowed = true;
            for (wchar_t c : pasted)
                allowed = allowed && IsAllowed(c);
        }
    } catch (...) {
        allowed = false;
    }
    ::CloseClipboard();
    // The clipboard is closed by now because the edit window opens it itself to paste. One refused
    // character, such as a tab, stops the whole text.
    if (allowed)
        DefWindowProc(uMsg, wParam, lParam);
    return 0;
}

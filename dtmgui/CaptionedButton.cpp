/*
 * Pairs a button window with a static caption window and switches between them: enabled, the box
 * shows its own text; disabled, the box is blanked and the caption shows the text. No separate
 * flag records the state; IsButtonEnabled derives it from the two windows. The text is kept in the
 * object because disabling erases it from the box.
 */
#include "CaptionedButton.h"

#include "FdtControlBase.h"

// The window sends its messages to this object, so it has to be gone before the object is.
CCaptionedButton::~CCaptionedButton() { DestroyButton(); }

bool CCaptionedButton::CreateButton(HWND parent, const RECT& box, const RECT& caption, DWORD style, const _bstr_t& text)
{
    m_text = text;
    const wchar_t* chars = text.length() ? static_cast<const wchar_t*>(text) : L"";
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // On failure no caption has been made yet, while a missing caption further down does not fail
    // the creation.
    if (!Create(parent, box, chars, style))
        return false;
    SetFont(font, FALSE);
    m_caption = ::CreateWindowExW(0, L"Static", chars, WS_CHILD | SS_NOTIFY, caption.left, caption.top, caption.right - caption.left,
                                  caption.bottom - caption.top, parent, nullptr, nullptr, nullptr);
    if (m_caption)
        ::SendMessageW(m_caption, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return true;
}

void CCaptionedButton::DestroyButton()
{
    // Destroying the parent takes its children along, so either window may already be gone here.
    if (::IsWindow(m_caption))
        ::DestroyWindow(m_caption);
    m_caption = nullptr;
    if (IsWindow())
        DestroyWindow();
}

bool CCaptionedButton::IsButtonEnabled() const { return IsWindowEnabled() && !::IsWindowVisible(m_caption); }

void CCaptionedButton::SetButtonEnabled(bool enabled)
{
    if (!IsWindow() || enabled == IsButtonEnabled())
        return;
    if (enabled) {
        CFdtControlBase::SetWindowTextOf(m_hWnd, m_text);
        CFdtControlBase::SetWindowTextOf(m_caption, m_text);
        EnableWindow(TRUE);
        ::ShowWindow(m_caption, SW_HIDE);
    } else {
        // Asked before disabling, since that can itself take the focus away from the box.
        bool hadFocus = ::GetFocus() == m_hWnd;
        EnableWindow(FALSE);
        ::SetWindowTextW(m_hWnd, L"");
        ::ShowWindow(m_caption, SW_SHOW);
        if (hadFocus)
            ::SetFocus(GetParent());
    }
}

void CCaptionedButton::OffsetBy(int dx, int dy)
{
    CFdtControlBase::OffsetWindow(m_hWnd, dx, dy);
    CFdtControlBase::OffsetWindow(m_caption, dx, dy);
}

bool CCaptionedButton::IsChecked() const { return IsWindow() && ::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void CCaptionedButton::SetChecked(bool checked)
{
    if (IsWindow())
        SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The check state is read from the window at the moment of the click and passed to the derived
// class.
LRESULT CCaptionedButton::OnReflectedClick(WORD, WORD, HWND, BOOL&)
{
    OnClicked(IsChecked());
    return 0;
}

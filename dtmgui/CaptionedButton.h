// A radio button or check box of a group field, with a hidden caption
// window that shows its text while it is disabled, so a disabled entry
// reads as plain text beside an empty box instead of greyed.
#pragma once

#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"

class CCaptionedButton : public CWindowImpl<CCaptionedButton, CWindow, CControlWinTraits> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelCaptionedButton", L"Button")

    ~CCaptionedButton() override;

    BEGIN_GUARDED_MSG_MAP(CCaptionedButton)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnReflectedClick)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // The button in `box` with the style, its caption window in `caption`
    // (hidden); both children of the parent, in the GUI font.
    bool CreateButton(HWND parent, const RECT& box, const RECT& caption, DWORD style, const _bstr_t& text);
    void DestroyButton();
    // Enabled: the box enabled with its text, the caption hidden; disabled:
    // the box disabled without text, the caption shown (a box that had the
    // focus hands it to its parent). Only a change is applied.
    void SetButtonEnabled(bool enabled);
    bool IsButtonEnabled() const;
    void OffsetBy(int dx, int dy);
    HWND GetCaptionWindow() const { return m_caption; }
    _bstr_t GetText() const { return m_text; }
    bool IsChecked() const;
    void SetChecked(bool checked);

protected:
    CCaptionedButton() : m_text(L"") {}
    // The box was clicked; `checked` is its new state.
    virtual void OnClicked(bool checked) = 0;
    LRESULT OnReflectedClick(WORD code, WORD id, HWND control, BOOL& bHandled);

private:
    HWND m_caption = nullptr;
    _bstr_t m_text;
};

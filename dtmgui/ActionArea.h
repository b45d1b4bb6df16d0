// The bar of action buttons at the bottom of the control: a group growing
// from the right edge, a group growing from the left, a picture or a
// caption at the left, and an optional help icon at the right. A button
// press hands an action event with the button's action id to the
// controller.
#pragma once

#include "AtlButtonBase.h"
#include "ControlTemplates.h"
#include "IActionArea.h"
#include "IInternalUpdateUI.h"
#include "IWindowVisibility.h"

#include "platform/ui/atlui.h"

#include <memory>
#include <vector>

class IUIController;

// One button of the bar.
class _ActionEntry {
public:
    _ActionEntry(HWND window, LONG action, LONG align, std::unique_ptr<CAtlButtonBase> owned)
        : hwnd(window), actionId(action), alignment(align), button(std::move(owned))
    {
    }
    virtual ~_ActionEntry() = default; // destroys the button with its window

    HWND hwnd;
    LONG actionId;
    LONG alignment;
    std::unique_ptr<CAtlButtonBase> button;
};

class CActionArea : public CDialogImpl<CActionArea>, public IInternalUpdateUI, public IActionArea, public IWindowVisibility {
public:
    enum { IDD = controltemplates::kActionArea };
    static constexpr int kButtonWidth = 100;
    static constexpr int kButtonHeight = 28;
    static constexpr int kHelpIconId = 45;

    CActionArea();
    ~CActionArea() override;

    BEGIN_MSG_MAP(CActionArea)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_HELP, OnHelp)
        COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_SETCURSOR, OnHelpCursor)
    END_MSG_MAP()

    void SetController(IUIController* controller) { m_controller = controller; }
    int GetHeight() const { return m_height; }
    // The button window of an action; null when there is none.
    HWND GetActionWindow(LONG actionId) const;

    // IActionArea
    void EnableAction(LONG actionId, bool enable) override;
    void EnableAll(bool enable) override;
    bool AddActionAt(LONG actionId, const _bstr_t& caption, LONG alignment, const RECT& rect) override;
    bool AddAction(LONG actionId, const _bstr_t& caption, LONG alignment, bool autoWidth) override;
    bool RemoveAction(LONG actionId) override;
    bool SetImage(const _bstr_t& file) override;
    bool SetText(const _bstr_t& caption, const LOGFONTW& font, COLORREF color) override;
    void RemoveAll() override;
    bool SetActionText(LONG actionId, const _bstr_t& caption) override;
    void ShowHelpButton(bool show) override;

    // IWindowVisibility: stored only; the controller lays the control out.
    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }

    // IInternalUpdateUI: buttons change only through the edit model.
    void OnUpdateUI(LONG, const _bstr_t&) override {}

    HWND HelpIconWindow() const { return m_helpIcon.m_hWnd; }
    RECT LeftPart() const { return m_leftPart; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&)
    {
        Arrange();
        return 0;
    }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnClicked(WORD, WORD, HWND control, BOOL& handled);
    LRESULT OnHelpCursor(UINT, WPARAM, LPARAM, BOOL&);
    void Arrange();
    _ActionEntry* Find(LONG actionId) const;
    void RequestHelp(ULONG contextId);

    std::vector<std::unique_ptr<_ActionEntry>> m_entries;
    bool m_visible = true;
    IUIController* m_controller = nullptr;
    int m_height = 0;
    int m_captionHeight = 0;
    _bstr_t m_caption = L"";
    LOGFONTW m_font{};
    COLORREF m_color = 0xFFFFFF;
    HBITMAP m_picture = nullptr;
    COLORREF m_transparent = 0xFFFFFF;
    int m_leftMode = 0; // 0 nothing, 1 caption, 2 picture
    RECT m_leftPart{0, 0, 0, 0};
    CContainedWindow m_helpIcon;
    bool m_helpShown = false;
};

// The row of small picture buttons below the identification band. Each
// button carries a command id and raises an action event with it; button
// texts are not shown on the buttons but serve as their tooltips.
#pragma once

#include "IInternalUpdateUI.h"
#include "IToolbarArea.h"
#include "IWindowVisibility.h"

#include "platform/ui/atlui.h"

#include <vector>

class ITextResource;
class IUIController;

class CToolbarArea : public CWindowImpl<CToolbarArea>, public IInternalUpdateUI, public IToolbarArea, public IWindowVisibility {
public:
    DECLARE_WND_SUPERCLASS(L"ZelToolbarArea", L"ToolbarWindow32")

    BEGIN_MSG_MAP(CToolbarArea)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(OCM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    END_MSG_MAP()

    CToolbarArea() = default;
    ~CToolbarArea() override;

    // Made by the host as a child of the control window.
    HWND Create(HWND parent, ITextResource* texts);
    void SetController(IUIController* controller) { m_controller = controller; }
    void SetTextResource(ITextResource* texts) { m_texts = texts; }
    int GetHeight() const { return m_height; }

    // IToolbarArea
    void AddIconButton(UINT commandId, HICON icon, LONG type, const _bstr_t& text) override;
    void AddResourceButton(UINT commandId, UINT bitmapId, LONG type, const _bstr_t& text) override;
    void AddFileButton(UINT commandId, const _bstr_t& file, LONG type, const _bstr_t& text) override;
    void DeleteButton(UINT commandId) override;
    void EnableButton(UINT commandId, bool enable) override;
    void AddSeparator() override;
    LRESULT GetTooltipText(UINT commandId, NMTTDISPINFOW* request) override;

    // IWindowVisibility
    void SetVisible(bool visible) override { m_visible = visible; }
    bool IsVisible() const override { return m_visible; }

    // IInternalUpdateUI: the toolbar takes no updates.
    void OnUpdateUI(LONG, const _bstr_t&) override {}

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; } // the host places the bar
    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM, BOOL&);
    void AddBitmapButton(UINT commandId, HBITMAP bitmap, LONG type, const _bstr_t& text);
    void AddButton(UINT commandId, int image, LONG type, const _bstr_t& text);

    IUIController* m_controller = nullptr;
    ITextResource* m_texts = nullptr;
    HIMAGELIST m_images = nullptr;
    std::vector<HBITMAP> m_bitmaps;
    std::wstring m_tooltip;
    int m_height = 0;
    bool m_visible = true;
};

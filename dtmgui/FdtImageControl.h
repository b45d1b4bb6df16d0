// A picture on a page, from a file or from the module's bitmaps, its
// background colour (the top-left pixel's) shown in the dialog colour; a
// click can raise an action event.
#pragma once

#include "FdtControlBase.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"

class CFdtImageControl : public CWindowImpl<CFdtImageControl, CWindow, CControlWinTraits>, public CFdtControlBase {
public:
    DECLARE_WND_SUPERCLASS(L"ZelFdtImage", L"Static")

    CFdtImageControl(ULONG controlId, IApplicationView* view, IUIController* controller);
    ~CFdtImageControl() override;

    BEGIN_GUARDED_MSG_MAP(CFdtImageControl)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    END_MSG_MAP()

    void Create() override;
    void DestroyControl() override;
    void SetLabel(const _bstr_t& label) override;
    _bstr_t GetControlType() override { return L"FdtImageControl"; }
    // Every failure ends the update silently, the steps before it kept.
    void Update(IXMLDOMNode* controlData) override;
    void UpdateReadOnlyState() override;

    // Either 0 loads the picture at its own size.
    void SetSize(int width, int height);
    // A path without ":" is taken relative to the module's folder; an empty
    // one selects the module's bitmap resource instead.
    void SetImagePath(const _bstr_t& path);
    void SetResourceId(WORD resourceId);
    void SetActionId(LONG actionId) { m_actionId = actionId; }
    // Loads the picture; false (nothing changed) when it cannot be loaded.
    bool Load();
    bool HasImage() const { return m_displayBitmap != nullptr; }
    HBITMAP GetDisplayBitmap() const { return m_displayBitmap; }
    COLORREF GetTransparentColor() const { return m_transparentColor; }
    _bstr_t GetImagePath() const { return m_imagePath; }

protected:
    std::vector<HWND> BoundingWindows() override { return {m_hWnd}; }
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

private:
    void ShowDisplayBitmap();

    _bstr_t m_imagePath;
    bool m_fromFile = true;
    WORD m_resourceId = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_defaultSize = true;
    LONG m_actionId = -1;
    HBITMAP m_loadedBitmap = nullptr;
    HBITMAP m_displayBitmap = nullptr;
    COLORREF m_transparentColor = RGB(0xFF, 0xFF, 0xFF);
};

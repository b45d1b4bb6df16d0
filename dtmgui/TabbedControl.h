// The tab control of a tabbed page container: one page per tab, the page of
// the selected tab shown inside the tab frame and the others hidden. It
// owns its pages.
#pragma once

#include "IApplicationView.h"
#include "ITabChangedHandler.h"
#include "UIErrorReporter.h"

#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"

#include <vector>

class CTabbedControl : public CWindowImpl<CTabbedControl> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelTabbedControl", WC_TABCONTROLW)

    explicit CTabbedControl(ITabChangedHandler* handler) : m_handler(handler) {}
    ~CTabbedControl() override;
    CTabbedControl(const CTabbedControl&) = delete;
    CTabbedControl& operator=(const CTabbedControl&) = delete;

    BEGIN_GUARDED_MSG_MAP(CTabbedControl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_WINDOWPOSCHANGED, OnPositionChanged)
        REFLECTED_NOTIFY_CODE_HANDLER(TCN_SELCHANGE, OnSelectionChanged)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // Appends the page (hidden and disabled) under a new last tab; the
    // first page added is selected. False when the tab could not be made.
    bool AddPage(const _bstr_t& caption, IApplicationView* page);
    void SelectPage(int index);
    const std::vector<IApplicationView*>& Pages() const { return m_pages; }
    int GetCurrentIndex() const { return m_currentIndex; }
    IApplicationView* GetCurrentPage() const;
    // The page area inside the tab frame, in the parent's coordinates.
    RECT GetPageRect();
    void PositionPage();

    static constexpr int kInnerMargin = 3;
    static constexpr int kTabBandExtra = 5;

private:
    LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnPositionChanged(UINT, WPARAM, LPARAM, BOOL& handled);
    LRESULT OnSelectionChanged(int, LPNMHDR, BOOL&);

    std::vector<IApplicationView*> m_pages;
    int m_currentIndex = -1;
    HWND m_currentPageWindow = nullptr;
    HFONT m_horizontalFont = nullptr;
    HFONT m_font90 = nullptr;
    HFONT m_font270 = nullptr;
    ITabChangedHandler* m_handler;
};

// The navigation pane as the host makes it when no navigation area was
// supplied: an empty tree window with nothing to select, expand or show.
#pragma once

#include "INavigationArea.h"

class CPlainNavigationArea : public INavigationArea {
public:
    void SetController(IUIController*) override {}
    HWND Create(HWND parent, DWORD style, DWORD exStyle) override;
    HWND GetWindow() const override { return m_window; }
    void Enable(bool enable) override;
    void SelectFirstRootItem() override {}
    void ExpandAll() override {}
    void RefreshViewState(LONG) override {}

private:
    HWND m_window = nullptr;
};

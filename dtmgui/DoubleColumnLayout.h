// Two columns: controls of column 0 on the left, all others on the right,
// with an optional etched line between them.
#pragma once

#include "LayoutManagerBase.h"

#include "platform/ui/winuser.h"

class CDoubleColumnLayout : public CLayoutManagerBase {
public:
    void Arrange() override;
    virtual void SetVerticalDivider(bool divider) { m_divider = divider; }
    virtual bool HasVerticalDivider() { return m_divider; }

    HWND GetDividerWindow() const { return m_dividerWindow; }

    // The right column starts this far right of the widest left control;
    // the divider stands this far left of the right column.
    static constexpr int kColumnGap = 40;
    static constexpr int kDividerOffset = 16;

private:
    HWND m_dividerWindow = nullptr;
    bool m_divider = false;
};

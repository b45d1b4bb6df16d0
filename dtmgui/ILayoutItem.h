// A field control as the layout managers see it: its size and position,
// and where it goes (group, new row, column).
#pragma once

#include "platform/ui/winuser.h"

class ILayoutItem {
public:
    virtual ~ILayoutItem() = default;
    // The bounding rectangle of all the control's windows.
    virtual SIZE GetSize() = 0;
    // Its top-left corner in client coordinates of the view window.
    virtual POINT GetPosition() = 0;
    // Moves every window so that the rectangle starts at (x, y).
    virtual void MoveTo(int x, int y) = 0;
    int GetGroupType() const { return m_groupType; }
    void SetGroupType(int groupType) { m_groupType = groupType; }
    // Called after each MoveTo; nothing to do for the controls here.
    virtual void OnMoved() {}
    bool IsNewRow() const { return m_newRow; }
    void SetNewRow(bool newRow) { m_newRow = newRow; }
    int GetColumn() const { return m_column; }
    void SetColumn(int column) { m_column = column; }
    // The right edge of the arranged page.
    virtual void SetLayoutWidth(int width) = 0;

private:
    int m_groupType = 0;
    bool m_newRow = true;
    int m_column = 0;
};

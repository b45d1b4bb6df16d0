/*
 * Stacks items in two columns in list order, each column with its own running bottom edge. A first
 * pass finds the widest left item, because the right column's position depends on all of them; the
 * second moves the items and tells each one. The divider and the view's scroll size follow last,
 * as both need the final bottoms.
 */
#include "DoubleColumnLayout.h"

#include "IApplicationViewLayout.h"
#include "ILayoutItem.h"
#include "LayoutGap.h"

#include <algorithm>

void CDoubleColumnLayout::Arrange()
{
    int leftWidth = 0;
    for (ILayoutItem* item : m_items)
        if (item->GetColumn() == 0)
            leftWidth = std::max(leftWidth, static_cast<int>(item->GetSize().cx));
    // Left items 100 and 120 wide put the right column at 160 and the divider at 144.
    const int rightX = leftWidth + kColumnGap;
    int width = kLayoutGap, height = kLayoutGap;
    int leftBottom = kLayoutGap, rightBottom = kLayoutGap;
    for (ILayoutItem* item : m_items) {
        // A new row starts both columns below the longer one: bottoms of 50 and 80 both become 80.
        if (item->IsNewRow())
            leftBottom = rightBottom = std::max(leftBottom, rightBottom);
        const SIZE size = item->GetSize();
        if (item->GetColumn() == 0) {
            item->MoveTo(kLayoutGap, leftBottom);
            leftBottom += size.cy + kLayoutGap;
        } else {
            item->MoveTo(rightX, rightBottom);
            rightBottom += size.cy + kLayoutGap;
            width = std::max(width, rightX + static_cast<int>(size.cx));
        }
        // Called after MoveTo, so the item can act on its new position.
        item->OnMoved();
        height = std::max({height, leftBottom, rightBottom});
    }
    if (m_divider && m_view) {
        // A second arrangement replaces the line instead of adding one.
        if (IsWindow(m_dividerWindow))
            DestroyWindow(m_dividerWindow);
        // The line runs from the top gap to the lower of the two column bottoms, which are known
        // only after the loop.
        m_dividerWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_ETCHEDVERT,
                                          rightX - kDividerOffset, kLayoutGap, 1, std::max(leftBottom, rightBottom) - kLayoutGap,
                                          m_view->GetLayoutWindow(), nullptr, nullptr, nullptr);
    }
    if (m_view)
        m_view->SetScrollSize(SIZE{width, height});
}

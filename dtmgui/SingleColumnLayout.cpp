/*
 * Places the items in one pass, each relative to where the previous one ended up, then gives them
 * all the common width and reports the total extent to the view.
 */
#include "SingleColumnLayout.h"

#include "IApplicationViewLayout.h"
#include "ILayoutItem.h"
#include "LayoutGap.h"

#include <algorithm>

void CSingleColumnLayout::Arrange()
{
    int width = kLayoutGap, height = kLayoutGap;
    int previousLeft = 0, previousTop = 0, previousWidth = 0, rowHeight = 0;
    int group = 0;
    bool inGroup = false;
    for (ILayoutItem* item : m_items) {
        const int type = item->GetGroupType();
        const SIZE size = item->GetSize();
        // An ungrouped item ends the run: types 2, 0, 2 make three rows, because inGroup is false
        // when the second 2 arrives.
        const bool sameRow = type != 0 && type == group && inGroup;
        int x = kLayoutGap, y = previousTop + rowHeight + kLayoutGap;
        if (sameRow) {
            x = previousLeft + previousWidth + kLayoutGap;
            y = previousTop;
        } else if (type != 0) {
            group = type;
            inGroup = true;
        } else {
            inGroup = false;
        }
        // A row of its own counts its width from the left gap.
        width = std::max(width, type == 0 ? size.cx + kLayoutGap : x + size.cx);
        height = std::max(height, y + size.cy);
        item->MoveTo(x, y);
        item->OnMoved();
        // Read back after OnMoved, so the next item follows the space this one really takes.
        const POINT placed = item->GetPosition();
        const SIZE placedSize = item->GetSize();
        previousLeft = placed.x;
        previousTop = placed.y;
        previousWidth = placedSize.cx;
        // The tallest item sets the row height: 20 beside 30 counts as 30.
        rowHeight = sameRow ? std::max(rowHeight, static_cast<int>(placedSize.cy)) : static_cast<int>(placedSize.cy);
    }
    for (ILayoutItem* item : m_items)
        item->SetLayoutWidth(width);
    if (m_view)
        m_view->SetScrollSize(SIZE{width, height});
}

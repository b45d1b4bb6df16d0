/*
 * Reports the farthest right and bottom edges of the items as the scroll size: an item at x 10,
 * 200 wide, needs 210.
 */
#include "DummyLayout.h"

#include "IApplicationViewLayout.h"
#include "ILayoutItem.h"

#include <algorithm>

void CDummyLayout::Arrange()
{
    for (ILayoutItem* item : m_items) {
        const POINT at = item->GetPosition();
        const SIZE size = item->GetSize();
        m_width = std::max(m_width, static_cast<int>(at.x + size.cx));
        m_height = std::max(m_height, static_cast<int>(at.y + size.cy));
    }
    if (m_view)
        m_view->SetScrollSize(SIZE{m_width, m_height});
}

/*
 * Passes a posted message's wParam to the owner as the announcement kind.
 */
#include "FakeDtmWindow.h"

#include "FakeDtmObject.h"

LRESULT CFakeDtmWindow::OnAnnounce(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    m_owner->Announce(wParam);
    return 0;
}

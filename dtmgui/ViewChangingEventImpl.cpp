/*
 * Permission starts as true; Accept passes the event to OnViewChanging, where SetAllow can
 * withdraw it.
 */
#include "ViewChangingEventImpl.h"

#include "IUIEventCallback.h"

CViewChangingEventImpl::CViewChangingEventImpl(LONG oldViewId, LONG newViewId)
    : m_oldViewId(oldViewId), m_newViewId(newViewId)
{
}

bool CViewChangingEventImpl::Accept(IUIEventCallback& callback) { return callback.OnViewChanging(*this); }

/*
 * Accept double-dispatches to OnViewActivated and returns the callback's answer unchanged.
 */
#include "ViewActivatedEventImpl.h"

#include "IUIEventCallback.h"

CViewActivatedEventImpl::CViewActivatedEventImpl(LONG viewId)
    : m_viewId(viewId)
{
}

bool CViewActivatedEventImpl::Accept(IUIEventCallback& callback) { return callback.OnViewActivated(*this); }

/*
 * Accept routes the stored view id to OnViewRequest and returns the callback's answer.
 */
#include "ViewRequestEventImpl.h"

#include "IUIEventCallback.h"

CViewRequestEventImpl::CViewRequestEventImpl(LONG viewId)
    : m_viewId(viewId)
{
}

bool CViewRequestEventImpl::Accept(IUIEventCallback& callback) { return callback.OnViewRequest(*this); }

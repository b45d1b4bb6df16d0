/*
 * Hands a pane click to the callback's OnStatusAreaEvent and returns its result.
 */
#include "StatusAreaEventImpl.h"

#include "IUIEventCallback.h"

CStatusAreaEventImpl::CStatusAreaEventImpl(LONG paneNumber)
    : m_paneNumber(paneNumber)
{
}

bool CStatusAreaEventImpl::Accept(IUIEventCallback& callback) { return callback.OnStatusAreaEvent(*this); }

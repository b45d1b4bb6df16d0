/*
 * Carries one action id, with empty text at first, to the callback's OnAction.
 */
#include "ActionEventImpl.h"

#include "IUIEventCallback.h"

CActionEventImpl::CActionEventImpl(LONG actionId)
    : m_actionId(actionId), m_text(L"")
{
}

bool CActionEventImpl::Accept(IUIEventCallback& callback) { return callback.OnAction(*this); }

/*
 * Carries the values of one option pick and hands itself to the callback's OnOptionSet, whose
 * result Accept returns unchanged.
 */
#include "OptionSetEventImpl.h"

#include "IUIEventCallback.h"

COptionSetEventImpl::COptionSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, const CChoice& selectedChoice, bool showDataSetIcon)
    : m_viewId(viewId), m_controlId(controlId), m_tag(tag), m_selectedChoice(selectedChoice), m_showDataSetIcon(showDataSetIcon)
{
}

bool COptionSetEventImpl::Accept(IUIEventCallback& callback) { return callback.OnOptionSet(*this); }

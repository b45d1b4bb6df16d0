/*
 * Keeps the values of one bit change from construction on and hands itself to OnBitEnumSet, whose
 * result Accept returns.
 */
#include "BitEnumSetEventImpl.h"

#include "IUIEventCallback.h"

CBitEnumSetEventImpl::CBitEnumSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, ULONG value, bool valid, bool showDataSetIcon)
    : m_viewId(viewId), m_controlId(controlId), m_tag(tag), m_value(value), m_valid(valid), m_showDataSetIcon(showDataSetIcon)
{
}

bool CBitEnumSetEventImpl::Accept(IUIEventCallback& callback) { return callback.OnBitEnumSet(*this); }

/*
 * Stores the values of one text commit and, through Accept, hands itself to the callback's
 * OnTextDataSet, whose result it returns.
 */
#include "TextDataSetEventImpl.h"

#include "IUIEventCallback.h"

CTextDataSetEventImpl::CTextDataSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, const _bstr_t& value, bool valid, bool showDataSetIcon)
    : m_viewId(viewId), m_controlId(controlId), m_tag(tag), m_value(value), m_valid(valid), m_showDataSetIcon(showDataSetIcon)
{
}

bool CTextDataSetEventImpl::Accept(IUIEventCallback& callback) { return callback.OnTextDataSet(*this); }

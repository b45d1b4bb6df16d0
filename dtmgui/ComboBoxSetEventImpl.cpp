/*
 * Stores the values of one combo-box selection and passes itself to the callback through Accept,
 * so the receiver gets the typed event without a cast.
 */
#include "ComboBoxSetEventImpl.h"

#include "IUIEventCallback.h"

CComboBoxSetEventImpl::CComboBoxSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, const CChoice& selectedChoice, LONG selectedIndex, bool showDataSetIcon,
                                             bool stepped)
    : m_viewId(viewId), m_controlId(controlId), m_selectedIndex(selectedIndex), m_tag(tag), m_selectedChoice(selectedChoice),
      m_showDataSetIcon(showDataSetIcon), m_stepped(stepped)
{
}

// The callback's answer is returned unchanged.
bool CComboBoxSetEventImpl::Accept(IUIEventCallback& callback) { return callback.OnComboBoxSet(*this); }

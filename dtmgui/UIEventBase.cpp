/*
 * Keeps an event's refusal state and shows its stored message only while refused.
 */
#include "UIEventBase.h"

CUIEventBase::CUIEventBase(LONG kind) : m_kind(kind), m_message(L"") {}

void CUIEventBase::Reject(const _bstr_t& message)
{
    m_rejected = true;
    m_message = message;
}

_bstr_t CUIEventBase::GetMessage() const { return m_rejected ? m_message : _bstr_t(L""); }

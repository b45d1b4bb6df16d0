/*
 * Decides whether a DTM function is usable and resolves its texts. IsEnabled tests the enabled
 * flag, then the phase list, then the availability, and only the last may need the DTM state from
 * the status object.
 */
#include "FunctionBase.h"

#include "DTMStateMachine.h"
#include "IDTMStatus.h"
#include "LanguageSupport.h"

#include "platform/com/comerror.h"

#include <algorithm>

namespace {

_bstr_t TextOrKey(const _bstr_t& value)
{
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    return language->HasText(value) ? language->GetText(value) : value;
}

} // namespace

CFunctionBase::CFunctionBase(LONG id)
    : m_id(id),
      m_checked(false),
      m_visible(true),
      m_enabled(true),
      m_status(nullptr),
      m_availability(AvailableAlways),
      m_label(L""),
      m_labelSet(false),
      m_name(L""),
      m_nameSet(false)
{
}

CFunctionBase::~CFunctionBase() = default;

bool CFunctionBase::IsEnabled(LONG phase)
{
    if (!m_enabled)
        return false;
    // Phase 0 matches any list. With phases {2, 3}, 0 and 2 pass while 4 does not.
    const bool phaseMatches = phase == 0 || m_phases.empty() || std::find(m_phases.begin(), m_phases.end(), phase) != m_phases.end();
    if (!phaseMatches)
        return false;
    switch (m_availability) {
    case AvailableOnline:
        return IsOnline();
    case AvailableOffline:
        return IsOffline();
    default:
        return true;
    }
}

_bstr_t CFunctionBase::GetLabel() { return TextOrKey(m_label); }

_bstr_t CFunctionBase::GetName() { return TextOrKey(m_name); }

void CFunctionBase::SetLabel(const _bstr_t& label)
{
    m_label = label;
    // Set even for an empty text, so HasLabel tells whether a label was given, not whether it has
    // content.
    m_labelSet = true;
}

bool CFunctionBase::IsOnline()
{
    // Raises a COM error instead of returning, so SetStatus must come before any online or offline
    // query.
    if (!m_status)
        _com_issue_error(E_POINTER);
    return CDTMStateMachine::IsCommunicationState(m_status->GetState());
}

/*
 * Ties a function to its control through the UI manager, which both opens the control and tells
 * whether it is open.
 */
#include "FunctionActiveX.h"

#include "IDTMNotification.h"
#include "UIManager.h"

CFunctionActiveX::CFunctionActiveX(LONG id, const _bstr_t& progId, CUIManager* uiManager)
    : CFunctionBase(id), m_progId(progId), m_uiManager(uiManager)
{
}

CFunctionActiveX::~CFunctionActiveX() = default;

bool CFunctionActiveX::IsEnabled(LONG phase)
{
    if (!CFunctionBase::IsEnabled(phase))
        return false;
    // Without a UI manager no control counts as open, and the base's answer stands.
    return !(m_uiManager && m_uiManager->IsControlOpen(m_progId, m_id));
}

_bstr_t CFunctionActiveX::GetProgId() { return _bstr_t(m_progId.str().c_str()); }

void CFunctionActiveX::Execute(const _bstr_t& invokeId, IDTMNotification* sink)
{
    const bool opened = m_uiManager && m_uiManager->OpenUserInterface(this);
    // Failure is signalled too, including when there is no UI manager.
    if (sink)
        sink->SignalFunctionFinished(invokeId, opened);
}

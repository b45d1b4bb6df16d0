/*
 * Reacts to state changes reported by the state tracker and passes them on by two routes. The
 * frame is told through IDtmEvents or IDtmEvents2, depending on its FDT version, with the second
 * taking an XML document built from a template. The controls are told through the UI manager with
 * a short DTMInfo text. Initialize must run before a state change arrives, because OnStateChanged
 * uses the status pointer unchecked.
 */
#include "OnlineStateObserver.h"

#include "BaseException.h"
#include "Conversions.h"
#include "DTMStateMachine.h"
#include "ExceptionLogging.h"
#include "IContainerServices.h"
#include "IDTMStatus.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"
#include "Logger.h"
#include "StateTracker.h"
#include "UIManager.h"

#include "platform/fdt/fdtframe.h"

namespace {

const wchar_t* const kTransitionTemplate =
    L"<FDT xmlns='x-schema:DTMStateSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' >\t<DtmStateTransition>\t\t"
    L"<PreviousState fdt:dtmStateMachine='' />\t\t<CurrentState fdt:dtmStateMachine='' /></DtmStateTransition></FDT>";

constexpr LONG kStateNotification = 1;

} // namespace

void COnlineStateObserver::Initialize(CStateTracker* tracker, IContainerServices* containerServices, IDTMStatus* status,
                                      CUIManager* controls)
{
    m_tracker = tracker;
    m_containerServices = containerServices;
    m_status = status;
    m_controls = controls;
    // Position i here matches m_triggers[i], and both loops rely on the count of five; another
    // state needs a larger array in the class as well.
    const EDTMState states[5] = {DTM_STATE_ONLINE, DTM_STATE_COMMUNICATION_SET, DTM_STATE_GOING_OFFLINE, DTM_STATE_GOING_ONLINE,
                                 DTM_STATE_CONFIGURED};
    for (int i = 0; i < 5; ++i)
        m_triggers[i] = m_tracker->AddTrigger(states[i], this);
}

void COnlineStateObserver::Terminate()
{
    // Without an earlier Initialize there is no tracker and nothing to remove.
    if (!m_tracker)
        return;
    for (DWORD& id : m_triggers) {
        m_tracker->RemoveTrigger(id);
        id = 0;
    }
}

_bstr_t COnlineStateObserver::Tag() { return m_status ? m_status->GetTag() : _bstr_t(); }

void COnlineStateObserver::LogFailure(const _bstr_t& operation, HRESULT hr)
{
    CLogger::GetInstance()->Log(1, Tag(), operation, L"Failed!",
                                CConversions::from_long(hr));
}

void COnlineStateObserver::OnStateChanged(EDTMState previous, EDTMState state, const _bstr_t& reason)
{
    // Entering or leaving Configured is not reported to the frame. A version below 1.2 matches
    // neither branch, so such a frame hears nothing either.
    if (previous != DTM_STATE_CONFIGURED && state != DTM_STATE_CONFIGURED) {
        LONG version = m_status->GetFdtVersion();
        if (version >= FDT_VERSION_1_2_1)
            UseIDtmEvents2(previous, state, reason);
        else if (version == FDT_VERSION_1_2)
            UseIDtmEvents(previous, state);
    }
    // A reason turns CommunicationSet into an abort: with one, the controls read state='Aborted';
    // without one, they read the state machine's own name for CommunicationSet. For other states
    // the reason has no influence on this text.
    _bstr_t text = state == DTM_STATE_COMMUNICATION_SET && reason.length() != 0
                       ? _bstr_t(L"<DTMInfo state='Aborted' />")
                       : _bstr_t(L"<DTMInfo state='") + CDTMStateMachine::GetStateName(state) + L"' />";
    if (m_controls)
        m_controls->NotifyAll(kStateNotification, text);
}

void COnlineStateObserver::UseIDtmEvents(EDTMState previous, EDTMState state)
{
    // This interface carries just a flag, so intermediate steps are dropped: Online to
    // GoingOffline returns here, and the following GoingOffline to CommunicationSet reports false.
    // GoingOnline to CommunicationSet, a failed attempt to connect, reports nothing.
    bool online;
    if ((previous == DTM_STATE_GOING_OFFLINE || previous == DTM_STATE_ONLINE) && state == DTM_STATE_COMMUNICATION_SET)
        online = false;
    else if (previous == DTM_STATE_GOING_ONLINE && state == DTM_STATE_ONLINE)
        online = true;
    else
        return;
    try {
        // Starting from E_FAIL makes a missing container or a missing event interface end in the
        // same log entry as a failed call.
        HRESULT hr = E_FAIL;
        CComPtr<IFdtContainer> container = m_containerServices->GetFdtContainer();
        CComPtr<IDtmEvents> events;
        if (container && SUCCEEDED(container.QueryInterface(&events)) && events)
            hr = events->OnOnlineStateChanged(m_status->GetSystemTag(), online ? VARIANT_TRUE : VARIANT_FALSE);
        if (FAILED(hr))
            LogFailure(ZEL_LOCATION(), hr);
    } catch (...) {
        LogCaughtException(Tag(), ZEL_LOCATION());
    }
}

void COnlineStateObserver::UseIDtmEvents2(EDTMState previous, EDTMState state, const _bstr_t& reason)
{
    try {
        HRESULT hr = E_FAIL;
        CComPtr<IFdtContainer> container = m_containerServices->GetFdtContainer();
        CComPtr<IDtmEvents2> events;
        // The document is built only once the interface is there; an exception while building it
        // ends in the catch below, and the frame is not called.
        if (container && SUCCEEDED(container.QueryInterface(&events)) && events)
            hr = events->OnStateChanged(m_status->GetSystemTag(), MakeTransitionDocument(previous, state, reason));
        if (FAILED(hr))
            LogFailure(ZEL_LOCATION(), hr);
    } catch (...) {
        LogCaughtException(Tag(), ZEL_LOCATION());
    }
}

_bstr_t COnlineStateObserver::MakeTransitionDocument(EDTMState previous, EDTMState state, const _bstr_t& reason)
{
    IXMLDOMNodePtr error;
    if (reason.length() != 0) {
        // The reason is optional detail. If it cannot be parsed, the failure is logged, error
        // stays null and the transition is still reported without it.
        try {
            IXMLDOMDocument2Ptr errorDocument = CXMLLoader::GetInstance()->LoadFromString(reason, false, CNullNamespaceManager::Instance());
            error = errorDocument->selectSingleNode(L"//fdt:CommunicationError");
        } catch (...) {
            LogCaughtException(Tag(), ZEL_LOCATION());
        }
    }
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(kTransitionTemplate, false, CNullNamespaceManager::Instance());
    if (error)
        CXMLUtilities::AppendChildAt(document, L"//DtmStateTransition", error, true, false);
    CXMLUtilities::SetNodeValue(document, L"//PreviousState/@fdt:dtmStateMachine", GetFdtStateName(previous));
    CXMLUtilities::SetNodeValue(document, L"//CurrentState/@fdt:dtmStateMachine", GetFdtStateName(state));
    if (!document)
        _com_issue_error(E_POINTER);
    _bstr_t xml = document->Getxml();
    CLogger::GetInstance()->Log(5, Tag(), ZEL_LOCATION(),
                                xml, _bstr_t());
    return xml;
}

// These names go into the frame's document and differ from those of CDTMStateMachine used for the
// controls. Configured needs no name here, since OnStateChanged filters it out beforehand.
_bstr_t COnlineStateObserver::GetFdtStateName(LONG state)
{
    switch (state) {
    case DTM_STATE_GOING_OFFLINE: return L"goingOffline";
    case DTM_STATE_ONLINE: return L"online";
    case DTM_STATE_GOING_ONLINE: return L"goingOnline";
    case DTM_STATE_COMMUNICATION_SET: return L"communicationSet";
    default: return L"";
    }
}

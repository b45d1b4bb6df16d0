/*
 * Keeps the list of a DTM's open ActiveX controls, delivers notifications to them through a worker
 * queue and asks the container to open and close them. NotifyAll and NotifyControl queue one
 * notification per control, addressed by its cookie in the global interface table, and the worker
 * executes it in HandleNotification. m_lock guards the list, which is why calls to the container
 * and the waits for the queue in UnregisterControl and CloseAll happen outside it. Initialize must
 * come before notifications can be delivered; Shutdown ends delivery, and the destructor releases
 * records that are still left.
 */
#include "UIManager.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "CloseActiveXRequestFunctionObject.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "FdtCommonNamespaceManager.h"
#include "GIT.h"
#include "IContainerServices.h"
#include "IDTMNotification.h"
#include "IFunction.h"
#include "InvokeDecoupler.h"
#include "Logger.h"
#include "PredicateRemoveNotification.h"
#include "PumpMessages.h"
#include "StringUtilities.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/waitable.h"

#include <vector>

namespace {

// How long the frame's thread waits for controls to go, at most.
const DWORD kCloseWaitMilliseconds = 100;


} // namespace

// The function id 0 is a placeholder that OpenUserInterface overwrites in its own copy of the
// document.
const wchar_t* const CUIManager::kFunctionCallTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml' "
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:ops='xschema:FDTOperationPhaseSchema.xml' >"
    L"<FDTFunctionCall func:functionId='0' /></FDT>";

CUIManager::CUIManager()
    : m_container(nullptr),
      m_notification(nullptr),
      m_queue(true, Threading::CWorkerQueue<CUIManager, _Notification>::kSingleThreaded),
      m_closing(false)
{
}

CUIManager::~CUIManager()
{
    // The queue stops first, so no delivery is using a cookie when the remaining ones are revoked
    // below.
    StopQueue();
    CAutoLock lock(m_lock);
    for (_RegisteredUserControl* control : m_controls) {
        CGIT::GetInstance().RevokeInterface(control->m_cookie);
        delete control;
    }
    m_controls.clear();
}

// Both pointers are set before the worker starts. They are not released by this class, so the
// objects must outlive its use of them; either may be null, and the methods that use them check
// for that.
void CUIManager::Initialize(IContainerServices* container, IDTMNotification* notification)
{
    m_container = container;
    m_notification = notification;
    m_queue.Start(this, &CUIManager::HandleNotification);
}

void CUIManager::HandleNotification(_Notification* notification)
{
    try {
        notification->Execute();
    } catch (...) {
        // An exception ends only this delivery; it is logged here and does not reach the queue's
        // worker.
        LogCaughtException(L"", FormatLocation(L"", L"UIManager", __LINE__));
    }
}

// The stop waits for the worker; a delivery in progress may need this very
// thread (a control of the frame's thread), so the wait serves its messages.
void CUIManager::StopQueue() { m_queue.Stop(true); }

bool CUIManager::HasRegisteredControls()
{
    CAutoLock lock(m_lock);
    return !m_controls.empty();
}

void CUIManager::RegisterControl(const _bstr_t& identity, const _bstr_t& closeKey, IDtmActiveXControl* control)
{
    auto* record = new _RegisteredUserControl();
    try {
        record->Initialize(identity, closeKey, control);
    } catch (...) {
        // The record is not in the list yet, so it is deleted here and the caller gets the
        // original exception.
        delete record;
        throw;
    }
    {
        CAutoLock lock(m_lock);
        m_controls.push_back(record);
    }
    // Signalled after the lock is released, so the observer's code does not run under it.
    if (m_notification)
        m_notification->SignalFunctionChanged();
}

// Takes the record off the list first, so no new notification can be queued for it, then drops
// those already waiting, and only then destroys it. An unknown key changes nothing.
void CUIManager::UnregisterControl(const _bstr_t& closeKey)
{
    _RegisteredUserControl* found = nullptr;
    {
        CAutoLock lock(m_lock);
        for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
            if (CStringUtilities::Equals((*it)->m_closeKey, closeKey, true)) {
                found = *it;
                m_controls.erase(it);
                break;
            }
        }
    }
    if (!found)
        return;
    RemoveQueuedNotifications(found->m_cookie);
    DestroyControl(found);
    if (!m_closing && m_notification)
        m_notification->SignalFunctionChanged();
}

void CUIManager::DestroyControl(_RegisteredUserControl* control)
{
    try {
        // Copied because the record is gone by the time the closing is reported.
        const _bstr_t closeKey = control->m_closeKey;
        // A delivery in progress is finished (or given time to finish)
        // before the control's table entry disappears.
        m_queue.Pause(true);
        CGIT::GetInstance().RevokeInterface(control->m_cookie);
        delete control;
        m_queue.Continue();
        if (m_notification)
            m_notification->SingalApplicationClosed(closeKey);
        CLogger::GetInstance()->Log(5, L"", ZEL_LOCATION(), L"ActiveX is released", L"");
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
}

void CUIManager::RemoveQueuedNotifications(DWORD cookie)
{
    bool anyLeft = false;
    {
        CAutoLock lock(m_lock);
        anyLeft = !m_controls.empty();
    }
    // With no control left the cookie is replaced by 0, the value Shutdown passes too.
    PredicateRemoveNotification predicate(anyLeft ? cookie : 0);
    m_queue.RemoveIf(predicate);
}

// Identity "A" and function 5 give "A.5=FunctionId". A control whose identity ends in
// "=FunctionId" is compared with that text, any other with plain "A". The lock is released on
// return, so a caller that uses the record, as NotifyControl does, must hold m_lock itself.
_RegisteredUserControl* CUIManager::FindControl(const _bstr_t& identity, LONG functionId)
{
    try {
        CAutoLock lock(m_lock);
        const _bstr_t functionIdentity = identity + L"." + CConversions::from_int(functionId) + L"=FunctionId";
        for (_RegisteredUserControl* control : m_controls) {
            const bool forFunction = CStringUtilities::EndsWith(control->m_identity, L"=FunctionId");
            if (control->m_identity.str() == (forFunction ? functionIdentity : identity).str())
                return control;
        }
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
    return nullptr;
}

bool CUIManager::IsControlOpen(const _bstr_t& identity, LONG functionId) { return FindControl(identity, functionId) != nullptr; }

void CUIManager::NotifyAll(LONG kind, const _bstr_t& text)
{
    CAutoLock lock(m_lock);
    // Shutdown sets the flag under the same lock, so nothing is queued once it has done so.
    if (m_closing)
        return;
    for (_RegisteredUserControl* control : m_controls) {
        auto* notification = new _Notification(control->m_cookie, text, kind);
        // A refused notification still belongs to this method and is deleted here.
        if (!m_queue.Push(notification))
            delete notification;
    }
}

void CUIManager::NotifyControl(const _bstr_t& identity, LONG kind, const _bstr_t& text)
{
    CAutoLock lock(m_lock);
    if (m_closing)
        return;
    // FindControl takes m_lock again on this thread, so the lock must allow nested entry.
    if (_RegisteredUserControl* control = FindControl(identity, -1)) {
        auto* notification = new _Notification(control->m_cookie, text, kind);
        if (!m_queue.Push(notification))
            delete notification;
    }
}

bool CUIManager::OpenUserInterface(IFunction* function)
{
    if (!m_container)
        return false;
    try {
        // Raised inside the try block, so a null function is logged and answered with false
        // instead of reaching the caller.
        if (!function)
            _com_issue_error(E_POINTER);
        IXMLDOMDocument2Ptr document =
            CXMLLoader::GetInstance()->LoadFromString(kFunctionCallTemplate, false, CFdtCommonNamespaceManager::Instance());
        CXMLUtilities::SetAttributeValue(document, L"//FDTFunctionCall", L"func:functionId", CConversions::from_long(function->GetId()));
        return m_container->OpenActiveXRequest(document->Getxml());
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
    return false;
}

bool CUIManager::PostCloseRequest(const _bstr_t& closeKey)
{
    if (!m_container)
        return false;
    auto* request = new _CloseActiveXRequestFunctionObject(closeKey, m_container);
    CInvokeDecoupler decoupler;
    // Only a refused request is deleted here; an accepted one is left to the decoupler.
    if (!decoupler.Invoke(request)) {
        delete request;
        return false;
    }
    return true;
}

void CUIManager::CloseAll()
{
    if (!HasRegisteredControls()) {
        CLogger::GetInstance()->Log(5, L"", ZEL_LOCATION(), L"No ActiveX control is left open!", L"");
        return;
    }
    // The keys are copied because closing a control can lead to UnregisterControl, which changes
    // the list.
    std::vector<_bstr_t> keys;
    {
        CAutoLock lock(m_lock);
        for (_RegisteredUserControl* control : m_controls)
            keys.push_back(control->m_closeKey);
    }
    for (const _bstr_t& key : keys)
        if (m_container)
            m_container->CloseActiveXRequest(key, false);
    // Controls the frame closes unregister themselves while this thread
    // serves its messages.
    const DWORD start = GetTickCount();
    // Ends when the last control has unregistered or after slightly more than 100 ms. The unsigned
    // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    while (HasRegisteredControls()) {
        Threading::PumpMessages();
        Sleep(10);
        if (static_cast<DWORD>(GetTickCount() - start) > kCloseWaitMilliseconds)
            break;
    }
}

// The order matters: the flag first stops new notifications, then waiting ones are dropped, the
// controls are closed, and the worker stops last because UnregisterControl still pauses and
// continues the queue. A second call returns at once.
void CUIManager::Shutdown()
{
    {
        CAutoLock lock(m_lock);
        if (m_closing)
            return;
        m_closing = true;
    }
    RemoveQueuedNotifications(0);
    CloseAll();
    StopQueue();
}

/*
 * Runs the FDT communication of a DTM: requests go to the parent's IFdtCommunication, and answers
 * return as events on a separate thread, matched to requests by invoke id. A request method checks
 * under m_stateLock, registers what it awaits an answer to, and calls the parent without that
 * lock. The event handlers take the request from the table and hand it to m_responseBuffer, where
 * ExecuteRequest waits. State changes are only queued under the lock, so code that makes one has
 * to call AnnounceStates after letting the lock go. Initialize comes before any request.
 */
#include "CommunicationProvider.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "CommunicationErrorXml.h"
#include "CommunicationEventsProxy.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "GIT.h"
#include "IDTMStatus.h"
#include "IFdtInterfaceAccess.h"
#include "Logger.h"
#include "Modbus/LoginRegisterMask.h"
#include "NamespaceManager.h"
#include "PumpMessages.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include "platform/com/atlcom.h"
#include "platform/fdt/fdtchannel.h"
#include "platform/kernel/apartment.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/messages.h"
#include "platform/kernel/thread.h"

#include <algorithm>
#include <cwctype>

namespace {

// Communication error kinds of the FDT enumeration.
constexpr int kErrorAbort = 1;
constexpr int kErrorNoConnection = 2;

// A connect answer that carries this reference counts as a failed connect.
const wchar_t* const kNilReference = L"00000000-0000-0000-0000-000000000000";

// The parent information of an FDT 1.2 connect answer: no version known.
const wchar_t* const kZeroParentVersion =
    L"<?xml version='1.0' ?>"
    L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>"
    L"<ParentVersion><dtmInfo:FDTVersion major='0' minor='0' release='0' build='0'/></ParentVersion></FDT>";

// What Open demands of m_communicationReference: connecting needs it empty, disconnecting,
// transactions and sequences need it set, and Abort accepts both.
enum ReferenceCheck { ReferenceNotChecked = 0, ReferenceMustBeEmpty = 1, ReferenceMustBeSet = 2 };


std::wstring Lower(const _bstr_t& text)
{
    // Table keys are lower case, so an id that comes back in another case still finds its request:
    // "AB-1" and "ab-1" share one entry.
    std::wstring lower = text.str();
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    return lower;
}

LONG VersionNumber(IXMLDOMNode* node, const wchar_t* name, bool mayBeEmpty)
{
    _bstr_t text = CXMLUtilities::GetAttributeValue(node, L"", name, true);
    // An optional part that is empty counts as 0; a required part goes to the conversion as it is.
    if (mayBeEmpty && text.length() == 0)
        return 0;
    return static_cast<LONG>(CConversions::to_ulong(text, 10));
}

} // namespace

// The new object is idle. Initialize starts the event thread, and until it has finished, requests
// fail with error 528.
CCommunicationProvider::CCommunicationProvider()
    : m_initialized(false), m_eventThread(nullptr), m_eventThreadId(0), m_requestMutex(false), m_sinkCookie(0),
      m_connectionState(StateDisconnected), m_cacheThreadId(0), m_status(nullptr), m_access(nullptr), m_communicationReference(L""),
      m_readyEvent(false, false), m_responseWaitLimit(kDefaultResponseWaitLimit)
{
}

CCommunicationProvider::~CCommunicationProvider()
{
    // Release leaves the event thread running, so it is ended here, and before the table is
    // emptied, because handlers on that thread take items from it. An exception must not leave the
    // destructor.
    try {
        StopEventThread();
    } catch (...) {
    }
    // A handler that still runs on a thread that did not end in time must
    // not reach this object any more.
    if (m_releaseStatus)
        m_releaseStatus->DetachOwner();
    // The table owns its items through raw pointers. Items already taken out or passed to the
    // response buffer are no longer in it.
    for (auto& entry : m_requests)
        delete entry.second;
}

// --- binding ------------------------------------------------------------------------------------

void CCommunicationProvider::Initialize(IDTMStatus* status, IFdtInterfaceAccess* access)
{
    try {
        if (!status)
            throw CBaseException(ZEL_LOCATION(), 551, L"poDTMStatus == NULL");
        // Without a separate access object, the status object itself is used if it also implements
        // that interface.
        if (!access)
            access = dynamic_cast<IFdtInterfaceAccess*>(status);
        if (!access)
            throw CBaseException(ZEL_LOCATION(), 551, L"");
        {
            CAutoLock lock(m_stateLock);
            m_status = status;
            m_access = access;
        }
        // The flag is set only after the thread and the buffer are ready: a first start that
        // throws leaves requests refused, and events that come earlier are dropped by FromSink.
        StartEventThread();
        m_responseBuffer.SetEnabled(true);
        CAutoLock lock(m_stateLock);
        m_initialized = true;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CCommunicationProvider::Release()
{
    {
        CAutoLock lock(m_stateLock);
        if (!m_initialized)
            return;
        // Cleared before anything else, so a second call returns at once and events that arrive
        // from now on are dropped.
        m_initialized = false;
    }
    try {
        CComPtr<IFdtCommunication> communication;
        _bstr_t document;
        bool abort = false;
        {
            CAutoLock lock(m_stateLock);
            if (m_communicationReference.length()) {
                // The document has to be built here, because SetDisconnected below clears the
                // reference it contains.
                document = BuildAbortDocument(m_communicationReference);
                AbortRequests();
                communication = m_access ? m_access->GetCommunication() : nullptr;
                abort = true;
            }
        }
        if (abort) {
            // The parent is called without the state lock, since it may call back into this
            // object. With no interface to call, the state still goes to disconnected.
            if (communication)
                communication->Abort(document);
            {
                CAutoLock lock(m_stateLock);
                SetDisconnected();
            }
            // This has to happen before m_status is cleared below, as AnnounceStates discards
            // queued changes when there is no status.
            AnnounceStates();
        }
    } catch (...) {
        // A failed abort is only logged, so the cleanup below runs in any case.
        LogCaughtException(Tag(), ZEL_LOCATION());
    }
    m_responseBuffer.SetEnabled(false);
    AbortPendingRequests();
    {
        CAutoLock lock(m_stateLock);
        m_status = nullptr;
        m_access = nullptr;
    }
    EndOptimization();
}

_bstr_t CCommunicationProvider::BuildAbortDocument(const _bstr_t& communicationReference)
{
    std::wstring text = L"<?xml version='1.0' ?>";
    text += L"<FDT>";
    text += L"\t<Abort communicationReference='";
    // The reference stands inside a quoted attribute; an apostrophe in it would otherwise end the
    // value early.
    text += CXMLUtilities::EscapeAttribute(communicationReference.str());
    text += L"' />";
    text += L"</FDT>";
    return _bstr_t(text);
}

bool CCommunicationProvider::IsInitialized()
{
    CAutoLock lock(m_stateLock);
    return m_initialized;
}

_bstr_t CCommunicationProvider::Tag()
{
    // This takes the state lock. Code here that already holds it asks m_status for the tag
    // directly.
    CAutoLock lock(m_stateLock);
    return m_status ? m_status->GetTag() : _bstr_t(L"");
}

void CCommunicationProvider::SetResponseWaitLimit(DWORD milliseconds)
{
    CAutoLock lock(m_stateLock);
    // A wait already in progress keeps its limit, because ExecuteRequest reads the value once at
    // its start.
    m_responseWaitLimit = milliseconds;
}

DWORD CCommunicationProvider::GetResponseWaitLimit()
{
    CAutoLock lock(m_stateLock);
    return m_responseWaitLimit;
}

// --- states -------------------------------------------------------------------------------------

void CCommunicationProvider::ChangeState(LONG connectionState, LONG dtmState, const _bstr_t& text)
{
    // The callers hold m_stateLock. Here the change is only recorded; the DTM hears of it in
    // AnnounceStates.
    m_connectionState = connectionState;
    // Only these two states drop the reference. It stays while disconnecting, so a refused
    // disconnect can go back to connected with the same one.
    if (connectionState == StateDisconnected || connectionState == StateCommunicationLost)
        m_communicationReference = L"";
    if (m_status)
        m_pendingStates.push_back({static_cast<EDTMState>(dtmState), text});
}

void CCommunicationProvider::AnnounceRequestState(const _bstr_t& invokeId)
{
    // A state the DTM refuses ends the request before it is sent.
    try {
        AnnounceStates();
    } catch (...) {
        // The item taken out is destroyed at once, so an answer for this id would find no request.
        TakeRequest(invokeId, false);
        throw;
    }
}

void CCommunicationProvider::AnnounceStates()
{
    // The DTM's state machine tells its observers (and through them the
    // frame) while it holds its own lock; the state lock must not be held
    // then, or a frame that calls back in here would wait for a thread that
    // waits for the frame. Changes go out in the order they were made: one
    // thread announces at a time and takes over those the others queued
    // meanwhile.
    for (;;) {
        {
            std::unique_lock<std::mutex> announcing(m_announceLock, std::try_to_lock);
            if (!announcing.owns_lock())
                return;
            for (;;) {
                PendingState next;
                IDTMStatus* status = nullptr;
                {
                    CAutoLock lock(m_stateLock);
                    if (m_pendingStates.empty())
                        break;
                    // The entry leaves the queue before the DTM is told, so a change that makes
                    // SetState throw is not tried again; later ones stay queued for the next call.
                    next = m_pendingStates.front();
                    m_pendingStates.pop_front();
                    status = m_status;
                }
                if (status)
                    status->SetState(next.state, false, next.reason);
            }
        }
        // A change queued while this thread let go is announced too.
        CAutoLock lock(m_stateLock);
        // Example: thread A finds the queue empty; thread B queues a change but cannot get
        // m_announceLock, which A still holds, and returns. A lets go, sees B's entry here and
        // goes round again. Without this check the entry would wait for some later call.
        if (m_pendingStates.empty())
            return;
    }
}

void CCommunicationProvider::SetConnected() { ChangeState(StateConnected, DTM_STATE_ONLINE, L""); }
void CCommunicationProvider::SetConnecting() { ChangeState(StateConnecting, DTM_STATE_GOING_ONLINE, L""); }
void CCommunicationProvider::SetDisconnecting() { ChangeState(StateDisconnecting, DTM_STATE_GOING_OFFLINE, L""); }
// The DTM gets the same state here as after a lost communication; only the reason text tells the
// two apart.
void CCommunicationProvider::SetDisconnected() { ChangeState(StateDisconnected, DTM_STATE_COMMUNICATION_SET, L""); }

void CCommunicationProvider::SetCommunicationLost(const _bstr_t& text)
{
    _bstr_t reason = text;
    // An empty text is replaced by a "no connection" error document, so the DTM gets a reason in
    // either case.
    if (reason.length() == 0)
        reason = BuildCommunicationErrorXml(kErrorNoConnection, m_status ? m_status->GetTag() : _bstr_t(L""), L"", L"", L"");
    ChangeState(StateCommunicationLost, DTM_STATE_COMMUNICATION_SET, reason);
}

bool CCommunicationProvider::IsOnline()
{
    CAutoLock lock(m_stateLock);
    // This asks for the DTM's own state, not m_connectionState. The two can differ between a
    // change made under the lock and its announcement.
    return m_initialized && m_status && m_status->GetState() == DTM_STATE_ONLINE;
}

_bstr_t CCommunicationProvider::GetCommunicationReference()
{
    CAutoLock lock(m_stateLock);
    return _bstr_t(m_communicationReference.str());
}

SchemaVersion CCommunicationProvider::GetSchemaVersion()
{
    CAutoLock lock(m_stateLock);
    return m_parentVersion;
}

LONG CCommunicationProvider::GetConnectionState()
{
    CAutoLock lock(m_stateLock);
    return m_connectionState;
}

// The request methods here do not take this mutex. It orders only those callers that lock it
// themselves around their requests.
bool CCommunicationProvider::Lock(DWORD milliseconds) { return m_requestMutex.Lock(milliseconds); }

void CCommunicationProvider::Unlock() { m_requestMutex.Unlock(); }

// --- the request table --------------------------------------------------------------------------

void CCommunicationProvider::RegisterRequest(RequestItem* item)
{
    // The table becomes the owner of the item. This lock may be taken while m_stateLock is held,
    // and the methods holding it do not take m_stateLock, which keeps the order of the two fixed.
    CAutoLock lock(m_tableLock);
    // A new id gets a null slot, for which the delete does nothing. A reused id loses its earlier
    // item.
    RequestItem*& slot = m_requests[Lower(item->GetInvokeId())];
    delete slot;
    slot = item;
}

std::unique_ptr<RequestItem> CCommunicationProvider::TakeRequest(const _bstr_t& invokeId, bool copy)
{
    CAutoLock lock(m_tableLock);
    auto it = m_requests.find(Lower(invokeId));
    if (it == m_requests.end())
        return nullptr;
    // A kept request stays in the table for further answers and the caller gets a copy. With copy
    // false even a kept request is removed, and ownership goes to the caller.
    if (copy && it->second->GetKeep())
        return std::make_unique<RequestItem>(*it->second);
    std::unique_ptr<RequestItem> item(it->second);
    m_requests.erase(it);
    return item;
}

bool CCommunicationProvider::IsKept(const _bstr_t& invokeId)
{
    CAutoLock lock(m_tableLock);
    auto it = m_requests.find(Lower(invokeId));
    return it != m_requests.end() && it->second->GetKeep();
}

// Takes back a request that will not be answered and queues the return to the state before it: a
// connect goes back to disconnected, a disconnect to connected, and a transaction changes nothing.
// The callers hold m_stateLock and announce afterwards.
void CCommunicationProvider::CancelRequest(const _bstr_t& invokeId)
{
    std::unique_ptr<RequestItem> item = TakeRequest(invokeId, false);
    // If the answer has already taken the item out, the state is left as that answer set it.
    if (!item || !m_status)
        return;
    EDTMState state = m_status->GetState();
    if (item->GetKind() == RequestItem::KindConnect && state == DTM_STATE_GOING_ONLINE)
        SetDisconnected();
    else if (item->GetKind() == RequestItem::KindDisconnect && state == DTM_STATE_GOING_OFFLINE)
        SetConnected();
}

void CCommunicationProvider::AbortRequests()
{
    std::map<std::wstring, RequestItem*> aborted;
    {
        CAutoLock lock(m_tableLock);
        // The whole table is taken over in one step, so the buffer is filled without holding the
        // table lock and an item cannot also be taken by an answer.
        aborted.swap(m_requests);
    }
    for (auto& entry : aborted) {
        // The mark is set before the item is handed over, because the buffer owns it from then on
        // and a waiting thread may take it.
        entry.second->SetAborted();
        m_responseBuffer.AddResponse(entry.second);
    }
}

void CCommunicationProvider::AbortPendingRequests()
{
    {
        CAutoLock lock(m_tableLock);
        // Unlike AbortRequests, this deletes the items without passing them to a waiter. Release
        // uses it last, once the buffer is disabled.
        for (auto& entry : m_requests)
            delete entry.second;
        m_requests.clear();
    }
    m_responseBuffer.Clear();
}

size_t CCommunicationProvider::GetPendingRequestCount()
{
    CAutoLock lock(m_tableLock);
    return m_requests.size();
}

LONG CCommunicationProvider::ExecuteRequest(const _bstr_t& invokeId, RequestItem& item, DWORD milliseconds)
{
    item.SetInvokeId(invokeId);
    // The caller's item describes what to wait for, so the kind is set to match any sort of
    // request with this id.
    item.SetKind(RequestItem::KindAny);
    // The shorter time wins: a caller that asks for 60000 ms under a limit of 30000 waits at most
    // 30000.
    const LONG result = m_responseBuffer.WaitForResponse(item, std::min(milliseconds, GetResponseWaitLimit()));
    // A kept request stays registered after a timeout, as its answer may be fetched by a later
    // wait. An empty id names no request that could be cancelled.
    if (result == CResponseBuffer::WaitTimeout && invokeId.length() && !IsKept(invokeId)) {
        // The answer may have arrived just after the wait ended. It is dropped, since the caller
        // is told of a timeout and would not collect it.
        m_responseBuffer.RemoveResponse(invokeId);
        {
            CAutoLock lock(m_stateLock);
            CancelRequest(invokeId);
        }
        AnnounceStates();
    }
    return result;
}

// --- requests -----------------------------------------------------------------------------------

CComPtr<IFdtCommunication> CCommunicationProvider::Open(LONG condition, int referenceCheck, const _bstr_t& method, _bstr_t& tag)
{
    // Runs under the caller's state lock and before the caller registers or changes anything, so a
    // refusal here leaves nothing to undo. The errors are 528 for not initialized, 2402 for a
    // reference that is already there, 546 for a missing one and 542 for no communication
    // interface.
    if (!m_initialized)
        throw CBaseException(method, 528, L"");
    // The tag is handed out so that the caller can log after it has let the lock go.
    tag = m_status->GetTag();
    m_status->VerifyCondition(static_cast<EIncomingCondition>(condition));
    if (referenceCheck == ReferenceMustBeEmpty && m_communicationReference.length())
        throw CBaseException(method, 2402, L"");
    if (referenceCheck == ReferenceMustBeSet && m_communicationReference.length() == 0)
        throw CBaseException(method, 546, L"");
    CComPtr<IFdtCommunication> communication = m_access->GetCommunication();
    if (!communication)
        throw CBaseException(method, 542, L"");
    return communication;
}

void CCommunicationProvider::Judge(HRESULT hr, VARIANT_BOOL result, const wchar_t* method, int line)
{
    // The call can fail in two ways: a failed HRESULT gives error 549 with the code as its
    // description, and a successful call that answers anything but VARIANT_TRUE gives 567. The
    // result is looked at only when the call itself succeeded.
    if (FAILED(hr))
        throw CBaseException(method, 549, CConversions::from_long(hr));
    if (result != VARIANT_TRUE)
        throw CBaseException(method, 567, L"");
}

CComPtr<IFdtCommunicationEvents> CCommunicationProvider::GetEventsSink()
{
    // The sink was made on the event thread. Going through the cookie gives the calling thread a
    // pointer that is valid in its own apartment.
    return CGIT::GetInstance().GetInterface<IFdtCommunicationEvents>(m_sinkCookie.load());
}

void CCommunicationProvider::ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId, const _bstr_t& request)
{
    const _bstr_t method = ZEL_LOCATION();
    _bstr_t tag;
    CComPtr<IFdtCommunication> communication;
    {
        CAutoLock lock(m_stateLock);
        communication = Open(IN_IFdtCommunication_ConnectRequest, ReferenceMustBeEmpty, method, tag);
        SetConnecting();
        // Registered before the parent is called, because the answer can arrive on the event
        // thread before ConnectRequest returns.
        RegisterRequest(new RequestItem(RequestItem::KindConnect, invokeId, request, false));
    }
    // The DTM is told that it is going online before the call that may bring it online. The lock
    // is already free at this point, as AnnounceStates requires.
    AnnounceRequestState(invokeId);
    CLogger::GetInstance()->Log(5, tag, method, L"Connect Request", request);
    CComPtr<IFdtCommunicationEvents> sink = GetEventsSink();
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = communication->ConnectRequest(sink, invokeId, protocolId, request, &result);
    if (FAILED(hr) || result != VARIANT_TRUE) {
        {
            // One transition out of "going online" that carries the reason:
            // a step through "disconnected" first would reach the same state
            // without it, and the DTM drops a change to the state it is in.
            CAutoLock lock(m_stateLock);
            TakeRequest(invokeId, false);
            SetCommunicationLost(L"");
        }
        AnnounceStates();
        // In this branch Judge always throws, so the state has to be put right and announced
        // before it.
        Judge(hr, result, method, __LINE__);
    }
}

void CCommunicationProvider::DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& request)
{
    const _bstr_t method = ZEL_LOCATION();
    _bstr_t tag;
    CComPtr<IFdtCommunication> communication;
    {
        CAutoLock lock(m_stateLock);
        communication = Open(IN_IFdtCommunication_DisconnectRequest, ReferenceMustBeSet, method, tag);
        // The reference is kept in this state, as the connection exists until the parent confirms
        // its end.
        SetDisconnecting();
        RegisterRequest(new RequestItem(RequestItem::KindDisconnect, invokeId, request, false));
    }
    AnnounceRequestState(invokeId);
    CLogger::GetInstance()->Log(5, tag, method, L"Disconnect Request", request);
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = communication->DisconnectRequest(invokeId, request, &result);
    if (FAILED(hr) || result != VARIANT_TRUE) {
        {
            CAutoLock lock(m_stateLock);
            CancelRequest(invokeId);
            // CancelRequest goes by the DTM's state, which may lag behind while a change is still
            // queued. This catches that case; if CancelRequest has already restored the state, the
            // test is false and nothing is queued twice.
            if (m_connectionState == StateDisconnecting)
                SetConnected();
        }
        AnnounceStates();
        Judge(hr, result, method, __LINE__);
    }
}

void CCommunicationProvider::TransactionRequest(const _bstr_t& invokeId, const _bstr_t& request, bool keep)
{
    const _bstr_t method = ZEL_LOCATION();
    _bstr_t tag;
    CComPtr<IFdtCommunication> communication;
    {
        CAutoLock lock(m_stateLock);
        communication = Open(IN_IFdtCommunication_TransactionRequest, ReferenceMustBeSet, method, tag);
        // With keep set the entry outlives its first answer, so one request can be answered
        // several times.
        RegisterRequest(new RequestItem(RequestItem::KindTransaction, invokeId, request, keep));
    }
    // The log gets the request as CLoginRegisterMask returns it, while the parent gets the text
    // unchanged.
    CLogger::GetInstance()->Log(5, tag, method, L"Transaction Request", CLoginRegisterMask::Request(request));
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = communication->TransactionRequest(invokeId, request, &result);
    if (FAILED(hr) || result != VARIANT_TRUE) {
        {
            CAutoLock lock(m_stateLock);
            CancelRequest(invokeId);
        }
        AnnounceStates();
        Judge(hr, result, method, __LINE__);
    }
}

void CCommunicationProvider::Abort(const _bstr_t& abortRequest)
{
    const _bstr_t method = ZEL_LOCATION();
    _bstr_t tag;
    CComPtr<IFdtCommunication> communication;
    {
        CAutoLock lock(m_stateLock);
        // No reference is demanded, so an abort is also possible while a connect is still under
        // way.
        communication = Open(IN_IFdtCommunication_Abort, ReferenceNotChecked, method, tag);
        // Waiting callers get their aborted items before the parent is called and so do not depend
        // on it answering.
        AbortRequests();
    }
    CLogger::GetInstance()->Log(5, tag, method, L"Abort Request", abortRequest);
    communication->Abort(abortRequest);
    {
        CAutoLock lock(m_stateLock);
        // The state changes without waiting for an event. As this clears the reference, a later
        // OnAbort that names the old connection no longer matches and is ignored.
        SetDisconnected();
    }
    AnnounceStates();
}

_bstr_t CCommunicationProvider::GetSupportedProtocols()
{
    const _bstr_t method = ZEL_LOCATION();
    IDTMStatus* status = nullptr;
    IFdtInterfaceAccess* access = nullptr;
    {
        // The protocols can be asked for before a connection exists, so no reference is checked.
        // The lock covers only the two pointers and not the calls made through them.
        CAutoLock lock(m_stateLock);
        if (!m_initialized)
            throw CBaseException(method, 528, L"");
        status = m_status;
        access = m_access;
    }
    status->VerifyCondition(IN_IFdtCommunication_GetSupportedProtocols);
    CComPtr<IFdtCommunication> communication = access->GetCommunication();
    if (!communication)
        throw CBaseException(method, 542, L"");
    BSTR protocols = nullptr;
    HRESULT hr = communication->GetSupportedProtocols(&protocols);
    // Takes over the returned string without copying it, so it is also freed when the error below
    // is thrown.
    _bstr_t text(protocols, false);
    if (FAILED(hr))
        throw CBaseException(method, 549, CConversions::from_long(hr));
    return text;
}

void CCommunicationProvider::RequestSequence(const _bstr_t& sequence, LONG condition, const _bstr_t& method,
                                             HRESULT (STDMETHODCALLTYPE IFdtCommunication::*call)(BSTR, VARIANT_BOOL*))
{
    // The common route of the three sequence calls, which differ only in condition and member
    // function. Nothing is registered, because the outcome is the direct result and no event is
    // awaited.
    _bstr_t tag;
    CComPtr<IFdtCommunication> communication;
    {
        CAutoLock lock(m_stateLock);
        communication = Open(condition, ReferenceMustBeSet, method, tag);
    }
    VARIANT_BOOL result = VARIANT_FALSE;
    // The raw pointer is needed because a smart pointer's arrow operator does not serve calls
    // through a member pointer.
    HRESULT hr = (communication.p->*call)(sequence, &result);
    Judge(hr, result, method, __LINE__);
}

void CCommunicationProvider::SequenceBegin(const _bstr_t& sequence)
{
    RequestSequence(sequence, IN_IFdtCommunication_SequenceBegin, ZEL_LOCATION(), &IFdtCommunication::SequenceBegin);
}

void CCommunicationProvider::SequenceEnd(const _bstr_t& sequence)
{
    RequestSequence(sequence, IN_IFdtCommunication_SequenceEnd, ZEL_LOCATION(), &IFdtCommunication::SequenceEnd);
}

void CCommunicationProvider::SequenceStart(const _bstr_t& sequence)
{
    RequestSequence(sequence, IN_IFdtCommunication_SequenceStart, ZEL_LOCATION(), &IFdtCommunication::SequenceStart);
}

// --- optimisation -------------------------------------------------------------------------------

void CCommunicationProvider::Optimize()
{
    IFdtInterfaceAccess* access = nullptr;
    {
        CAutoLock lock(m_stateLock);
        access = m_access;
    }
    // The interface is fetched without the state lock, and only the result is stored under it,
    // together with the id of the calling thread.
    CComPtr<IFdtCommunication> communication = access ? access->GetCommunication() : nullptr;
    CAutoLock lock(m_stateLock);
    m_cachedCommunication = communication;
    m_cacheThreadId = GetCurrentThreadId();
}

void CCommunicationProvider::EndOptimization()
{
    // Declared outside the locked block, so the interface is released after the lock is free and
    // code run by that release does not hold it.
    CComPtr<IFdtCommunication> cached;
    {
        CAutoLock lock(m_stateLock);
        cached.Attach(m_cachedCommunication.Detach());
        m_cacheThreadId = 0;
    }
}

// --- events -------------------------------------------------------------------------------------

template <class Handler>
void CCommunicationProvider::FromSink(const _bstr_t& method, Handler handler)
{
    // The common frame of the sink's events: they are dropped before Initialize has finished and
    // after Release has begun, and an exception is logged instead of passing into the parent's
    // call.
    try {
        if (IsInitialized())
            handler();
    } catch (...) {
        LogCaughtException(Tag(), method);
    }
}

void CCommunicationProvider::OnAbort(BSTR communicationReference)
{
    // The strings belong to the caller of the event, so they are copied. The _bstr_t arguments
    // select the other overload, not this one again.
    FromSink(ZEL_LOCATION(), [&] { OnAbort(_bstr_t(communicationReference, true)); });
}

void CCommunicationProvider::OnConnectResponse(BSTR invokeId, BSTR response)
{
    FromSink(ZEL_LOCATION(),
             [&] { OnConnectResponse(_bstr_t(invokeId, true), _bstr_t(response, true)); });
}

void CCommunicationProvider::OnDisconnectResponse(BSTR invokeId, BSTR response)
{
    FromSink(ZEL_LOCATION(),
             [&] { OnDisconnectResponse(_bstr_t(invokeId, true), _bstr_t(response, true)); });
}

void CCommunicationProvider::OnTransactionResponse(BSTR invokeId, BSTR response)
{
    FromSink(ZEL_LOCATION(),
             [&] { OnTransactionResponse(_bstr_t(invokeId, true), _bstr_t(response, true)); });
}

void CCommunicationProvider::OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response)
{
    FromSink(ZEL_LOCATION(), [&] {
        OnConnectResponse2(_bstr_t(invokeId, true), _bstr_t(parentInformation, true), _bstr_t(response, true));
    });
}

void CCommunicationProvider::OnAbort(const _bstr_t& communicationReference)
{
    CLogger::GetInstance()->Log(5, Tag(), ZEL_LOCATION(), L"OnAbort Event",
                                communicationReference);
    {
        CAutoLock lock(m_stateLock);
        // An event for another connection changes nothing: with reference "A" stored, an abort for
        // "B" ends here. The comparison is exact, unlike that of invoke ids.
        if (communicationReference.str() != m_communicationReference.str())
            return;
        // This also clears the stored reference, so a second abort event for the same connection
        // no longer matches.
        SetCommunicationLost(BuildCommunicationErrorXml(kErrorAbort, m_status ? m_status->GetTag() : _bstr_t(L""), L"", L"", L""));
        AbortRequests();
    }
    AnnounceStates();
}

void CCommunicationProvider::OnConnectResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    OnConnectResponse2(invokeId, kZeroParentVersion, response);
}

void CCommunicationProvider::OnConnectResponse2(const _bstr_t& invokeId, const _bstr_t& parentInformation, const _bstr_t& response)
{
    const _bstr_t method = ZEL_LOCATION();
    CLogger::GetInstance()->Log(5, Tag(), method, L"Connect Response", response);
    // Read before the answer is delivered, so a caller woken by the answer already finds the new
    // version in GetSchemaVersion.
    ReadParentVersion(parentInformation);
    std::unique_ptr<RequestItem> item = TakeRequest(invokeId, false);
    if (!item) {
        CLogger::GetInstance()->Log(2, Tag(), method, L"Connect response without a request", invokeId);
        return;
    }
    _bstr_t reference;
    const bool failed = ExtractCommunicationReference(response, reference);
    {
        CAutoLock lock(m_stateLock);
        if (failed) {
            // The parent's whole answer serves as the reason the DTM is given.
            SetCommunicationLost(response);
        } else {
            m_communicationReference = reference;
            SetConnected();
        }
    }
    // The DTM is told before the waiter gets its answer, so a caller that goes on with a
    // transaction normally finds the DTM online already.
    AnnounceStates();
    Deliver(std::move(item), response);
}

void CCommunicationProvider::OnDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    std::unique_ptr<RequestItem> item =
        TakeAnswered(invokeId, response, false, ZEL_LOCATION(), L"Disconnect");
    if (!item)
        return;
    const bool error = HasCommunicationError(response);
    {
        CAutoLock lock(m_stateLock);
        if (!error)
            SetDisconnected();
        else if (m_connectionState == StateDisconnecting)
            SetConnected();
    }
    AnnounceStates();
    Deliver(std::move(item), response);
}

void CCommunicationProvider::OnTransactionResponse(const _bstr_t& invokeId, const _bstr_t& response)
{
    // Passing true for copy leaves a kept request in the table for its next answer; others are
    // removed by this one.
    std::unique_ptr<RequestItem> item =
        TakeAnswered(invokeId, response, true, ZEL_LOCATION(), L"Transaction");
    if (item)
        Deliver(std::move(item), response);
}

std::unique_ptr<RequestItem> CCommunicationProvider::TakeAnswered(const _bstr_t& invokeId, const _bstr_t& response, bool copy,
                                                                  const _bstr_t& method, const wchar_t* what)
{
    const std::wstring kind(what);
    // The item is taken before logging because masking the answer needs the request it belongs to.
    // An answer without a request is logged unchanged, followed by a second entry with its id.
    std::unique_ptr<RequestItem> item = TakeRequest(invokeId, copy);
    CLogger::GetInstance()->Log(5, Tag(), method, _bstr_t((kind + L" Response").c_str()),
                                item ? CLoginRegisterMask::Response(item->GetRequest(), response) : response);
    if (!item)
        CLogger::GetInstance()->Log(2, Tag(), method, _bstr_t((kind + L" response without a request").c_str()),
                                    invokeId);
    return item;
}

void CCommunicationProvider::Deliver(std::unique_ptr<RequestItem> item, const _bstr_t& response)
{
    // The response is set first, because a waiting thread can take the item as soon as the buffer
    // has it. The buffer then owns it.
    item->SetResponse(response);
    m_responseBuffer.AddResponse(item.release());
}

void CCommunicationProvider::ReadParentVersion(const _bstr_t& parentInformation)
{
    SchemaVersion version;
    try {
        CNamespaceManager namespaces;
        // The query below uses this prefix, so it has to be known to the document.
        namespaces.AddNamespace(L"dtmInfo", L"x-schema:DTMInformationSchema.xml");
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(parentInformation, false, namespaces);
        IXMLDOMNodePtr node = document->selectSingleNode(L"//dtmInfo:FDTVersion");
        if (!node)
            throw CBaseException(ZEL_LOCATION(), 558, L"//dtmInfo:FDTVersion");
        // Only release and build may be empty: major 1 and minor 2 with the others empty give 1,
        // 2, 0, 0.
        version.Set(VersionNumber(node, L"major", false), VersionNumber(node, L"minor", false), VersionNumber(node, L"release", true),
                    VersionNumber(node, L"build", true));
    } catch (...) {
        // The connect itself is answered; only the parent's version is not
        // known.
        LogCaughtException(Tag(), ZEL_LOCATION());
        version = SchemaVersion();
    }
    // The document is parsed without the lock, which is needed only to store the result.
    CAutoLock lock(m_stateLock);
    m_parentVersion = version;
}

bool CCommunicationProvider::HasCommunicationError(const _bstr_t& response)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(response, false, CNullNamespaceManager::Instance());
        // The attribute counts wherever it stands in the answer. An answer that cannot be read is
        // treated as an error too, so a disconnect is not taken as done on unclear grounds.
        return CXMLUtilities::GetNodeValue(document, L"//@communicationError", false).length() != 0;
    } catch (...) {
        LogCaughtException(Tag(), ZEL_LOCATION());
        return true;
    }
}

bool CCommunicationProvider::ExtractCommunicationReference(const _bstr_t& response, _bstr_t& reference)
{
    // The result is true for failure, and the reference then stays empty.
    reference = L"";
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(response, false, CNullNamespaceManager::Instance());
        _bstr_t value = CXMLUtilities::GetNodeValue(document, L"//@communicationReference", false);
        // The plain attribute is tried first and the prefixed one only when that gives nothing.
        if (value.length() == 0)
            value = CXMLUtilities::GetNodeValue(document, L"//@fftypes:communicationReference", false);
        if (value.length() == 0 || value.str() == kNilReference)
            return true;
        reference = value;
        return false;
    } catch (...) {
        LogCaughtException(Tag(), ZEL_LOCATION());
        return true;
    }
}

// --- the event thread ---------------------------------------------------------------------------

DWORD CCommunicationProvider::RegisterEventsSink(IFdtCommunicationEvents* sink)
{
    // The returned cookie is what other threads use to reach the sink; the event thread revokes it
    // when its loop ends.
    return CGIT::GetInstance().RegisterInterface(sink, uuidof<IFdtCommunicationEvents>());
}

DWORD CCommunicationProvider::GetEventThreadId() { return m_eventThreadId; }

void CCommunicationProvider::StartEventThread()
{
    // A thread left running by an earlier Release is used again by the next Initialize.
    if (m_eventThread || m_eventThreadId)
        return;
    // Made before the thread starts, because the thread takes its own share of it first thing.
    m_releaseStatus = std::make_shared<CReleaseStatus>();
    m_startFailure.reset();
    m_readyEvent.Reset();
    unsigned id = 0;
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CCommunicationProvider::EventThreadProc, this, 0, &id));
    if (!thread)
        throw CBaseException(ZEL_LOCATION(), 544, L"");
    m_eventThread = thread;
    m_eventThreadId = id;
    // The wait ensures that the sink's cookie or the reason for failure has been written before
    // this thread goes on.
    if (WaitForSingleObject(m_readyEvent.GetHandle(), kEventThreadStartTimeout) != WAIT_OBJECT_0)
        throw CBaseException(ZEL_LOCATION(), 544, L"");
    if (m_startFailure) {
        // Without a registered sink no answer could ever arrive: the thread
        // ends at once, and the start fails with the reason.
        WaitForSingleObject(m_eventThread, kEventThreadStopTimeout);
        CloseHandle(m_eventThread);
        m_eventThread = nullptr;
        m_eventThreadId = 0;
        // Copied out first, since the reset destroys the stored exception.
        CBaseException failure = *m_startFailure;
        m_startFailure.reset();
        failure.Throw(ZEL_LOCATION());
    }
}

void CCommunicationProvider::StopEventThread()
{
    if (!m_eventThreadId || !m_eventThread)
        return;
    // From here on GetEventsSink no longer gets the cookie of a sink that is about to be revoked.
    m_sinkCookie = 0;
    // The quit message makes GetMessageW return 0, which ends the thread's loop.
    PostThreadMessageW(m_eventThreadId, WM_QUIT, 0, 0);
    DWORD index = 0;
    // Unlike a plain wait, this lets COM calls into a single-threaded apartment through, which the
    // ending thread may need while it lets go of interfaces.
    CoWaitForMultipleHandles(COWAIT_ALERTABLE, kEventThreadStopTimeout, 1, &m_eventThread, &index);
    // Closing the handle does not end the thread. One that overran the time limit goes on, which
    // is why the destructor also detaches the owner.
    CloseHandle(m_eventThread);
    m_eventThread = nullptr;
    m_eventThreadId = 0;
}

unsigned CCommunicationProvider::EventThreadProc(void* argument)
{
    CCommunicationProvider* owner = static_cast<CCommunicationProvider*>(argument);
    // The thread's own share keeps the status valid even if the owner is destroyed first.
    std::shared_ptr<CReleaseStatus> status = owner->m_releaseStatus;
    // Joins a single-threaded apartment, so calls to the sink from other apartments arrive through
    // the message loop below.
    const HRESULT joined = CoInitialize(nullptr);
    CCommunicationEventsProxy* sink = nullptr;
    DWORD cookie = 0;
    bool created = false;
    try {
        CComObject<CCommunicationEventsProxy>* object = nullptr;
        HRESULT hr = CComObject<CCommunicationEventsProxy>::CreateInstance(&object);
        if (FAILED(hr) || !object)
            throw CBaseException(ZEL_LOCATION(), 534, CConversions::from_long(hr));
        created = true;
        // A newly created object has no references yet. This one keeps it alive until the
        // registration holds it, which in turn lasts until the cookie is revoked.
        CComPtr<IUnknown> hold(object->GetUnknown());
        // The owner is attached before the sink is registered, so no event can find it without
        // one.
        object->Attach(owner, owner, status);
        CComPtr<IFdtCommunicationEvents> events;
        hr = hold->QueryInterface(uuidof<IFdtCommunicationEvents>(), reinterpret_cast<void**>(&events));
        if (FAILED(hr))
            _com_issue_error(hr);
        cookie = owner->RegisterEventsSink(events);
        owner->m_sinkCookie = cookie;
        // Set last, so the loop runs only for a sink that is fully registered.
        sink = object;
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
        // An exception cannot cross to the starting thread by itself, so it is stored for
        // StartEventThread to throw.
        owner->m_startFailure = std::make_unique<CBaseException>(
            ConvertCaughtException(ZEL_LOCATION()));
    }
    // Without an object FinalRelease will not run, and the wait at the end would last its full
    // time.
    if (!created)
        status->SetReleased();
    // Set only after the cookie or the failure is stored, because StartEventThread reads them as
    // soon as it wakes.
    owner->m_readyEvent.Set();
    // From here on the owner is reached only through the sink, which the
    // status can detach.
    if (sink) {
        MSG message;
        // The comparison ends the loop on the quit message, which gives 0, and on an error, which
        // gives -1.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Detached before it is revoked, so an event that still comes in meanwhile no longer
        // reaches the owner.
        sink->Detach();
        CGIT::GetInstance().RevokeInterface(cookie);
    }
    // Outside holders of the sink get about ten seconds to let it go.
    for (int i = 0; i < 500 && !status->IsReleased(); ++i) {
        // 500 turns of 20 ms make the ten seconds. Messages are handled in between, because a
        // release from another apartment needs this thread to receive it.
        Threading::PumpMessages();
        Sleep(20);
    }
    // Only a successful CoInitialize may be balanced by CoUninitialize.
    if (SUCCEEDED(joined))
        CoUninitialize();
    return 0;
}

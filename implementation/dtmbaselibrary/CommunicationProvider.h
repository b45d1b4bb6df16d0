// The device DTM's client of the FDT communication interface of its parent
// channel. It sends connect, disconnect, transaction, abort, sequence and
// protocol requests on the calling thread, receives the channel's answers on
// an event sink that lives on a single-threaded thread of its own, pairs
// each answer with its request by invoke id (ignoring case), hands it to the
// response buffer on which the requesting thread waits, and keeps the DTM's
// online state and the communication reference in step with the answers.
//
// Connection states and the DTM state that goes with each:
//   0 communication lost  (10, with a communication error document)
//   1 connected           (7 online)
//   2 disconnected        (10; also after construction)
//   3 connecting          (8 going online)
//   4 disconnecting       (6 going offline)
//
// Locks, always in this order: state lock, request-table lock, the response
// buffer's lock. None is held while the channel is called.
//
// Every wait for an answer is bounded by the response wait limit, whatever
// the caller asks: an answer that never comes ends the wait with the
// time-out result instead of holding the worker (and the shutdown behind
// it) for ever.
//
// Failures are CBaseException: 528 not initialized, 542 no parent channel,
// 544 the event thread did not start, 546 no connection open, 548 the sink
// could not be registered, 549 the channel call failed (message: the
// HRESULT), 551 bad argument, 567 the channel refused, 2402 a connect while
// connected.
#pragma once

#include "CommunicationProviderBase.h"
#include "CriticalSection.h"
#include "DTMTypes.h"
#include "Event.h"
#include "IOptimizable.h"
#include "Mutex.h"
#include "ReleaseStatus.h"
#include "ResponseBuffer.h"
#include "_IFdtCommunicationEvents.h"
#include "_IFdtCommunicationEvents2.h"

#include "platform/com/comptr.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CBaseException;
struct IFdtCommunication;
struct IFdtCommunicationEvents;

class CCommunicationProvider : public _IFdtCommunicationEvents,
                               public _IFdtCommunicationEvents2,
                               public IOptimizable,
                               public CCommunicationProviderBase {
public:
    enum ConnectionState : LONG {
        StateCommunicationLost = 0,
        StateConnected = 1,
        StateDisconnected = 2,
        StateConnecting = 3,
        StateDisconnecting = 4,
    };
    // The default bound of every wait for an answer: long enough for any
    // transaction the link retries, far shorter than for ever.
    static constexpr DWORD kDefaultResponseWaitLimit = 120000;
    // How long the start waits for the event thread, and the stop for its
    // end.
    static constexpr DWORD kEventThreadStartTimeout = 10000;
    static constexpr DWORD kEventThreadStopTimeout = 5000;

    CCommunicationProvider();
    // Stops the event thread (bounded) and detaches its sink.
    ~CCommunicationProvider() override;
    CCommunicationProvider(const CCommunicationProvider&) = delete;
    CCommunicationProvider& operator=(const CCommunicationProvider&) = delete;

    // --- CCommunicationProviderBase
    // Starts the event thread the first time; a sink that cannot be
    // registered fails the start (548), since no answer could ever arrive.
    void Initialize(IDTMStatus* status, IFdtInterfaceAccess* access) override;
    // Aborts the open connection (the abort goes to the channel), disables
    // the buffer (a waiter wakes with 1) and forgets the DTM; the event
    // thread keeps running. Twice: nothing.
    void Release() override;
    CResponseBuffer& GetResponseBuffer() override { return m_responseBuffer; }
    void Abort(const _bstr_t& abortRequest) override;
    void ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId, const _bstr_t& request) override;
    void DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& request) override;
    void TransactionRequest(const _bstr_t& invokeId, const _bstr_t& request, bool keep) override;
    _bstr_t GetSupportedProtocols() override;
    void SequenceBegin(const _bstr_t& sequence) override;
    void SequenceEnd(const _bstr_t& sequence) override;
    void SequenceStart(const _bstr_t& sequence) override;
    void AbortPendingRequests() override;
    bool IsOnline() override;
    _bstr_t GetCommunicationReference() override;
    // The wait is bounded by the response wait limit; at its end the
    // request is given up (unless it is kept for further answers).
    LONG ExecuteRequest(const _bstr_t& invokeId, RequestItem& item, DWORD milliseconds) override;
    SchemaVersion GetSchemaVersion() override;
    LONG GetConnectionState() override;
    bool Lock(DWORD milliseconds) override;
    void Unlock() override;

    // --- IOptimizable
    void Optimize() override;
    void EndOptimization() override;

    void SetResponseWaitLimit(DWORD milliseconds);
    DWORD GetResponseWaitLimit();
    // The event sink for the calling thread, or null when none is
    // registered.
    CComPtr<IFdtCommunicationEvents> GetEventsSink();
    // Requests waiting for their answer.
    size_t GetPendingRequestCount();
    // The event thread's id; 0 while none runs.
    DWORD GetEventThreadId();

    // --- the sink's entries (event thread): ignored while not initialized;
    // failures are logged, never passed to the channel.
    void OnAbort(BSTR communicationReference) override;
    void OnConnectResponse(BSTR invokeId, BSTR response) override;
    void OnDisconnectResponse(BSTR invokeId, BSTR response) override;
    void OnTransactionResponse(BSTR invokeId, BSTR response) override;
    void OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response) override;

    // --- the handlers
    virtual void OnAbort(const _bstr_t& communicationReference);
    // The connect answer without parent information: the parent's version
    // counts as 0.0.0.0.
    virtual void OnConnectResponse(const _bstr_t& invokeId, const _bstr_t& response);
    virtual void OnDisconnectResponse(const _bstr_t& invokeId, const _bstr_t& response);
    virtual void OnTransactionResponse(const _bstr_t& invokeId, const _bstr_t& response);
    // A parent version that cannot be read counts as 0.0.0.0 (logged); the
    // answer is delivered all the same.
    virtual void OnConnectResponse2(const _bstr_t& invokeId, const _bstr_t& parentInformation, const _bstr_t& response);
    // True when the answer carries a communication error or cannot be read.
    virtual bool HasCommunicationError(const _bstr_t& response);
    // True when the answer carries no usable reference (missing, empty, the
    // nil GUID, or unreadable); otherwise the reference is stored.
    virtual bool ExtractCommunicationReference(const _bstr_t& response, _bstr_t& reference);

    // The abort document of Release for a reference (escaped).
    static _bstr_t BuildAbortDocument(const _bstr_t& communicationReference);

protected:
    // Puts the sink into the global interface table (on the event thread)
    // and answers its cookie; CBaseException 548 when the table refuses.
    virtual DWORD RegisterEventsSink(IFdtCommunicationEvents* sink);

private:
    bool IsInitialized();
    _bstr_t Tag();
    // The common opening of a channel request, under the state lock.
    CComPtr<IFdtCommunication> Open(LONG condition, int referenceCheck, const _bstr_t& method, _bstr_t& tag);
    void Judge(HRESULT hr, VARIANT_BOOL result, const wchar_t* method, int line);
    // SequenceBegin, SequenceStart or SequenceEnd on the parent's channel.
    void RequestSequence(const _bstr_t& sequence, LONG condition, const _bstr_t& method,
                         HRESULT (STDMETHODCALLTYPE IFdtCommunication::*call)(BSTR, VARIANT_BOOL*));
    // Runs a sink entry's handler while initialized; failures are logged.
    template <class Handler>
    void FromSink(const _bstr_t& method, Handler handler);
    // The request an answer belongs to, the answer logged; null (logged)
    // when no request waits for it.
    std::unique_ptr<RequestItem> TakeAnswered(const _bstr_t& invokeId, const _bstr_t& response, bool copy, const _bstr_t& method,
                                              const wchar_t* what);
    // Hands the answered request to the response buffer.
    void Deliver(std::unique_ptr<RequestItem> item, const _bstr_t& response);

    // Under the state lock.
    void SetConnected();
    void SetConnecting();
    void SetDisconnecting();
    void SetDisconnected();
    void SetCommunicationLost(const _bstr_t& text);
    // Under the state lock: the connection state changes at once, the DTM's
    // state is queued for AnnounceStates.
    void ChangeState(LONG connectionState, LONG dtmState, const _bstr_t& text);
    // Without the state lock: hands the queued states to the DTM in order.
    void AnnounceStates();
    // The same right after a request was registered; a refused state takes
    // the request back.
    void AnnounceRequestState(const _bstr_t& invokeId);

    void RegisterRequest(RequestItem* item);
    std::unique_ptr<RequestItem> TakeRequest(const _bstr_t& invokeId, bool copy);
    // Under the state lock.
    void CancelRequest(const _bstr_t& invokeId);
    // Under the state lock.
    void AbortRequests();
    bool IsKept(const _bstr_t& invokeId);
    void ReadParentVersion(const _bstr_t& parentInformation);

    void StartEventThread();
    void StopEventThread();
    static unsigned EventThreadProc(void* argument);

    bool m_initialized;
    HANDLE m_eventThread;
    DWORD m_eventThreadId;
    Threading::CMutex m_requestMutex;
    Threading::CCriticalSection m_tableLock;
    std::map<std::wstring, RequestItem*> m_requests;
    std::atomic<DWORD> m_sinkCookie;
    LONG m_connectionState;
    CComPtr<IFdtCommunication> m_cachedCommunication;
    DWORD m_cacheThreadId;
    IDTMStatus* m_status;
    IFdtInterfaceAccess* m_access;
    _bstr_t m_communicationReference;
    SchemaVersion m_parentVersion;
    CResponseBuffer m_responseBuffer;
    Threading::CCriticalSection m_stateLock;
    struct PendingState {
        EDTMState state = DTM_STATE_UP;
        _bstr_t reason;
    };
    std::deque<PendingState> m_pendingStates; // under the state lock
    std::mutex m_announceLock;
    Threading::CEvent m_readyEvent;
    std::shared_ptr<CReleaseStatus> m_releaseStatus;
    // What the event thread reports when its sink could not be registered.
    std::unique_ptr<CBaseException> m_startFailure;
    DWORD m_responseWaitLimit;
};

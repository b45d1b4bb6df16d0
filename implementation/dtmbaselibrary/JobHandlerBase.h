// The communication back end of an FDT channel in the DTM framework. Each
// request becomes a job (through a factory the DTM's handler supplies), the
// FDT call answers at once, the job worker executes the jobs one after
// another (all of the channel's line traffic happens there), and the
// response worker sends their answers. It also keeps the open connections
// and closes, aborts and destroys them.
//
// A request is accepted (result TRUE) only when its job was queued: before
// Start and after Stop the answer is FALSE. Every accepted request is
// answered, also when its connection goes away before the job ran.
#pragma once

#include "ConnectionList.h"
#include "IJobEnvironment.h"
#include "IJobHandlerBase.h"
#include "JobQueue.h"

#include "platform/msxml/msxml.h"

#include <functional>

class CJobHandlerBase : public IJobHandlerBase, public IJobEnvironment {
public:
    // owner: the DTM that owns the channel (not owned). apartment: true runs
    // both workers in single-threaded apartments, false in the
    // multithreaded one. The workers start with Start.
    CJobHandlerBase(IDTMStatus* owner, bool apartment);
    // Stop must have run.
    ~CJobHandlerBase() override;
    CJobHandlerBase(const CJobHandlerBase&) = delete;
    CJobHandlerBase& operator=(const CJobHandlerBase&) = delete;

    // IJobHandlerBase
    void CloseAllConnections(bool sendAbort) override;
    HRESULT _ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request, VARIANT_BOOL* result,
                            LONG channelValue) override;
    HRESULT _DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _ScanRequest(BSTR invokeId, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _ScanRequest2(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _CancelAction(BSTR invokeId, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _Abort(BSTR abortRequest, LONG channelValue) override;
    HRESULT _SequenceBegin(BSTR sequence, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _SequenceEnd(BSTR sequence, VARIANT_BOOL* result, LONG channelValue) override;
    HRESULT _SequenceStart(BSTR sequence, VARIANT_BOOL* result, LONG channelValue) override;

    // IJobEnvironment
    IConnectionList* GetConnectionList() override;
    IDTMStatus* GetDTMStatus() override;
    void JobFinished(CCommonJobBase* job) override;
    _bstr_t GetTag() override;
    void CloseConnection(const _bstr_t& reference) override;

    // Starts the job worker, then the response worker (a running worker is
    // left as it is). std::runtime_error when a thread cannot be created.
    void Start();
    // Refuses new requests, answers the queued disconnects and transactions
    // as aborted, lets the job worker finish the queued connects and scans,
    // destroys every connection and lets the response worker deliver what
    // is queued. Pumps the caller's messages while it waits.
    void Stop();
    void SetQueuesRunning(bool running);
    void DestroyAllConnections();
    // "//@communicationReference", else "//@fftypes:communicationReference".
    static _bstr_t GetCommunicationReference(IXMLDOMDocument2* document);

protected:
    // Factories: the new job with one reference, or null to refuse. A
    // factory that refuses a malformed request throws.
    virtual CCommonJobBase* CreateConnectJob(IFdtCommunicationEvents* sink, const _bstr_t& invokeId, const _bstr_t& request,
                                             const _bstr_t& protocolId, LONG channelValue);
    virtual CCommonJobBase* CreateDisconnectJob(const _bstr_t& invokeId, const _bstr_t& request, LONG channelValue);
    virtual CCommonJobBase* CreateTransactionJob(const _bstr_t& invokeId, const _bstr_t& request, LONG channelValue);
    virtual CCommonJobBase* CreateScanJob(const _bstr_t& invokeId, const _bstr_t& scanRequest, LONG channelValue);
    virtual bool OnSequenceBegin(const _bstr_t& sequence, LONG channelValue);
    virtual bool OnSequenceEnd(const _bstr_t& sequence, LONG channelValue);
    virtual bool OnSequenceStart(const _bstr_t& sequence, LONG channelValue);
    virtual bool AbortConnection(const _bstr_t& abortRequest, LONG channelValue);
    virtual void SendOnAbort(IConnection* connection);
    virtual void OnConnectionClosed();
    virtual void OnConnectionClosed(const _bstr_t& reference);
    virtual void DestroyConnection(IConnection* connection);
    // True when the job was queued (the queue holds its own reference).
    virtual bool EnqueueJob(CCommonJobBase* job);
    virtual void ExecuteJob(CCommonJobBase* job);
    virtual void CompleteJob(CCommonJobBase* job);
    virtual void OnStopped();
    // Takes the connection's jobs (every disconnect and transaction for the
    // empty reference) off the job worker and answers them as aborted.
    virtual void RemoveQueuedJobs(const _bstr_t& reference);
    virtual void OnQueuesPaused();

private:
    // The common steps of the request entries.
    HRESULT Request(VARIANT_BOOL* result, const _bstr_t& location, const std::function<CCommonJobBase*()>& create);
    HRESULT Sequence(const _bstr_t& location, BSTR sequence, VARIANT_BOOL* result,
                     bool (CJobHandlerBase::*hook)(const _bstr_t&, LONG), LONG channelValue);
    // One error entry under the DTM's tag for the exception being handled.
    void LogCaught(const _bstr_t& location);
    // Runs the job's step, then lets the worker's reference go; failures of
    // either are logged.
    void RunAndRelease(CCommonJobBase* job, void (IJob::*step)());
    // Runs the work with both queues paused and starts them again, whatever
    // the work does; failures are logged.
    void WhilePaused(const std::function<void()>& work);

    IDTMStatus* m_owner;
    CJobQueue m_jobWorker;
    CJobQueue m_responseWorker;
    CConnectionList* m_connectionList;
};

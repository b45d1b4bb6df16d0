/*
 * Turns communication requests into reference-counted jobs and moves them through two workers: one
 * executes them, the other sends their responses. A request succeeds when its job is queued; the
 * job's outcome arrives later through JobFinished and CompleteJob. Closing a connection pauses
 * both workers, answers its unexecuted jobs as aborted and hands the connection to a
 * CJobDestroyConnection on the response worker. Start must run before jobs can be processed, and
 * Stop shuts the workers down in job-then-response order.
 */
#include "JobHandlerBase.h"

#include "JobDestroyConnection.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"
#include "JobScanBase.h"
#include "Logger.h"
#include "PredicateConnectionClosed.h"
#include "ReferencePtr.h"

#include <memory>

CJobHandlerBase::CJobHandlerBase(IDTMStatus* owner, bool apartment)
    : m_owner(owner), m_jobWorker(apartment), m_responseWorker(apartment), m_connectionList(new CConnectionList())
{
}

CJobHandlerBase::~CJobHandlerBase()
{
    delete m_connectionList;
    m_connectionList = nullptr;
}

void CJobHandlerBase::LogCaught(const _bstr_t& location)
{
    CBaseException error = ConvertCaughtException(location);
    _bstr_t tag;
    // Reading the tag may itself throw; the original error is then logged with an empty tag.
    try {
        tag = GetTag();
    } catch (...) {
        tag = L"";
    }
    CLogger::GetInstance()->Log(1, tag, error.GetLocation(), error.GetMessage(), error.GetDescription());
}

// ---------------------------------------------------------------- requests

HRESULT CJobHandlerBase::Request(VARIANT_BOOL* result, const _bstr_t& location, const std::function<CCommonJobBase*()>& create)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    // An exception while creating or queuing the job is logged and the caller sees S_OK with
    // VARIANT_FALSE, the same as for a refused job.
    try {
        // Takes over the factory's reference. EnqueueJob adds another for the queue, so this one
        // can go at the end of the block.
        auto job = CReferencePtr<CCommonJobBase>::Adopt(create());
        if (job && EnqueueJob(job.Get()))
            *result = VARIANT_TRUE;
    } catch (...) {
        LogCaught(location);
    }
    return S_OK;
}

HRESULT CJobHandlerBase::_ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                                         VARIANT_BOOL* result, LONG channelValue)
{
    // Without a sink nobody could receive the response, so no job is made. A null result falls
    // through to Request, which returns E_POINTER.
    if (result && !sink) {
        *result = VARIANT_FALSE;
        return S_OK;
    }
    return Request(result, ZEL_LOCATION(), [&] {
        return CreateConnectJob(sink, _bstr_t(invokeId, true), _bstr_t(request, true), _bstr_t(protocolId, true), channelValue);
    });
}

HRESULT CJobHandlerBase::_DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG channelValue)
{
    return Request(result, ZEL_LOCATION(),
                   [&] { return CreateDisconnectJob(_bstr_t(invokeId, true), _bstr_t(request, true), channelValue); });
}

HRESULT CJobHandlerBase::_TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG channelValue)
{
    return Request(result, ZEL_LOCATION(),
                   [&] { return CreateTransactionJob(_bstr_t(invokeId, true), _bstr_t(request, true), channelValue); });
}

HRESULT CJobHandlerBase::_ScanRequest(BSTR invokeId, VARIANT_BOOL* result, LONG channelValue)
{
    // This variant has no request document, so the factory gets an empty text in its place.
    return Request(result, ZEL_LOCATION(), [&] { return CreateScanJob(_bstr_t(invokeId, true), _bstr_t(L""), channelValue); });
}

HRESULT CJobHandlerBase::_ScanRequest2(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result, LONG channelValue)
{
    return Request(result, ZEL_LOCATION(),
                   [&] { return CreateScanJob(_bstr_t(invokeId, true), _bstr_t(scanRequest, true), channelValue); });
}

HRESULT CJobHandlerBase::_CancelAction(BSTR invokeId, VARIANT_BOOL* result, LONG)
{
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    try {
        // Cancelling goes straight to the scan class and passes by both queues, so it does not
        // wait behind queued jobs.
        if (CJobScanBase::CancelCurrentScan(_bstr_t(invokeId, true)))
            *result = VARIANT_TRUE;
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    return S_OK;
}

// Shared body of the three sequence calls: the hook's answer becomes the result, and a hook that
// throws counts as a refusal.
HRESULT CJobHandlerBase::Sequence(const _bstr_t& location, BSTR sequence, VARIANT_BOOL* result,
                                  bool (CJobHandlerBase::*hook)(const _bstr_t&, LONG), LONG channelValue)
{
    if (!result)
        return E_POINTER;
    try {
        *result = VARIANT_FALSE;
        if ((this->*hook)(_bstr_t(sequence, true), channelValue))
            *result = VARIANT_TRUE;
    } catch (...) {
        LogCaught(location);
    }
    return S_OK;
}

HRESULT CJobHandlerBase::_SequenceBegin(BSTR sequence, VARIANT_BOOL* result, LONG channelValue)
{
    return Sequence(ZEL_LOCATION(), sequence, result, &CJobHandlerBase::OnSequenceBegin, channelValue);
}

HRESULT CJobHandlerBase::_SequenceEnd(BSTR sequence, VARIANT_BOOL* result, LONG channelValue)
{
    return Sequence(ZEL_LOCATION(), sequence, result, &CJobHandlerBase::OnSequenceEnd, channelValue);
}

HRESULT CJobHandlerBase::_SequenceStart(BSTR sequence, VARIANT_BOOL* result, LONG channelValue)
{
    return Sequence(ZEL_LOCATION(), sequence, result, &CJobHandlerBase::OnSequenceStart, channelValue);
}

// Returns S_OK whatever happens; whether a connection was found is not reported. Unlike
// CloseConnection, this path sends no OnAbort to the sink.
HRESULT CJobHandlerBase::_Abort(BSTR abortRequest, LONG channelValue)
{
    WhilePaused([&] {
        OnQueuesPaused();
        AbortConnection(_bstr_t(abortRequest, true), channelValue);
    });
    return S_OK;
}

// ---------------------------------------------------------------- factories and hooks of the base

CCommonJobBase* CJobHandlerBase::CreateConnectJob(IFdtCommunicationEvents*, const _bstr_t&, const _bstr_t&, const _bstr_t&, LONG)
{
    // Without a job from the factory, Request leaves the result at VARIANT_FALSE. The other
    // factories below work the same way.
    return nullptr;
}

CCommonJobBase* CJobHandlerBase::CreateDisconnectJob(const _bstr_t&, const _bstr_t&, LONG) { return nullptr; }

CCommonJobBase* CJobHandlerBase::CreateTransactionJob(const _bstr_t&, const _bstr_t&, LONG) { return nullptr; }

CCommonJobBase* CJobHandlerBase::CreateScanJob(const _bstr_t&, const _bstr_t&, LONG) { return nullptr; }

bool CJobHandlerBase::OnSequenceBegin(const _bstr_t&, LONG) { return false; }

bool CJobHandlerBase::OnSequenceEnd(const _bstr_t&, LONG) { return false; }

bool CJobHandlerBase::OnSequenceStart(const _bstr_t&, LONG) { return false; }

void CJobHandlerBase::OnConnectionClosed() {}

// The variant with a reference falls back to the one without, for handlers that need not know
// which connection closed.
void CJobHandlerBase::OnConnectionClosed(const _bstr_t&) { OnConnectionClosed(); }

void CJobHandlerBase::OnStopped() {}

void CJobHandlerBase::OnQueuesPaused() {}

// ---------------------------------------------------------------- connections

_bstr_t CJobHandlerBase::GetCommunicationReference(IXMLDOMDocument2* document)
{
    // Tries the plain attribute first and the fftypes-qualified one only when that gives nothing,
    // so the plain one wins if both are present.
    _bstr_t reference = CXMLUtilities::GetNodeValue(document, L"//@communicationReference", false);
    if (reference.length() == 0)
        reference = CXMLUtilities::GetNodeValue(document, L"//@fftypes:communicationReference", false);
    return reference;
}

// False when the text names no reference, when no listed connection has it, or when something
// throws, which is logged.
bool CJobHandlerBase::AbortConnection(const _bstr_t& abortRequest, LONG)
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(abortRequest, false, CNullNamespaceManager::Instance());
        if (!document)
            return false;
        _bstr_t reference = GetCommunicationReference(document);
        if (reference.length() == 0)
            return false;
        // Removing the entry before the hook and the destruction means a second abort with the
        // same reference finds nothing.
        auto connection = CReferencePtr<IConnection>::Adopt(m_connectionList->Remove(reference));
        if (!connection)
            return false;
        OnConnectionClosed(connection->GetCommunicationReference());
        DestroyConnection(connection.Get());
        return true;
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    return false;
}

// Runs the work between pausing and resuming both workers. Exceptions end here in the log, so
// callers are not told about them.
void CJobHandlerBase::WhilePaused(const std::function<void()>& work)
{
    try {
        SetQueuesRunning(false);
        work();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    // A block of its own, so the queues are started again even when pausing or the work has
    // thrown.
    try {
        SetQueuesRunning(true);
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
}

void CJobHandlerBase::CloseConnection(const _bstr_t& reference)
{
    WhilePaused([&] {
        OnQueuesPaused();
        // Runs before the list lookup, so queued jobs for the reference are answered even when no
        // connection is listed under it.
        RemoveQueuedJobs(reference);
        auto connection = CReferencePtr<IConnection>::Adopt(m_connectionList->Remove(reference));
        if (connection) {
            // The requester hears of the abort first, then the hook runs, and only then is the
            // connection handed over for release.
            SendOnAbort(connection.Get());
            OnConnectionClosed(connection->GetCommunicationReference());
            DestroyConnection(connection.Get());
        }
    });
}

void CJobHandlerBase::CloseAllConnections(bool sendAbort)
{
    WhilePaused([&] {
        CConnectionList closing;
        // Moves the connections into a local list, so they are no longer in the handler's list
        // while the hook runs and queued jobs are answered.
        m_connectionList->MoveAllTo(closing);
        OnQueuesPaused();
        RemoveQueuedJobs(L"");
        while (closing.GetCount() > 0) {
            auto connection = CReferencePtr<IConnection>::Adopt(closing.Remove(L""));
            // Caught per connection, so one failing sink does not keep the remaining connections
            // from being closed.
            try {
                // Without sendAbort, both the sink's OnAbort and the OnConnectionClosed hook are
                // skipped; the connection is still destroyed.
                if (sendAbort) {
                    SendOnAbort(connection.Get());
                    OnConnectionClosed(connection->GetCommunicationReference());
                }
                DestroyConnection(connection.Get());
            } catch (...) {
                LogCaught(ZEL_LOCATION());
            }
        }
    });
}

void CJobHandlerBase::SendOnAbort(IConnection* connection)
{
    if (!connection)
        return;
    CComPtr<IFdtCommunicationEvents> sink = connection->GetEventSink();
    if (!sink)
        return;
    _bstr_t reference = connection->GetCommunicationReference();
    HRESULT hr = sink->OnAbort(reference);
    // A failure code from the sink is only logged, so closing goes on.
    if (FAILED(hr)) {
        CBaseException error(ZEL_LOCATION(), _com_error(hr));
        CLogger::GetInstance()->Log(1, GetTag(), error.GetLocation(), error.GetMessage(), error.GetDescription());
    }
}

void CJobHandlerBase::DestroyConnection(IConnection* connection)
{
    if (!connection)
        return;
    // Puts the aborted answers on the response worker ahead of the destroy job below, so they are
    // queued before the connection is let go.
    RemoveQueuedJobs(connection->GetCommunicationReference());
    auto job = CReferencePtr<CJobDestroyConnection>::Adopt(new CJobDestroyConnection(this));
    job->AddConnection(connection);
    // Goes directly to the response worker, since the destroy job has nothing to execute. If the
    // worker refuses it, the last reference ends here and the job's destructor releases the
    // connection.
    JobFinished(job.Get());
}

void CJobHandlerBase::DestroyAllConnections()
{
    // Each pass takes one connection out of the list; the loop ends when Remove returns null.
    while (auto connection = CReferencePtr<IConnection>::Adopt(m_connectionList->Remove(L"")))
        DestroyConnection(connection.Get());
}

// ---------------------------------------------------------------- queues

bool CJobHandlerBase::EnqueueJob(CCommonJobBase* job)
{
    // The queue's reference is added before Push, because the worker may run and release the job
    // before Push returns. A refused job gets it taken back.
    job->AddRef();
    if (m_jobWorker.Push(job))
        return true;
    job->Release();
    return false;
}

void CJobHandlerBase::JobFinished(CCommonJobBase* job)
{
    job->AddRef();
    // A refused job is dropped without its response being sent; only the reference added above is
    // undone.
    if (!m_responseWorker.Push(job))
        job->Release();
}

// Runs one step and then gives back the reference that EnqueueJob or JobFinished added for the
// queue. The release is separate, so a step that throws does not leak the job.
void CJobHandlerBase::RunAndRelease(CCommonJobBase* job, void (IJob::*step)())
{
    try {
        (job->*step)();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
    try {
        job->Release();
    } catch (...) {
        LogCaught(ZEL_LOCATION());
    }
}

void CJobHandlerBase::ExecuteJob(CCommonJobBase* job) { RunAndRelease(job, &IJob::Execute); }

void CJobHandlerBase::CompleteJob(CCommonJobBase* job) { RunAndRelease(job, &IJob::SendResponse); }

void CJobHandlerBase::RemoveQueuedJobs(const _bstr_t& reference)
{
    PredicateConnectionClosed predicate(reference, GetTag());
    // Answers already waiting on the response worker stay there: they are
    // the requests' own answers. Only jobs that never ran are answered as
    // aborted.
    for (CCommonJobBase* job : m_jobWorker.TakeIf(predicate)) {
        // Takes over the reference the job queue held; JobFinished adds a new one for the response
        // worker.
        auto taken = CReferencePtr<CCommonJobBase>::Adopt(job);
        // Caught per job, so a Discard that throws does not stop the remaining jobs from being
        // answered.
        try {
            job->Discard();
            JobFinished(job);
        } catch (...) {
            LogCaught(ZEL_LOCATION());
        }
    }
}

void CJobHandlerBase::SetQueuesRunning(bool running)
{
    m_jobWorker.SetRunning(running);
    m_responseWorker.SetRunning(running);
}

void CJobHandlerBase::Start()
{
    m_jobWorker.Start(this, &CJobHandlerBase::ExecuteJob);
    m_responseWorker.Start(this, &CJobHandlerBase::CompleteJob);
}

void CJobHandlerBase::Stop()
{
    // New jobs are refused first, so none can arrive after the queued ones have been taken off and
    // answered as aborted.
    m_jobWorker.Refuse();
    RemoveQueuedJobs(L"");
    m_jobWorker.Stop(true);
    // Comes after the job worker's stop, so a connection listed by the last running connect job is
    // destroyed too.
    DestroyAllConnections();
    // Stopped last because the aborted answers and the destroy jobs from the steps above go
    // through this worker.
    m_responseWorker.Stop(true);
    OnStopped();
}

// ---------------------------------------------------------------- environment

IConnectionList* CJobHandlerBase::GetConnectionList() { return m_connectionList; }

IDTMStatus* CJobHandlerBase::GetDTMStatus() { return m_owner; }

// A handler without an owner logs with an empty tag.
_bstr_t CJobHandlerBase::GetTag() { return m_owner ? m_owner->GetTag() : _bstr_t(L""); }

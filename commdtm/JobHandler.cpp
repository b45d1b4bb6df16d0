/*
 * Builds the job object for each kind of channel request and binds it to this handler and the
 * shared link. Each factory creates the job, initializes it with the request and hands it to the
 * caller, who then owns the reference. Only a connect request also touches the remembered address
 * and protocol, which m_lock guards.
 */
#include "JobHandler.h"

#include "AutoLock.h"
#include "ConnectJob.h"
#include "DisconnectJob.h"
#include "ReferencePtr.h"
#include "ScanJob.h"
#include "TransactionJob.h"

// Before the first connect request the getters answer address 0 and an empty protocol identifier.
CJobHandler::CJobHandler(IDTMStatus* status, IDTMNotification* notification, ICommCore& core, ProtocolFunction& link)
    : CJobHandlerBase(status, true), m_notification(notification), m_core(core), m_link(link), m_lastBusAddress(0), m_lastProtocolId(L"")
{
}

CJobHandler::~CJobHandler() = default;

BYTE CJobHandler::GetLastBusAddress()
{
    CAutoLock lock(m_lock);
    return m_lastBusAddress;
}

_bstr_t CJobHandler::GetLastProtocolId()
{
    // The returned copy is made before the lock is released, so a concurrent connect request
    // cannot replace the string meanwhile.
    CAutoLock lock(m_lock);
    return m_lastProtocolId;
}

CCommonJobBase* CJobHandler::CreateConnectJob(IFdtCommunicationEvents* sink, const _bstr_t& invokeId, const _bstr_t& request,
                                              const _bstr_t& protocolId, LONG)
{
    auto job = CReferencePtr<CConnectJob>::Adopt(new CConnectJob(this, m_core));
    // Held through Initialize too, because m_lastBusAddress is passed to it.
    CAutoLock lock(m_lock);
    m_lastProtocolId = protocolId;
    job->Initialize(invokeId, request, sink, &m_link, m_lastBusAddress, protocolId);
    return job.Detach();
}

CCommonJobBase* CJobHandler::CreateDisconnectJob(const _bstr_t& invokeId, const _bstr_t& request, LONG)
{
    auto job = CReferencePtr<CDisconnectJob>::Adopt(new CDisconnectJob(this));
    job->Initialize(invokeId, request, &m_link);
    return job.Detach();
}

CCommonJobBase* CJobHandler::CreateTransactionJob(const _bstr_t& invokeId, const _bstr_t& request, LONG)
{
    auto job = CReferencePtr<CTransactionJob>::Adopt(new CTransactionJob(this));
    job->Initialize(invokeId, request, &m_link);
    return job.Detach();
}

CCommonJobBase* CJobHandler::CreateScanJob(const _bstr_t& invokeId, const _bstr_t& scanRequest, LONG)
{
    auto job = CReferencePtr<CScanJob>::Adopt(new CScanJob(this, m_notification, m_core, &m_link));
    job->Initialize(invokeId, scanRequest);
    return job.Detach();
}

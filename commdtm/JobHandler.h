// The communication DTM's job handler: the framework's handler with the
// four jobs that carry the channel's requests over the DTM's link.
//
// The core creates it with its owner services, itself and its link, hands it
// to the channel as the communication sink, calls Start once the COM port is
// open and Stop on its shutdown thread.
#pragma once

#include "CriticalSection.h"
#include "ICommCore.h"
#include "IDTMNotification.h"
#include "JobHandlerBase.h"
#include "ProtocolFunction.h"

class CJobHandler : public CJobHandlerBase {
public:
    // status: the DTM's tag and state (log entries, error documents);
    // notification: where scan answers and failures go. Both workers run in
    // single-threaded apartments.
    CJobHandler(IDTMStatus* status, IDTMNotification* notification, ICommCore& core, ProtocolFunction& link);
    ~CJobHandler() override;

    // The device most recently asked for: the bus address and the protocol
    // identifier of the last connect request.
    BYTE GetLastBusAddress();
    _bstr_t GetLastProtocolId();

protected:
    CCommonJobBase* CreateConnectJob(IFdtCommunicationEvents* sink, const _bstr_t& invokeId, const _bstr_t& request,
                                     const _bstr_t& protocolId, LONG channelValue) override;
    CCommonJobBase* CreateDisconnectJob(const _bstr_t& invokeId, const _bstr_t& request, LONG channelValue) override;
    CCommonJobBase* CreateTransactionJob(const _bstr_t& invokeId, const _bstr_t& request, LONG channelValue) override;
    CCommonJobBase* CreateScanJob(const _bstr_t& invokeId, const _bstr_t& scanRequest, LONG channelValue) override;

private:
    IDTMNotification* m_notification;
    ICommCore& m_core;
    ProtocolFunction& m_link;
    // Requests arrive on any thread the frame calls from.
    Threading::CCriticalSection m_lock;
    BYTE m_lastBusAddress;
    _bstr_t m_lastProtocolId;
};

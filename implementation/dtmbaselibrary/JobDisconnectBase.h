// Base of disconnect jobs. A disconnect that reaches execution succeeds and
// takes its connection out of the handler's list once its response is sent.
//
// The job keeps its own reference on the connection from the request on, so
// its requester hears back also when the connection was closed, aborted or
// shut down before the job ran: it then answers with a communication error
// ("invalidCommunicationReference" when the connection was gone at
// execution, "abort" when the job was taken off the queue).
#pragma once

#include "CommonJobBase.h"
#include "ReferencePtr.h"

#include <atomic>

class CJobDisconnectBase : public CCommonJobBase {
public:
    explicit CJobDisconnectBase(IJobEnvironment* environment);

    void Execute() override;
    void SendResponse() override;
    // True for the empty reference and for the job's own (exact text).
    void IsOfConnection(const _bstr_t& reference, bool& answer) override;
    void Discard() override;

protected:
    ~CJobDisconnectBase() override;

    // The concrete job's work on the listed connection; it ends with
    // SetResponse.
    virtual void DoExecute(IConnection* connection) = 0;

    // Empty texts: CBaseException 551; a reference the handler does not
    // list: 546.
    void InitializeBase(const _bstr_t& invokeId, const _bstr_t& communicationReference);
    void SetResponse(bool success, const _bstr_t& document);

    _bstr_t GetInvokeId() const { return m_invokeId; }
    _bstr_t GetCommunicationReference() const { return m_reference; }
    bool IsInitialized() const { return m_initialized; }

private:
    _bstr_t m_invokeId;
    _bstr_t m_reference;
    _bstr_t m_response;
    bool m_initialized;
    bool m_success;
    CReferencePtr<IConnection> m_connection;
    std::atomic<bool> m_finished;
};

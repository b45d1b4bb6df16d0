// Base of transaction jobs: runs the concrete job's register transfer on
// the job worker and sends its response from the response worker.
//
// As the disconnect job, it keeps its own reference on the connection from
// the request on, so every accepted transaction is answered: with a
// communication error when the connection was gone at execution
// ("invalidCommunicationReference") or the job was taken off the queue
// ("abort").
#pragma once

#include "CommonJobBase.h"
#include "ReferencePtr.h"

#include <atomic>

class CJobTransactionBase : public CCommonJobBase {
public:
    explicit CJobTransactionBase(IJobEnvironment* environment);

    void Execute() override;
    void SendResponse() override;
    // True for the empty reference and for the job's own (exact text).
    void IsOfConnection(const _bstr_t& reference, bool& answer) override;
    void Discard() override;

protected:
    ~CJobTransactionBase() override;

    // The concrete job's work on the listed connection; it ends with
    // SetResponse.
    virtual void DoExecute(IConnection* connection) = 0;

    // Empty texts: CBaseException 551; a reference the handler does not
    // list: 546.
    void InitializeBase(const _bstr_t& invokeId, const _bstr_t& communicationReference);
    void SetResponse(const _bstr_t& document);

    _bstr_t GetInvokeId() const { return m_invokeId; }
    _bstr_t GetCommunicationReference() const { return m_reference; }
    bool IsInitialized() const { return m_initialized; }

private:
    _bstr_t m_invokeId;
    _bstr_t m_reference;
    _bstr_t m_response;
    bool m_initialized;
    CReferencePtr<IConnection> m_connection;
    std::atomic<bool> m_finished;
};

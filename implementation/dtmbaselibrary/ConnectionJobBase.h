// Base of the jobs on a listed connection (disconnect and transaction).
//
// The job keeps its own reference on the connection from the request on, so
// its requester hears back also when the connection was closed, aborted or
// shut down before the job ran: it then answers with a communication error
// ("invalidCommunicationReference" when the connection was gone at
// execution, "abort" when the job was taken off the queue).
#pragma once

#include "CommonJobBase.h"
#include "ReferencePtr.h"

#include "platform/fdt/fdtchannel.h"

#include <atomic>

class CConnectionJobBase : public CCommonJobBase {
public:
    // Runs DoExecute on the listed connection; a failure is answered.
    void Execute() override;
    // True for the empty reference and for the job's own (exact text).
    void IsOfConnection(const _bstr_t& reference, bool& answer) override;
    // A failed answer: "abort".
    void Discard() override;

protected:
    // The class and file name the job's failure locations carry.
    CConnectionJobBase(IJobEnvironment* environment, const wchar_t* className, const wchar_t* fileName);
    ~CConnectionJobBase() override;

    // The concrete job's work on the listed connection; it ends with
    // SetResponse.
    virtual void DoExecute(IConnection* connection) = 0;

    // Empty texts: CBaseException 551; a reference the handler does not
    // list: 546.
    void InitializeBase(const _bstr_t& invokeId, const _bstr_t& communicationReference);
    // Stores the answer; the job goes to the response worker once.
    void SetResult(bool success, const _bstr_t& document);
    // Sends the answer through `send` to the sink of the listed connection,
    // or of the job's own when the list no longer holds it (the listed one
    // may be null); failures are logged.
    void SendTo(IConnection* listed, HRESULT (STDMETHODCALLTYPE IFdtCommunicationEvents::*send)(BSTR, BSTR));

    bool Succeeded() const { return m_success; }
    _bstr_t GetInvokeId() const { return m_invokeId; }
    _bstr_t GetCommunicationReference() const { return m_reference; }
    bool IsInitialized() const { return m_initialized; }

private:
    _bstr_t Location(const wchar_t* function, int line) const;

    const wchar_t* m_className;
    const wchar_t* m_fileName;
    _bstr_t m_invokeId;
    _bstr_t m_reference;
    _bstr_t m_response;
    bool m_initialized;
    bool m_success;
    CReferencePtr<IConnection> m_connection;
    std::atomic<bool> m_finished;
};

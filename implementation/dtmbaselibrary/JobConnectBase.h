// Base of connect jobs: creates the connection for the requester's sink on
// the caller's thread, runs the concrete job's DoExecute on the job worker,
// turns its failures into error documents, and sends the connect response
// from the response worker. Only a successful connect puts the connection
// into the handler's list.
#pragma once

#include "CommonJobBase.h"
#include "Connection.h"
#include "SchemaVersion.h"

#include <atomic>

class CJobConnectBase : public CCommonJobBase {
public:
    explicit CJobConnectBase(IJobEnvironment* environment);

    void Execute() override;
    void SendResponse() override;
    // A connect job belongs to no connection yet.
    void IsOfConnection(const _bstr_t& reference, bool& answer) override;

protected:
    ~CJobConnectBase() override;

    // The concrete job's work; it ends with SetResponse. The parent DTM's
    // FDT version is sent beside the connect response to a requester that
    // understands it, unless it stays 0.0.0.0.
    virtual void DoExecute(SchemaVersion& parentVersion) = 0;
    // A new connection on the sink (the caller gets its one reference).
    virtual CConnection* CreateConnection(IFdtCommunicationEvents* sink);

    // Empty invoke id or no sink: CBaseException 551. Creates the connection.
    void InitializeBase(const _bstr_t& invokeId, IFdtCommunicationEvents* sink);
    // Stores the answer; a success lists the connection. Then the answer
    // goes to the response worker.
    void SetResponse(bool success, const _bstr_t& document);
    void ResetBase();

    CConnection* GetConnection() const { return m_connection; }
    _bstr_t GetInvokeId() const { return m_invokeId; }
    bool IsInitialized() const { return m_initialized; }

private:
    _bstr_t m_invokeId;
    CConnection* m_connection;
    bool m_success;
    _bstr_t m_response;
    SchemaVersion m_parentVersion;
    bool m_initialized;
    // The answer is queued once, whatever happens after.
    std::atomic<bool> m_finished;
};

/*
 * Holds references to closed connections until the response worker runs SendResponse, which ends
 * their optimisation and releases them. Execute has nothing to do.
 */
#include "JobDestroyConnection.h"

CJobDestroyConnection::CJobDestroyConnection(IJobEnvironment* environment) : CCommonJobBase(environment) {}

CJobDestroyConnection::~CJobDestroyConnection() { ReleaseAll(); }

void CJobDestroyConnection::AddConnection(IConnection* connection)
{
    if (!connection)
        return;
    connection->AddRef();
    m_connections.push_back(connection);
}

void CJobDestroyConnection::Execute() {}

void CJobDestroyConnection::SendResponse() { ReleaseAll(); }

void CJobDestroyConnection::ReleaseAll()
{
    // Emptying the member first means the destructor finds nothing left to release after
    // SendResponse.
    std::vector<IConnection*> connections;
    connections.swap(m_connections);
    for (IConnection* connection : connections) {
        connection->EndOptimization();
        connection->Release();
    }
}

void CJobDestroyConnection::IsOfConnection(const _bstr_t&, bool&) {}

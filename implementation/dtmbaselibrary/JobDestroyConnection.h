// The job with which the handler lets go of closed connections on its
// response worker: after every response already queued there, and on the
// thread that keeps the connections' sink pointers.
#pragma once

#include "CommonJobBase.h"

#include <vector>

class CJobDestroyConnection : public CCommonJobBase {
public:
    explicit CJobDestroyConnection(IJobEnvironment* environment);

    // Adds a reference of its own.
    void AddConnection(IConnection* connection);

    void Execute() override;
    // Ends every held connection's optimisation and releases it.
    void SendResponse() override;
    // Belongs to no connection, so closing one never drops this job.
    void IsOfConnection(const _bstr_t& reference, bool& answer) override;

protected:
    // Lets go of connections it never got to send off.
    ~CJobDestroyConnection() override;

private:
    void ReleaseAll();

    std::vector<IConnection*> m_connections;
};

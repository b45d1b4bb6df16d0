// The job handler as its jobs see it.
#pragma once

#include "IConnectionList.h"
#include "IDTMStatus.h"

class CCommonJobBase;

class IJobEnvironment {
public:
    virtual ~IJobEnvironment() = default;

    // The handler's list (no reference added).
    virtual IConnectionList* GetConnectionList() = 0;
    virtual IDTMStatus* GetDTMStatus() = 0;
    // Queues the job's answer on the response worker (the handler adds its
    // own reference).
    virtual void JobFinished(CCommonJobBase* job) = 0;
    virtual _bstr_t GetTag() = 0;
    // Closes one connection and tells its requester (OnAbort).
    virtual void CloseConnection(const _bstr_t& reference) = 0;
};

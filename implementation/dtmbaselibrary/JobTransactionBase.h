// Base of transaction jobs: runs the concrete job's register transfer on
// the job worker and sends its response from the response worker. Every
// accepted transaction is answered (see CConnectionJobBase).
#pragma once

#include "ConnectionJobBase.h"

class CJobTransactionBase : public CConnectionJobBase {
public:
    explicit CJobTransactionBase(IJobEnvironment* environment);

    void SendResponse() override;

protected:
    ~CJobTransactionBase() override;

    void SetResponse(const _bstr_t& document) { SetResult(true, document); }
};

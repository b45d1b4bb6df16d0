// Base of disconnect jobs. A disconnect that reaches execution succeeds and
// takes its connection out of the handler's list once its response is sent.
// A disconnect whose connection is gone, or that is taken off the queue, is
// answered all the same (see CConnectionJobBase).
#pragma once

#include "ConnectionJobBase.h"

class CJobDisconnectBase : public CConnectionJobBase {
public:
    explicit CJobDisconnectBase(IJobEnvironment* environment);

    void SendResponse() override;

protected:
    ~CJobDisconnectBase() override;

    void SetResponse(bool success, const _bstr_t& document) { SetResult(success, document); }
};

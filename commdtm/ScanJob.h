// The frame's channel scan request. The channel does not scan the bus: the
// user is pointed to the DTM's own scan by a message, and the frame gets a
// one-blank answer once the user has closed it. The job worker waits for
// the user meanwhile, so the requests queued behind the scan wait too, and
// a scan the frame cancels while the message is open answers nothing.
#pragma once

#include "ICommCore.h"
#include "JobScanBase.h"
#include "ProtocolFunction.h"

class CScanJob : public CJobScanBase {
public:
    // The link is accepted for the factories' common shape and not used.
    CScanJob(IJobEnvironment* environment, IDTMNotification* owner, ICommCore& core, ProtocolFunction* link);

    void Initialize(const _bstr_t& invokeId, const _bstr_t& request);

protected:
    ~CScanJob() override;

    void DoExecute() override;

private:
    ICommCore& m_core;
};

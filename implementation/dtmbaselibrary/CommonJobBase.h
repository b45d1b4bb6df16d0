// Base of every job: the handler's environment and an interlocked count
// (the FDT call's thread, the job worker and the response worker all hold
// references).
#pragma once

#include "BaseException.h"
#include "IJob.h"
#include "IJobEnvironment.h"

#include <atomic>

class CCommonJobBase : public IJob {
public:
    explicit CCommonJobBase(IJobEnvironment* environment);
    // Jobs go away through Release.
    ~CCommonJobBase() override;

    LONG AddRef() override;
    LONG Release() override;
    // Jobs that never belong to a connection are never discarded.
    void Discard() override;

protected:
    IJobEnvironment* GetEnvironment() const { return m_environment; }
    // The DTM's tag, empty when it cannot be had.
    _bstr_t GetDtmTag();
    // One error entry in the log under the DTM's tag.
    void LogError(const CBaseException& error);
    // The DTM's own communication error document (root namespace without
    // ".xml") of that kind, tagged with the DTM's tag.
    _bstr_t DtmCommunicationError(int kind);
    // The answer to a job whose work failed: a communication error document
    // (error 563) as it is; anything else is logged and answered as an
    // unknown error.
    _bstr_t FailureResponse(const CBaseException& error);

    static constexpr const wchar_t* kDtmCommunicationErrorNamespace = L"x-schema:DTMCommunicationErrorSchema";

private:
    IJobEnvironment* m_environment;
    std::atomic<LONG> m_refCount;
};

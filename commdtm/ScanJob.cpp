/*
 * Answers a scan request without touching the link: DoExecute shows an information message and
 * sets the fixed response only after ShowDialog has returned, so the request stays open as long as
 * the message does.
 */
#include "ScanJob.h"

#include "CommandResult.h"

namespace {
const LONG kMessageInformation = 1;
} // namespace

CScanJob::CScanJob(IJobEnvironment* environment, IDTMNotification* owner, ICommCore& core, ProtocolFunction*)
    : CJobScanBase(environment, owner), m_core(core)
{
}

CScanJob::~CScanJob() = default;

void CScanJob::Initialize(const _bstr_t& invokeId, const _bstr_t& request) { InitializeBase(invokeId, request, true); }

void CScanJob::DoExecute()
{
    // One OK button; returns when the user has closed the message.
    m_core.ShowDialog(kMessageInformation, CommandResult::Translate(L"ScanJobDoExecute01"), CommandResult::Translate(L"ScanJobDoExecute02"), 0, 0);
    SetResponse(L" ");
}

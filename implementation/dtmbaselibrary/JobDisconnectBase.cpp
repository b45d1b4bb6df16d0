/*
 * Sends the disconnect response through the listed connection, then ends its optimisation if the
 * disconnect succeeded.
 */
#include "JobDisconnectBase.h"

CJobDisconnectBase::CJobDisconnectBase(IJobEnvironment* environment)
    : CConnectionJobBase(environment, L"CJobDisconnectBase", L"JobDisconnectBase")
{
}

CJobDisconnectBase::~CJobDisconnectBase() = default;

void CJobDisconnectBase::SendResponse()
{
    IConnectionList* list = GetEnvironment()->GetConnectionList();
    const _bstr_t reference = GetCommunicationReference();
    // Success removes the entry; failure only looks it up. The adopted reference keeps the
    // connection alive through the response.
    auto listed = CReferencePtr<IConnection>::Adopt(Succeeded() ? list->Remove(reference) : list->Find(reference));
    SendTo(listed.Get(), &IFdtCommunicationEvents::OnDisconnectResponse);
    if (Succeeded() && listed)
        listed->EndOptimization();
}

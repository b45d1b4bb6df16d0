/*
 * Sends a transaction's answer through the connection that the list holds for the job's reference
 * at that moment.
 */
#include "JobTransactionBase.h"

CJobTransactionBase::CJobTransactionBase(IJobEnvironment* environment)
    : CConnectionJobBase(environment, L"CJobTransactionBase", L"JobTransactionBase")
{
}

CJobTransactionBase::~CJobTransactionBase() = default;

void CJobTransactionBase::SendResponse()
{
    // Adopt takes over the reference from Find, so it is released on return.
    auto listed = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(GetCommunicationReference()));
    SendTo(listed.Get(), &IFdtCommunicationEvents::OnTransactionResponse);
}

#include "JobTransactionBase.h"

namespace {
const WORD kCommunicationErrorCode = 563;
const int kAbort = 1;
const int kInvalidCommunicationReference = 3;
const int kUnknownError = 10;
} // namespace

CJobTransactionBase::CJobTransactionBase(IJobEnvironment* environment)
    : CCommonJobBase(environment), m_invokeId(L""), m_reference(L""), m_response(L""), m_initialized(false), m_finished(false)
{
}

CJobTransactionBase::~CJobTransactionBase() = default;

void CJobTransactionBase::InitializeBase(const _bstr_t& invokeId, const _bstr_t& communicationReference)
{
    const _bstr_t location = FormatLocation(L"CJobTransactionBase::InitializeBase", L"JobTransactionBase", __LINE__);
    if (invokeId.length() == 0 || communicationReference.length() == 0)
        throw CBaseException(location, 551, L"");
    m_invokeId = invokeId;
    m_reference = communicationReference;
    m_connection = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(communicationReference));
    if (!m_connection)
        throw CBaseException(location, 546, L"");
    m_initialized = true;
}

void CJobTransactionBase::SetResponse(const _bstr_t& document)
{
    m_response = document;
    if (!m_finished.exchange(true))
        GetEnvironment()->JobFinished(this);
}

void CJobTransactionBase::Discard() { m_response = DtmCommunicationError(kAbort); }

void CJobTransactionBase::Execute()
{
    auto connection = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(m_reference));
    if (!connection) {
        SetResponse(DtmCommunicationError(kInvalidCommunicationReference));
        return;
    }
    CBaseException error;
    try {
        DoExecute(connection.Get());
        return;
    } catch (...) {
        error = ConvertCaughtException(FormatLocation(L"CJobTransactionBase::Execute", L"JobTransactionBase", __LINE__));
    }
    _bstr_t response;
    if (error.GetErrorCode() == kCommunicationErrorCode) {
        response = error.GetMessage();
    } else {
        LogError(error);
        response = DtmCommunicationError(kUnknownError);
    }
    SetResponse(response);
}

void CJobTransactionBase::SendResponse()
{
    try {
        auto listed = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(m_reference));
        // The job's own reference reaches the requester when the list no
        // longer holds the connection.
        IConnection* target = listed ? listed.Get() : m_connection.Get();
        if (target)
            if (CComPtr<IFdtCommunicationEvents> sink = target->GetEventSink()) {
                HRESULT hr = sink->OnTransactionResponse(m_invokeId, m_response);
                if (FAILED(hr))
                    _com_issue_error(hr);
            }
    } catch (...) {
        LogError(ConvertCaughtException(FormatLocation(L"CJobTransactionBase::SendResponse", L"JobTransactionBase", __LINE__)));
    }
}

void CJobTransactionBase::IsOfConnection(const _bstr_t& reference, bool& answer)
{
    if (reference.length() == 0 || reference.str() == m_reference.str())
        answer = true;
}

#include "JobDisconnectBase.h"

namespace {
const WORD kCommunicationErrorCode = 563;
const int kAbort = 1;
const int kInvalidCommunicationReference = 3;
const int kUnknownError = 10;
} // namespace

CJobDisconnectBase::CJobDisconnectBase(IJobEnvironment* environment)
    : CCommonJobBase(environment), m_invokeId(L""), m_reference(L""), m_response(L""), m_initialized(false), m_success(true),
      m_finished(false)
{
}

CJobDisconnectBase::~CJobDisconnectBase() = default;

void CJobDisconnectBase::InitializeBase(const _bstr_t& invokeId, const _bstr_t& communicationReference)
{
    const _bstr_t location = FormatLocation(L"CJobDisconnectBase::InitializeBase", L"JobDisconnectBase", __LINE__);
    if (invokeId.length() == 0 || communicationReference.length() == 0)
        throw CBaseException(location, 551, L"");
    m_invokeId = invokeId;
    m_reference = communicationReference;
    m_connection = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(communicationReference));
    if (!m_connection)
        throw CBaseException(location, 546, L"");
    m_initialized = true;
}

void CJobDisconnectBase::SetResponse(bool success, const _bstr_t& document)
{
    m_success = success;
    m_response = document;
    if (!m_finished.exchange(true))
        GetEnvironment()->JobFinished(this);
}

void CJobDisconnectBase::Discard()
{
    m_success = false;
    m_response = DtmCommunicationError(kAbort);
}

void CJobDisconnectBase::Execute()
{
    auto connection = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(m_reference));
    if (!connection) {
        SetResponse(false, DtmCommunicationError(kInvalidCommunicationReference));
        return;
    }
    CBaseException error;
    try {
        DoExecute(connection.Get());
        return;
    } catch (...) {
        error = ConvertCaughtException(FormatLocation(L"CJobDisconnectBase::Execute", L"JobDisconnectBase", __LINE__));
    }
    _bstr_t response;
    if (error.GetErrorCode() == kCommunicationErrorCode) {
        response = error.GetMessage();
    } else {
        LogError(error);
        response = DtmCommunicationError(kUnknownError);
    }
    SetResponse(false, response);
}

void CJobDisconnectBase::SendResponse()
{
    IConnectionList* list = GetEnvironment()->GetConnectionList();
    auto listed = CReferencePtr<IConnection>::Adopt(m_success ? list->Remove(m_reference) : list->Find(m_reference));
    try {
        // The job's own reference reaches the requester when the list no
        // longer holds the connection.
        IConnection* target = listed ? listed.Get() : m_connection.Get();
        if (target)
            if (CComPtr<IFdtCommunicationEvents> sink = target->GetEventSink()) {
                HRESULT hr = sink->OnDisconnectResponse(m_invokeId, m_response);
                if (FAILED(hr))
                    _com_issue_error(hr);
            }
    } catch (...) {
        LogError(ConvertCaughtException(FormatLocation(L"CJobDisconnectBase::SendResponse", L"JobDisconnectBase", __LINE__)));
    }
    if (m_success && listed)
        listed->EndOptimization();
}

void CJobDisconnectBase::IsOfConnection(const _bstr_t& reference, bool& answer)
{
    if (reference.length() == 0 || reference.str() == m_reference.str())
        answer = true;
}

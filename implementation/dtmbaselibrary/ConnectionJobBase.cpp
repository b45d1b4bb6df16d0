/*
 * Carries one request on a connection from its first check to its answer. InitializeBase finds the
 * connection and keeps hold of it; Execute looks it up again, since the list may have changed
 * meanwhile, and passes it to DoExecute. SetResult stores the answer and reports the job to the
 * environment, and SendTo delivers it. An exception from DoExecute becomes a failed answer, while
 * one raised during sending is only logged.
 */
#include "ConnectionJobBase.h"

#include <string>

namespace {
const int kAbort = 1;
const int kInvalidCommunicationReference = 3;
} // namespace

CConnectionJobBase::CConnectionJobBase(IJobEnvironment* environment, const wchar_t* className, const wchar_t* fileName)
    : CCommonJobBase(environment), m_className(className), m_fileName(fileName), m_invokeId(L""), m_reference(L""), m_response(L""),
      m_initialized(false), m_success(true), m_finished(false)
{
}

CConnectionJobBase::~CConnectionJobBase() = default;

_bstr_t CConnectionJobBase::Location(const wchar_t* function, int line) const
{
    const std::wstring qualified = std::wstring(m_className) + L"::" + function;
    return FormatLocation(qualified.c_str(), m_fileName, line);
}

void CConnectionJobBase::InitializeBase(const _bstr_t& invokeId, const _bstr_t& communicationReference)
{
    // The location is made only for a refusal: this runs for every request.
    const int line = __LINE__;
    if (invokeId.length() == 0 || communicationReference.length() == 0)
        throw CBaseException(Location(L"InitializeBase", line), 551, L"");
    m_invokeId = invokeId;
    m_reference = communicationReference;
    m_connection = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(communicationReference));
    if (!m_connection)
        throw CBaseException(Location(L"InitializeBase", line), 546, L"");
    // Set last, so a reference that is not listed leaves the job uninitialized although both texts
    // are already stored.
    m_initialized = true;
}

void CConnectionJobBase::SetResult(bool success, const _bstr_t& document)
{
    m_success = success;
    m_response = document;
    // exchange returns the previous value, so only the first result reports the job, even if
    // DoExecute stores an answer and then throws, which brings Execute here again.
    if (!m_finished.exchange(true))
        GetEnvironment()->JobFinished(this);
}

// Unlike SetResult, this does not call JobFinished; sending the stored answer is left to the
// caller.
void CConnectionJobBase::Discard()
{
    m_success = false;
    m_response = DtmCommunicationError(kAbort);
}

void CConnectionJobBase::Execute()
{
    auto connection = CReferencePtr<IConnection>::Adopt(GetEnvironment()->GetConnectionList()->Find(m_reference));
    if (!connection) {
        SetResult(false, DtmCommunicationError(kInvalidCommunicationReference));
        return;
    }
    // Filled in the handler but answered after it, so JobFinished runs outside the catch block.
    CBaseException error;
    try {
        DoExecute(connection.Get());
        return;
    } catch (...) {
        error = ConvertCaughtException(Location(L"Execute", __LINE__));
    }
    SetResult(false, FailureResponse(error));
}

void CConnectionJobBase::SendTo(IConnection* listed, HRESULT (STDMETHODCALLTYPE IFdtCommunicationEvents::*send)(BSTR, BSTR))
{
    try {
        // The job's own reference reaches the requester when the list no
        // longer holds the connection.
        IConnection* target = listed ? listed : m_connection.Get();
        // A missing connection or sink is not a failure: nothing is sent or logged.
        if (target)
            if (CComPtr<IFdtCommunicationEvents> sink = target->GetEventSink()) {
                HRESULT hr = (sink.p->*send)(m_invokeId, m_response);
                if (FAILED(hr))
                    _com_issue_error(hr);
            }
    } catch (...) {
        LogError(ConvertCaughtException(Location(L"SendResponse", __LINE__)));
    }
}

void CConnectionJobBase::IsOfConnection(const _bstr_t& reference, bool& answer)
{
    // The answer is written only on a match, so the caller must preset it to false.
    if (reference.length() == 0 || reference.str() == m_reference.str())
        answer = true;
}

/*
 * Gives jobs their reference count and turns a failed job's exception into response text. A job
 * starts with one reference, which belongs to its creator, and deletes itself when Release takes
 * the count to zero.
 */
#include "CommonJobBase.h"

#include "CommunicationErrorXml.h"
#include "Logger.h"

namespace {
const WORD kCommunicationErrorCode = 563;
const int kUnknownError = 10;
} // namespace

CCommonJobBase::CCommonJobBase(IJobEnvironment* environment) : m_environment(environment), m_refCount(1) {}

CCommonJobBase::~CCommonJobBase() = default;

LONG CCommonJobBase::AddRef() { return ++m_refCount; }

LONG CCommonJobBase::Release()
{
    // The new count is kept in a local because m_refCount is gone once the object has deleted
    // itself.
    LONG count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

void CCommonJobBase::Discard() {}

_bstr_t CCommonJobBase::GetDtmTag()
{
    try {
        if (m_environment)
            if (IDTMStatus* owner = m_environment->GetDTMStatus())
                return owner->GetTag();
    } catch (...) {
        // A tag is only a name for the log and the error document.
    }
    return _bstr_t(L"");
}

void CCommonJobBase::LogError(const CBaseException& error)
{
    CLogger::GetInstance()->Log(1, GetDtmTag(), error.GetLocation(), error.GetMessage(), error.GetDescription());
}

_bstr_t CCommonJobBase::DtmCommunicationError(int kind)
{
    return BuildCommunicationErrorXml(kind, GetDtmTag(), L"", L"", kDtmCommunicationErrorNamespace);
}

_bstr_t CCommonJobBase::FailureResponse(const CBaseException& error)
{
    // An exception with code 563 already carries the finished document as its message, so it is
    // neither logged nor wrapped again.
    if (error.GetErrorCode() == kCommunicationErrorCode)
        return error.GetMessage();
    LogError(error);
    return DtmCommunicationError(kUnknownError);
}

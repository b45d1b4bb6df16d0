/*
 * Asks a queued job whether it belongs to the stored connection reference and turns a failure into
 * a logged false, so that one failing job does not break off the pass over the queue.
 */
#include "PredicateConnectionClosed.h"

#include "Logger.h"

PredicateConnectionClosed::PredicateConnectionClosed(const _bstr_t& reference, const _bstr_t& tag) : m_reference(reference), m_tag(tag) {}

bool PredicateConnectionClosed::operator()(CCommonJobBase* job)
{
    bool answer = false;
    try {
        job->IsOfConnection(m_reference, answer);
    } catch (...) {
        CBaseException error = ConvertCaughtException(FormatLocation(L"", L"JobHandlerBase", __LINE__));
        CLogger::GetInstance()->Log(1, m_tag, error.GetLocation(), error.GetMessage(), error.GetDescription());
    }
    return answer;
}

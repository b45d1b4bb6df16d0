// Selects the queued jobs of one connection (every disconnect and
// transaction job for the empty reference). The queue hands the selected
// jobs, with its reference, to the handler, which answers them.
#pragma once

#include "CommonJobBase.h"
#include "PredicateBase.h"

class PredicateConnectionClosed : public Threading::CPredicateBase<CCommonJobBase> {
public:
    PredicateConnectionClosed(const _bstr_t& reference, const _bstr_t& tag);

    // What the job reports; false when asking it failed (logged).
    bool operator()(CCommonJobBase* job) override;

private:
    _bstr_t m_reference;
    _bstr_t m_tag;
};

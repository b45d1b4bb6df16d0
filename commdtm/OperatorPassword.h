// The operator passwords of the settings document: checked against the
// stored form (a salted hash, or the scrambled form that older documents
// hold) and changed by storing a new salted hash.
#pragma once

#include "platform/com/bstr.h"

class OperatorPassword {
public:
    // scrambleKey: the key of the legacy scrambled form. settingsPath: the
    // settings document (the system's one by default).
    explicit OperatorPassword(BYTE scrambleKey, const _bstr_t& settingsPath = _bstr_t());

    bool Check(const _bstr_t& level, const _bstr_t& password);
    // False when the document has no such level or cannot be written.
    bool Change(const _bstr_t& level, const _bstr_t& password);

private:
    BYTE m_scrambleKey;
    _bstr_t m_path;
};

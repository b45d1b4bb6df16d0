// The operator passwords of the settings document: checked against the
// stored form (a salted hash, or an older form, PasswordHash) and changed by
// storing a new salted hash. A level without an entry, or with an empty
// one, refuses every password. Every password handled here is registered
// with the logger as a value to mask first.
//
// A settings document that cannot be read or written is no wrong password
// and no password that is not a number: it raises a CBaseException whose
// description names the file and says why.
#pragma once

#include "platform/com/bstr.h"

class FileHandler;

class OperatorPassword {
public:
    // scrambleKey: the key of the legacy scrambled form. settingsPath: the
    // settings document (the system's one by default).
    explicit OperatorPassword(BYTE scrambleKey, const _bstr_t& settingsPath = _bstr_t());

    bool Check(const _bstr_t& level, const _bstr_t& password);
    // Stores a new salted hash. False when the document has no such level;
    // std::runtime_error "Input format is not valid" (nothing stored) for a
    // password that is not decimal digits.
    bool Change(const _bstr_t& level, const _bstr_t& password);

private:
    // The document, loaded; CBaseException when it cannot be read.
    void Load(FileHandler& settings) const;

    BYTE m_scrambleKey;
    _bstr_t m_path;
};

// Stored operator passwords. A password is kept as a salted, iterated
// SHA-256 hash: "sha256$<iterations>$<salt hex>$<hash hex>". Settings
// documents written by older versions hold the scrambled digit form
// instead (every character's digit value exclusive-or a key byte that falls
// by one per position, as unsigned decimal texts run together); that form is
// still accepted, and replaced by a hash at the next change.
#pragma once

#include "platform/com/bstr.h"

#include <array>
#include <string>

class PasswordHash {
public:
    static constexpr unsigned kIterations = 20000;

    // A new salt each time.
    static _bstr_t Hash(const _bstr_t& password);
    // True when the password matches the stored form (hash, or the legacy
    // scrambled form under that key). An empty stored form matches nothing.
    static bool Verify(const _bstr_t& password, const _bstr_t& stored, BYTE scrambleKey);
    static bool IsHashed(const _bstr_t& stored);
    // The legacy scrambled form of a text.
    static _bstr_t Scramble(const _bstr_t& text, BYTE key);

    // SHA-256 of bytes.
    static std::array<unsigned char, 32> Sha256(const std::string& bytes);

private:
    static std::string Derive(const std::string& salt, const std::string& password, unsigned iterations);
};

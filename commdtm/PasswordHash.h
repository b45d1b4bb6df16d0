// Stored operator passwords. A new password is kept as a yescrypt hash made
// by the system's crypt library ("$y$..."), with a fresh salt each time.
// Two older stored forms still verify and are replaced by a yescrypt hash at
// the next change: the salted, iterated SHA-256 form of earlier versions
// ("sha256$<iterations>$<salt hex>$<hash hex>"), and the scrambled digit
// form of the oldest documents (every digit exclusive-or a key byte that
// falls by one per position, as unsigned decimal texts run together).
//
// Passwords are decimal digits only.
#pragma once

#include "platform/com/bstr.h"

#include <array>
#include <string>

class PasswordHash {
public:
    // Iterations of the SHA-256 form that earlier versions wrote; a stored
    // count far beyond it is refused rather than computed.
    static constexpr unsigned kLegacyIterations = 20000;
    static constexpr unsigned long kMaxLegacyIterations = 50ul * kLegacyIterations;

    // A yescrypt hash with a new salt; throws std::runtime_error when the
    // crypt library fails.
    static _bstr_t Hash(const _bstr_t& password);
    // True when the password matches the stored form (any of the three). An
    // empty stored form, or one that is malformed, matches nothing.
    static bool Verify(const _bstr_t& password, const _bstr_t& stored, BYTE scrambleKey);
    // Whether the stored form is the present one (no replacement due).
    static bool IsCurrent(const _bstr_t& stored);
    // The scrambled form of a text of digits; std::runtime_error "Input
    // format is not valid" for any other character. Empty for empty.
    static _bstr_t Scramble(const _bstr_t& text, BYTE key);
    // std::runtime_error "Input format is not valid" unless every character
    // is a decimal digit.
    static void RequireDigits(const _bstr_t& password);

    // SHA-256 of bytes.
    static std::array<unsigned char, 32> Sha256(const std::string& bytes);

private:
    static bool VerifySha256Form(const std::string& password, const std::string& stored);
    static std::string Derive(const std::string& salt, const std::string& password, unsigned iterations);
};

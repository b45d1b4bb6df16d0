/*
 * Stored passwords come in three forms, told apart by how the text begins: "$y$" for crypt,
 * "sha256$" for iterated SHA-256, and anything else for scrambled digits. Hash writes only the
 * first. Verify never decodes a stored text: it computes the same form from the typed password and
 * compares the results. The functions share no state.
 */
#include "PasswordHash.h"

#include "platform/base/text.h"

#include <crypt.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

const char kHex[] = "0123456789abcdef";

// Takes lower-case digits only, two per byte: "a0" gives the byte 0xA0. An empty text succeeds
// with no bytes, so callers that need some must test for that.
bool FromHex(const std::string& text, std::string& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const char* hi = std::strchr(kHex, text[i]);
        const char* lo = std::strchr(kHex, text[i + 1]);
        // strchr also finds the terminating zero of kHex, so a zero character would count as a
        // digit of value 16 without its own test.
        if (!hi || !lo || !text[i] || !text[i + 1])
            return false;
        bytes += static_cast<char>(((hi - kHex) << 4) | (lo - kHex));
    }
    return true;
}

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit value.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Compares without stopping at the first difference.
bool SameBytes(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the whole length, so the time taken does not tell where the
    // first one is.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

// Standard SHA-256: the message is padded to whole blocks of 64 bytes, and each block is mixed
// into the eight words of h.
std::array<unsigned char, 32> PasswordHash::Sha256(const std::string& bytes)
{
    static const std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
        0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
        0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
        0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
        0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
        0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string message = bytes;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    message += static_cast<char>(0x80);
    // Leaves 8 bytes of the last block for the length. A message of 3 bytes gets the 0x80, 52
    // zeros and the length, 64 in all; one of 56 bytes no longer fits and takes two blocks.
    while (message.size() % 64 != 56)
        message += '\0';
    for (int i = 7; i >= 0; --i)
        message += static_cast<char>((bits >> (8 * i)) & 0xFF);
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Read as unsigned char, since a plain char may be signed and bytes from 0x80 up would
            // spread their sign into the word. The words are big-endian whatever the machine.
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::array<unsigned char, 32> digest{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>(h[i] >> (24 - 8 * j));
    return digest;
}

// The first round hashes salt then password, each later one the previous digest then the salt.
// This order is part of the stored form, and changing it would make existing entries fail. The
// loop starts at 1 because the first round is already done.
std::string PasswordHash::Derive(const std::string& salt, const std::string& password, unsigned iterations)
{
    auto digest = Sha256(salt + password);
    std::string state(digest.begin(), digest.end());
    for (unsigned i = 1; i < iterations; ++i) {
        digest = Sha256(state + salt);
        state.assign(digest.begin(), digest.end());
    }
    return state;
}

_bstr_t PasswordHash::Hash(const _bstr_t& password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed, the library draws the salt itself, and a count of 0 selects its
    // default cost. Both become part of the hash text, so nothing else has to be stored.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting))
        throw std::runtime_error("No salt for the password hash");
    crypt_data data{};
    const char* hash = crypt_rn(platform::ToUtf8(password.str()).c_str(), setting, &data, sizeof data);
    if (!hash || hash[0] != '$')
        throw std::runtime_error("The password cannot be hashed");
    return _bstr_t(platform::FromUtf8(hash).c_str());
}

bool PasswordHash::IsCurrent(const _bstr_t& stored) { return stored.str().rfind(L"$y$", 0) == 0; }

// The form is sha256$COUNT$SALT$DIGEST, and 7 is the length of its prefix. In
// "sha256$1000$ab12$..." a is 11 and b is 16, so the count is the 4 characters from 7 and the salt
// the 4 from 12.
bool PasswordHash::VerifySha256Form(const std::string& password, const std::string& text)
{
    const std::size_t a = text.find('$', 7);
    const std::size_t b = a == std::string::npos ? a : text.find('$', a + 1);
    // At most 9 digits, so stoul below cannot overflow. An empty count is refused here, as stoul
    // would throw on it.
    if (b == std::string::npos || a == 7 || a - 7 > 9)
        return false;
    const std::string count = text.substr(7, a - 7);
    for (char c : count)
        if (c < '0' || c > '9')
            return false;
    const unsigned long iterations = std::stoul(count);
    std::string salt, expected;
    // The count comes from the stored text and sets how long the check takes, hence the upper
    // bound. The digest must be the 32 bytes that Derive returns.
    if (iterations == 0 || iterations > kMaxLegacyIterations || !FromHex(text.substr(a + 1, b - a - 1), salt) || salt.empty() ||
        !FromHex(text.substr(b + 1), expected) || expected.size() != 32)
        return false;
    return SameBytes(Derive(salt, password, static_cast<unsigned>(iterations)), expected);
}

bool PasswordHash::Verify(const _bstr_t& password, const _bstr_t& stored, BYTE scrambleKey)
{
    const std::string text = platform::ToUtf8(stored.str());
    const std::string typed = platform::ToUtf8(password.str());
    // Must come before the forms are told apart: an empty password scrambles to an empty text,
    // which would equal an empty entry.
    if (text.empty())
        return false;
    if (IsCurrent(stored)) {
        crypt_data data{};
        // The stored hash serves as the setting: crypt takes method, cost and salt from its
        // beginning and returns a whole hash text, equal to the stored one for the right password.
        const char* hash = crypt_rn(typed.c_str(), text.c_str(), &data, sizeof data);
        return hash && hash[0] == '$' && SameBytes(hash, text);
    }
    if (text.rfind("sha256$", 0) == 0)
        return VerifySha256Form(typed, text);
    try {
        return SameBytes(platform::ToUtf8(Scramble(password, scrambleKey).str()), text);
    } catch (const std::runtime_error&) {
        return false; // not digits: matches no scrambled form
    }
}

void PasswordHash::RequireDigits(const _bstr_t& password)
{
    for (wchar_t c : password.str())
        if (c < L'0' || c > L'9')
            throw std::runtime_error("Input format is not valid");
}

// Each digit is XORed with the key less its position, and the result is written in decimal without
// padding or separator. With key 10, "12" gives 1^10 = 11 and 2^9 = 11, so "1111".
_bstr_t PasswordHash::Scramble(const _bstr_t& text, BYTE key)
{
    RequireDigits(text);
    const std::wstring input = text.str();
    std::wstring out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // The cast keeps the low 8 bits, so the key wraps: key 0 gives 255 at position 1.
        const unsigned char keyByte = static_cast<unsigned char>(key - i);
        out += std::to_wstring(static_cast<unsigned char>((input[i] - L'0') ^ keyByte));
    }
    return _bstr_t(out.c_str());
}

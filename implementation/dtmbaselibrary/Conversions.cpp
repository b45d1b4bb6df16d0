/*
 * Parses and prints numbers, reporting bad input by exception. The 32-bit and floating-point
 * parsers keep one order: clear errno, refuse empty text, call the C runtime, check that the whole
 * text was used, then check the range. Narrower unsigned types parse through to_ulong and test
 * their own limit afterwards. The 64-bit parsers do without the runtime: Int64Digits trims and
 * checks the text, and their loops add up the digits with an overflow test before each step.
 * Printing of numbers goes through Format and its fixed buffer.
 */
#include "Conversions.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char kEmpty[] = "Input is empty";
const char kFormat[] = "Input format is not valid";
const char kRange[] = "Value is out of range";

void CheckNotEmpty(const wchar_t* text)
{
    if (text == nullptr || *text == L'\0')
        throw std::invalid_argument(kEmpty);
}

void CheckConsumed(const wchar_t* end)
{
    // The runtime leaves end at the first character it did not use: at the x of "12x", or at the
    // start if there was no number. A trailing blank is refused too.
    if (end == nullptr || *end != L'\0')
        throw std::runtime_error(kFormat);
}

void CheckErrno()
{
    // The runtime sets errno on failure but does not clear it on success, so callers zero it
    // before parsing. It is cleared again here so that the failure does not linger.
    if (errno == ERANGE) {
        errno = 0;
        throw std::runtime_error(kRange);
    }
}

bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

// Valid after IsHexDigit has agreed. Setting bit 0x20 folds upper case to lower: F (0x46) becomes
// f (0x66), which gives 15.
int HexValue(wchar_t c) { return c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10; }

_bstr_t Format(const wchar_t* format, ...)
{
    // The longest output is a negative double with 18 digits and a three-digit exponent, 25
    // characters, so 32 leaves room for the terminator.
    wchar_t buffer[32];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, 32, format, args);
    va_end(args);
    return n < 0 ? _bstr_t(L"") : _bstr_t(buffer);
}

} // namespace

LONG CConversions::to_long(const wchar_t* text, int base)
{
    errno = 0;
    CheckNotEmpty(text);
    wchar_t* end = nullptr;
    long value = std::wcstol(text, &end, base); // 64-bit here: the 32-bit range is checked below
    // Checked before errno, so a text that is both too large and malformed is reported as
    // malformed.
    CheckConsumed(end);
    CheckErrno();
    // "2147483648" fits a 64-bit long and sets no ERANGE; this comparison alone refuses it.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error(kRange);
    return static_cast<LONG>(value);
}

INT CConversions::to_int(const wchar_t* text, int base) { return to_long(text, base); }

ULONG CConversions::to_ulong(const wchar_t* text, int base)
{
    errno = 0;
    CheckNotEmpty(text);
    // No minus, also after leading blanks: wcstoul would negate the number
    // into another that the field then holds (" -1" as 4294967295).
    const wchar_t* p = text;
    while (IsCSpace(*p))
        ++p;
    if (*p == L'-')
        throw std::runtime_error(kFormat);
    wchar_t* end = nullptr;
    unsigned long value = std::wcstoul(text, &end, base);
    CheckConsumed(end);
    CheckErrno();
    if (value > 0xFFFFFFFFul)
        throw std::runtime_error(kRange);
    return static_cast<ULONG>(value);
}

UINT CConversions::to_uint(const wchar_t* text, int base) { return to_ulong(text, base); }

USHORT CConversions::to_ushort(const wchar_t* text, int base)
{
    ULONG value = to_ulong(text, base);
    // Without this test 65536 would be cut to 0 by the cast.
    if (value > 0xFFFF)
        throw std::runtime_error(kRange);
    return static_cast<USHORT>(value);
}

BYTE CConversions::to_byte(const wchar_t* text, int base)
{
    ULONG value = to_ulong(text, base);
    if (value > 0xFF)
        throw std::runtime_error(kRange);
    return static_cast<BYTE>(value);
}

BYTE CConversions::to_byte(const _bstr_t& text, int base) { return to_byte(static_cast<const wchar_t*>(text), base); }

double CConversions::to_double(const wchar_t* text)
{
    errno = 0;
    CheckNotEmpty(text);
    wchar_t* end = nullptr;
    // Takes what wcstod takes, including "inf" and "nan", with the decimal point of the current C
    // locale.
    double value = std::wcstod(text, &end);
    CheckConsumed(end);
    CheckErrno();
    return value;
}

bool CConversions::to_bool(const _bstr_t& text)
{
    // Empty text counts as false here, whereas the number parsers refuse it.
    if (text.length() == 0)
        return false;
    if (text == L"0" || text == L"false")
        return false;
    if (text == L"1" || text == L"true")
        return true;
    throw std::runtime_error(kFormat);
}

BYTE* CConversions::to_byte_array(const _bstr_t& text, DWORD& count, bool removeBlanks)
{
    std::wstring digits = text.str();
    // Works on the copy and drops spaces but not tabs: "0A FF" becomes "0AFF" and yields the two
    // bytes 0x0A and 0xFF.
    if (removeBlanks)
        std::erase(digits, L' ');
    // Zeroed before the checks, so the caller sees no stale count when one of them throws.
    count = 0;
    if (digits.empty())
        return nullptr;
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("Invalid argument at CConversions::to_byte_array");
    if (digits.size() / 2 > 0xFFFFFFFFull)
        throw std::runtime_error(kRange);
    auto n = static_cast<DWORD>(digits.size() / 2);
    // Frees the array if a later pair is refused; release() at the end passes it to the caller.
    std::unique_ptr<BYTE[]> bytes(new BYTE[n]);
    for (DWORD i = 0; i < n; ++i) {
        wchar_t hi = digits[2 * i], lo = digits[2 * i + 1];
        // Exactly two digits: no blank, sign or prefix inside a pair.
        if (!IsHexDigit(hi) || !IsHexDigit(lo))
            throw std::runtime_error(kFormat);
        bytes[i] = static_cast<BYTE>((HexValue(hi) << 4) | HexValue(lo));
    }
    count = n;
    return bytes.release();
}

_bstr_t CConversions::to_hex_string(const BYTE* bytes, DWORD count)
{
    // Refuses a null pointer with a count and also a valid pointer with count 0; both must be
    // absent or both present.
    if ((bytes == nullptr) != (count == 0))
        throw std::invalid_argument("Input values are inconsistent");
    if (count == 0)
        return _bstr_t(L"");
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(static_cast<std::size_t>(count) * 2);
    for (DWORD i = 0; i < count; ++i) {
        // High half first: 0x3F gives 3 and then F.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return _bstr_t(text);
}

_bstr_t CConversions::from_bool(bool value) { return _bstr_t(value ? L"1" : L"0"); }

// Compares with VARIANT_TRUE (-1) exactly, so a value of 1 is printed as VARIANT_FALSE.
_bstr_t CConversions::from_variant_bool(VARIANT_BOOL value) { return _bstr_t(value == VARIANT_TRUE ? L"VARIANT_TRUE" : L"VARIANT_FALSE"); }

_bstr_t CConversions::from_long(LONG value) { return Format(L"%ld", static_cast<long>(value)); }

_bstr_t CConversions::from_ulong(ULONG value) { return Format(L"%lu", static_cast<unsigned long>(value)); }

_bstr_t CConversions::from_int(int value) { return Format(L"%d", value); }

_bstr_t CConversions::from_uint(unsigned int value) { return Format(L"%u", value); }

_bstr_t CConversions::from_byte(BYTE value) { return from_int(value); }

// 17 significant digits are enough to read a double back unchanged; with 18, 0.1 prints as
// 0.100000000000000006.
_bstr_t CConversions::from_double(double value) { return Format(L"%.18g", value); }

namespace {

// The digits of a 64-bit integer text between white space at both ends,
// with its sign taken off; throws the conversions' failures.
std::wstring Int64Digits(const wchar_t* text, bool& negative)
{
    CheckNotEmpty(text);
    std::wstring rest(text);
    auto isBlank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; };
    while (!rest.empty() && isBlank(rest.back()))
        rest.pop_back();
    std::size_t start = 0;
    while (start < rest.size() && isBlank(rest[start]))
        ++start;
    rest.erase(0, start);
    // Single-byte characters of the ANSI code page: anything wider is no digit.
    if (rest.empty())
        throw std::invalid_argument(kEmpty);
    negative = false;
    // One sign is taken off and digits must follow directly: "- 5" and "+-5" fail in the digit
    // check below.
    if (rest[0] == L'-' || rest[0] == L'+') {
        negative = rest[0] == L'-';
        rest.erase(0, 1);
        if (rest.empty())
            throw std::runtime_error(kFormat);
    }
    for (wchar_t c : rest)
        if (c < L'0' || c > L'9')
            throw std::runtime_error(kFormat);
    return rest;
}

} // namespace

LONGLONG CConversions::to_int64(const wchar_t* text)
{
    bool negative = false;
    std::wstring digits = Int64Digits(text, negative);
    std::int64_t value = 0;
    const std::int64_t max = std::numeric_limits<std::int64_t>::max(), min = std::numeric_limits<std::int64_t>::min();
    // Negative numbers are built downwards, because the magnitude of the minimum is one more than
    // the maximum and would not fit as a positive value.
    for (wchar_t c : digits) {
        int d = c - L'0';
        if (!negative) {
            // Tests before multiplying, since signed overflow is undefined. At 922337203685477580
            // a further 7 passes, giving the maximum, and an 8 is refused.
            if (value > (max - d) / 10)
                throw std::runtime_error(kFormat);
            value = value * 10 + d;
        } else {
            // The mirror test: division truncates towards zero, so at -922337203685477580 a
            // further 8 passes, giving the minimum, and a 9 is refused.
            if (value < (min + d) / 10)
                throw std::runtime_error(kFormat);
            value = value * 10 - d;
        }
    }
    return static_cast<LONGLONG>(value);
}

ULONGLONG CConversions::to_uint64(const wchar_t* text)
{
    // Catches a leading minus at once; one behind blanks is found by the test after Int64Digits.
    // Null passes here and is refused there as empty.
    if (text && text[0] == L'-')
        throw std::runtime_error(kFormat);
    bool negative = false;
    std::wstring digits = Int64Digits(text, negative);
    if (negative)
        throw std::runtime_error(kFormat);
    std::uint64_t value = 0;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (wchar_t c : digits) {
        unsigned d = static_cast<unsigned>(c - L'0');
        if (value > (max - d) / 10)
            throw std::runtime_error(kFormat);
        value = value * 10 + d;
    }
    return static_cast<ULONGLONG>(value);
}

_bstr_t CConversions::from_int64(LONGLONG value) { return Format(L"%lld", static_cast<long long>(value)); }

_bstr_t CConversions::from_uint64(ULONGLONG value) { return Format(L"%llu", static_cast<unsigned long long>(value)); }

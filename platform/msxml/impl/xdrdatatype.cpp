/*
 * Turns the name of an XDR data type into an XdrDatatype and decides whether a text is a valid
 * value of it. FromName looks the name up in a fixed table and keeps the kind, plus the allowed
 * words of an enumeration; Check switches on that kind and hands the text, in most cases trimmed,
 * to small scanners. The scanners share a cursor style: a position passed by reference moves over
 * what was recognised, and the outermost test demands that it ended at the end of the text. The
 * caller gets a yes or no and a phrase for an error message, not a converted value.
 */
#include "platform/msxml/impl/xdrdatatype.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace platform::xml {

namespace {

struct NamedKind {
    const char* name;
    XdrDatatype::Kind kind;
};

// Names are compared exactly, so case matters: dateTime is found, datetime is not. Kind::None has
// no row, which leaves it to default-constructed objects. A new kind needs a row here and a case
// in Check, where a kind without a case would keep ok = true and accept any text.
const NamedKind kKinds[] = {
    {"string", XdrDatatype::Kind::String},       {"number", XdrDatatype::Kind::Number},
    {"int", XdrDatatype::Kind::Int},             {"fixed.14.4", XdrDatatype::Kind::Fixed14_4},
    {"float", XdrDatatype::Kind::Float},         {"r4", XdrDatatype::Kind::R4},
    {"r8", XdrDatatype::Kind::R8},               {"i1", XdrDatatype::Kind::I1},
    {"i2", XdrDatatype::Kind::I2},               {"i4", XdrDatatype::Kind::I4},
    {"i8", XdrDatatype::Kind::I8},               {"ui1", XdrDatatype::Kind::UI1},
    {"ui2", XdrDatatype::Kind::UI2},             {"ui4", XdrDatatype::Kind::UI4},
    {"ui8", XdrDatatype::Kind::UI8},             {"boolean", XdrDatatype::Kind::Boolean},
    {"char", XdrDatatype::Kind::Char},           {"date", XdrDatatype::Kind::Date},
    {"dateTime", XdrDatatype::Kind::DateTime},   {"dateTime.tz", XdrDatatype::Kind::DateTimeTz},
    {"time", XdrDatatype::Kind::Time},           {"time.tz", XdrDatatype::Kind::TimeTz},
    {"uuid", XdrDatatype::Kind::Uuid},           {"bin.hex", XdrDatatype::Kind::BinHex},
    {"bin.base64", XdrDatatype::Kind::BinBase64}, {"uri", XdrDatatype::Kind::Uri},
    {"id", XdrDatatype::Kind::Id},               {"idref", XdrDatatype::Kind::IdRef},
    {"idrefs", XdrDatatype::Kind::IdRefs},       {"nmtoken", XdrDatatype::Kind::NmToken},
    {"nmtokens", XdrDatatype::Kind::NmTokens},   {"enumeration", XdrDatatype::Kind::Enumeration},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i])) ++i;
        size_t b = i;
        while (i < s.size() && !IsSpace(s[i])) ++i;
        // Trailing white space leaves i == b at the end of the text; without this test it would
        // add an empty token.
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Digits only, at least one; sets the position after them.
bool Digits(const std::string& s, size_t& i, size_t minCount = 1, size_t maxCount = SIZE_MAX)
{
    // Reaching maxCount is no failure: the scan just stops and leaves a further digit to the
    // caller. With limits 2 and 2, "123" returns true with i on the 3. On failure i stays where
    // the scan stopped, so callers give up rather than retry.
    size_t b = i;
    while (i < s.size() && IsDigit(s[i]) && i - b < maxCount) ++i;
    return i - b >= minCount;
}

// [+-]digits
bool IsInteger(const std::string& s, bool allowMinus)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || (allowMinus && s[i] == '-'))) ++i;
    return Digits(s, i) && i == s.size();
}

// [+-](digits[.digits*] | .digits)([eE][+-]digits)
bool IsNumber(const std::string& s, bool allowExponent)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intBegin = i;
    Digits(s, i, 0);
    bool hasInt = i > intBegin;
    bool hasFraction = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t b = i;
        Digits(s, i, 0);
        hasFraction = i > b;
    }
    // At least one side of the point needs digits: 1. and .5 pass, a lone point or sign does not.
    if (!hasInt && !hasFraction) return false;
    if (allowExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!Digits(s, i)) return false;
    }
    return i == s.size();
}

bool IsFixed14_4(const std::string& s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t b = i;
    // The limits work through what is left over. For 1.23456 the fraction scan stops after 2345
    // with i at 6 while the size is 7, so the final comparison fails; a 15th integer digit stops
    // the first scan in the same way, since it is no point.
    Digits(s, i, 0, 14);
    bool hasInt = i > b;
    bool hasFraction = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t f = i;
        Digits(s, i, 0, 4);
        hasFraction = i > f;
    }
    return (hasInt || hasFraction) && i == s.size();
}

bool InSignedRange(const std::string& s, long long lo, long long hi)
{
    if (!IsInteger(s, true)) return false;
    // strtoll clamps an overflowing number to the limit of long long, which for i8 equals hi and
    // would pass the range test; errno tells the two apart. It has to be cleared first, as a
    // successful call leaves an old value standing.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    return errno != ERANGE && v >= lo && v <= hi;
}

bool InUnsignedRange(const std::string& s, unsigned long long hi)
{
    // strtoull accepts a minus sign and wraps the value around, so -1 would come out as the
    // largest number. IsInteger with allowMinus false stops it before that; a leading plus is
    // still allowed.
    if (!IsInteger(s, false)) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    return errno != ERANGE && v <= hi;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// yyyy-mm-dd
bool ParseDate(const std::string& s, size_t& i)
{
    size_t b = i;
    if (!Digits(s, i, 4, 4)) return false;
    int year = std::atoi(s.substr(b, 4).c_str());
    if (i >= s.size() || s[i] != '-') return false;
    ++i;
    b = i;
    if (!Digits(s, i, 2, 2)) return false;
    int month = std::atoi(s.substr(b, 2).c_str());
    if (i >= s.size() || s[i] != '-') return false;
    ++i;
    b = i;
    if (!Digits(s, i, 2, 2)) return false;
    int day = std::atoi(s.substr(b, 2).c_str());
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // This has to precede the table lookup, where month - 1 is the index.
    if (month < 1 || month > 12 || day < 1) return false;
    // For 2023-02-29 last is 28 and the date fails; for 2024 it is 29.
    int last = kDays[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
    return day <= last;
}

// hh:mm[:ss[.fraction]]
bool ParseTime(const std::string& s, size_t& i)
{
    size_t b = i;
    if (!Digits(s, i, 2, 2)) return false;
    int hour = std::atoi(s.substr(b, 2).c_str());
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    b = i;
    if (!Digits(s, i, 2, 2)) return false;
    int minute = std::atoi(s.substr(b, 2).c_str());
    if (hour > 23 || minute > 59) return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        b = i;
        if (!Digits(s, i, 2, 2)) return false;
        if (std::atoi(s.substr(b, 2).c_str()) > 59) return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!Digits(s, i)) return false;
        }
    }
    return true;
}

// Z or +hh:mm / -hh:mm
bool ParseZone(const std::string& s, size_t& i)
{
    if (i < s.size() && s[i] == 'Z') {
        ++i;
        return true;
    }
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
        size_t b = i;
        if (!Digits(s, i, 2, 2) || std::atoi(s.substr(b, 2).c_str()) > 14) return false;
        if (i >= s.size() || s[i] != ':') return false;
        ++i;
        b = i;
        return Digits(s, i, 2, 2) && std::atoi(s.substr(b, 2).c_str()) <= 59;
    }
    return true;  // the zone is optional
}

bool IsDateTime(const std::string& s, bool withZone)
{
    size_t i = 0;
    if (!ParseDate(s, i)) return false;
    // The date alone is enough, and a zone is looked for only after a time: 2024-05-01 passes,
    // 2024-05-01Z leaves the Z unread and fails the last comparison.
    if (i < s.size() && s[i] == 'T') {
        ++i;
        if (!ParseTime(s, i)) return false;
        if (withZone && !ParseZone(s, i)) return false;
    }
    return i == s.size();
}

bool IsTime(const std::string& s, bool withZone)
{
    size_t i = 0;
    if (!ParseTime(s, i)) return false;
    if (withZone && !ParseZone(s, i)) return false;
    return i == s.size();
}

bool IsUuid(const std::string& s)
{
    size_t hex = 0;
    for (char c : s) {
        // Hyphens are skipped wherever they stand and only the digits are counted, so the
        // 8-4-4-4-12 form and 32 digits in a row both pass. Braces are refused.
        if (c == '-') continue;
        if (!IsHex(c)) return false;
        ++hex;
    }
    return hex == 32;
}

bool IsBinHex(const std::string& s)
{
    for (char c : s)
        if (!IsHex(c)) return false;
    return s.size() % 2 == 0;
}

bool IsBase64(const std::string& s)
{
    size_t count = 0, padding = 0;
    for (char c : s) {
        if (IsSpace(c)) continue;
        // Padding counts toward the groups of four and, once seen, bars further data characters:
        // TQ== has count 4 and padding 2 and passes, TQ=A fails. White space stays out of the
        // count, so wrapped lines are accepted.
        if (c == '=') {
            ++padding;
            ++count;
            continue;
        }
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '+' || c == '/';
        if (!ok || padding > 0) return false;
        ++count;
    }
    return count % 4 == 0 && padding <= 2;
}

// Bytes of a multi-byte UTF-8 sequence count as name characters: the
// parser has already checked the encoding.
bool IsNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || IsDigit(static_cast<char>(c)) || c == '.' || c == '-'; }

bool IsName(const std::string& s)
{
    if (s.empty() || !IsNameStart(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!IsNameChar(c)) return false;
    return true;
}

bool IsNmToken(const std::string& s)
{
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!IsNameChar(c)) return false;
    return true;
}

// Continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter gives 1.
size_t Utf8Length(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string JoinValues(const std::vector<std::string>& values)
{
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out += ", ";
        out += v;
    }
    return out;
}

}  // namespace

std::optional<XdrDatatype> XdrDatatype::FromName(const std::string& name, const std::string& values)
{
    for (const auto& k : kKinds) {
        if (name == k.name) {
            XdrDatatype t;
            t.kind_ = k.kind;
            t.name_ = name;
            // Values given with other types are dropped. An enumeration with no values is still
            // returned; ReadType in the schema compiler refuses it.
            if (k.kind == Kind::Enumeration) t.values_ = Split(values);
            return t;
        }
    }
    return std::nullopt;
}

std::vector<std::string> XdrDatatype::Tokens(const std::string& text) const
{
    // Only the list types are split, and a blank text then yields no tokens. The other types yield
    // exactly one token, which may be empty.
    if (kind_ == Kind::IdRefs || kind_ == Kind::NmTokens) return Split(text);
    return {Trim(text)};
}

// For most kinds why is filled even when the text is valid, so it means something only after a
// false result. The phrases are worded to follow "is not", as in the messages of the schema
// compiler.
bool XdrDatatype::Check(const std::string& text, std::string& why) const
{
    const std::string v = Trim(text);
    bool ok = true;
    switch (kind_) {
    case Kind::None:
    case Kind::String:
    case Kind::Uri:
        return true;
    case Kind::Char:
        // The raw text is measured, since trimming would turn a single space, a valid char, into
        // nothing.
        ok = Utf8Length(text) == 1;
        why = "a single character";
        break;
    case Kind::Number:
        ok = IsNumber(v, true);
        why = "a number";
        break;
    case Kind::Float:
    case Kind::R8:
        // strtod returns infinity for a number too large for a double, so 1e400 has the right
        // shape but fails here.
        ok = IsNumber(v, true) && std::isfinite(std::strtod(v.c_str(), nullptr));
        why = "a floating-point number";
        break;
    case Kind::R4:
        // The value is judged as a double, so 1e39 is still finite but lies above the float
        // maximum of about 3.4e38.
        ok = IsNumber(v, true) && std::fabs(std::strtod(v.c_str(), nullptr)) <= std::numeric_limits<float>::max();
        why = "a single-precision floating-point number";
        break;
    case Kind::Fixed14_4:
        ok = IsFixed14_4(v);
        why = "a number with at most 14 digits before and 4 after the point";
        break;
    case Kind::Int:
    case Kind::I4:
        ok = InSignedRange(v, INT32_MIN, INT32_MAX);
        why = "an integer from -2147483648 to 2147483647";
        break;
    case Kind::I1:
        ok = InSignedRange(v, INT8_MIN, INT8_MAX);
        why = "an integer from -128 to 127";
        break;
    case Kind::I2:
        ok = InSignedRange(v, INT16_MIN, INT16_MAX);
        why = "an integer from -32768 to 32767";
        break;
    case Kind::I8:
        ok = InSignedRange(v, INT64_MIN, INT64_MAX);
        why = "a 64-bit signed integer";
        break;
    case Kind::UI1:
        ok = InUnsignedRange(v, UINT8_MAX);
        why = "an integer from 0 to 255";
        break;
    case Kind::UI2:
        ok = InUnsignedRange(v, UINT16_MAX);
        why = "an integer from 0 to 65535";
        break;
    case Kind::UI4:
        ok = InUnsignedRange(v, UINT32_MAX);
        why = "an integer from 0 to 4294967295";
        break;
    case Kind::UI8:
        ok = InUnsignedRange(v, UINT64_MAX);
        why = "a 64-bit unsigned integer";
        break;
    case Kind::Boolean:
        ok = v == "0" || v == "1";
        why = "0 or 1";
        break;
    case Kind::Date:
        // IsDateTime also takes a time part, so the T is ruled out separately.
        ok = IsDateTime(v, false) && v.find('T') == std::string::npos;
        why = "a date (yyyy-mm-dd)";
        break;
    case Kind::DateTime:
        ok = IsDateTime(v, false);
        why = "a date and time (yyyy-mm-ddThh:mm:ss)";
        break;
    case Kind::DateTimeTz:
        ok = IsDateTime(v, true);
        why = "a date and time with an optional zone";
        break;
    case Kind::Time:
        ok = IsTime(v, false);
        why = "a time (hh:mm:ss)";
        break;
    case Kind::TimeTz:
        ok = IsTime(v, true);
        why = "a time with an optional zone";
        break;
    case Kind::Uuid:
        ok = IsUuid(v);
        why = "a UUID of 32 hexadecimal digits";
        break;
    case Kind::BinHex:
        ok = IsBinHex(v);
        why = "hexadecimal digits, two per byte";
        break;
    case Kind::BinBase64:
        ok = IsBase64(v);
        why = "base64 text";
        break;
    case Kind::Id:
    case Kind::IdRef:
        ok = IsName(v);
        why = "an XML name";
        break;
    case Kind::IdRefs: {
        auto t = Split(text);
        // A blank value gives an empty list, which the loop below would let pass because it has
        // nothing to test.
        ok = !t.empty();
        for (const auto& x : t) ok = ok && IsName(x);
        why = "a list of XML names";
        break;
    }
    case Kind::NmToken:
        ok = IsNmToken(v);
        why = "a name token";
        break;
    case Kind::NmTokens: {
        auto t = Split(text);
        ok = !t.empty();
        for (const auto& x : t) ok = ok && IsNmToken(x);
        why = "a list of name tokens";
        break;
    }
    case Kind::Enumeration:
        ok = false;
        // The raw text is compared, so spaces around a listed word or a change of case make it no
        // match.
        for (const auto& x : values_) ok = ok || x == text;
        why = "one of: " + JoinValues(values_);
        break;
    }
    return ok;
}

}  // namespace platform::xml

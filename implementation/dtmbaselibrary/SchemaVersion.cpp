/*
 * Turns version text into four numbers and orders two versions by the first field in which they
 * differ. Both Compare overloads end in the one that takes four numbers, and that one subtracts
 * through Difference. Parse chooses between its two text forms by looking for a second point.
 */
#include "SchemaVersion.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

const WORD kSchemaVersionError = 573;

// Subtracts in unsigned arithmetic, where wrap-around is defined; a signed overflow would be
// undefined behaviour. For 2 and 5 the result is 0xFFFFFFFD, which is -3 as a LONG.
LONG Difference(LONG a, LONG b)
{
    return static_cast<LONG>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

SchemaVersion::SchemaVersion() : major(0), minor(0), release(0), build(0) {}

SchemaVersion::SchemaVersion(const SchemaVersion& other) = default;
SchemaVersion& SchemaVersion::operator=(const SchemaVersion& other) = default;
SchemaVersion::~SchemaVersion() = default;

void SchemaVersion::Set(LONG majorNumber, LONG minorNumber, LONG releaseNumber, LONG buildNumber)
{
    major = majorNumber;
    minor = minorNumber;
    release = releaseNumber;
    build = buildNumber;
}

LONG SchemaVersion::Compare(const SchemaVersion& other) const
{
    return Compare(other.major, other.minor, other.release, other.build);
}

LONG SchemaVersion::Compare(LONG majorNumber, LONG minorNumber, LONG releaseNumber, LONG buildNumber) const
{
    if (major != majorNumber)
        return Difference(major, majorNumber);
    if (minor != minorNumber)
        return Difference(minor, minorNumber);
    if (release != releaseNumber)
        return Difference(release, releaseNumber);
    return Difference(build, buildNumber);
}

void SchemaVersion::Parse(const _bstr_t& text)
{
    try {
        const std::wstring value = text.str();
        const size_t firstPoint = value.find(L'.');
        // A text without a point, such as "12", is refused before any field is written. The throw
        // ends in the catch below, which logs it.
        if (firstPoint == std::wstring::npos)
            throw CBaseException(ZEL_LOCATION(), kSchemaVersionError, L"");

        major = CConversions::to_long(value.substr(0, firstPoint).c_str(), 10);

        LONG* const fields[3] = {&minor, &release, &build};
        const std::wstring rest = value.substr(firstPoint + 1);
        // "1.2" comes this way too: minor becomes 2, while release and build keep their values.
        if (rest.find(L'.') == std::wstring::npos) {
            // Compact form: one digit per field ("1.21" is 1.2.1).
            for (size_t i = 0; i < 3 && i < rest.size(); ++i)
                *fields[i] = (rest[i] >= L'0' && rest[i] <= L'9') ? rest[i] - L'0' : 0;
            return;
        }
        // Dotted form: each further part is a decimal number of its own.
        size_t start = 0;
        // For "1.2.10" the rest is "2.10": minor becomes 2, release becomes 10, and the missing
        // point ends the loop. A fifth part is ignored.
        for (size_t i = 0; i < 3; ++i) {
            const size_t point = rest.find(L'.', start);
            *fields[i] = CConversions::to_long(rest.substr(start, point == std::wstring::npos ? std::wstring::npos : point - start).c_str(), 10);
            if (point == std::wstring::npos)
                break;
            start = point + 1;
        }
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
}

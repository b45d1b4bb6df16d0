/*
 * Pins down how a SchemaVersion compares and parses its four fields. The tables set a version's
 * fields, run one operation and check the result. Parsing starts from known values, so a field
 * that Parse leaves alone can be told from one it writes, and a recording logger shows whether a
 * failure was logged.
 */
#include "SchemaVersion.h"

#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Fields = std::array<LONG, 4>;

Fields Of(const SchemaVersion& v) { return {v.major, v.minor, v.release, v.build}; }

} // namespace

TEST(SchemaVersion, CompareGivesTheDifferenceOfTheFirstDifferingField)
{
    struct Case {
        Fields a, b;
        LONG expected;
    };
    // The result is the numeric difference, not just a sign: minor 2 against 10 gives -8. A later
    // field counts only when those before it are equal.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {{1, 2, 0, 0}, {1, 10, 0, 0}, -8},
        {{1, 10, 0, 0}, {1, 2, 0, 0}, 8},
        {{2, 0, 0, 0}, {1, 9, 9, 9}, 1},
        {{1, 2, 1, 0}, {1, 2, 0, 7}, 1},
        {{1, 2, 3, 4}, {1, 2, 3, 9}, -5},
        // 32-bit arithmetic: the difference wraps.
        {{INT32_MIN, 0, 0, 0}, {1, 0, 0, 0}, INT32_MAX},
    };
    for (const Case& c : cases) {
        SchemaVersion a;
        a.Set(c.a[0], c.a[1], c.a[2], c.a[3]);
        SchemaVersion b;
        b.Set(c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_EQ(a.Compare(b), c.expected) << c.a[0] << "." << c.a[1] << "." << c.a[2] << "." << c.a[3];
        EXPECT_EQ(a.Compare(c.b[0], c.b[1], c.b[2], c.b[3]), c.expected);
    }
    SchemaVersion fresh;
    EXPECT_EQ(fresh.Compare(0, 0, 0, 0), 0);
}

TEST(SchemaVersion, ParseTable)
{
    struct Case {
        const wchar_t* text;
        Fields before;
        Fields expected;
        bool logsFailure;
    };
    const Fields zero{0, 0, 0, 0};
    // Nonzero start values reveal what Parse leaves untouched: "1.2" keeps 9 in the last two
    // fields, while "1.a" writes 0 to the second without logging a failure.
    const Fields nines{9, 9, 9, 9};
    const Case cases[] = {
        // The compact form: one digit per field after the single point.
        {L"1.21", zero, {1, 2, 1, 0}, false},
        {L"1.2345", zero, {1, 2, 3, 4}, false},
        {L"1.2", nines, {1, 2, 9, 9}, false},
        {L"3.", nines, {3, 9, 9, 9}, false},
        {L"1.a", nines, {1, 0, 9, 9}, false},
        // The dotted form: each part is a number of its own.
        {L"1.2.1", zero, {1, 2, 1, 0}, false},
        {L"1.2.3.4", nines, {1, 2, 3, 4}, false},
        {L"1.10.0.25", zero, {1, 10, 0, 25}, false},
        {L"1.2.1.0.7", zero, {1, 2, 1, 0}, false},
        // Failures: logged, fields read so far keep their new values.
        {L"1.2.x", nines, {1, 2, 9, 9}, true},
        {L"2", nines, nines, true},
        {L"", nines, nines, true},
        {L".5", nines, nines, true},
        {L"x.5", nines, nines, true},
    };
    for (const Case& c : cases) {
        doctest::RecordingLogger logger;
        SchemaVersion v;
        v.Set(c.before[0], c.before[1], c.before[2], c.before[3]);
        v.Parse(c.text);
        EXPECT_EQ(Of(v), c.expected) << "text '" << _bstr_t(c.text).utf8() << "'";
        // Only level 1 counts as an error; entries of other levels do not affect the result.
        bool errorLogged = false;
        for (const auto& entry : logger.Entries())
            errorLogged = errorLogged || entry.level == 1;
        EXPECT_EQ(errorLogged, c.logsFailure) << "text '" << _bstr_t(c.text).utf8() << "'";
    }
}

TEST(SchemaVersion, TextWithoutPointLogsSchemaVersionError)
{
    doctest::RecordingLogger logger;
    SchemaVersion v;
    v.Parse(L"2");
    EXPECT_TRUE(logger.Contains(L"Schema version error"));
}

// Sensor time values: seconds of a wall-clock time without zone.
#include "ModbusHelper.h"
#include "RegisterAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

// Checks the conversion between a sensor time, an unsigned count of seconds from 1970-01-01
// 00:00:00, and its text, with FormatTime and ParseTime as the two directions. Exact pairs come
// first, then texts whose fields overflow, then texts that must be refused with a given exception.
// The last test changes the TZ variable of the process and puts it back at its end, so that
// GetLocalTimeSeconds is tried under several zones.
TEST(SensorTime, FormatsEveryValueWithoutZone)
{
    const struct {
        ULONG seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"1970-01-01 00:00:00"},
        {1330837567, L"2012-03-04 05:06:07"},
        {951782400, L"2000-02-29 00:00:00"},
        {0x7FFFFFFF, L"2038-01-19 03:14:07"},
        {0x80000000, L"2038-01-19 03:14:08"}, // not a date before 1970
        {0xFFFFFFFF, L"2106-02-07 06:28:15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModbusHelper().FormatTime(c.seconds), _bstr_t(c.text)) << c.seconds;
        EXPECT_EQ(ModbusHelper().ParseTime(c.text), c.seconds) << _bstr_t(c.text).utf8();
    }
}

TEST(SensorTime, ParsesFieldsAtTheirPlacesAndCarriesOverflow)
{
    const struct {
        const wchar_t* text;
        const wchar_t* means;
    } cases[] = {
        {L"  2012-03-04 05:06:07\t", L"2012-03-04 05:06:07"},
        {L"2012-13-01 00:00:00", L"2013-01-01 00:00:00"},
        {L"2012-00-10 00:00:00", L"2011-12-10 00:00:00"},
        {L"2012-03-00 00:00:00", L"2012-02-29 00:00:00"},
        {L"2012-03-04 05:06:60", L"2012-03-04 05:07:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        // Formatting the parsed number shows where a carry went: second 60 turns 05:06 into
        // 05:07:00, and day 0 of March 2012 is 29 February because 2012 is a leap year.
        EXPECT_EQ(ModbusHelper().FormatTime(ModbusHelper().ParseTime(c.text)), _bstr_t(c.means));
    }
}

TEST(SensorTime, RefusesMalformedAndUnrepresentableTexts)
{
    const struct {
        const wchar_t* text;
        const char* message; // nullptr: the substring step's std::out_of_range
    } cases[] = {
        {L"2012-3-4 5:6:7", "Input is empty"},
        {L"", "Input is empty"},
        {L"2012-03-04 05:06:0x", "Input format is not valid"},
        {L"2012-03-04 -5:06:07", "Input format is not valid"},
        {L"2012-03-04 05:06:65536", "Value is out of range"},
        // A sensor time value cannot hold these: refused, not -1.
        {L"1969-12-31 23:59:59", "Value is out of range"},
        {L"2106-02-07 06:28:16", "Value is out of range"},
        {L"3000-12-31 23:59:59", "Value is out of range"},
        {L"0000-01-01 00:00:00", "Value is out of range"},
        {L"2012", nullptr},
        {L"2012-03-04 05:0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        // The wording of a std::out_of_range from the library differs between implementations, so
        // these rows check the type alone.
        if (!c.message) {
            EXPECT_THROW(ModbusHelper().ParseTime(c.text), std::out_of_range);
            continue;
        }
        try {
            ModbusHelper().ParseTime(c.text);
            // Reached when nothing was thrown; without it an accepted text would pass unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The PC's local wall-clock time counted as universal time, whatever the
// zone: 12:00:00 on 24 September 2015 is 1443096000 everywhere.
TEST(SensorTime, LocalTimeSecondsIgnoreTheZone)
{
    const char* saved = std::getenv("TZ");
    // Copied because a later setenv may overwrite the storage that getenv points to.
    const std::string previous = saved ? saved : "";
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9", "NZST-12NZDT,M9.5.0,M4.1.0", "IST-5:30"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        tzset();
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, so month 8 is September; tm_isdst of
        // -1 lets mktime decide on daylight time by the zone's rules.
        local.tm_year = 2015 - 1900;
        local.tm_mon = 8;
        local.tm_mday = 24;
        local.tm_hour = 12;
        local.tm_isdst = -1;
        const std::time_t moment = std::mktime(&local);
        // Under JST-9 noon is 03:00 universal time, so moment is 1443096000 - 32400 = 1443063600,
        // and the nine hours have to be added back.
        EXPECT_EQ(GetLocalTimeSeconds(static_cast<LONGLONG>(moment)), 1443096000);
        EXPECT_EQ(ModbusHelper().FormatTime(static_cast<ULONG>(GetLocalTimeSeconds(static_cast<LONGLONG>(moment)))),
                  _bstr_t(L"2015-09-24 12:00:00"));
    }
    // An unset TZ and an empty one can mean different zones, so the two are restored differently.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace

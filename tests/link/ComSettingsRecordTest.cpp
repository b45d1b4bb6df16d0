/*
 * Checks the serial settings record from its defaults through its stored form and back. The tests
 * write a record as hexadecimal text, alter a field or the text itself, and load it again, so the
 * writing side also supplies the input for the refusals. Loading either takes over the whole text
 * and clears the changed flag, or throws and leaves the record as it was. The last tests cover the
 * starting values of a device entry and how a command result finds its text.
 */
#include "ComSettingsRecord.h"
#include "DeviceTableEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::wstring S(const _bstr_t& t) { return t.str(); }

TEST(ComSettingsRecord, DefaultsOfEachConnectionType)
{
    struct Case {
        LONG type;
        const wchar_t* fields[8];
    } cases[] = {
        {10, {L"COM0", L"19200", L"0", L"8", L"2", L"none", L"300", L"1200"}},
        {20, {L"COM0", L"38400", L"0", L"8", L"0", L"none", L"1200", L"1200"}},
        {30, {L"COM0", L"38400", L"0", L"8", L"0", L"none", L"1200", L"1200"}},
        {0, {L"", L"", L"", L"", L"", L"", L"", L""}},
    };
    for (const auto& c : cases) {
        ComSettingsRecord r(c.type);
        // The pointers follow the order of the expected fields above, which is also the order of
        // the stored texts.
        const _bstr_t* got[] = {&r.Port, &r.BaudRate, &r.Parity, &r.DataBits, &r.StopBits, &r.Converter, &r.ReadTimeout, &r.WriteTimeout};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(S(*got[i]), c.fields[i]) << "type " << c.type << " field " << i;
        EXPECT_FALSE(r.IsDirty());
    }
}

TEST(ComSettingsRecord, TextFormRoundTripsAndClearsTheFlag)
{
    ComSettingsRecord r(10);
    // Each text is stored as a four-byte count, low byte first, and then its UTF-16 characters,
    // low byte first. COM0 gives 04000000 and 43004F004D003000, 24 digits in all. A record of an
    // unknown type has eight empty texts, so eight counts of zero make 64 digits.
    _bstr_t text = r.WriteToXML();
    EXPECT_EQ(S(text).substr(0, 24), L"0400000043004F004D003000");
    EXPECT_EQ(S(ComSettingsRecord(7).WriteToXML()), std::wstring(64, L'0'));

    ComSettingsRecord other(0);
    other.SetChanged();
    other.ReadFromXML(text);
    EXPECT_FALSE(other.IsDirty());
    EXPECT_EQ(S(other.WriteToXML()), S(text));
    EXPECT_EQ(S(other.StopBits), L"2");

    r.SetChanged();
    // A copy takes over the changed flag and then has its own.
    ComSettingsRecord copy(r);
    EXPECT_TRUE(copy.IsDirty());
    copy.ResetDirty();
    EXPECT_FALSE(copy.IsDirty());
}

// A stored form whose first text is `port` and the other seven empty.
_bstr_t StoredWithPort(const std::wstring& port)
{
    ComSettingsRecord r(0);
    r.Port = port;
    return r.WriteToXML();
}

// The stored form of the serial line's defaults with one field changed
// (0 port, 1 baud rate ... 6 read time-out, 7 write time-out).
_bstr_t StoredWith(int field, const wchar_t* value)
{
    ComSettingsRecord r(10);
    _bstr_t* fields[] = {&r.Port, &r.BaudRate, &r.Parity, &r.DataBits, &r.StopBits, &r.Converter, &r.ReadTimeout, &r.WriteTimeout};
    *fields[field] = value;
    return r.WriteToXML();
}

TEST(ComSettingsRecord, LoadingRefusesBrokenTextsAndForeignDevicePaths)
{
    // The default port COM0 loads, as does an empty one, though IsPortName accepts neither.
    // Cutting four digits removes one character of the last text, so its count of 4 finds three.
    // Cutting to 40 digits leaves 20 bytes: 12 for COM0, then a count and two characters of the
    // baud rate.
    std::wstring good = S(ComSettingsRecord(10).WriteToXML());
    struct Case {
        std::wstring text;
        bool accepted;
    } cases[] = {
        {good, true},
        {S(StoredWithPort(L"COM1")), true},
        {S(StoredWithPort(L"COM256")), true},
        {S(StoredWithPort(L"")), true},
        {S(StoredWithPort(L"COM257")), false},
        {S(StoredWithPort(L"COM03")), false},
        {S(StoredWithPort(L"com3")), false},
        {S(StoredWithPort(L"/dev/ttyS0")), false},
        {S(StoredWithPort(L"COM3\\..\\..\\x")), false},
        {good.substr(0, good.size() - 1), false},          // odd length
        {good.substr(0, good.size() - 4), false},          // last text shorter than its count
        {L"FFFFFFFF" + good.substr(8), false},             // count far beyond the data
        {good.substr(0, 40), false},                       // fewer than eight texts
        {L"0Z" + good.substr(2), false},                   // not hexadecimal
        {L"", false},
        // The numbers of the line, each in its range.
        {S(StoredWith(1, L"115200")), true},
        {S(StoredWith(1, L"0")), false},
        {S(StoredWith(1, L"-1")), false},
        {S(StoredWith(1, L"19200x")), false},
        {S(StoredWith(2, L"4")), true},
        {S(StoredWith(2, L"5")), false},
        {S(StoredWith(3, L"4")), false},
        {S(StoredWith(4, L"3")), false},
        {S(StoredWith(6, L"60000")), true},
        {S(StoredWith(6, L"60001")), false},
        {S(StoredWith(6, L"4294967295")), false},
        {S(StoredWith(6, L"-1")), false},
        {S(StoredWith(6, L"0")), false},
        {S(StoredWith(7, L"99999999999")), false},
    };
    for (const auto& c : cases) {
        // The record starts with 38400 while most of the texts carry 19200, so a baud rate taken
        // over before a later field is refused would show below.
        ComSettingsRecord r(20);
        r.SetChanged();
        bool accepted = true;
        try {
            r.ReadFromXML(_bstr_t(c.text));
        } catch (const std::exception&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << std::string(c.text.begin(), c.text.end());
        if (!accepted) { // nothing of a refused text is taken over
            EXPECT_EQ(S(r.BaudRate), L"38400");
            EXPECT_TRUE(r.IsDirty());
        }
    }
}

TEST(ComSettingsRecord, PortNames)
{
    for (const wchar_t* name : {L"COM1", L"COM9", L"COM10", L"COM99", L"COM100", L"COM256"})
        EXPECT_TRUE(ComSettingsRecord::IsPortName(name)) << name;
    // A leading or trailing character, a sign or a blank spoils the name; numbers run from 1 to
    // 256.
    for (const wchar_t* name : {L"", L"COM", L"COM0", L"COM257", L"COM1000", L"COM-1", L"COM 1", L"XCOM1", L"COM1a"})
        EXPECT_FALSE(ComSettingsRecord::IsPortName(name)) << name;
}

TEST(DeviceTableEntry, StartsWithModbusAddressOne)
{
    DeviceTableEntry e;
    EXPECT_EQ(e.deviceByte, 0);
    EXPECT_EQ(e.modbusAddress, 1);
    EXPECT_EQ(S(e.systemTag), L"");
    EXPECT_EQ(S(e.radioAddress), L"");
}

} // namespace

#include "CommandResult.h"
#include "LanguageSupport.h"

namespace {

TEST(CommandResult, StartsUndecidedAndTakesTextsOfTheLanguage)
{
    CommandResult undecided;
    EXPECT_EQ(undecided.code, -1);
    EXPECT_EQ(undecided.text.str(), L"initialize");
    // The text holds a backslash and an n as two characters, which Failure turns into a line
    // break. An identifier without a text comes back with ## in front, the form the other tests
    // compare with.
    CLanguageSupport::GetInstance()->AddText(L"LinkTestTwoLines01", L"first\\nsecond");
    CommandResult failed = CommandResult::Failure(13, L"LinkTestTwoLines01");
    EXPECT_EQ(failed.code, 13);
    EXPECT_EQ(failed.text.str(), L"first\nsecond");
    EXPECT_EQ(CommandResult::Failure(5, L"LinkTestMissing01").text.str(), L"##LinkTestMissing01");
    // The language texts are one shared instance, so the added one must go before other tests look
    // up theirs.
    CLanguageSupport::GetInstance()->Clear();
}

} // namespace

// The page kit: strict conversions of edited texts, the raw shadow of the
// blocks a page read, the book of what an apply wrote and the sensor kept, the edit rule, the set scan that always restores its
// selection, and the built-in codes read from the module's settings.
#include "PagesCore.h"

#include "ApplyBook.h"
#include "BuiltInCodes.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"
#include "SetScan.h"
#include "StrictConversions.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pages;

namespace {

// The failure text of a conversion, "" when it converts.
template <class Conversion>
std::string Failure(Conversion conversion)
{
    try {
        conversion();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

const std::string kEmpty = "Input is empty", kFormat = "Input format is not valid", kRange = "Value is out of range";

} // namespace

TEST(StrictConversions, FloatsAreFiniteDecimalNumbersOnly)
{
    using StrictConversions::DecimalComma;
    const struct {
        const wchar_t* text;
        DecimalComma comma;
        float value;
        std::string failure;
    } cases[] = {
        {L"12.5", DecimalComma::Accepted, 12.5f, ""},
        {L" -0,25 ", DecimalComma::Accepted, -0.25f, ""},
        {L"1e3", DecimalComma::Accepted, 1000.0f, ""},
        {L"0,25", DecimalComma::Refused, 0, kFormat},
        {L"", DecimalComma::Accepted, 0, kEmpty},
        {L"   ", DecimalComma::Accepted, 0, kEmpty},
        {L"inf", DecimalComma::Accepted, 0, kFormat},
        {L"nan", DecimalComma::Accepted, 0, kFormat},
        {L"0x10", DecimalComma::Accepted, 0, kFormat}, // a hexadecimal float
        {L"1,5,3", DecimalComma::Accepted, 0, kFormat},
        {L"12abc", DecimalComma::Accepted, 0, kFormat},
        {L"1e39", DecimalComma::Accepted, 0, kRange}, // beyond a float
        {L"-1e300", DecimalComma::Accepted, 0, kRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        float value = 0;
        EXPECT_EQ(Failure([&] { value = StrictConversions::ToFiniteFloat(c.text, c.comma); }), c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(StrictConversions, HexWordsAndUnsignedNumbersRefuseWhatTheyCannotHold)
{
    const struct {
        const wchar_t* text;
        ULONG value;
        std::string failure;
    } hex[] = {
        {L"0xABCDEF", 0xABCDEF, ""},   {L"ffffffff", 0xFFFFFFFF, ""}, {L" 0X1f ", 0x1F, ""},
        {L"000000000001", 1, ""},      // leading zeros are not bits
        {L"0x1FFFFFFFF", 0, kRange},   {L"xyz", 0, kFormat},          {L"12g4", 0, kFormat},
        {L"-1", 0, kFormat},           {L"0x", 0, kFormat},           {L"", 0, kEmpty},
    };
    for (const auto& c : hex) {
        SCOPED_TRACE(_bstr_t(c.text).utf8());
        ULONG value = 0;
        EXPECT_EQ(Failure([&] { value = StrictConversions::ToHexWord(c.text); }), c.failure);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(StrictConversions::ToUnsigned(L"4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(Failure([] { StrictConversions::ToUnsigned(L"4294967296"); }), kRange);
    EXPECT_EQ(Failure([] { StrictConversions::ToUnsigned(L"-3"); }), kFormat);
}

TEST(RegisterShadow, AOneFieldEditSendsTheOtherWordsAsRead)
{
    PagesCore core("YVK-M");
    // A 4-register block whose float would not survive a round trip
    // through a rounded display text.
    core.access.store.SetWords(2090, {0x8000, 0x0000, 0x9999, 0x3E19});
    ModbusHandler handler(&core);
    RegisterShadow shadow;
    shadow.Read(handler, 2090, 4);
    core.access.calls.clear();

    shadow.Write(handler, 2090, 0, [](ModbusData& data) { data.PutLong(0x20); });
    EXPECT_EQ(core.Writes(), (std::vector<std::wstring>{L"Write 2090 0020000099993E19"}));

    // A field beyond the block, or a block never read, writes nothing.
    core.access.calls.clear();
    EXPECT_THROW(shadow.Write(handler, 2090, 3, [](ModbusData& data) { data.PutLong(1); }), std::logic_error);
    EXPECT_THROW(shadow.Write(handler, 4096, 0, [](ModbusData& data) { data.PutLong(1); }), std::logic_error);
    EXPECT_TRUE(core.Writes().empty());
}

namespace {

using Verdicts = std::vector<std::pair<std::wstring, ApplyBook::Verdict>>;

// A block of one long, the value of field `tag` (none: no field's).
ModbusData LongOf(ULONG value, const wchar_t* tag = nullptr, bool counting = false)
{
    ModbusData data;
    if (tag && counting)
        data.Counting(tag);
    else if (tag)
        data.Owner(tag);
    data.PutLong(static_cast<LONG>(value));
    return data;
}

} // namespace

// A field written twice in one apply, the second time in a block of no
// field's (a block as read sent back with other words), is to hold the
// words it was given last.
TEST(ApplyBook, AFieldWrittenTwiceIsJudgedByItsLastWords)
{
    PagesCore core("YVK-M");
    core.access.store.SetWords(100, {0, 0});
    ModbusHandler handler(&core);
    ApplyBook book;
    handler.WriteRegisters(100, LongOf(5, L"a"));
    handler.WriteRegisters(100, LongOf(6));
    book.Reading();
    handler.ReadRegisters(100, 2);
    EXPECT_EQ(book.Verdicts(), (Verdicts{{L"a", ApplyBook::Verdict::Kept}}));
}

// A set's apply sends no block whose every word the sensor held as it was
// read before the write, and says its fields held already; a block with a
// word of another value, one after another block was written, and any
// block of an apply that is no set's go out.
TEST(ApplyBook, ASetsApplyWritesNoBlockTheSensorHoldsAlready)
{
    const struct {
        const char* what;
        bool asking;
        bool writtenBefore;
        ULONG value;
        bool sent;
        ApplyBook::Verdict verdict;
    } rows[] = {
        {"held already", true, false, 5, false, ApplyBook::Verdict::HeldAlready},
        {"another value", true, false, 6, true, ApplyBook::Verdict::Kept},
        {"after another write", true, true, 5, true, ApplyBook::Verdict::Kept},
        {"no set", false, false, 5, true, ApplyBook::Verdict::Kept},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PagesCore core("YVK-M");
        core.access.store.SetWords(100, {5, 0});
        core.access.store.SetWords(200, {0, 0});
        ModbusHandler handler(&core);
        ApplyBook book;
        if (row.asking)
            book.Asking();
        handler.ReadRegisters(100, 2);
        if (row.writtenBefore)
            handler.WriteRegisters(200, LongOf(1));
        core.access.calls.clear();
        handler.WriteRegisters(100, LongOf(row.value, L"a"));
        EXPECT_EQ(core.Writes().size(), row.sent ? 1u : 0u);
        book.Reading();
        handler.ReadRegisters(100, 2);
        EXPECT_EQ(book.Verdicts(), (Verdicts{{L"a", row.verdict}}));
    }
}

// A clock runs on from the value written: it is kept where it reads back
// within that value and the seconds since, whatever its words.
TEST(ApplyBook, AClockIsJudgedByWhereItCanHaveRunTo)
{
    const struct {
        ULONG readBack;
        ApplyBook::Verdict verdict;
    } rows[] = {
        {100000, ApplyBook::Verdict::Kept},
        {100001, ApplyBook::Verdict::Kept},
        {99999, ApplyBook::Verdict::NotKept},
        {1, ApplyBook::Verdict::NotKept},
        {200000, ApplyBook::Verdict::NotKept},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.readBack);
        PagesCore core("YVK-M");
        ModbusHandler handler(&core);
        ApplyBook book;
        handler.WriteRegisters(8232, LongOf(100000, L"timeCounter", true));
        core.access.store.SetWords(8232, {static_cast<std::uint16_t>(row.readBack & 0xFFFF), static_cast<std::uint16_t>(row.readBack >> 16)});
        book.Reading();
        handler.ReadRegisters(8232, 2);
        EXPECT_EQ(book.Verdicts(), (Verdicts{{L"timeCounter", row.verdict}}));
    }
}

TEST(EditRule, TakesEnabledFieldsAndOfferedChoicesOnly)
{
    EditRule rule;
    rule.AddField(L"text", true, L"Text field");
    rule.AddField(L"locked", false);
    rule.AddChoice(L"mode", true, {L"select", L"record"});
    using V = EditRule::Verdict;
    EXPECT_EQ(rule.Check(L"text", L"anything"), V::Taken);
    EXPECT_EQ(rule.Check(L"locked", L"x"), V::Disabled);
    EXPECT_EQ(rule.Check(L"mode", L"record"), V::Taken);
    EXPECT_EQ(rule.Check(L"mode", L"erase"), V::NotOffered);
    EXPECT_EQ(rule.Check(L"Text", L"x"), V::Unknown); // tags match exactly

    EXPECT_FALSE(rule.FirstRefusal({{L"text", L"a"}, {L"mode", L"select"}}));
    const auto refusal = rule.FirstRefusal({{L"text", L"a"}, {L"locked", L"secret"}, {L"mode", L"erase"}});
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->str(), L"##EditRuleRefusalText01: locked \"secret\"");
    EXPECT_EQ(rule.RefusalText(L"text", L"v").str(), L"##EditRuleRefusalText01: Text field \"v\"");
}

TEST(SetScan, SelectsReadsAndAlwaysRestoresTheSelection)
{
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "a read fails" : "all reads succeed");
        PagesCore core("VQY-H");
        core.access.store.SetWords(10270, {0x0004, 0x0000});
        ModbusHandler handler(&core);
        std::vector<ULONG> seen;
        auto scan = [&] {
            SetScan(handler, 10270).Run({0x1, 0x2, 0x8}, [&](ULONG selection) {
                seen.push_back(selection);
                if (fail && selection == 0x2)
                    throw std::runtime_error("read failed");
            });
        };
        if (fail)
            EXPECT_THROW(scan(), std::runtime_error);
        else
            scan();
        EXPECT_EQ(seen, fail ? (std::vector<ULONG>{0x1, 0x2}) : (std::vector<ULONG>{0x1, 0x2, 0x8}));
        const auto writes = core.Writes();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), L"Write 10270 00040000");
        EXPECT_EQ(core.access.store.GetLong(10270), 0x4u);
    }
}

TEST(BuiltInCodes, ShippedCodesAreReadAndBadOnesAreMissing)
{
    BuiltInCodes shipped;
    ASSERT_TRUE(shipped.Load(PagesCore().GetModuleFolder()));
    for (const wchar_t* name : {BuiltInCodes::kFactoryRecall, BuiltInCodes::kFactoryRecallClassic, BuiltInCodes::kFactoryStore,
                                BuiltInCodes::kFactoryDeleteFactory, BuiltInCodes::kFactoryDeleteUser, BuiltInCodes::kFactoryDeleteHours})
        EXPECT_TRUE(shipped.Code(name)) << _bstr_t(name).utf8();
    EXPECT_NE(*shipped.Code(BuiltInCodes::kFactoryRecall), *shipped.Code(BuiltInCodes::kFactoryRecallClassic));

    BuiltInCodes codes;
    ASSERT_TRUE(codes.LoadFromString(L"<SensorDTMSettings><Code name='FactoryStore' value='0x12345678'/>"
                                     L"<Code name='FactoryRecall' value='0x123456789'/><Code name='FactoryDeleteUser' value='zz'/>"
                                     L"</SensorDTMSettings>"));
    EXPECT_EQ(codes.Code(BuiltInCodes::kFactoryStore), 0x12345678u);
    EXPECT_FALSE(codes.Code(BuiltInCodes::kFactoryRecall));
    EXPECT_FALSE(codes.Code(BuiltInCodes::kFactoryDeleteUser));
    EXPECT_FALSE(codes.Code(BuiltInCodes::kFactoryDeleteHours));
    EXPECT_FALSE(codes.LoadFromString(L"<broken"));
    EXPECT_FALSE(codes.Code(BuiltInCodes::kFactoryStore));
}

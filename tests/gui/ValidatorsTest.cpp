// The input validators and the 64-bit conversions they read with.
#include "FakeHost.h"

#include "TextProvider.h"
#include "UIHelpers.h"
#include "ValidatorFactory.h"

#include "Conversions.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using guitest::W;

namespace {

// Runs control XML through the validator factory and feeds texts to what comes back, checking
// verdict and message together. Build parses the XML and hands its root element to the factory; an
// Outcome row then holds one input, the expected verdict and the exact message. One validator
// serves a whole row of outcomes, so a row also shows what one Validate leaves behind for the
// next. The last test calls the 64-bit conversions directly, at the ends of their ranges.
struct Outcome {
    const wchar_t* text;
    bool valid;
    const wchar_t* message;
};

// The validator of a control element with a Validator child.
std::unique_ptr<IValidator> Build(const std::wstring& control, ITextResource* texts)
{
    IXMLDOMDocument2Ptr doc = LoadXmlDocument(control.c_str());
    EXPECT_TRUE(doc);
    // The caller owns the validator. A factory that declines returns null, which becomes an empty
    // pointer that the tests can check.
    return std::unique_ptr<IValidator>(CValidatorFactory::GetInstance().CreateValidator(doc->GetdocumentElement(), texts, nullptr));
}

// Divisibility is taken of the value itself, not of its distance from min: with min 1 and step 3,
// 4 fails and 6 passes. With editFormat '%b' the text 110 is read as binary 6, within 7 and
// divisible by 3; read as decimal it would exceed the maximum. The double type allows a small
// tolerance at its limits: 1.000005 passes a maximum of 1 and 1.0001 does not.
TEST(Validators, TableOfTypesLimitsAndMessages)
{
    CTextProvider texts;
    struct Case {
        const wchar_t* control;
        std::vector<Outcome> outcomes;
    };
    const wchar_t* range = L"Numeric value must be within ";
    std::vector<Case> cases{
        {L"<C><Validator type='numericRange' min='10' max='20' step='5'/></C>",
         {{L"15", true, L""},
          {L"17", false, L"Input value must be divisible by 5"},
          {L"25", false, L"Numeric value must be within 10 and 20"},
          {L"abc", false, L"Input is not a valid whole number"},
          {L" ", false, L"Input is not a valid whole number"},
          {L"1.5", false, L"Input is not a valid whole number"}}},
        {L"<C><Validator type='numericRange' min='1' step='3'/></C>", {{L"4", false, L"Input value must be divisible by 3"}, {L"6", true, L""}}},
        {L"<C valueType='EUInt32'><Validator type='numericRange'/></C>", {{L"-1", false, L"Input is not a valid whole number"}}},
        {L"<C valueType='EInt32'><Validator type='numericRange'/></C>", {{L"-1", true, L""}}},
        {L"<C><Validator type='numericRange_hex' max='0xFF'/></C>",
         {{L"FF", true, L""}, {L"0xff", true, L""}, {L"100", false, L"Numeric value must be within 0 and 255"}}},
        {L"<C><Validator type='numericRange_Hexa' max='0xFF'/></C>", {{L"100", false, L"Numeric value must be within 0 and 255"}}},
        {L"<C><Validator type='numericRange_bin' max='7'/></C>",
         {{L"111", true, L""}, {L"1000", false, L"Numeric value must be within 0 and 7"}, {L"2", false, L"Input is not a valid whole number"}}},
        {L"<C editFormat='%b'><Validator type='numericRange' max='7' step='3'/></C>", {{L"110", true, L""}}},
        {L"<C><Validator type='numericRange_double' min='0' max='1'/></C>",
         {{L"1.000005", true, L""},
          {L"1.0001", false, L"Numeric value must be within 0 and 1"},
          {L"x", false, L"Input is not a valid floating number"},
          {L"nan", false, L"Input is not a valid floating number"},
          {L"NaN", false, L"Input is not a valid floating number"},
          {L"-nan", false, L"Input is not a valid floating number"}}},
        // No limits: a text that is no number still does not pass.
        {L"<C><Validator type='numericRange_double'/></C>", {{L"nan", false, L"Input is not a valid floating number"}, {L"-1e300", true, L""}}},
    };
    for (const Case& c : cases) {
        auto validator = Build(c.control, &texts);
        ASSERT_TRUE(validator) << c.control;
        for (const Outcome& o : c.outcomes) {
            // Validate has to run before the message is read, since the message describes the
            // latest call. The row with 4 and then 6 shows that a success clears the earlier
            // failure's text.
            EXPECT_EQ(o.valid, validator->Validate(_variant_t(o.text))) << c.control << " " << o.text;
            EXPECT_EQ(o.message, W(validator->GetErrorMessage())) << c.control << " " << o.text;
        }
    }
    (void)range;
}

TEST(Validators, NoValidatorForUnknownTypesOrBadLimits)
{
    CTextProvider texts;
    // In order: a type the factory does not know, no type at all, a limit that is not a number,
    // and no Validator child.
    for (const wchar_t* control : {L"<C><Validator type='range'/></C>", L"<C><Validator/></C>",
                                   L"<C><Validator type='numericRange' min='low'/></C>", L"<C/>"})
        EXPECT_FALSE(Build(control, &texts)) << control;
    EXPECT_EQ(nullptr, CValidatorFactory::GetInstance().CreateValidator(nullptr, &texts, nullptr));

    // Without text resource a failure still fails, with an empty message.
    auto quiet = Build(L"<C><Validator type='numericRange' max='3'/></C>", nullptr);
    EXPECT_FALSE(quiet->Validate(_variant_t(L"4")));
    EXPECT_EQ(L"", W(quiet->GetErrorMessage()));
}

TEST(Conversions64, ReadAndWrite)
{
    EXPECT_EQ(42, CConversions::to_int64(L"  42 "));
    EXPECT_EQ(7, CConversions::to_int64(L"+7"));
    // The magnitude of INT64_MIN is one more than INT64_MAX, so reading the digits as a positive
    // int64 and negating afterwards would overflow.
    EXPECT_EQ(INT64_MIN, CConversions::to_int64(L"-9223372036854775808"));
    EXPECT_EQ(INT64_MAX, CConversions::to_int64(L"9223372036854775807"));
    EXPECT_EQ(UINT64_MAX, CConversions::to_uint64(L"18446744073709551615"));
    // The fourth text is INT64_MAX + 1: overflow throws and does not clamp.
    for (const wchar_t* bad : {L"4 2", L"+", L"-", L"9223372036854775808", L"1.5", L"0x10"})
        EXPECT_THROW(CConversions::to_int64(bad), std::runtime_error) << bad;
    // The first text is UINT64_MAX + 1. A minus sign is refused and not wrapped round to a large
    // value, even behind a leading blank.
    for (const wchar_t* bad : {L"18446744073709551616", L"-1", L" -1"})
        EXPECT_THROW(CConversions::to_uint64(bad), std::runtime_error) << bad;
    // Empty or blank text has its own exception type. std::invalid_argument does not derive from
    // std::runtime_error, so a handler for malformed numbers does not catch it.
    for (const wchar_t* empty : {L"", L"   "}) {
        EXPECT_THROW(CConversions::to_int64(empty), std::invalid_argument);
        EXPECT_THROW(CConversions::to_uint64(empty), std::invalid_argument);
    }
    EXPECT_EQ(L"-9223372036854775808", W(CConversions::from_int64(INT64_MIN)));
    EXPECT_EQ(L"18446744073709551615", W(CConversions::from_uint64(UINT64_MAX)));
}

} // namespace

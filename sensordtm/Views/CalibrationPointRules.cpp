/*
 * Holds the type-dependent knowledge the calibration point pages share, without any state of its
 * own. It turns status words into texts or offered commands, gives each sensor type its units and
 * the firmware from which a time exists, formats numbers and times, and looks up translated
 * captions. WriteRefusal checks edits before a page writes them. Types are told apart by their
 * code text, and the wording comes from numbered translation keys.
 */
#include "CalibrationPointRules.h"

#include "Conversions.h"
#include "EditRule.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "StrictConversions.h"

#include "ExactTexts.h"
#include "ValueTextConversions.h"

#include "platform/com/variant.h"

#include <cwchar>
#include <string>

namespace {

using Units = CalibrationPointRules::TypeUnits;

const wchar_t* const kDeg = L"\u00B0";
const wchar_t* const kDegC = L"\u00B0C";

// The type's column of a status rule: one text per type, nullptr for a
// type the rule says nothing about.
struct ByType {
    // Compared with the sensor's type code; "*" matches any type.
    const wchar_t* type;
    // A text number for R.
    int text;
};

// The word is unsigned, so bit 31 can be tested like the others.
bool Bit(ULONG word, int bit) { return (word >> bit) & 1u; }

// Applies a rule: the text of the type's entry (or of the "*" entry) when
// the type has one.
void Apply(_bstr_t& text, const _bstr_t& type, std::initializer_list<ByType> entries)
{
    // The first matching entry wins, so "*" belongs at the end. Without a match the text of an
    // earlier rule stays in place.
    for (const ByType& e : entries)
        if (type == e.type || std::wstring(e.type) == L"*") {
            text = CalibrationPointRules::R(e.text);
            return;
        }
}

// Returns an empty text when the conversion fails. The result is built before VariantClear
// releases the string it comes from.
_bstr_t VariantText(VARIANT& number)
{
    VARIANT text;
    VariantInit(&text);
    _bstr_t result;
    if (SUCCEEDED(VariantChangeType(&text, &number, 0, VT_BSTR)) && text.vt == VT_BSTR && text.bstrVal)
        result = _bstr_t(text.bstrVal);
    VariantClear(&text);
    return result;
}

} // namespace

// Gives the units of the four data values and the two coefficients, the unit of the point's value,
// the decimals of the first data value and the first firmware with a calibration time. An unknown
// type gives an empty optional, which callers have to test for.
std::optional<Units> CalibrationPointRules::PointUnits(const _bstr_t& type)
{
    if (type == L"YVK")
        return Units{{L"mbar", kDeg, kDegC, L"mbar"}, {kDeg, L""}, L"%-vol", 2, 41};
    if (type == L"QJT")
        return Units{{L"mbar", L"nA", L"K", L"mbar"}, {L"nA", L"nA"}, L"%-vol", 2, 14};
    if (type == L"ZUB")
        return Units{{L"pH", L"mV", L"K", L""}, {L"mV", L"mV/pH"}, L"pH", 2, 14};
    if (type == L"WFQ")
        return Units{{L"mV", L"mV", L"K", L""}, {L"mV", L""}, L"mV", 2, 14};
    if (type == L"JKV")
        return Units{{L"uS/cm", L"Ohm", L"K", L""}, {L"Ohm", L"1/cm"}, L"uS/cm", 2, 14};
    if (type == L"XUJ")
        return Units{{L"uS/cm", L"Ohm", L"K", L""}, {L"Ohm", L"1/cm"}, L"uS/cm", 3, 14};
    return std::nullopt;
}

std::optional<Units> CalibrationPointRules::Point2Units(const _bstr_t& type)
{
    if (type == L"XUJ" || type == L"JKV" || type == L"WFQ") {
        // Units left as they are, no calibration time.
        Units units{{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr}, type == L"WFQ" ? L"mV" : L"uS/cm", 2, 0};
        return units;
    }
    return PointUnits(type);
}

// A first firmware of 0 means the type has no time; without that test each identification number
// would pass. For YVK with 41, number 40 gives false and 41 gives true. The optional is tested
// before it is used.
bool CalibrationPointRules::TimeSupported(const SensorIdentity& identity, const std::optional<Units>& units)
{
    return identity.generation == L"M" && units && units->timeFromFirmware != 0 && identity.identificationNumber >= units->timeFromFirmware;
}

// The rules run in rising priority, since a later match overwrites the text. For YVK the word 0x21
// sets text 2 through bit 0 and then text 10 through bit 5, and 10 is returned. Reordering the
// tests changes what the user reads.
_bstr_t CalibrationPointRules::Point1Status(ULONG w, const _bstr_t& type)
{
    _bstr_t text;
    if ((w & 0xFF) == 0)
        text = R(1);
    if (Bit(w, 0))
        Apply(text, type, {{L"YVK", 2}, {L"ZUB", 3}, {L"QJT", 4}, {L"WFQ", 4}, {L"JKV", 4}, {L"XUJ", 4}});
    if (Bit(w, 1))
        Apply(text, type, {{L"YVK", 5}, {L"*", 6}});
    if (Bit(w, 2))
        text = R(7);
    if (Bit(w, 3))
        text = R(8);
    if (Bit(w, 4))
        text = R(9);
    if (Bit(w, 5))
        Apply(text, type, {{L"YVK", 10}, {L"QJT", 11}, {L"ZUB", 12}, {L"WFQ", 13}, {L"JKV", 14}, {L"XUJ", 14}});
    if (Bit(w, 6))
        Apply(text, type, {{L"YVK", 15}, {L"QJT", 16}, {L"ZUB", 17}, {L"WFQ", 18}, {L"JKV", 19}, {L"XUJ", 19}});
    if (Bit(w, 7))
        Apply(text, type, {{L"YVK", 20}, {L"QJT", 20}, {L"ZUB", 21}, {L"WFQ", 22}, {L"JKV", 23}, {L"XUJ", 23}});
    if (Bit(w, 31))
        text = R(24);
    // Comes last and so wins over all the rules above, including text 1 for an empty low byte.
    if (Bit(w, 26))
        text = R(25);
    return text;
}

// Works like Point1Status on the second byte, bits 8 to 15. WFQ, JKV and XUJ have no entry in
// several rules; with such a bit alone, as in 0x100, their text stays empty.
_bstr_t CalibrationPointRules::Point2Status(ULONG w, const _bstr_t& type)
{
    _bstr_t text;
    if ((w & 0xFF00) == 0)
        text = R(1);
    if (Bit(w, 8))
        Apply(text, type, {{L"YVK", 2}, {L"QJT", 4}, {L"ZUB", 26}});
    if (Bit(w, 9))
        Apply(text, type, {{L"YVK", 5}, {L"*", 6}});
    if (Bit(w, 10))
        text = R(7);
    if (Bit(w, 11))
        text = R(8);
    if (Bit(w, 12))
        text = R(9);
    if (Bit(w, 13))
        Apply(text, type, {{L"YVK", 10}, {L"QJT", 11}, {L"ZUB", 12}});
    if (Bit(w, 14))
        Apply(text, type, {{L"YVK", 15}, {L"QJT", 16}, {L"ZUB", 17}});
    if (Bit(w, 15))
        Apply(text, type, {{L"YVK", 20}, {L"QJT", 20}, {L"ZUB", 21}});
    // Point 2 has bit 30 for this text where point 1 has bit 31; bit 26 is common to both.
    if (Bit(w, 30))
        text = R(24);
    if (Bit(w, 26))
        text = R(25);
    return text;
}

// Builds the set of offered commands as a bit mask. Bit 27 alone gives 3, then 7 with the 4 added;
// bit 28 alone gives 23, because 16 is added as well.
CalibrationPointRules::ProductState CalibrationPointRules::ProductStateOf(ULONG w)
{
    ProductState state;
    const bool b26 = Bit(w, 26), b27 = Bit(w, 27), b28 = Bit(w, 28);
    // This is an assignment, so it has to come before the lines that add further bits.
    if (b27 || b28)
        state.commands = 3;
    if (b26 || b27 || b28) {
        state.commands |= 4;
        state.entry = true;
    }
    if (b26 && !b27)
        state.commands |= 8;
    if (b28 && !b26)
        state.commands |= 16;
    return state;
}

// Unlike the point texts, these add up, joined by " + ". Bits 27 and 24 without bit 26 give the
// texts 36, 32 and 35 in that order.
_bstr_t CalibrationPointRules::ProductStatus(ULONG w)
{
    _bstr_t text;
    auto append = [&](int number) { text = text.length() ? text + _bstr_t(L" + ") + R(number) : R(number); };
    if (Bit(w, 27))
        append(36);
    if (Bit(w, 28))
        append(37);
    if (Bit(w, 24))
        append(32);
    if (Bit(w, 25))
        append(33);
    // One of the two is appended in each case, so the status also has a text when no bit is set.
    append(Bit(w, 26) ? 34 : 35);
    return text;
}

// Sets text and unit together, because the unit depends on the form chosen: a count of 90 becomes
// "90" with "s", otherwise a formatted date with its pattern as the unit.
void CalibrationPointRules::TimeTexts(ULONG seconds, _bstr_t& time, _bstr_t& unit)
{
    // Read again at every read: the setting may change meanwhile.
    if (FileHandler::ReadSetting(FileHandler::kTimebase, L"date") == _bstr_t(L"count")) {
        unit = L"s";
        time = CConversions::from_uint(seconds);
        return;
    }
    unit = L"Y-M-D h:m:s";
    time = ModbusHelper().FormatTime(seconds);
}

_bstr_t CalibrationPointRules::FloatText(float value)
{
    VARIANT number;
    VariantInit(&number);
    if (ExactTexts::On())
        return FormatExact(value);
    // Kept as a four-byte float: widened to double, 0.1f becomes 0.100000001490116, and such
    // digits could end up in the text.
    number.vt = VT_R4;
    number.fltVal = value;
    return VariantText(number);
}

_bstr_t CalibrationPointRules::DoubleText(double value)
{
    VARIANT number;
    VariantInit(&number);
    if (ExactTexts::On())
        return FormatExact(value);
    number.vt = VT_R8;
    number.dblVal = value;
    return VariantText(number);
}

// The number is the end of a translation key: "201" looks up
// "CalibrationPointViewGetAppLayout201".
_bstr_t CalibrationPointRules::L(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationPointViewGetAppLayout") + _bstr_t(number)); }

_bstr_t CalibrationPointRules::Tooltip(const wchar_t* number)
{
    return TranslateText(_bstr_t(L"CalibrationPointViewGetAppLayout") + _bstr_t(number) + _bstr_t(L"Tooltip"));
}

_bstr_t CalibrationPointRules::R(int number)
{
    wchar_t digits[8];
    // The keys have at least two digits, so 7 must become "07".
    std::swprintf(digits, 8, L"%02d", number);
    return TranslateText(_bstr_t(L"CalibrationPointViewReadRecord") + _bstr_t(digits));
}

// Columns are separated by tabs. A null unit leaves out the third column, while an empty one still
// adds its tab.
void CalibrationPointRules::ReportLine(FileHandler& report, const _bstr_t& label, const _bstr_t& value, const _bstr_t* unit)
{
    _bstr_t line = label + _bstr_t(L"\t") + value;
    if (unit)
        line = line + _bstr_t(L"\t") + *unit;
    report.WriteLine(line, false);
}

std::optional<_bstr_t> CalibrationPointRules::WriteRefusal(const EditRule& rule, const std::vector<std::pair<_bstr_t, _bstr_t>>& edits,
                                                          std::initializer_list<const wchar_t*> notNumbers)
{
    // The rule speaks first; the texts are tried as numbers only when it has no objection.
    if (auto refusal = rule.FirstRefusal(edits))
        return refusal;
    return NumberRefusal(rule, edits, notNumbers);
}

// Returns the refusal for the first text that is no finite number, so the order of the edits
// decides which one is reported. Tags in notNumbers are passed over, and an empty list gives no
// refusal.
std::optional<_bstr_t> CalibrationPointRules::NumberRefusal(const EditRule& rule, const std::vector<std::pair<_bstr_t, _bstr_t>>& edits,
                                                           std::initializer_list<const wchar_t*> notNumbers)
{
    for (const auto& [tag, text] : edits) {
        bool number = true;
        for (const wchar_t* other : notNumbers)
            number = number && tag != other;
        if (!number)
            continue;
        try {
            // Only the exception matters here; the caller converts the text again when it writes.
            StrictConversions::ToFiniteFloat(text);
        } catch (const std::exception&) {
            return rule.RefusalText(tag, text);
        }
    }
    return std::nullopt;
}

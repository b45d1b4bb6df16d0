/*
 * Turns Modbus failures, status words and sensor times into text for the user, and parses times
 * back. A failure goes through GetFailureStatusText, which takes the message of a CModBusException
 * as it is or reads a communication error out of XML; ProcessModbusError sends the result to the
 * status line and ReportPass adds a failure notice. Status words are worded from one table,
 * filtered by sensor type and generation. FormatTime and ParseTime share one fixed layout and must
 * be changed together. No state is kept between the calls shown here.
 */
#include "ModbusHelper.h"

#include "Conversions.h"
#include "LanguageSupport.h"
#include "ModBusException.h"
#include "StringUtilities.h"

#include "platform/msxml/msxml.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <stdexcept>
#include <string>

namespace {

// The text of a key in the current language, "##" + key when it has none;
// "\n" pairs in the text become line feeds.
_bstr_t Translate(const _bstr_t& key)
{
    std::wstring text = CLanguageSupport::GetInstance()->GetText(key).str();
    // The search resumes one character on, just behind the line feed that replaced the two
    // characters, so each pair is handled once.
    for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return _bstr_t(text);
}

// The attribute's value; "" when it is missing.
std::wstring Attribute(const IXMLDOMElementPtr& element, const wchar_t* name)
{
    // A missing attribute comes back as a variant that is not a string, hence the type test. The
    // length is taken from the BSTR itself, not from a terminating zero.
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

// Without the separator, find gives npos and the whole text is returned.
std::wstring Before(const std::wstring& text, wchar_t separator) { return text.substr(0, text.find(separator)); }

USHORT Field(const std::wstring& text) { return CConversions::to_ushort(text.c_str(), 10); }

// Days from 1970-01-01 to the first of the month (proleptic Gregorian; any
// year).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month)
{
    // The year is counted from March, which puts the leap day at its end; January and February
    // therefore belong to the year before. For January 1970 this gives year 1969, era 4, year of
    // era 369 and day of year 306, and the sum comes out as 0.
    year -= month <= 2;
    // Integer division cuts toward zero, so negative years are shifted first to round down: year
    // -1 falls in era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days before the month, counted from March: April is (153 * 1 + 2) / 5 = 31.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

ModbusHelper::~ModbusHelper() = default;

// Both output texts are cleared first, so they stay empty unless the result is Found. A parser
// that cannot be created is reported as NotXml, the same as a message that does not parse.
ModbusHelper::CommunicationError ModbusHelper::ReadCommunicationError(const _bstr_t& message, std::wstring& descriptor,
                                                                     std::wstring& errorCode)
{
    descriptor.clear();
    errorCode.clear();
    IXMLDOMDocument2Ptr document;
    if (FAILED(document.CreateInstance(__uuidof(DOMDocument30))))
        return CommunicationError::NotXml;
    // The message is loaded synchronously, without validation and without fetching external
    // definitions, so it needs only to be well-formed.
    document->Putasync(VARIANT_FALSE);
    document->PutvalidateOnParse(VARIANT_FALSE);
    document->PutresolveExternals(VARIANT_FALSE);
    if (document->loadXML(message) != VARIANT_TRUE)
        return CommunicationError::NotXml;
    // The channel writes the element with the fdt prefix below FDT; an
    // unprefixed name matches only an unprefixed element, so both forms are
    // looked for.
    IXMLDOMNodePtr node = document->selectSingleNode(L"//FDT/CommunicationError");
    if (!node)
        node = document->selectSingleNode(L"//FDT/fdt:CommunicationError");
    // The assignment asks the node for its element interface; with no node the element is null as
    // well, so one test covers both.
    IXMLDOMElementPtr element = node;
    if (!element)
        return CommunicationError::NoElement;
    descriptor = Attribute(element, L"descriptor");
    errorCode = Attribute(element, L"errorCode");
    return CommunicationError::Found;
}

// False means there is no failure or no wording for it, and the text is then empty. Exceptions are
// swallowed here, because callers use this while they already handle a failure.
bool ModbusHelper::GetFailureStatusText(const CBaseException& failure, std::wstring& text)
{
    text.clear();
    if (!failure.IsError())
        return false;
    try {
        // The message of a CModBusException is already readable and is taken as it is. Any other
        // message is tried as communication error XML.
        if (failure.GetErrorCode() == CModBusException::kErrorCode && failure.GetMessage().length() > 0) {
            text = failure.GetMessage().str();
            return true;
        }
        std::wstring descriptor, errorCode;
        if (ReadCommunicationError(failure.GetMessage(), descriptor, errorCode) != CommunicationError::Found)
            return false;
        // A descriptor "Timeout" with error code "5" becomes "Timeout (E5)".
        text = descriptor + L" (E" + errorCode + L")";
        return true;
    } catch (...) {
        return false;
    }
}

// The result says whether the pass succeeded, not whether a text was sent: true only without a
// failure. The core may be null; then nothing is sent and the result is the same.
bool ModbusHelper::ProcessModbusError(IRegisterAccessCore* core, CBaseException failure)
{
    if (!failure.IsError()) {
        try {
            // After a failure of the same page action the status line keeps
            // saying it.
            if (core && !core->ActionFailed())
                core->NotifyUserInterfaces(kStatusNotification, Translate(_bstr_t(L"ModbusHelperProcessModbusError01")));
        } catch (...) {
            // The pass succeeded, whether or not its text could be sent.
        }
        return true;
    }
    try {
        std::wstring text;
        // No wording was found, so the status line is left alone; ReportPass still sends its
        // notice in this case.
        if (!GetFailureStatusText(failure, text))
            return false;
        if (core)
            core->NotifyUserInterfaces(kStatusNotification, _bstr_t(text));
    } catch (...) {
        // A failure that cannot be worded leaves the status line as it was.
    }
    return false;
}

// For failures that must not go unnoticed: the status line comes first, then a notice, whose text
// FailureText supplies even when the status line got none. ModbusHandler uses it for each unit
// name that cannot be read.
bool ModbusHelper::ReportPass(IRegisterAccessCore* core, const CBaseException& failure)
{
    const bool passed = ProcessModbusError(core, failure);
    if (!passed && core) {
        try {
            core->NotifyUserInterfaces(kFailureNotice, FailureText(failure));
        } catch (...) {
            // Never throws, as ProcessModbusError.
        }
    }
    return passed;
}

_bstr_t ModbusHelper::FailureText(const CBaseException& failure)
{
    std::wstring text;
    if (GetFailureStatusText(failure, text))
        return _bstr_t(text.c_str());
    // A standard exception's description says only that it was one; its
    // message says what failed ("Input format is not valid").
    const bool standard = failure.GetErrorCode() == CBaseException::kStandardExceptionCode && failure.GetMessage().length() > 0;
    return TranslateText(L"AbstractViewOnAction01") + _bstr_t(L": ") + (standard ? failure.GetMessage() : failure.GetDescription());
}

_bstr_t ModbusHelper::GetSensorText(const _bstr_t& code)
{
    // Relies on Translate marking a key without a text with "##": an unknown code "X7" gives
    // "##SensorText_X7", which is recognized below, and the plain code "X7" is returned.
    _bstr_t text = Translate(_bstr_t(L"SensorText_") + code);
    if (CStringUtilities::Contains(text, _bstr_t(L"##SensorText_")))
        return code;
    return text;
}

// Counts from 1970-01-01 00:00:00 with no time zone applied. 90061 seconds are one day, one hour,
// one minute and one second, giving "1970-01-02 01:01:01".
_bstr_t ModbusHelper::FormatTime(ULONG seconds)
{
    using namespace std::chrono;
    // Taken as an unsigned 32-bit count, so the year runs from 1970 to 2106 and has four digits,
    // as ParseTime needs.
    const std::int64_t total = static_cast<std::uint32_t>(seconds);
    const sys_days day{days{total / 86400}};
    const year_month_day date{day};
    const std::int64_t inDay = total % 86400;
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60));
    return _bstr_t(text);
}

// Reverses FormatTime: "1970-01-02 01:01:01" gives 90061. Each drop has a fixed width, the field
// plus its separator, so the year needs four digits and month, day, hour and minute need two.
// Blanks around the text and between date and time are allowed.
ULONG ModbusHelper::ParseTime(const _bstr_t& text)
{
    // The fields sit at the places FormatTime writes them; substr refuses a
    // text too short for a drop.
    std::wstring rest = CStringUtilities::Trim(text).str();
    const USHORT yearNumber = Field(Before(rest, L'-'));
    rest = rest.substr(5);
    const USHORT monthNumber = Field(Before(rest, L'-'));
    rest = rest.substr(3);
    const USHORT dayNumber = Field(Before(rest, L' '));
    rest = CStringUtilities::Trim(_bstr_t(rest.substr(3))).str();
    const USHORT hour = Field(Before(rest, L':'));
    rest = rest.substr(3);
    const USHORT minute = Field(Before(rest, L':'));
    rest = rest.substr(3);
    const USHORT second = Field(rest);

    // Out-of-range fields carry into the next larger unit.
    const std::int64_t months = static_cast<std::int64_t>(yearNumber) * 12 + monthNumber - 1;
    // Rounds down, also for the negative month count of year 0 with month 0. Month 13 of 2023
    // gives 24288 months, which is January 2024; month 0 of 2023 gives December 2022.
    const std::int64_t yearOfMonth = months >= 0 ? months / 12 : (months - 11) / 12;
    const auto monthOfYear = static_cast<unsigned>(months - yearOfMonth * 12 + 1);
    // The day is added as a plain offset, so it needs no check against the length of the month: 30
    // February 2023 becomes 2 March.
    const std::int64_t days = DaysFromCivil(yearOfMonth, monthOfYear) + dayNumber - 1;
    const std::int64_t seconds = days * 86400 + hour * 3600LL + minute * 60LL + second;
    // Checked in 64 bits before the cast, so the conversion to ULONG cannot cut anything off.
    // Dates before 1970 are refused here too.
    if (seconds < 0 || seconds > 0xFFFFFFFFLL)
        throw std::runtime_error("Value is out of range");
    return static_cast<ULONG>(seconds);
}

namespace {

// How the text of a status bit is formed.
enum class Form { Text, Name0, Name5 };

// The word a row belongs to: warning words 1 to 4 are 0 to 3, error words
// 1 to 4 are 4 to 7.
constexpr int W1 = 0, W2 = 1, W3 = 2, W4 = 3, E1 = 4, E2 = 5, E3 = 6, E4 = 7;

// The sensors a row applies to: type codes separated by ",", each with an
// optional ":" and generation letter; null for every sensor.
struct StatusTextRow {
    // One of W1 to E4; GetStatusWarningErrorTexts compares it with its loop index, so the
    // constants must keep that order.
    int word;
    // 0 to 31, counted from the least significant bit.
    int bit;
    const wchar_t* key; // after "ModbusHelperStatusWarningErrorText"
    // Name0 and Name5 put channel name 0 or 5 in front of the text.
    Form form;
    const wchar_t* sensors;
};

// No word and bit pair occurs twice. If one is added for different sensors, the first row that
// applies is used, so the narrower sensor list has to come first. A set bit without a fitting row,
// such as E1 bit 5 on a QJT, gets the general text with its bit number.
const StatusTextRow kStatusTextRows[] = {
    {W1, 0, L"W03", Form::Name0, nullptr},
    {W1, 1, L"W04", Form::Name0, L"YVK,VQY"},
    {W1, 2, L"W05", Form::Name0, L"YVK,VQY"},
    {W1, 3, L"W06", Form::Name0, L"XUJ"},
    {W1, 4, L"W07", Form::Name0, L"XUJ"},
    {W1, 25, L"W08", Form::Name5, L"YVK,VQY"},
    {W1, 26, L"W09", Form::Name5, L"YVK,VQY"},
    {W1, 27, L"W10", Form::Name5, nullptr},
    {W1, 30, L"W11", Form::Text, L"QJT"},
    {W1, 31, L"W12", Form::Text, L"YVK,VQY"},
    {W2, 0, L"W13", Form::Name0, nullptr},
    {W2, 1, L"W14", Form::Name0, nullptr},
    {W2, 2, L"W15", Form::Name0, L"YVK,VQY"},
    {W3, 0, L"W19", Form::Text, L"YVK,VQY"},
    {W3, 1, L"W20", Form::Text, L"YVK,VQY"},
    {W3, 2, L"W21", Form::Text, L"YVK:M,VQY:M"},
    {W3, 5, L"W22", Form::Text, L"YVK:M"},
    {W3, 6, L"W23", Form::Text, L"YVK:M"},
    {W3, 7, L"W24", Form::Text, L"YVK:M"},
    {W4, 0, L"W25", Form::Text, L"YVK:M"},
    {W4, 1, L"W26", Form::Text, L"YVK:M"},
    {E1, 0, L"E03", Form::Name0, nullptr},
    {E1, 1, L"E04", Form::Name0, L"YVK,QJT,VQY"},
    {E1, 5, L"E05", Form::Text, L"ZUB,WFQ"},
    {E1, 6, L"E06", Form::Text, L"ZUB,WFQ"},
    {E1, 7, L"E07", Form::Text, L"ZUB,WFQ"},
    {E1, 8, L"E08", Form::Text, L"ZUB,WFQ"},
    {E1, 10, L"E09", Form::Text, L"JKV,XUJ"},
    {E1, 11, L"E10", Form::Text, L"JKV,XUJ"},
    {E1, 12, L"E11", Form::Text, L"JKV,XUJ"},
    {E1, 13, L"E12", Form::Text, L"JKV,XUJ"},
    {E1, 15, L"E13", Form::Text, L"ZUB"},
    {E1, 16, L"E14", Form::Text, L"ZUB"},
    {E1, 17, L"E15", Form::Text, L"ZUB"},
    {E1, 18, L"E16", Form::Text, L"ZUB"},
    {E1, 20, L"E17", Form::Text, L"QJT"},
    {E1, 21, L"E18", Form::Text, L"QJT"},
    {E1, 25, L"E19", Form::Name5, nullptr},
    {E1, 27, L"E20", Form::Text, L"WFQ"},
    {E1, 28, L"E21", Form::Text, L"WFQ"},
    {E1, 29, L"E22", Form::Text, L"WFQ"},
    {E1, 30, L"E23", Form::Text, L"WFQ"},
    {E2, 0, L"E24", Form::Name0, L"YVK,VQY"},
    {E2, 1, L"E25", Form::Name0, L"QJT,ZUB,WFQ,JKV,XUJ"},
    {E3, 0, L"E26", Form::Text, L"YVK:M"},
    {E3, 1, L"E27", Form::Text, L"YVK:M"},
    {E4, 0, L"E28", Form::Text, L"YVK:M"},
    {E4, 1, L"E29", Form::Text, L"YVK:M"},
    {E4, 2, L"E30", Form::Text, L"YVK,VQY"},
    {E4, 3, L"E31", Form::Text, L"YVK,VQY"},
    {E4, 16, L"E32", Form::Text, L"YVK,VQY"},
    {E4, 23, L"E33", Form::Text, L"YVK,VQY"},
    {E4, 24, L"E34", Form::Text, L"QJT,ZUB,WFQ,JKV,XUJ,VQY,YVK:H"},
};

_bstr_t StatusText(const wchar_t* key) { return Translate(_bstr_t(L"ModbusHelperStatusWarningErrorText") + _bstr_t(key)); }

// Whether the row's sensor list names the sensor (type code and generation
// compared exactly).
bool AppliesTo(const wchar_t* sensors, const std::wstring& type, const std::wstring& generation)
{
    // A row without a list applies even when the sensor's type is unknown.
    if (!sensors)
        return true;
    const std::wstring list = sensors;
    std::size_t start = 0;
    while (start <= list.size()) {
        // The last entry has no comma behind it; the minimum then ends it at the end of the list.
        // start becomes size + 1 after that, which ends the loop.
        const std::size_t end = std::min(list.find(L',', start), list.size());
        const std::wstring sensor = list.substr(start, end - start);
        const std::size_t colon = sensor.find(L':');
        const std::wstring code = sensor.substr(0, colon);
        // An entry without a colon fits every generation: "YVK" fits M and H, "YVK:M" only M. An
        // empty type fits no entry, so an unidentified sensor gets only the rows without a list.
        if (!type.empty() && code == type && (colon == std::wstring::npos || sensor.substr(colon + 1) == generation))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void ModbusHelper::GetStatusWarningErrorTexts(const SensorIdentity& identity, StatusWarningErrorRecord& record,
                                              const TextList<32>& channelNames)
{
    const std::wstring type = identity.typeCode.str();
    const std::wstring generation = identity.generation.str();
    for (int word = 0; word < 8; ++word) {
        const bool warning = word < 4;
        // Words 0 to 3 are the record's warnings and 4 to 7 its errors, the order of W1 to E4. The
        // reference makes the texts land in the caller's record.
        StatusWord& status = warning ? record.warnings[word] : record.errors[word - 4];
        // Set for each word whatever its mask holds; when bit 0 is set, the loop below replaces it
        // with that bit's text.
        status.texts[0] = StatusText(warning ? L"W01" : L"E01");
        for (int bit = 0; bit < 32; ++bit) {
            // Entries of clear bits are not written, apart from entry 0 above, so they keep what
            // the record held before.
            if (!(status.mask & (1ul << bit)))
                continue;
            const StatusTextRow* match = nullptr;
            for (const StatusTextRow& row : kStatusTextRows)
                if (row.word == word && row.bit == bit && AppliesTo(row.sensors, type, generation)) {
                    match = &row;
                    break;
                }
            if (!match) {
                // The general text ends with the bit number, so a bit the table does not know for
                // this sensor can still be told apart.
                status.texts[bit] = StatusText(warning ? L"W02" : L"E02") + _bstr_t(L" ") + _bstr_t(std::to_wstring(bit));
                continue;
            }
            switch (match->form) {
            case Form::Text:
                status.texts[bit] = StatusText(match->key);
                break;
            case Form::Name0:
                status.texts[bit] = channelNames[0] + _bstr_t(L" ") + StatusText(match->key);
                break;
            case Form::Name5:
                status.texts[bit] = channelNames[5] + _bstr_t(L" ") + StatusText(match->key);
                break;
            }
        }
    }
}

// Joins the texts of bits 0 to 4 from the lowest up: 0x5 gives S02 and S04 with " + " between
// them. Higher bits are not worded, so a word with only those gives an empty text; S01 is for
// exactly 0.
_bstr_t ModbusHelper::GetSensorStateText(ULONG statusWord)
{
    if (statusWord == 0)
        return StatusText(L"S01");
    static const wchar_t* const kBits[5] = {L"S02", L"S03", L"S04", L"S05", L"S06"};
    std::wstring text;
    for (int bit = 0; bit < 5; ++bit) {
        if (!(statusWord & (1ul << bit)))
            continue;
        if (!text.empty())
            text += L" + ";
        text += StatusText(kBits[bit]).str();
    }
    return _bstr_t(text);
}

#include "ModbusHelper.h"

#include "Conversions.h"
#include "LanguageSupport.h"
#include "ModBusException.h"
#include "StringUtilities.h"

#include "platform/msxml/msxml.h"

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
    for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return _bstr_t(text);
}

// The attribute's value; "" when it is missing.
std::wstring Attribute(const IXMLDOMElementPtr& element, const wchar_t* name)
{
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

// The status text of the channel's communication-error document, or false
// when the message is no such document.
bool CommunicationErrorText(const _bstr_t& message, std::wstring& text)
{
    IXMLDOMDocument2Ptr document;
    if (FAILED(document.CreateInstance(__uuidof(DOMDocument30))))
        return false;
    document->Putasync(VARIANT_FALSE);
    document->PutvalidateOnParse(VARIANT_FALSE);
    document->PutresolveExternals(VARIANT_FALSE);
    if (document->loadXML(message) != VARIANT_TRUE)
        return false;
    // The channel writes the element with the fdt prefix below FDT; an
    // unprefixed name matches only an unprefixed element, so both forms are
    // looked for.
    IXMLDOMNodePtr node = document->selectSingleNode(L"//FDT/CommunicationError");
    if (!node)
        node = document->selectSingleNode(L"//FDT/fdt:CommunicationError");
    IXMLDOMElementPtr element = node;
    if (!element)
        return false;
    text = Attribute(element, L"descriptor") + L" (E" + Attribute(element, L"errorCode") + L")";
    return true;
}

std::wstring Before(const std::wstring& text, wchar_t separator) { return text.substr(0, text.find(separator)); }

USHORT Field(const std::wstring& text) { return CConversions::to_ushort(text.c_str(), 10); }

// Days from 1970-01-01 to the first of the month (proleptic Gregorian; any
// year).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

ModbusHelper::~ModbusHelper() = default;

bool ModbusHelper::ProcessModbusError(IRegisterAccessCore* core, CBaseException failure)
{
    if (!failure.IsError()) {
        try {
            if (core)
                core->NotifyUserInterfaces(kStatusNotification, Translate(_bstr_t(L"ModbusHelperProcessModbusError01")));
        } catch (...) {
            // The pass succeeded, whether or not its text could be sent.
        }
        return true;
    }
    try {
        std::wstring text;
        if (failure.GetErrorCode() == CModBusException::kErrorCode && failure.GetMessage().length() > 0)
            text = failure.GetMessage().str();
        else if (!CommunicationErrorText(failure.GetMessage(), text))
            return false;
        if (core)
            core->NotifyUserInterfaces(kStatusNotification, _bstr_t(text));
    } catch (...) {
        // A failure that cannot be worded leaves the status line as it was.
    }
    return false;
}

_bstr_t ModbusHelper::GetSensorText(const _bstr_t& code)
{
    _bstr_t text = Translate(_bstr_t(L"SensorText_") + code);
    if (CStringUtilities::Contains(text, _bstr_t(L"##SensorText_")))
        return code;
    return text;
}

_bstr_t ModbusHelper::FormatTime(ULONG seconds)
{
    using namespace std::chrono;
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
    const std::int64_t yearOfMonth = months >= 0 ? months / 12 : (months - 11) / 12;
    const auto monthOfYear = static_cast<unsigned>(months - yearOfMonth * 12 + 1);
    const std::int64_t days = DaysFromCivil(yearOfMonth, monthOfYear) + dayNumber - 1;
    const std::int64_t seconds = days * 86400 + hour * 3600LL + minute * 60LL + second;
    if (seconds < 0 || seconds > 0xFFFFFFFFLL)
        throw std::runtime_error("Value is out of range");
    return static_cast<ULONG>(seconds);
}

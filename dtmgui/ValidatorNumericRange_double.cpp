/*
 * Checks a value by turning it into text and then into a double, which it compares with limits
 * parsed once in the constructor. Validate clears the stored message first and fills it on
 * failure, so GetErrorMessage speaks for the latest call. Without a text resource a failure leaves
 * the message empty.
 */
#include "ValidatorNumericRange_double.h"

#include "TValidatorNumericRange.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <stdexcept>

namespace {
const double kTolerance = 0.00001;
}

CValidatorNumericRange_double::CValidatorNumericRange_double(ITextResource* textResource, const _bstr_t& minText,
                                                             const _bstr_t& maxText, const _bstr_t& format)
    : m_min(-std::numeric_limits<double>::infinity()), m_max(std::numeric_limits<double>::infinity()), m_errorMessage(L""),
      m_format(format), m_textResource(textResource)
{
    if (minText.length())
        m_min = CConversions::to_double(minText);
    if (maxText.length())
        m_max = CConversions::to_double(maxText);
}

_bstr_t CValidatorNumericRange_double::FormatLimit(double value) const
{
    wchar_t buffer[64];
    // A custom format has to take exactly one double. Output that does not fit the buffer makes
    // swprintf return a negative value, and the limit then shows as empty text.
    const wchar_t* format = m_format.length() ? static_cast<const wchar_t*>(m_format) : L"%g";
    int n = std::swprintf(buffer, 64, format, value);
    return n < 0 ? _bstr_t(L"") : _bstr_t(buffer);
}

bool CValidatorNumericRange_double::Validate(const VARIANT& value)
{
    m_errorMessage = L"";
    double number = 0;
    try {
        _variant_t text(value);
        if (text.vt != VT_BSTR)
            text.ChangeType(VT_BSTR);
        // The true asks for a copy, as text still owns the string and frees it.
        number = CConversions::to_double(_bstr_t(text.bstrVal, true));
        // "nan" converts, but is no number: it would pass every limit test.
        if (std::isnan(number))
            throw std::invalid_argument("not a number");
    } catch (...) {
        if (m_textResource)
            m_errorMessage = m_textResource->GetTextById(kTextNotFloatingNumber);
        return false;
    }
    // With a maximum of 10, 10.000005 passes and 10.0001 fails. The plain comparison also settles
    // infinite limits, where the difference can be NaN.
    bool aboveMin = !(number < m_min) || std::fabs(number - m_min) <= kTolerance;
    bool belowMax = !(number > m_max) || std::fabs(number - m_max) <= kTolerance;
    if (aboveMin && belowMax)
        return true;
    if (m_textResource) {
        _bstr_t message = m_textResource->GetTextById(kTextOutOfRange);
        message = CStringUtilities::Replace(message, L"{min}", FormatLimit(m_min));
        m_errorMessage = CStringUtilities::Replace(message, L"{max}", FormatLimit(m_max));
    }
    return false;
}

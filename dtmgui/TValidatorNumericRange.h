// A numeric range with an optional step for integers of type T (unsigned
// 32-bit in base 2 or 16, signed or unsigned 64-bit in decimal).
#pragma once

#include "ITextResource.h"
#include "IValidator.h"

#include "Conversions.h"
#include "StringUtilities.h"

#include <limits>
#include <type_traits>

// Text ids of the messages.
constexpr LONG kTextOutOfRange = 20;
constexpr LONG kTextNotWholeNumber = 22;
constexpr LONG kTextNotFloatingNumber = 23;
constexpr LONG kTextNotMultipleOfStep = 24;

template <class T>
class TValidatorNumericRange : public IValidator {
public:
    bool Validate(const VARIANT& value) override
    {
        m_errorMessage = L"";
        T number{};
        try {
            _variant_t text(value);
            if (text.vt != VT_BSTR)
                text.ChangeType(VT_BSTR);
            number = ParseValue(_bstr_t(text.bstrVal, true), m_base);
        } catch (...) {
            SetMessage(kTextNotWholeNumber, {});
            return false;
        }
        if (number < m_min || number > m_max) {
            SetMessage(kTextOutOfRange, {{L"{min}", FormatValue(m_min, m_base)}, {L"{max}", FormatValue(m_max, m_base)}});
            return false;
        }
        if (m_step > 0 && number % m_step != 0) {
            SetMessage(kTextNotMultipleOfStep, {{L"{step}", FormatValue(m_step, m_base)}});
            return false;
        }
        return true;
    }
    _bstr_t GetErrorMessage() override { return m_errorMessage; }

    // The user's text in the validator's base; throws what the conversion throws.
    virtual T ParseValue(const _bstr_t& text, int base)
    {
        if constexpr (std::is_same_v<T, ULONG>)
            return CConversions::to_ulong(text, base);
        else if constexpr (std::is_signed_v<T>)
            return CConversions::to_int64(text);
        else
            return CConversions::to_uint64(text);
    }
    // Limits in messages are decimal, whatever the base.
    virtual _bstr_t FormatValue(T value, int /*base*/)
    {
        if constexpr (std::is_same_v<T, ULONG>)
            return CConversions::from_ulong(value);
        else if constexpr (std::is_signed_v<T>)
            return CConversions::from_int64(value);
        else
            return CConversions::from_uint64(value);
    }

protected:
    // Limits and step from their texts; an empty text keeps the type's
    // default (no step). Throws when a text does not convert.
    TValidatorNumericRange(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText, const _bstr_t& stepText,
                           int base)
        : m_textResource(textResource), m_errorMessage(L""), m_base(base)
    {
        if (minText.length())
            m_min = ParseLimit(minText);
        if (maxText.length())
            m_max = ParseLimit(maxText);
        if (stepText.length())
            m_step = ParseLimit(stepText);
    }

private:
    static T ParseLimit(const _bstr_t& text)
    {
        if constexpr (std::is_same_v<T, ULONG>)
            return CConversions::to_ulong(text, 0);
        else if constexpr (std::is_signed_v<T>)
            return CConversions::to_int64(text);
        else
            return CConversions::to_uint64(text);
    }

    struct Placeholder {
        const wchar_t* name;
        _bstr_t value;
    };
    // Without a text resource the message stays empty.
    void SetMessage(LONG textId, std::initializer_list<Placeholder> placeholders)
    {
        if (!m_textResource)
            return;
        _bstr_t message = m_textResource->GetTextById(textId);
        for (const auto& p : placeholders)
            message = CStringUtilities::Replace(message, p.name, p.value);
        m_errorMessage = message;
    }

    ITextResource* m_textResource;
    _bstr_t m_errorMessage;
    T m_min = std::numeric_limits<T>::min();
    T m_max = std::numeric_limits<T>::max();
    T m_step = 0;
    int m_base;
};

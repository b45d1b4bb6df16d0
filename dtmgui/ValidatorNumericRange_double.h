// A range of floating numbers, with a tolerance of 0.00001 at both limits.
#pragma once

#include "ITextResource.h"
#include "IValidator.h"

class CValidatorNumericRange_double : public IValidator {
public:
    // Empty limit texts leave the range open; throws when a text does not
    // convert. An empty format shows the limits with "%g".
    CValidatorNumericRange_double(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText,
                                  const _bstr_t& format = L"");

    bool Validate(const VARIANT& value) override;
    _bstr_t GetErrorMessage() override { return m_errorMessage; }

private:
    _bstr_t FormatLimit(double value) const;

    double m_min;
    double m_max;
    _bstr_t m_errorMessage;
    _bstr_t m_format;
    ITextResource* m_textResource;
};

// Values of the calibration points page of the new generation, as the
// controls show them; the parameter rows repeat for the 32 parameters a
// point may have.
#pragma once

#include "TextList.h"

struct CalibrationNewPointsRecord {
    static constexpr std::size_t kParameters = 32;
    _bstr_t setText;
    _bstr_t command;
    _bstr_t assignValue;
    _bstr_t assignUnit;
    _bstr_t statusText;
    ULONG parameterMask = 0; // parameters present (register 10276)
    TextList<kParameters> paramName;
    TextList<kParameters> paramWord;
    TextList<kParameters> paramUnitMask;
    TextList<kParameters> paramUnit;
    TextList<kParameters> paramValue;
    _bstr_t limitMin;
    _bstr_t limitMax;
};

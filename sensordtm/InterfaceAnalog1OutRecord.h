// Values of the analog output pages, as the controls show them. Output 2
// has the same fields and leaves the trims and the coefficient unit empty.
#pragma once

#include "TextList.h"

struct InterfaceAnalogOutRecord {
    static constexpr int kVariables = 6;
    _bstr_t aoIFDescri;
    _bstr_t aoIFLimMin;
    _bstr_t aoIFLimMax;
    _bstr_t limitUnit;
    _bstr_t aoIFMeasVar;
    TextList<kVariables> variableNames;
    _bstr_t aoIFMode;
    _bstr_t current04;
    _bstr_t current20;
    _bstr_t current12;
    _bstr_t variableUnit;
    _bstr_t aoVal04;
    _bstr_t aoVal12;
    _bstr_t aoVal20;
    _bstr_t aoValFix;
    _bstr_t aoTun04;
    _bstr_t aoTun20;
    _bstr_t coefficientUnit;
    _bstr_t signalUnit;
    _bstr_t aoSigSet;
    _bstr_t aoSigAct;
    _bstr_t aoOutModeW;
    _bstr_t aoOutModeE;
    _bstr_t behaviourUnit;
    _bstr_t aoOutWarn;
    _bstr_t aoOutErr;
    _bstr_t aoOutT;
    // The trims were read (they are read at level "H" only): until then
    // their empty texts are no values to edit.
    bool trimsRead = false;
};

using InterfaceAnalog1OutRecord = InterfaceAnalogOutRecord;

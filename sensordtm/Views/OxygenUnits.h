// The oxygen units the calibration pages know, by the texts a sensor's unit
// table names them with, and the factor of each against the air: a value v
// in unit A is v / factor(A) x factor(B) in unit B, and the factor of a unit
// is the value an air calibration calibrates with in it.
#pragma once

#include "platform/com/bstr.h"

#include <optional>
#include <vector>

class OxygenUnits {
public:
    struct Unit {
        const wchar_t* text;  // "%-sat", "%-vol", "mg/l ppm", "ug/l ppb", "mbar"
        double factor;        // air: 100 %-sat
        const wchar_t* air;   // the factor as the pages show it
    };

    static const std::vector<Unit>& All();
    // The unit of that text; none for a text the table does not hold.
    static std::optional<Unit> Of(const _bstr_t& text);
};

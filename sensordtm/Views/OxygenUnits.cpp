/*
 * Holds the fixed table of oxygen units and finds an entry by its exact text; 20.95 %-vol converts
 * to 20.95 / 20.95 x 207 = 207 mbar.
 */
#include "OxygenUnits.h"

const std::vector<OxygenUnits::Unit>& OxygenUnits::All()
{
    static const std::vector<Unit> units{
        {L"%-sat", 100.0, L"100"}, {L"%-vol", 20.95, L"20.95"}, {L"mg/l ppm", 8.26, L"8.26"}, {L"ug/l ppb", 8260.0, L"8260"}, {L"mbar", 207.0, L"207"},
    };
    return units;
}

std::optional<OxygenUnits::Unit> OxygenUnits::Of(const _bstr_t& text)
{
    for (const Unit& unit : All())
        if (text == unit.text)
            return unit;
    return std::nullopt;
}

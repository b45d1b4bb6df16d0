/*
 * Reads which calibration sets the sensor holds, which one is selected and what they are called,
 * and turns this into combo box choices. Read has to run before Choices and Tags, which work from
 * the mask, selection and names it left behind and expect the same level it was given.
 */
#include "CalibrationSetChoices.h"

#include "Conversions.h"
#include "ModbusHandler.h"
#include "ModbusHelper.h"
#include "SetScan.h"

bool CalibrationSetChoices::CanEdit(const _bstr_t& level) { return level == L"S" || level == L"D" || level == L"H"; }

void CalibrationSetChoices::Read(ModbusHandler& handler, const _bstr_t& level)
{
    m_setMask = static_cast<ULONG>(handler.ReadRegisters(kSetMaskRegister, 2).GetLong());
    m_selected = static_cast<ULONG>(handler.ReadRegisters(kSelectionRegister, 2).GetLong());
    ModbusHelper helper;
    auto readName = [&](int set) { m_names[static_cast<std::size_t>(set)] = helper.GetSensorText(handler.ReadRegisters(kNameRegister, 8).GetString(16)); };
    // The name goes to slot 0 whichever set is selected; Choices pairs that slot with m_selected
    // at these levels.
    if (!CanEdit(level)) {
        readName(0);
        return;
    }
    std::vector<ULONG> selections;
    // Bits 0 to 5 become one selection each: a mask of 0x05 gives 1 and 4, and higher bits are
    // ignored.
    for (int i = 0; i < kSets; ++i)
        if (m_setMask & (1u << i))
            selections.push_back(1u << i);
    SetScan(handler, kSelectionRegister).Run(selections, [&](ULONG selection) {
        for (int i = 0; i < kSets; ++i)
            if (selection == (1u << i))
                readName(i);
    });
    // The set the sensor holds now: the scan's restore may not have held
    // (a sensor that answered the write without taking it), and the page's
    // values and writes then belong to the set the scan left selected.
    m_selected = static_cast<ULONG>(handler.ReadRegisters(kSelectionRegister, 2).GetLong());
}

std::vector<std::pair<_bstr_t, _bstr_t>> CalibrationSetChoices::Choices(const _bstr_t& level) const
{
    std::vector<std::pair<_bstr_t, _bstr_t>> choices;
    if (!CanEdit(level)) {
        choices.emplace_back(m_names[0], CConversions::from_uint(m_selected));
        return choices;
    }
    for (int i = 0; i < kSets; ++i)
        if (m_setMask & (1u << i))
            choices.emplace_back(m_names[static_cast<std::size_t>(i)], CConversions::from_uint(1u << i));
    return choices;
}

std::vector<_bstr_t> CalibrationSetChoices::Tags(const _bstr_t& level) const
{
    // Taken from Choices, so a check against these tags accepts just what the combo box lists.
    std::vector<_bstr_t> tags;
    for (const auto& choice : Choices(level))
        tags.push_back(choice.second);
    return tags;
}

// The calibration sets a classic sensor holds, as the sets and standards
// pages offer them in their set combo box: the set mask (register 9472),
// the selected set (9474, a one-bit mask) and the set names (9504, of the
// selected set). Levels "U" and "A" see the selected set only; the levels
// that may choose another set get every present set, read by selecting
// each in turn, with the sensor's selection put back afterwards on every
// path (also after a failed read).
#pragma once

#include "platform/com/bstr.h"

#include <array>
#include <utility>
#include <vector>

class ModbusHandler;

class CalibrationSetChoices {
public:
    static constexpr int kSetMaskRegister = 9472;
    static constexpr int kSelectionRegister = 9474;
    static constexpr int kNameRegister = 9504;
    static constexpr int kSets = 6;

    // Levels "S", "D" and "H" may change the calibration data.
    static bool CanEdit(const _bstr_t& level);

    // Reads the mask, the selection and the names; throws the first
    // failure, leaving what was read so far.
    void Read(ModbusHandler& handler, const _bstr_t& level);

    // The (caption, tag) choices of the set combo box.
    std::vector<std::pair<_bstr_t, _bstr_t>> Choices(const _bstr_t& level) const;
    std::vector<_bstr_t> Tags(const _bstr_t& level) const;

    ULONG SetMask() const { return m_setMask; }
    // The selection as the sensor holds it once the sets were read.
    ULONG Selected() const { return m_selected; }

private:
    ULONG m_setMask = 0;
    ULONG m_selected = 0;
    std::array<_bstr_t, kSets> m_names;
};

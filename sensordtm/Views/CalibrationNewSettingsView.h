// The calibration settings of the new generation (view 4400): the
// calibration unit the sensor uses (shown, chosen on the sensor itself)
// and the allowed drifts of the measured value and of the temperature per
// minute, which levels "S", "D" and "H" edit.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CalibrationNewSettingsRecord.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"

#include <utility>
#include <vector>

class FileHandler;

class CalibrationNewSettingsView : public AbstractView {
public:
    static constexpr LONG kViewId = 4400;

    explicit CalibrationNewSettingsView(ViewManager& viewManager);
    ~CalibrationNewSettingsView() override;

    bool UpdateViewData() override;
    // Takes a drift while the page enables it; the unit is never taken
    // (the page does not write it), with a status text saying so.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks the edits again at the level now; both drifts go out together.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

private:
    struct Snapshot {
        CalibrationNewSettingsRecord sensor;
        CalibrationNewSettingsRecord edit;
        std::vector<std::pair<_bstr_t, _bstr_t>> units; // (name, bit value)
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s) const;

    ModbusHandler m_modbus;
    CalibrationNewSettingsRecord m_sensorRec;
    CalibrationNewSettingsRecord m_editRec;
    std::vector<std::pair<_bstr_t, _bstr_t>> m_units;
    Threading::CCriticalSection m_lock;
};

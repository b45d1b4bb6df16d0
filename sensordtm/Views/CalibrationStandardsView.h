// The calibration standards page of the classic generation (view 4600):
// one entry of the selected set's standard table (nominal value and
// tolerance, nominal reading and tolerance, four parameters). Every level
// may choose which of the twelve standards is shown; levels "S", "D" and
// "H" may choose the set and edit the values, never two of these at once.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CalibrationSetChoices.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

class FileHandler;

struct CalibrationStandardsRecord {
    _bstr_t caliSetSel;
    _bstr_t caliStdSel;
    _bstr_t caliStdNom;
    _bstr_t caliStdTol;
    _bstr_t stdUnit;
    _bstr_t caliReadNom;
    _bstr_t caliReadTol;
    _bstr_t readUnit;
    _bstr_t caliParam1;
    _bstr_t caliParam2;
    _bstr_t caliParam3;
    _bstr_t caliParam4;
};

class CalibrationStandardsView : public AbstractView {
public:
    static constexpr LONG kViewId = 4600;
    static constexpr int kStandards = 12;

    explicit CalibrationStandardsView(ViewManager& viewManager);
    ~CalibrationStandardsView() override;

    bool UpdateViewData() override;
    // Takes an edit of an enabled control; the standard only as one of
    // "1" to "12", the set only as a present set.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks every edit against the page's rule and converts every value
    // before anything is written; a changed half entry goes back with its
    // unchanged values as the sensor holds them.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    ItemChoice Choice() override;
    void ExportDocumentation(FileHandler& report);

private:
    struct Snapshot {
        CalibrationStandardsRecord sensor;
        CalibrationStandardsRecord edit;
        CalibrationSetChoices sets;
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s, const _bstr_t& level) const;
    _bstr_t Level() const;

    ModbusHandler m_modbus;
    CalibrationStandardsRecord m_sensorRec;
    CalibrationStandardsRecord m_editRec;
    CalibrationSetChoices m_sets;
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_lock;
};

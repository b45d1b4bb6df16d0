// The calibration standards of the new generation (view 4600): the set
// the sensor uses (shown only), one of its 32 standards chosen by the
// user, and that standard's code, values, tolerances and polynomial
// coefficients, which levels "S", "D" and "H" edit. Choosing another
// standard and editing the shown one are never applied together.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

#include <array>

class FileHandler;

struct CalibrationNewStandardsRecord {
    _bstr_t caliSetSelected;
    _bstr_t caliStdSelected;
    _bstr_t caliStdDescription;
    _bstr_t unit;
    _bstr_t caliStdValueNom;
    _bstr_t caliStdNominalTol;
    _bstr_t caliStdMeasureTol;
    _bstr_t caliStdPolynom4;
    _bstr_t caliStdPolynom3;
    _bstr_t caliStdPolynom2;
    _bstr_t caliStdPolynom1;
};

class CalibrationNewStandardsView : public AbstractView {
public:
    static constexpr LONG kViewId = 4600;
    static constexpr int kStandards = 32;

    explicit CalibrationNewStandardsView(ViewManager& viewManager);
    ~CalibrationNewStandardsView() override;

    bool UpdateViewData() override;
    // Takes a standard of the table (0 to 31) or an edit of an enabled
    // value; the values of a standard without a unit are not taken.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks the edits again at the level now; the unedited values of a
    // written block go back as read.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

private:
    struct Snapshot {
        CalibrationNewStandardsRecord sensor;
        CalibrationNewStandardsRecord edit;
        ULONG unitMask = 0;
        std::array<_bstr_t, kStandards> standardTexts;
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s) const;
    // The standard the record shows, 0 to 31.
    static int StandardOf(const _bstr_t& text);

    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    ULONG m_unitMask = 0;
    std::array<_bstr_t, kStandards> m_standardTexts;
    bool m_standardsRead = false;
    CalibrationNewStandardsRecord m_sensorRec;
    CalibrationNewStandardsRecord m_editRec;
    Threading::CCriticalSection m_lock;
};

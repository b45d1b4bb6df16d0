// The calibration settings of the classic generation (view 4400): the
// allowed drifts per minute, two pairs of limits, the calibration data the
// sensor type has, and at level "H" a one-shot calibration command. What
// the page shows and lets the user change depends on the sensor type, its
// firmware and the operator level; an edit of a field the page does not
// show or enable is refused, and the fields are checked again at write.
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

#include <optional>

class FileHandler;
struct SensorIdentity;

struct CalibrationSettingsRecord {
    _bstr_t driftMC;
    _bstr_t measuredName;
    _bstr_t driftMCUnit;
    _bstr_t driftT;
    _bstr_t driftTUnit;
    _bstr_t limit1min;
    _bstr_t limit1max;
    _bstr_t limit2min;
    _bstr_t limit2max;
    _bstr_t limit1Unit;
    _bstr_t limit2Unit;
    _bstr_t caliData1;
    _bstr_t caliData2;
    _bstr_t caliData3;
    _bstr_t caliData4;
    _bstr_t caliData5;
    _bstr_t caliData6;
    _bstr_t caliData7;
    _bstr_t caliData8;
    _bstr_t caliData1Unit;
    _bstr_t caliData3Unit;
    _bstr_t caliData5Unit;
    _bstr_t caliData6Unit;
    _bstr_t caliData7Unit;
    _bstr_t caliData8Unit;
    _bstr_t kovaComm;
};

class CalibrationSettingsView : public AbstractView {
public:
    static constexpr LONG kViewId = 4400;
    static constexpr int kCommandRegister = 8320;
    // Names of the two command codes of the one-shot command in the
    // device DTM's settings.
    static const wchar_t* const kCommandA;
    static const wchar_t* const kCommandB;

    explicit CalibrationSettingsView(ViewManager& viewManager);
    ~CalibrationSettingsView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks every edit against the page's rule at the level now and
    // converts every value before the first write; the unedited values of
    // a written block go back as read.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    // YVK up to firmware 41 at level "D" or "H": the only YVK sensors
    // whose limits and calibration data the page shows.
    static bool EarlyYvk(const SensorIdentity& identity);

private:
    struct Snapshot {
        CalibrationSettingsRecord sensor;
        CalibrationSettingsRecord edit;
    };
    Snapshot Take();
    SensorIdentity Identity() const;
    EditRule Rule(const Snapshot& s, const SensorIdentity& identity) const;
    // The code of the command's first digit ('1': A, '2': B); none when the
    // settings do not hold it.
    std::optional<ULONG> CommandCode(wchar_t digit) const;
    std::vector<_bstr_t> Commands(const SensorIdentity& identity) const;

    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    CalibrationSettingsRecord m_sensorRec;
    CalibrationSettingsRecord m_editRec;
    Threading::CCriticalSection m_lock;
};

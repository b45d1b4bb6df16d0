// The calibration points of the new generation (views 4100, 4200 and
// 4300, one class for points 1, 2 and 6): the point's status, the command
// the user chooses with the value it assigns (from a standard of the
// selected set, or typed), the point's parameters, which level "H"
// corrects, and its limits. The page works on the point the sensor
// identity has selected.
//
// A calibration: choose a command (a standard fills in the value to
// assign), apply; the command block goes to the sensor and the read that
// follows shows the point's new status.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CalibrationNewPointsRecord.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

#include <array>
#include <optional>

class FileHandler;

class CalibrationNewPointsView : public AbstractView {
public:
    static constexpr int kParameters = 32;
    static constexpr int kStandards = 32;

    explicit CalibrationNewPointsView(ViewManager& viewManager);
    ~CalibrationNewPointsView() override;

    bool UpdateViewData() override;
    // Takes a command the layout offers, a value to assign while its field
    // is open, and a parameter at level "H".
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks the edits again at the level now; a command that needs a value
    // without one asks the user for it and writes nothing.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    // A value in one oxygen unit in another, by the units' air-saturation
    // factors; none when a unit has no factor.
    static std::optional<double> ConvertOxygen(double value, const _bstr_t& from, const _bstr_t& to);

    static _bstr_t ParamTag(int n);

private:
    struct Point {
        ULONG bit;     // in the calibration point mask
        int number;    // 1, 2 or 6
        LONG viewId;
        int block;     // register of the point's status word
    };
    struct Snapshot {
        CalibrationNewPointsRecord sensor;
        CalibrationNewPointsRecord edit;
        ULONG standardUseMask = 0;
        std::array<_bstr_t, kStandards> standardName, standardValue, standardUnit;
        ULONG commandFlags = 0;
        _bstr_t initUnit, initValue;
    };
    static Point PointOf(ULONG selected);
    Point CurrentPoint() const;
    Snapshot Take();
    EditRule Rule(const Snapshot& s, const Point& point) const;
    std::vector<_bstr_t> Commands(const Snapshot& s, const Point& point) const;
    _bstr_t Heading(const Point& point) const;

    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    ULONG m_standardUseMask = 0;
    std::array<_bstr_t, kStandards> m_standardName, m_standardValue, m_standardUnit;
    ULONG m_commandFlags = 0;
    ULONG m_previousCommandFlags = 0;
    CalibrationNewPointsRecord m_sensorRec;
    CalibrationNewPointsRecord m_editRec;
    _bstr_t m_initWord, m_initUnit, m_initValue;
    Threading::CCriticalSection m_lock;
};

// What calibration points 1 and 2 of the classic generation (views 4100
// and 4200) have in common: the point's block of registers, the set and
// standard the user calibrates with, the calibration data and
// coefficients that the higher levels correct, and the rule of which edits
// go together (a set, a standard, or corrections, one kind at a time).
// The two pages differ in their registers, their type tables, status
// texts, standard values, layouts and report sections, which they supply.
//
// A calibration: the user picks a standard; apply writes its value into
// the point's value register and the sensor calibrates the point; the read
// that follows shows the point's new state and no standard selected ("13").
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CalibrationPointRules.h"
#include "CalibrationSetChoices.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

#include <array>
#include <optional>
#include <vector>

class CUILayoutDescription;
class FileHandler;

struct CalibrationPointRecord {
    _bstr_t caliSetSel;
    _bstr_t caliStdSel;
    _bstr_t caliStdVal;
    _bstr_t caliStdValUnit;
    _bstr_t cpStatus;
    _bstr_t cpValueUnit;
    _bstr_t cpValue;
    _bstr_t cpTempUnit;
    _bstr_t cpTemp;
    _bstr_t cpNumber;
    _bstr_t cpOpHour;
    _bstr_t cpOpHourUnit;
    _bstr_t cpTime;
    _bstr_t cpTimeUnit;
    std::array<_bstr_t, 4> cpDatAct;
    std::array<_bstr_t, 4> cpDatActUnit;
    std::array<_bstr_t, 3> coeff;
    std::array<_bstr_t, 2> coeffUnit;
    _bstr_t cpPressureUnit;
    _bstr_t cpPressure;
    _bstr_t cpSalinityUnit;
    _bstr_t cpSalinity;
    _bstr_t cpKovacal;
    _bstr_t cpKovacalUnit;
    _bstr_t cpLimitUnit;
    _bstr_t cpLimitMin;
    _bstr_t cpLimitMax;
};

class CalibrationPointView : public AbstractView {
public:
    static constexpr int kStandards = 12;
    // The standard selection after every read: none.
    static constexpr const wchar_t* kNoStandard = L"13";

    // The registers of one point: its block (limits at +0, status word,
    // value unit and value at +6, the value register at +10, temperature,
    // counter and hours at +12, pressure and salinity at +20, calibration
    // value at +28, time at +30) and its calibration data.
    struct Point {
        LONG viewId;
        int block;
        int dataRegister;
    };

    CalibrationPointView(ViewManager& viewManager, const Point& point);
    ~CalibrationPointView() override;

    bool UpdateViewData() override;
    // Takes an edit of an enabled control (a set or a standard only among
    // those the layout offers); a standard fills in its value and blanks
    // the point's shown results.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks every edit against the page's rule at the level now and
    // converts every value first; a refused edit writes nothing. Blocks
    // go back with their unedited values as read.
    bool WriteRecord() override;
    ItemChoice Choice() override;

    static _bstr_t DataTag(int i);  // "cpDatAct1" to "cpDatAct4"
    static _bstr_t CoeffTag(int i); // "coeff1", "coeff2"

protected:
    struct Snapshot {
        CalibrationPointRecord sensor;
        CalibrationPointRecord edit;
        CalibrationSetChoices sets;
        ULONG standardMask = 0;
        std::array<_bstr_t, kStandards + 1> standardValues;
    };
    Snapshot Take();
    SensorIdentity Identity() const;

    // The page's type table.
    virtual std::optional<CalibrationPointRules::TypeUnits> Units(const _bstr_t& type) const = 0;
    virtual _bstr_t StatusText(ULONG word, const _bstr_t& type) const = 0;
    // The unit beside the standard selection.
    virtual _bstr_t StandardUnit(const CalibrationPointRecord& edit, const _bstr_t& type) const = 0;
    // Whether the standard's value may be changed for the selection.
    virtual bool ValueOpen(const _bstr_t& selection, const _bstr_t& type) const = 0;
    // The value a standard selection (not "0", not "13") puts into
    // caliStdVal; none leaves it as it is. Throws for a standard that has
    // no value in the sensor's unit.
    virtual std::optional<_bstr_t> StandardValue(const Snapshot& s, const _bstr_t& selection, const _bstr_t& type) const = 0;
    // The standard choices the layout offers besides "13" and "0".
    virtual std::vector<_bstr_t> OfferedStandards(const Snapshot& s, const _bstr_t& type) const = 0;
    // Whether the layout shows the set choice.
    virtual bool ShowsSets(const _bstr_t& type) const = 0;
    // Whether the layout shows coefficient i (0 or 1).
    virtual bool ShowsCoefficient(int i, const _bstr_t& type) const = 0;
    // Standard values of a sensor without a standard table.
    virtual void FixedStandards(std::array<_bstr_t, kStandards + 1>& values) const;

    // Layout pieces.
    void AddSetChoices(CUILayoutDescription& layout, LONG id, const _bstr_t& label);
    void AddTableStandards(CUILayoutDescription& layout, LONG id, const _bstr_t& label);
    // The rows of the point's last calibration (status to time, ids from
    // `firstId`, the value labelled `valueLabel`) and of its limits and
    // calibration value (ids from `limitId`).
    static void AddStateRows(CUILayoutDescription& layout, LONG firstId, const wchar_t* valueLabel, bool time);
    static void AddLimitRows(CUILayoutDescription& layout, LONG limitId);
    // The same as report lines, each label after `prefix`.
    static void ReportState(FileHandler& report, const _bstr_t& prefix, const wchar_t* valueLabel, bool time, const CalibrationPointRecord& r);
    static void ReportLimits(FileHandler& report, const _bstr_t& prefix, const CalibrationPointRecord& r);
    // The table standards present ("1" to "12").
    static std::vector<_bstr_t> TableStandards(const Snapshot& s);
    // A report line: label, tab, value and, when given, tab and unit.
    static void Line(FileHandler& report, const _bstr_t& label, const _bstr_t& value, const _bstr_t* unit = nullptr);

    const Point m_point;

private:
    EditRule Rule(const Snapshot& s, const SensorIdentity& identity) const;

    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    CalibrationPointRecord m_sensorRec;
    CalibrationPointRecord m_editRec;
    CalibrationSetChoices m_sets;
    ULONG m_standardMask = 0;
    std::array<_bstr_t, kStandards + 1> m_standardValues;
    Threading::CCriticalSection m_lock;
};

// The calibration sets page of the classic generation (view 4500): the
// selected set, its name and two information texts, and for each of its
// twelve standards a system use and an operator use (two use bits per
// standard in the masks 9528 and 9530). Levels "S", "D" and "H" edit; a
// new set selection and a change of the set's content are never applied
// together.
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

#include <array>

class FileHandler;

struct CalibrationSetsRecord {
    static constexpr int kStandards = 12;
    _bstr_t caliSetSel;
    _bstr_t setManuf;
    _bstr_t setInfo1;
    _bstr_t setInfo2;
    std::array<_bstr_t, kStandards> stdValue;
    std::array<_bstr_t, kStandards> stdSystem;
    std::array<_bstr_t, kStandards> stdOperator;
    // The use masks as read: the bits no use code stands for are written
    // back as they were.
    ULONG systemMask = 0;
    ULONG operatorMask = 0;
};

class CalibrationSetsView : public AbstractView {
public:
    static constexpr LONG kViewId = 4500;

    explicit CalibrationSetsView(ViewManager& viewManager);
    ~CalibrationSetsView() override;

    bool UpdateViewData() override;
    // Takes an edit of an enabled control (a choice only among those the
    // layout offers); a use code of the system use also adjusts the
    // standard's operator use.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Writes the changed blocks after checking every edit against the
    // page's rule at the level now; a refused edit writes nothing.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    ItemChoice Choice() override;
    void ExportDocumentation(FileHandler& report);

    static _bstr_t SystemTag(int standard);
    static _bstr_t OperatorTag(int standard);

private:
    struct Snapshot {
        CalibrationSetsRecord sensor;
        CalibrationSetsRecord edit;
        CalibrationSetChoices sets;
        ULONG offeredMask; // the system mask the operator choices follow
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s, const _bstr_t& level) const;
    _bstr_t Level() const;

    ModbusHandler m_modbus;
    CalibrationSetsRecord m_sensorRec;
    CalibrationSetsRecord m_editRec;
    CalibrationSetChoices m_sets;
    // The system mask when the layout was built: its operator choices stay
    // until the layout is built again.
    ULONG m_layoutSystemMask = 0;
    bool m_layoutBuilt = false;
    Threading::CCriticalSection m_lock;
};

// The calibration sets of the new generation (view 4500): which of the up
// to ten sets the sensor uses, its name, and how it uses each of the 32
// standards of the sensor's table. Levels "S", "D" and "H" edit; a new
// set selection and a change of the set's content are never applied
// together, and only a set the sensor holds can be selected.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"

#include <array>

class FileHandler;

struct CalibrationNewSetsRecord {
    static constexpr int kStandards = 32;
    _bstr_t setSelected;
    _bstr_t setDescription;
    std::array<_bstr_t, kStandards> stdUse;
    // The use masks of the selected set as read: the bits of standards not
    // edited go back as they were.
    ULONG firstMask = 0;
    ULONG secondMask = 0;
};

class CalibrationNewSetsView : public AbstractView {
public:
    static constexpr LONG kViewId = 4500;
    static constexpr int kSets = 10;
    static constexpr int kStandards = CalibrationNewSetsRecord::kStandards;

    explicit CalibrationNewSetsView(ViewManager& viewManager);
    ~CalibrationNewSetsView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks the edits again at the level now; a refused edit writes
    // nothing.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    ItemChoice Choice() override;
    void ExportDocumentation(FileHandler& report);

    static _bstr_t UseTag(int standard);

private:
    struct Snapshot {
        CalibrationNewSetsRecord sensor;
        CalibrationNewSetsRecord edit;
        ULONG presentSets = 0;
        std::array<_bstr_t, kSets> setNames;
        std::array<_bstr_t, kStandards> standardTexts;
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s) const;

    ModbusHandler m_modbus;
    ULONG m_presentSets = 0;
    std::array<_bstr_t, kSets> m_setNames;
    std::array<_bstr_t, kStandards> m_standardTexts;
    bool m_standardsRead = false;
    CalibrationNewSetsRecord m_sensorRec;
    CalibrationNewSetsRecord m_editRec;
    Threading::CCriticalSection m_lock;
};

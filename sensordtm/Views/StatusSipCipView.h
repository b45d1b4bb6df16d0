// The cleaning cycles page (view 3800): the counters of sterilisation
// (SIP) and cleaning (CIP) cycles and a third counter, the SIP and CIP
// settings (temperature limits, time, a fourth value), and, for the
// sensors, generations and levels that have it, the CIP correction block:
// mode, value, cycle and accumulated values and the mask of offered modes.
// Levels "S", "D" and "H" may change the counter and the settings.
//
// Threads: OnValueChange (with its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"
#include "StatusSipCipRecord.h"

class FileHandler;

class StatusSipCipView : public AbstractView {
public:
    static constexpr LONG kViewId = 3800;

    explicit StatusSipCipView(ViewManager& viewManager);
    ~StatusSipCipView() override;

    bool UpdateViewData() override;
    // Takes an edit of an enabled value; the mode only as an offered one.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // A mode or mask the sensor does not give shows empty, and the failure
    // is reported.
    bool ReadRecord() override;
    // Converts every edit before the first write; the unchanged values of a
    // written block go back as the sensor holds them.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

private:
    struct Snapshot {
        StatusSipCipRecord read;
        StatusSipCipRecord edit;
    };
    Snapshot Take();
    EditRule Rule(const SensorIdentity& identity, const Snapshot& s) const;

    StatusSipCipRecord m_read;
    StatusSipCipRecord m_edit;
    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_lock;
};

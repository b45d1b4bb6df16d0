// The counters and sensor quality page (view 3700): the quality index and,
// by sensor and operator level, further quality figures and parameters;
// operating hours and hours above the temperature limits; power-up,
// watchdog and heartbeat counters; the sensor's temperature limits. Level
// "H" may change the quality correction, the quality parameters and the
// system limits, levels "S", "D" and "H" the customer's limits.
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
#include "StatusCounterRecord.h"

class FileHandler;

class StatusCounterView : public AbstractView {
public:
    static constexpr LONG kViewId = 3700;

    explicit StatusCounterView(ViewManager& viewManager);
    ~StatusCounterView() override;

    bool UpdateViewData() override;
    // Takes an edit of an enabled value.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Writes the blocks with a changed value; the other values of a block go
    // back as the sensor holds them.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

private:
    struct Snapshot {
        StatusCounterRecord read;
        StatusCounterRecord edit;
    };
    Snapshot Take();
    EditRule Rule(const SensorIdentity& identity) const;

    StatusCounterRecord m_read;
    StatusCounterRecord m_edit;
    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_lock;
};

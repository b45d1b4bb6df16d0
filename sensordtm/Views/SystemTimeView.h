// The sensor clock page (view 6300): the sensor's time counter, shown as a
// date and time or as plain seconds by the time base of the settings
// document; at level "H" on a sensor of the new generation also the
// sensor's identification and radio values, its flash page values and the
// LED value. The time base is the settings document's; everything else is
// the sensor's.
//
// Threads: OnValueChange (with its UpdateViewData and layout) on the
// frame's thread, everything else on the command worker; the records are
// copied under the page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"
#include "SystemTimeRecord.h"

class FileHandler;

class SystemTimeView : public AbstractView {
public:
    static constexpr LONG kViewId = 6300;

    explicit SystemTimeView(ViewManager& viewManager);
    ~SystemTimeView() override;

    bool UpdateViewData() override;
    // Takes an edit of an enabled value; the time base only as "count" or
    // "date".
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Converts every edit before the first write: a date and time whose
    // fields are out of their range is refused rather than carried over.
    // Writes only values the page offers for this sensor and level.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    // A time counter typed as "Y-M-D h:m:s", every field in its range (no
    // month 13, no 30 February); std::runtime_error "Value is out of range"
    // otherwise, and the failures of ModbusHelper::ParseTime.
    static ULONG ParseDateTime(const _bstr_t& text);

private:
    struct Snapshot {
        SystemTimeRecord read;
        SystemTimeRecord edit;
    };
    Snapshot Take();
    EditRule Rule(const SensorIdentity& identity, const Snapshot& s) const;

    SystemTimeRecord m_read;
    SystemTimeRecord m_edit;
    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_lock;
};

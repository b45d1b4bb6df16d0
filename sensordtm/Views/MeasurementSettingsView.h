// The measurement settings page (view 1900): the channel masks of the
// operator levels and of the warning and error outputs (registers 2050 to
// 2063), and on the conductivity sensors (JKV, XUJ) at level H the
// amplifier values (5464) and the measuring areas: writing an area number
// to 5472 makes the sensor show that area's parameters at 5474 to 5481.
//
// Threads: OnValueChange (and the UpdateViewData it runs) arrives on the
// frame's thread while the worker may read or write the page; the records
// are copied under the page's lock and used outside it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "MeasurementSettingsRecord.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

class FileHandler;
struct SensorIdentity;

class MeasurementSettingsView : public AbstractView {
public:
    static constexpr LONG kViewId = 1900;
    static constexpr int kAreas = 11;

    using Field = MeasurementSettingsRecord::Field;

    explicit MeasurementSettingsView(ViewManager& viewManager);
    ~MeasurementSettingsView() override;

    bool UpdateViewData() override;
    // Takes an edit of a field the page shows enabled: at level H the
    // channel masks of a sensor that has them, and the amplifier and area
    // fields of a sensor that has them; an area number and the parameters
    // of an area never together.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks and converts every edit first; one refused edit writes
    // nothing. A block goes out whole, its unedited words as read.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    // The channel masks and, on the conductivity sensors, every measuring
    // area in turn; the sensor is left on area 0.
    void ExportDocumentation(FileHandler& report);

    static _bstr_t Tag(Field field);

private:
    EditRule Rule(const SensorIdentity& identity, const MeasurementSettingsRecord& sensor, const MeasurementSettingsRecord& edit) const;
    void Snapshot(MeasurementSettingsRecord& sensor, MeasurementSettingsRecord& edit);
    void SetEdit(Field field, const _bstr_t& value);
    // The amplifier lines and every measuring area in turn.
    void ExportAreas(FileHandler& report);

    MeasurementSettingsRecord m_sensorRec;
    MeasurementSettingsRecord m_editRec;
    RegisterShadow m_shadow;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_recordLock;
};

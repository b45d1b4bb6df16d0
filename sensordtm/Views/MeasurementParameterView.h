// The measurement parameter page (view 1020): the up to 32 parameters the
// sensor declares in its parameter area (registers 3072 on), each with a
// name, a unit out of the units the sensor allows for it, a value and two
// limits. From operator level S on, unit and value may be changed.
//
// Threads: OnValueChange (and the UpdateViewData it runs) arrives on the
// frame's thread while the worker may read or write the page; the records
// are copied under the page's lock and used outside it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "MeasurementParameterRecord.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

#include <array>
#include <utility>

class FileHandler;
struct SensorIdentity;

class MeasurementParameterView : public AbstractView {
public:
    static constexpr LONG kViewId = 1020;
    static constexpr int kParameters = 32;

    using Field = MeasurementParameterRecord::Field;

    explicit MeasurementParameterView(ViewManager& viewManager);
    ~MeasurementParameterView() override;

    bool UpdateViewData() override;
    // Takes a unit the parameter allows and a value, while the page shows
    // them enabled; any other edit of the page's tags is refused with a
    // status text.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks and converts every changed parameter first; one refused edit
    // writes nothing. Each changed parameter's unit and value go out as one
    // block whose untouched field is the word read from the sensor.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    // Tag of a field of parameter n (1 to 32).
    static _bstr_t Tag(int n, Field field);

private:
    struct Snapshot {
        MeasurementParameterRecord sensor;
        MeasurementParameterRecord edit;
        ULONG editableMask = 0;
        std::array<ULONG, kParameters> allowedUnits{};
    };
    Snapshot TakeSnapshot();
    EditRule Rule(const Snapshot& s) const;

    ULONG m_editableMask = 0;
    std::array<ULONG, kParameters> m_allowedUnits{};
    // (caption, tag) of unit bit k of parameter n.
    std::array<std::array<std::pair<_bstr_t, _bstr_t>, 32>, kParameters> m_unitChoices;
    MeasurementParameterRecord m_sensorRec;
    MeasurementParameterRecord m_editRec;
    // The unit and value words of every parameter as read.
    RegisterShadow m_shadow;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_recordLock;
};

// The sensing material page (view 1800): the material's name and its twenty
// coefficients (quality parameters, limit coefficients, material
// parameters), each an IEEE single with a fixed unit text.
//
// The limit block 5480 is also the calibration settings page's, under other
// names: a write sends the words of the coefficients not edited here back
// as they were read, so neither page spoils the other's fields.
//
// Threads: OnValueChange (and the UpdateViewData it runs) arrives on the
// frame's thread while the worker may read or write the page; the records
// are copied under the page's lock and used outside it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "MeasurementSensingMaterialRecord.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

class FileHandler;
struct SensorIdentity;

class MeasurementSensingMaterialView : public AbstractView {
public:
    static constexpr LONG kViewId = 1800;

    explicit MeasurementSensingMaterialView(ViewManager& viewManager);
    ~MeasurementSensingMaterialView() override;

    bool UpdateViewData() override;
    // Takes any text for one of the twenty coefficients; false for any
    // other tag.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Converts every edited coefficient first; one text that is no finite
    // number writes nothing. A block goes out whole, its unedited words as
    // read.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    // Only for the sensors whose navigation offers the page.
    void ExportDocumentation(FileHandler& report);

    // The sensors whose navigation offers the sensing pages (material and
    // part numbers), and whose report holds their sections.
    static bool OffersPage(const SensorIdentity& identity);

private:
    void Snapshot(MeasurementSensingMaterialRecord& sensor, MeasurementSensingMaterialRecord& edit);

    MeasurementSensingMaterialRecord m_sensorRec;
    MeasurementSensingMaterialRecord m_editRec;
    RegisterShadow m_shadow;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_recordLock;
};

// The sensing part numbers page (view 1850): the sensor's table of sensing
// entries (registers 7168 on, 42 per entry), each a material name, the
// number of its calculation function out of those the sensor offers
// (register 8176) and four part numbers. The new generation keeps 16
// entries, the classic one 8; the others are shown, but never taken or
// written.
//
// Threads: OnValueChange (and the UpdateViewData it runs) arrives on the
// frame's thread while the worker may read or write the page; the records
// are copied under the page's lock and used outside it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "MeasurementSensingPartNumbersRecord.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

class FileHandler;

class MeasurementSensingPartNumbersView : public AbstractView {
public:
    static constexpr LONG kViewId = 1850;
    static constexpr int kEntries = 16;

    using Field = MeasurementSensingPartNumbersRecord::Field;

    explicit MeasurementSensingPartNumbersView(ViewManager& viewManager);
    ~MeasurementSensingPartNumbersView() override;

    bool UpdateViewData() override;
    // Takes an edit of an entry the sensor has: its name always, its
    // function (one the sensor offers) and part numbers once the entry has
    // a name; everything else of the page is refused with a status text.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks and converts every edit first; one refused edit writes
    // nothing. Part numbers go out as one block, the unedited ones as read.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    // Only for the sensors whose navigation offers the page.
    void ExportDocumentation(FileHandler& report);

    // The number of entries of a sensor generation: 16 for "H", 8 for "M",
    // none for any other.
    static int EntryCount(const _bstr_t& generation);
    static _bstr_t Tag(int entry, Field field);

private:
    struct Snapshot {
        MeasurementSensingPartNumbersRecord sensor;
        MeasurementSensingPartNumbersRecord edit;
        ULONG functionMask = 0;
    };
    Snapshot TakeSnapshot();
    EditRule Rule(const Snapshot& s) const;

    const int m_entryCount;
    ULONG m_functionMask = 0;
    MeasurementSensingPartNumbersRecord m_sensorRec;
    MeasurementSensingPartNumbersRecord m_editRec;
    RegisterShadow m_shadow;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_recordLock;
};

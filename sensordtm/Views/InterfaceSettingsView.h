// The interface settings page (view 2600): the four availability masks of
// the sensor's interfaces (registers 4322-4329), shown and typed in
// hexadecimal. The first is the mask of the modes the analog outputs
// offer. Only level "H" edits them.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "InterfaceSettingsRecord.h"
#include "ModbusHandler.h"

class FileHandler;

class InterfaceSettingsView : public AbstractView {
public:
    static constexpr LONG kViewId = 2600;

    explicit InterfaceSettingsView(ViewManager& viewManager);
    ~InterfaceSettingsView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // All four masks in one write when any was edited; a text that is no
    // 32-bit hexadecimal number writes nothing (it would store 0).
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    static _bstr_t Tag(int mask); // "availMode1" .. "availMode4" for 0 .. 3

private:
    struct Snapshot {
        InterfaceSettingsRecord sensor;
        InterfaceSettingsRecord edit;
    };
    Snapshot Take();
    EditRule Rule() const;

    ModbusHandler m_modbus;
    InterfaceSettingsRecord m_sensorRec;
    InterfaceSettingsRecord m_editRec;
    Threading::CCriticalSection m_lock;
};

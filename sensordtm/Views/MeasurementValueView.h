// The measured values page (view 1010): name, unit, value, status, standard
// deviation and limits of every channel the sensor reports present.
// Channels 0 to 5 (primary) and 6 to 31 (secondary) lie in different
// register blocks and differ in what they show and allow to edit.
//
// Threads: OnValueChange (and the UpdateViewData it runs) arrives on the
// frame's thread while the worker may be inside a read or write of the same
// page. The records and unit masks are therefore touched only under the
// page's record lock, held just long enough to copy them; register traffic
// and notifications run on copies, outside it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "MeasurementValueRecord.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"
#include "SensorIdentity.h"

#include <array>
#include <utility>

class FileHandler;

class MeasurementValueView : public AbstractView {
public:
    static constexpr LONG kViewId = 1010;

    // Rows of MeasurementValueRecord::lists.
    enum Field { kName, kUnit, kUnitText, kValue, kStatus, kStdDev, kMin, kMax };

    explicit MeasurementValueView(ViewManager& viewManager);
    ~MeasurementValueView() override;

    bool UpdateViewData() override;
    // Stores the text of an enabled Unit, Value, Min or Max control of a
    // present channel; every other tag, and a control the page shows
    // disabled, is refused (false) and changes nothing.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Converts and checks every edited field first; a text that does not
    // convert is reported as status text and nothing at all is written.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    // The page's section of the sensor documentation report.
    void ExportDocumentation(FileHandler& report);

private:
    struct Snapshot {
        MeasurementValueRecord sensor;
        MeasurementValueRecord edit;
        std::array<ULONG, 32> unitMask{};
    };
    Snapshot TakeSnapshot();
    bool IsEnabled(const SensorIdentity& identity, int channel, Field field) const;
    // A refused edit of a field that a higher operator level opens: the
    // caller is told which (TellCaller).
    void TellLevelThatOpens(const _bstr_t& tag, const _bstr_t& value);
    void Progress(const wchar_t* text);
    void Progress(int position);

    std::array<ULONG, 32> m_unitMask{};
    // (caption, tag) of unit bit b of primary channel i.
    std::array<std::array<std::pair<_bstr_t, _bstr_t>, 32>, 32> m_unitChoices;
    MeasurementValueRecord m_sensorRec;
    MeasurementValueRecord m_editRec;
    ModbusHandler m_modbus;
    // The unit and value blocks as read (command worker only).
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_recordLock;
};

// The pages of the sensor's two digital (switching) outputs (views 2400
// and 2500): description, stabilisation, inversion, mode, the measured
// variable the output follows and, in modes 4, 8 and 16, the lower and
// upper switching value. A pending change of the switching values locks
// mode and measured variable and the other way round, until the next apply
// or refresh. Levels "S", "D" and "H" edit.
//
// Output 2's registers are output 1's plus 128; both share the mask of the
// measured variables (4348) and the stabilisation value (4350).
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "InterfaceDigitalOutRecord.h"
#include "InterfacePageKit.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

class FileHandler;

class InterfaceDigitalOutView : public AbstractView {
public:
    ~InterfaceDigitalOutView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks every edit against the page's rule and converts it first: a
    // refused edit or a text that is no number writes nothing.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    ItemChoice Choice() override;
    void ExportDocumentation(FileHandler& report);

protected:
    // Output 1 or 2.
    InterfaceDigitalOutView(ViewManager& viewManager, int output);

private:
    struct Snapshot {
        InterfaceDigitalOutRecord sensor;
        InterfaceDigitalOutRecord edit;
        ULONG availableModes;
        ULONG readMode;
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s) const;
    static InterfacePageKit::Choices ModeChoices(ULONG availableModes);
    static InterfacePageKit::Choices InvertChoices();
    static InterfacePageKit::Choices VariableChoices(const InterfaceDigitalOutRecord& r);
    int Reg(int reg) const { return reg + m_offset; }

    const int m_output;
    const int m_offset;
    ModbusHandler m_modbus;
    ULONG m_availableModes = 0;
    ULONG m_readMode = 0;
    InterfaceDigitalOutRecord m_sensorRec;
    InterfaceDigitalOutRecord m_editRec;
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_lock;
};

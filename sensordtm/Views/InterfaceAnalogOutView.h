// The pages of the sensor's two analog current outputs (views 2200 and
// 2300): the output's description and limits, its mode and the measured
// variable it follows, the values of its characteristic or a fixed value,
// the trims at 4 mA and 20 mA (output 1 of the sensors that have them),
// the output signal and what the output does on a warning and on an error.
//
// The mode as last read decides the register set (modes 0, 1, 2 and 4 in
// mA; every other mode of output 1 in nA) and the page's controls, so an
// apply that wrote a new mode sends the layout again. A new mode and a
// changed value of the old mode are never applied together. Levels "S",
// "D" and "H" edit; the trims only level "H", after they were read.
//
// Output 2 has registers of its own (output 1's plus 128), only the mA
// set and no trims.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "InterfaceAnalog1OutRecord.h"
#include "InterfacePageKit.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"
#include "SensorIdentity.h"

class FileHandler;

class InterfaceAnalogOutView : public AbstractView {
public:
    ~InterfaceAnalogOutView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks every edit against the page's rule and converts it first: a
    // refused edit or a text that is no number writes nothing. Fields not
    // edited go back as the sensor holds them, and so do the bits of the
    // behaviour word the page does not know.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    ItemChoice Choice() override;
    void ExportDocumentation(FileHandler& report);

protected:
    // Output 1 or 2.
    InterfaceAnalogOutView(ViewManager& viewManager, int output);

private:
    struct Snapshot {
        InterfaceAnalogOutRecord sensor;
        InterfaceAnalogOutRecord edit;
        ULONG availableModes;
        ULONG readMode;
        SensorIdentity identity;
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s) const;

    // What the layout offers for the mode as read.
    InterfacePageKit::Choices ModeChoices(const Snapshot& s) const;
    InterfacePageKit::Choices VariableChoices(const Snapshot& s) const;
    InterfacePageKit::Choices BehaviourChoices(const Snapshot& s) const;
    bool ShowsTrims(const Snapshot& s) const;
    // The rows the layout shows for the mode as read; a field is enabled
    // only where the layout shows it.
    struct Shown {
        bool page = false;           // output 1 exists on the two generations only
        bool variable = false;       // aoIFMeasVar
        bool characteristic = false; // aoVal04 and aoVal20 at their currents
        bool middle = false;         // aoVal12 at its current
        bool fixed = false;          // aoValFix in mA
        bool sensorCurrent = false;  // aoVal04, aoVal20, aoVal12 of the nA characteristic
        ULONG sensorFixed = 0;       // the nA mode whose aoValFix is shown, 0 for none
        bool trims = false;          // aoTun04, aoTun20
        bool signal = false;         // aoSigSet, aoSigAct
        ULONG behaviour = 0;         // id offset of the behaviour rows, 0 for none
    };
    Shown ShownRows(const Snapshot& s) const;
    // The text between T01 and a caption's text: " 1: ", ": " or " 2: ".
    _bstr_t Separator(const SensorIdentity& identity) const;
    // The register of output 1's register `reg` on this output.
    int Reg(int reg) const { return reg + m_offset; }
    bool UsesCurrentSet(ULONG mode) const;

    const int m_output;
    const int m_offset;
    ModbusHandler m_modbus;
    ULONG m_availableModes = 0;
    ULONG m_readMode = 0;
    InterfaceAnalogOutRecord m_sensorRec;
    InterfaceAnalogOutRecord m_editRec;
    RegisterShadow m_shadow;
    Threading::CCriticalSection m_lock;
};

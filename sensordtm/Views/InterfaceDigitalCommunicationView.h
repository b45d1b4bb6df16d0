// The digital communication page (view 2100): the sensor's own Modbus line,
// its slave address, baud rate, parity, data bits and stop bits. The
// choices come from the limits the sensor reports, cut to what a Modbus
// line can carry (addresses 1-247, the eight baud rates of the table). One
// kind of change per apply: the address, or the baud rate, or the frame
// format. A new address is carried into the DTM's bus information, so the
// DTM goes on talking to the sensor; every write is followed by a message
// and a five-second progress run while the sensor takes its new settings.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
//
// A new baud rate or frame format on a serial line leaves the DTM's link at
// the old settings, where the sensor no longer answers: the apply does not
// read the page back then, it shows what was written, as the sensor now
// holds it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "InterfaceDigitalCommunicationRecord.h"
#include "InterfacePageKit.h"
#include "ModbusHandler.h"

class FileHandler;

class InterfaceDigitalCommunicationView : public AbstractView {
public:
    static constexpr LONG kViewId = 2100;
    // The line settings take this long to settle after a write.
    static constexpr int kSettleSteps = 100;
    static constexpr DWORD kSettleStepMs = 50;

    explicit InterfaceDigitalCommunicationView(ViewManager& viewManager);
    ~InterfaceDigitalCommunicationView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Checks the edits against the page's rule first: an address outside
    // the offered ones (never outside 1-247) or a baud rate or parity not
    // in its table writes nothing.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    struct Limits {
        ULONG lowAddress = 0, highAddress = 0, lowBaud = 0, highBaud = 0;
    };
    // The choices the limits give: every address in both the sensor's range
    // and 1-247, every baud index in the sensor's range that has a rate.
    static InterfacePageKit::Choices AddressChoices(const Limits& limits);
    static InterfacePageKit::Choices BaudChoices(const Limits& limits);

private:
    struct Snapshot {
        InterfaceDigitalCommunicationRecord sensor;
        InterfaceDigitalCommunicationRecord edit;
        Limits limits;
    };
    Snapshot Take();
    EditRule Rule(const Snapshot& s) const;
    void Settle();

    ModbusHandler m_modbus;
    Limits m_limits;
    InterfaceDigitalCommunicationRecord m_sensorRec;
    InterfaceDigitalCommunicationRecord m_editRec;
    Threading::CCriticalSection m_lock;
    // The last write changed the line the DTM talks over (command worker
    // only).
    bool m_lineChanged = false;
};

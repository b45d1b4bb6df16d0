// What the link and the command sets use of the communication DTM's core:
// its live serial settings, connection type and bus-address map, the
// operator level, the DTM error signal, the user interface's notifications
// and user dialogs, and the device codes kept in its settings.
#pragma once

#include "BinaryData.h"
#include "ComSettingsRecord.h"
#include "DeviceTableEntry.h"

#include <vector>

class ICommCore {
public:
    virtual ~ICommCore();

    // The live record; holders other than the core copy it.
    virtual ComSettingsRecord& GetComSettings() = 0;
    // 10 Modbus serial line, 20 Modbus wireless port, 30 Bluetooth wireless port.
    virtual LONG GetConnectionType() = 0;
    // A copy of the devices found behind a wireless adapter.
    virtual std::vector<DeviceTableEntry> GetBusAddressMap() = 0;
    virtual _bstr_t GetOperatorLevel() = 0;

    // Reports a text to the frame as the DTM's error message.
    virtual void SignalError(const _bstr_t& text) = 0;
    // One notification to every open user-interface control (kind 60 drives
    // the progress bar: "true", a percentage, "false").
    virtual void NotifyAll(LONG kind, const _bstr_t& text) = 0;
    // A user message; buttonSet 0 shows one OK button. Answers the button
    // chosen (4 OK, 5 Cancel, ...). Blocks until the user closed it.
    virtual LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton) = 0;

    // A device code kept in the settings (such as "DongleUpdateCode", the
    // five bytes that switch the radio dongle into its update mode); empty
    // when the settings hold none.
    virtual CBinaryData GetDeviceCode(const _bstr_t& name) = 0;
};

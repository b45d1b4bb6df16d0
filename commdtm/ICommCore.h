// What the link and the command sets use of the communication DTM's core:
// its live serial settings, connection type and bus-address map, the
// operator level, the DTM error signal, the user interface's notifications
// and user dialogs, the device codes kept in its settings, and what the
// channel's jobs change of the core and its children.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"
#include "ComSettingsRecord.h"
#include "DeviceTableEntry.h"

#include <vector>

class ICommCore {
public:
    virtual ~ICommCore();

    // The connection types.
    static constexpr LONG kSerial = 10;
    static constexpr LONG kWireless = 20;
    static constexpr LONG kBluetooth = 30;

    // The live record; holders other than the core copy it.
    virtual ComSettingsRecord& GetComSettings() = 0;
    // kSerial Modbus serial line, kWireless Modbus wireless port, kBluetooth
    // Bluetooth wireless port.
    virtual LONG GetConnectionType() = 0;
    // A copy of the devices found behind a wireless adapter.
    virtual std::vector<DeviceTableEntry> GetBusAddressMap() = 0;
    virtual _bstr_t GetOperatorLevel() = 0;

    // Reports a text to the frame as the DTM's error message.
    virtual void SignalError(const _bstr_t& text) = 0;
    // The result, its text also reported when `signal` is set: how the link
    // and the command sets hand back a failure that the frame may hear of.
    // Not once the program stops (the serial line's waits given up), nor
    // while the calling thread holds its signals (SignalsHeld).
    CommandResult Report(const CommandResult& result, bool signal);
    // One notification to every open user-interface control (kind 60 drives
    // the progress bar: "true", a percentage, "false").
    virtual void NotifyAll(LONG kind, const _bstr_t& text) = 0;
    // A user message; buttonSet 0 shows one OK button. Answers the button
    // chosen (4 OK, 5 Cancel, ...). Blocks until the user closed it.
    virtual LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton) = 0;

    // Rewrites the bus-address map after the adapter gave a device another
    // device byte: the first entry with that radio address is removed and
    // the entry appended at the end; without such an entry the map stays as
    // it is. Atomic against the bus scan's changes of the map.
    virtual void UpdateBusAddressEntry(const _bstr_t& radioAddress, const DeviceTableEntry& entry) = 0;
    // Gives the child DTM with that system tag a new bus address in its bus
    // information; failures are dropped.
    virtual void SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) = 0;

    // A device code kept in the settings (such as "DongleUpdateCode", the
    // five bytes that switch the radio dongle into its update mode); empty
    // when the settings hold none.
    virtual CBinaryData GetDeviceCode(const _bstr_t& name) = 0;
    // A device code kept in the settings as text (such as
    // "ServiceAccessCode"); empty when the settings hold none.
    virtual _bstr_t GetDeviceCodeText(const _bstr_t& name) = 0;
};

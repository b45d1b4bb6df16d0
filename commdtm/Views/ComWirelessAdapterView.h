// Page 400: the wireless adapters on the radio or Bluetooth link. Reading
// polls the link for its radio addresses, describes the device at each
// (the sensor's identification, else the adapter's own entries), registers
// it in the core's device table so that Modbus traffic to it is routed,
// offers the devices as the choice "selectedDevice", and reads the
// eighteen data entries of the selected adapter. Entries 1 to 12 can be
// changed at operator level "H" on the radio link, and belong to the device
// selected: another device chosen closes them until the choice is applied
// (its entries are read then), and an edited entry closes the choice until
// it is written, so that no device gets another's entries.
#pragma once

#include "CommandResult.h"
#include "DataEntriesPage.h"

class ComWirelessAdapterView : public DataEntriesPage {
public:
    static constexpr LONG kViewId = 400;
    // The result of a reading whose dongle firmware is too old for it.
    static constexpr LONG kDongleTooOld = 14;

    explicit ComWirelessAdapterView(ViewManager& views);
    ~ComWirelessAdapterView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

    // Whether the Bluetooth dongle's identification says its firmware is too
    // old for this page: "TNVMB" with a version below 3 at characters 7 and
    // 8, or a text that holds "TNVMB" but no such version.
    static bool DongleTooOld(const std::wstring& identification);

protected:
    bool EntriesOpen(const ViewRecord& stored, const ViewRecord& edited) override;
    CommandResult ReadEntriesAgain(_bstr_t (&texts)[12]) override;

private:
    std::vector<_bstr_t> OfferedDevices();
    // Polls the link and fills `read` (the stored record of this reading);
    // the code of the reading's outcome. `failure`: the first read that
    // failed (left as it is when none did).
    LONG PollDevices(ViewRecord& read, CommandResult& failure);
    // The description of the device at a radio address: the sensor's
    // identification, or, where the device answers that it is no sensor,
    // the adapter's entries 2, 1 and 5; the failure of the read that gave
    // neither (a Bluetooth link command that failed goes to `failure`).
    CommandResult Describe(BYTE address, _bstr_t& description, CommandResult& failure);
    // Reads the entries of the selected adapter into `read`; `failure` as
    // PollDevices.
    void ReadSelected(ViewRecord& read, CommandResult& failure);
};

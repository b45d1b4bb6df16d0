// Page 350: the firmware of the USB dongle of the radio or Bluetooth link.
// The user gives the file, chooses "send" and applies; the dongle command
// set checks the file against the dongle and transfers it. The path is
// remembered per kind of dongle (by connection type).
#pragma once

#include "FirmwarePage.h"

class FwUpdateDongleView : public FirmwarePage {
public:
    static constexpr LONG kViewId = 350;

    explicit FwUpdateDongleView(ViewManager& views);
    ~FwUpdateDongleView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

protected:
    std::vector<_bstr_t> OfferedChoices() override;

private:
    // "fwDongleKVR" (radio link), "fwDongleBT" (Bluetooth), else none.
    const wchar_t* SettingsKey();
};

// Page 450: the firmware of the second-generation radio adapters on the
// radio link. Reading polls the link for its radio addresses, keeps the
// adapters whose identification (entry 15) marks them as such, registers
// each in the core's device table and offers them as the device choice.
#pragma once

#include "FirmwarePage.h"

class ProtocolFunction;

class FwUpdateWirelessAdapterView : public FirmwarePage {
public:
    static constexpr LONG kViewId = 450;
    static const wchar_t* const kMarker; // "KD2MS"

    explicit FwUpdateWirelessAdapterView(ViewManager& views);
    ~FwUpdateWirelessAdapterView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

protected:
    std::vector<_bstr_t> OfferedChoices() override;

private:
    ProtocolFunction& m_link;
};

// Pages 280 and 290: the firmware of a wireless adapter connected straight
// to the serial port, the Bluetooth adapter (this class) and the
// first-generation radio adapter (QuorAdapterKVR1GFwUpdateView). Both run
// the same steps and differ in the values of their Variant: ids, caption,
// the adapter kind the command set checks the file name against, the
// settings key and the radio page's notice.
#pragma once

#include "FirmwarePage.h"

class QuorAdapterBTFwUpdateView : public FirmwarePage {
public:
    static constexpr LONG kViewId = 280;

    struct Variant {
        LONG viewId;
        ULONG firstControl; // the caption; the choice and the path follow
        const wchar_t* captionKey;
        bool notice;        // the static text "attention" after the path
        const wchar_t* adapterKind;
        const wchar_t* settingsKey;
    };

    explicit QuorAdapterBTFwUpdateView(ViewManager& views);
    ~QuorAdapterBTFwUpdateView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

protected:
    QuorAdapterBTFwUpdateView(ViewManager& views, const Variant& variant);
    std::vector<_bstr_t> OfferedChoices() override;

private:
    Variant m_variant;
};

// The firmware and sensor information pages: sixteen identification texts
// of the sensor, read-only but at operator level "H", where the entries of
// the page's editable set can be changed. The two pages differ only in
// their constants (InfoFirmwareView, InfoSensorView).
#pragma once

#include "TextEntriesView.h"

class InfoTextView : public TextEntriesView {
public:
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

protected:
    struct Page {
        LONG viewId;
        ULONG captionId;
        ULONG firstControlId;
        int firstRegister;
        const wchar_t* tagPrefix;
        const wchar_t* className; // also the prefix of the page's text keys
        ULONG editableAtH;        // bit i: entry i editable at level "H"
    };
    InfoTextView(ViewManager& viewManager, const Page& page);

    bool IsEditable(int entry, const _bstr_t& level) const override;
    _bstr_t TooltipKey(int entry) const override;
    _bstr_t Label(int entry) const override;
    int ProgressAt(int entry, int count) const override;

private:
    const Page m_page;
};

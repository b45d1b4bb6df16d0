// The user-space page (view 5300): the 32 free texts of registers 1536 to
// 1791, opened to editing step by step by operator level; texts 28 to 31
// are read and shown only at levels "D" and "H". Text 8 (register 1600) is
// also the sensor's measuring-point name in its identity: after a write the
// page takes it back from the sensor and verifies the sensor silently.
#pragma once

#include "TextEntriesView.h"

class InfoUserspaceView : public TextEntriesView {
public:
    static constexpr LONG kViewId = 5300;
    explicit InfoUserspaceView(ViewManager& viewManager);

    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

protected:
    bool IsEditable(int entry, const _bstr_t& level) const override;
    _bstr_t TooltipKey(int entry) const override;
    _bstr_t Label(int entry) const override;
    int ReadCount(const _bstr_t& level) const override;
    // The identity gets the text the sensor holds now, not an edit that may
    // not have reached it.
    void AfterWrite() override;

private:
    // The entries in the order of the layout's groups (and of the report).
    std::vector<int> Order(const _bstr_t& level) const;
};

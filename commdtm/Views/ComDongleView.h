// Page 300: the eighteen data entries of the USB radio dongle; entries 1 to
// 12 can be changed at operator level "H" and go to the dongle as its
// configuration table.
#pragma once

#include "DataEntriesPage.h"

class ComDongleView : public DataEntriesPage {
public:
    static constexpr LONG kViewId = 300;

    explicit ComDongleView(ViewManager& views);
    ~ComDongleView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

protected:
    CommandResult ReadEntriesAgain(_bstr_t (&texts)[12]) override;

private:
    // Reads entries 1 to `count` into `texts` up to the first that fails;
    // that one's failure.
    CommandResult ReadEntries(_bstr_t* texts, int count);

    // Set by a failed write until the reading after it: one message each.
    bool m_commitFailed;
};

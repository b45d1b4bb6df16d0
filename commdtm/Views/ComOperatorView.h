// Page 800: the communication DTM's own operator level. The page checks the
// password itself: level "S" against the settings document, "H" against
// the shipped value; "U" (logging out) needs none. The level decides which
// pages the navigation offers and is never stored.
//
// The password typed stays on the page's side: the view data always carries
// the field empty, and the password is registered with the logger as a
// value to mask when it arrives. The operator-level file offers "H" and
// fills in the password of a chosen level.
#pragma once

#include "AbstractView.h"
#include "OperatorEntry.h"
#include "OperatorLevelFile.h"

#include <mutex>
#include <vector>

class ComOperatorView : public AbstractView {
public:
    static constexpr LONG kViewId = 800;

    explicit ComOperatorView(ViewManager& views);
    ~ComOperatorView() override;

    bool UpdateViewData() override;
    // "setOperator" takes only a level the list offers; "enterPass" any text.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

private:
    std::vector<_bstr_t> OfferedLevels();

    std::mutex m_lock; // the records and the document
    OperatorEntry m_read;
    OperatorEntry m_edit;
    COperatorLevelFile m_levels;
};

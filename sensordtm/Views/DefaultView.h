// The page the view manager holds until the first page is shown: no
// layout content, refuses every value.
#pragma once

#include "AbstractView.h"

class DefaultView : public AbstractView {
public:
    explicit DefaultView(ViewManager& viewManager);

    // Empty view data (14).
    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    bool WriteRecord() override;
    // A layout description without a view.
    _bstr_t GetAppLayout() override;
};

// A page behind an inner node of the navigation tree: the group's caption
// and a hint about the navigation tree, no sensor data. The six group pages
// differ only in view id and caption.
#pragma once

#include "AbstractView.h"

class GroupView : public AbstractView {
public:
    // Tag of the hint text.
    static const wchar_t* const kHintTag;

    // The layout's control ids are viewId + 1 to viewId + 3.
    GroupView(ViewManager& viewManager, LONG viewId, const wchar_t* captionKey);

    // Status text of a successful pass (60), then empty view data (14).
    bool UpdateViewData() override;
    // A group page has no fields: throws std::logic_error.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    bool WriteRecord() override;
    // Caption, hint text (tag "STLT") and an empty caption in a single
    // column.
    _bstr_t GetAppLayout() override;

    LONG GetViewId() const { return m_viewId; }

private:
    const LONG m_viewId;
    const wchar_t* const m_captionKey;
};

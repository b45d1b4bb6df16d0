// A page's summary state (0 to 5), its view id and the tag of the control
// that caused the state.
#pragma once

#include "platform/com/bstr.h"

class ViewSummarizedInfo {
public:
    ViewSummarizedInfo() : m_tag(L"") {}
    ViewSummarizedInfo(LONG state, ULONG viewId, const _bstr_t& tag) : m_state(state), m_viewId(viewId), m_tag(tag) {}
    virtual ~ViewSummarizedInfo() = default;
    ViewSummarizedInfo(const ViewSummarizedInfo&) = default;
    ViewSummarizedInfo& operator=(const ViewSummarizedInfo&) = default;

    LONG GetState() const { return m_state; }
    ULONG GetViewId() const { return m_viewId; }
    _bstr_t GetTag() const { return m_tag; }

private:
    LONG m_state = 0;
    ULONG m_viewId = 0;
    _bstr_t m_tag;
};

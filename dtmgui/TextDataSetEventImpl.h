// The TextDataSetEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "TextDataSetEvent.h"

// The values are set once by the constructor and have no setters, so each reader of an event sees
// the same ones.
class CTextDataSetEventImpl : public CTextDataSetEvent {
public:
    // The two flags stand side by side with the same type, so swapping them in a call still
    // compiles.
    CTextDataSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, const _bstr_t& value, bool valid, bool showDataSetIcon);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetViewId() const override { return m_viewId; }
    ULONG GetControlId() const override { return m_controlId; }
    _bstr_t GetTag() const override { return m_tag; }
    _bstr_t GetValue() const override { return m_value; }
    bool IsValid() const override { return m_valid; }
    bool GetShowDataSetIcon() const override { return m_showDataSetIcon; }

private:
    LONG m_viewId;
    ULONG m_controlId;
    _bstr_t m_tag;
    _bstr_t m_value;
    bool m_valid;
    bool m_showDataSetIcon;
};

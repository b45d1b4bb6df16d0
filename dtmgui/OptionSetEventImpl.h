// The OptionSetEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "OptionSetEvent.h"

// Keeps the values of one pick in members that are set in the constructor and have no setters
// here. Tag and choice are held and returned by value, so they do not refer back to the
// constructor's arguments.
class COptionSetEventImpl : public COptionSetEvent {
public:
    COptionSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, const CChoice& selectedChoice, bool showDataSetIcon);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetViewId() const override { return m_viewId; }
    ULONG GetControlId() const override { return m_controlId; }
    _bstr_t GetTag() const override { return m_tag; }
    CChoice GetSelectedChoice() const override { return m_selectedChoice; }
    bool GetShowDataSetIcon() const override { return m_showDataSetIcon; }

private:
    LONG m_viewId;
    ULONG m_controlId;
    _bstr_t m_tag;
    CChoice m_selectedChoice;
    bool m_showDataSetIcon;
};

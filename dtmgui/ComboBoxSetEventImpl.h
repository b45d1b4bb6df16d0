// The ComboBoxSetEvent values of one dispatch; Accept calls the callback operation of its kind.
#pragma once

#include "ComboBoxSetEvent.h"

// The values are set by the constructor alone and have no setters, so each receiver of the event
// reads the same ones.
class CComboBoxSetEventImpl : public CComboBoxSetEvent {
public:
    // A caller that leaves out `stepped` reports a pick from the open list.
    CComboBoxSetEventImpl(LONG viewId, ULONG controlId, const _bstr_t& tag, const CChoice& selectedChoice, LONG selectedIndex, bool showDataSetIcon,
                          bool stepped = false);

    bool Accept(IUIEventCallback& callback) override;
    LONG GetViewId() const override { return m_viewId; }
    ULONG GetControlId() const override { return m_controlId; }
    LONG GetSelectedIndex() const override { return m_selectedIndex; }
    _bstr_t GetTag() const override { return m_tag; }
    CChoice GetSelectedChoice() const override { return m_selectedChoice; }
    bool GetShowDataSetIcon() const override { return m_showDataSetIcon; }
    bool IsStepped() const override { return m_stepped; }

private:
    LONG m_viewId;
    ULONG m_controlId;
    LONG m_selectedIndex;
    // Passed in separately, not taken from m_selectedChoice; nothing here compares the two.
    _bstr_t m_tag;
    // A copy, so the event does not depend on the collection the entry came from.
    CChoice m_selectedChoice;
    bool m_showDataSetIcon;
    bool m_stepped;
};

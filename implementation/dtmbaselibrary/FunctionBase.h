// A function of the DTM without user interface, and the base of those with
// one. Enabled by the DTM's state (its availability) and, when a phase list
// is set, by the operation phase; labels and names are text keys or plain
// texts.
#pragma once

#include "FunctionAvailability.h"
#include "IFunction.h"

#include <list>

class IDTMStatus;

class CFunctionBase : public IFunction {
public:
    explicit CFunctionBase(LONG id);
    ~CFunctionBase() override;

    LONG GetId() override { return m_id; }
    // Needs the status unless the availability is AvailableAlways.
    bool IsEnabled(LONG phase) override;
    bool IsVisible(LONG) override { return m_visible; }
    bool IsChecked(LONG) override { return m_checked; }
    bool HasLabel() override { return m_labelSet; }
    // The language's text when the label is one of its keys, else the label.
    _bstr_t GetLabel() override;
    bool HasName() override { return m_nameSet; }
    _bstr_t GetName() override;

    void SetStatus(IDTMStatus* status) { m_status = status; }
    void SetAvailability(FunctionAvailability availability) { m_availability = availability; }
    void SetLabel(const _bstr_t& label);
    // The DTM is in CommunicationSet, GoingOffline, Online or GoingOnline.
    bool IsOnline();
    bool IsOffline() { return !IsOnline(); }

protected:
    LONG m_id;
    // Empty: every phase.
    std::list<LONG> m_phases;
    bool m_checked;
    bool m_visible;
    bool m_enabled;
    IDTMStatus* m_status;
    FunctionAvailability m_availability;
    _bstr_t m_label;
    bool m_labelSet;
    _bstr_t m_name;
    bool m_nameSet;
};

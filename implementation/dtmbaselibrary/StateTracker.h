// The observers of the DTM state, by trigger id. Triggers are added and
// removed only while the DTM initialises and terminates, never from inside
// an observer: the announcement walks the live map.
#pragma once

#include "DTMTypes.h"
#include "Trigger.h"

#include "platform/com/bstr.h"

#include <map>
#include <memory>

class IStateObserver;

class CStateTracker {
public:
    explicit CStateTracker(EDTMState initialState);
    virtual ~CStateTracker();
    CStateTracker(const CStateTracker&) = delete;
    CStateTracker& operator=(const CStateTracker&) = delete;

    // A new id (ids grow with each registration, process-wide); an observer
    // may be registered for several states.
    DWORD AddTrigger(EDTMState targetState, IStateObserver* observer);
    // An unknown id is ignored; the observer is not touched.
    void RemoveTrigger(DWORD id);
    void RemoveAllTriggers();

    // Called by the state machine, one change at a time: every trigger of
    // newState, in id order, hears (oldState, newState, reason); an observer
    // that throws is logged and the walk goes on.
    void NotifyTransition(EDTMState oldState, EDTMState newState, const _bstr_t& reason);

    EDTMState GetLastAnnouncedState() const { return m_lastAnnounced; }

private:
    EDTMState m_lastAnnounced;
    std::map<DWORD, std::unique_ptr<CTrigger>> m_triggers;
};

/*
 * Maps ids to triggers and announces each state change to the observers registered for the new
 * state. Ids come from the generator, and the map owns the triggers but not their observers.
 */
#include "StateTracker.h"

#include "BaseException.h"
#include "ExceptionLogging.h"
#include "IdGenerator.h"
#include "IStateObserver.h"

CStateTracker::CStateTracker(EDTMState initialState) : m_lastAnnounced(initialState) {}

CStateTracker::~CStateTracker() { RemoveAllTriggers(); }

DWORD CStateTracker::AddTrigger(EDTMState targetState, IStateObserver* observer)
{
    auto trigger = std::make_unique<CTrigger>(targetState, observer);
    DWORD id = CIdGenerator().GetId();
    m_triggers.emplace(id, std::move(trigger));
    return id;
}

void CStateTracker::RemoveTrigger(DWORD id) { m_triggers.erase(id); }

void CStateTracker::RemoveAllTriggers() { m_triggers.clear(); }

void CStateTracker::NotifyTransition(EDTMState oldState, EDTMState newState, const _bstr_t& reason)
{
    for (auto& [id, trigger] : m_triggers) {
        IStateObserver* observer = trigger->GetObserver();
        // A trigger registered with a null observer stays in the map and is passed over here.
        if (trigger->GetTargetState() != newState || !observer)
            continue;
        try {
            observer->OnStateChanged(oldState, newState, reason);
        } catch (...) {
            LogCaughtException(_bstr_t(), FormatLocation(L"", L"StateTracker.cpp", __LINE__));
        }
    }
    // Set after the walk, so an observer that asks during its callback still gets the previously
    // announced state.
    m_lastAnnounced = newState;
}

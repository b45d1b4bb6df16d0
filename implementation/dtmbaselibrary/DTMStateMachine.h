// The DTM's lifecycle state, the transition table that says which changes
// are legal, the table of incoming calls that are legal in each state, and
// the names of states and conditions. Every change is announced to the
// observers that the state tracker holds.
#pragma once

#include "CriticalSection.h"
#include "DTMTypes.h"
#include "LogicalThreadLock.h"
#include "StateTracker.h"

#include "platform/com/bstr.h"

#include <atomic>
#include <memory>

class CDTMStateMachine {
public:
    CDTMStateMachine();
    virtual ~CDTMStateMachine();
    CDTMStateMachine(const CDTMStateMachine&) = delete;
    CDTMStateMachine& operator=(const CDTMStateMachine&) = delete;

    // Refuses a change that the transition table does not allow (unless
    // force is set) and any number that is no state with CBaseException 518
    // "<current> -> <new>". A real change is announced to the tracker after
    // the state lock is released; announcements run one at a time, in the
    // order of the changes, each with the state it replaced.
    void SetState(EDTMState newState, bool force, const _bstr_t& reason);
    EDTMState GetState();
    // Table lookups against the current state; numbers outside the tables
    // are refused.
    bool IsTransitionAllowed(LONG newState);
    bool IsConditionAllowed(LONG condition);
    // Owned by the state machine.
    CStateTracker* GetStateTracker();

    // "? Unknown Condition ?" for a number outside the table.
    _bstr_t GetConditionName(LONG condition);
    // "?Unknown State?" for a number outside the table.
    static _bstr_t GetStateName(LONG state);
    // GoingOffline, Online, GoingOnline and CommunicationSet.
    static bool IsCommunicationState(LONG state);

private:
    std::atomic<LONG> m_state;
    Threading::CCriticalSection m_guard;
    // Keeps the announcements in the order of the changes. Re-entrant for
    // the announcing call chain, so an observer may change the state again.
    Threading::CLogicalThreadLock m_announcing;
    std::unique_ptr<CStateTracker> m_tracker;
};

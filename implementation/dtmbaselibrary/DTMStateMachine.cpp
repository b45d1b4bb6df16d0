/*
 * Decides by table lookup whether the DTM may change its state and whether an incoming call is
 * legal in the present state. Both tables are flat arrays with twelve columns, indexed as row *
 * kDTMStateCount + column, so the enum numbers are the positions. SetState checks and stores the
 * new state under m_guard, then tells the tracker while it holds just m_announcing. The lookups
 * read the same atomic state without taking a lock.
 */
#include "DTMStateMachine.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "ScopedLock.h"

namespace {

constexpr WORD kInvalidStateTransition = 518;

// Indexed by EDTMState, so the order must follow the enum. A state added to the count without a
// name here would leave a null pointer at the end, which still compiles.
const wchar_t* const kStateNames[kDTMStateCount] = {
    L"Up", L"NewCreated", L"NewEnabled", L"ExistingCreated", L"Running", L"Configured",
    L"GoingOffline", L"Online", L"GoingOnline", L"Destroyed", L"CommunicationSet", L"Zombie",
};

// Indexed by EIncomingCondition. The rows of kAllowedConditions follow the same order, so an entry
// inserted in the middle shifts the meaning of all later ones unless enum, names and rows move
// together.
const wchar_t* const kConditionNames[kIncomingConditionCount] = {
    L"IPersistXXX::InitNew",
    L"IPersistXXX::Load",
    L"IPersistXXX::Save",
    L"IDtm::Environment",
    L"IDtm::InitNew",
    L"IDtm::Config",
    L"IDtm::SetCommunication",
    L"IDtm::ReleaseCommunication",
    L"IDtm::PreparedToDelete",
    L"IDtm::PrepareToRelease",
    L"IDtm::SetLanguage",
    L"IDtm::InvokeFunctionRequest",
    L"IDtm::PrepareToReleaseCommunication",
    L"IDtm::PrivateDialogEnabled",
    L"IDtm::GetFunctions",
    L"IDtmActiveXInformation",
    L"IDtmApplication",
    L"IDtmChannel",
    L"IDtmDocumentation",
    L"IDtmDiagnosis",
    L"IDtmInformation",
    L"IDtmImportExport",
    L"IDtmOnlineDiagnosis",
    L"IDtmOnlineParameter",
    L"IDtmParameter",
    L"IFdtCommunicationEvents",
    L"IFdtEvents",
    L"IFdtChannel",
    L"IFdtChannelActiveXInformation",
    L"IFdtChannelSubTopology::OnAddChild",
    L"IFdtChannelSubTopology::OnRemoveChild",
    L"IFdtChannelSubTopology::ScanRequest",
    L"IFdtChannelSubTopology::ValidateAddChild",
    L"IFdtChannelSubTopology::ValidateRemoveChild",
    L"IFdtCommunication::Abort",
    L"IFdtCommunication::ConnectRequest",
    L"IFdtCommunication::DisconnectRequest",
    L"IFdtCommunication::TransactionRequest",
    L"IFdtCommunication::GetSupportedProtocols",
    L"IFdtCommunication::SequenceBegin",
    L"IFdtCommunication::SequenceStart",
    L"IFdtCommunication::SequenceEnd",
    L"IFdtFunctionBlockData",
    L"IDtm2::Environment2",
    L"IDtm2::SetSystemGuiLabel",
    L"IDtmInformation2",
    L"IDtmHardwareIdentification",
    L"IFdtCommunicationEvents2",
    L"IFdtChannelSubTopology2::SetChildrenAddresses",
    L"IFdtChannelScan::ScanRequest",
    L"IFdtChannelScan::CancelAction",
    L"IDtmSingleInstanceDataAccess::GetItemList",
    L"IDtmSingleInstanceDataAccess::Read",
    L"IDtmSingleInstanceDataAccess::Write",
    L"IDtmSingleDeviceDataAccess::CancelRequest",
    L"IDtmSingleDeviceDataAccess::ItemListRequest",
    L"IDtmSingleDeviceDataAccess::ReadRequest",
    L"IDtmSingleDeviceDataAccess::WriteRequest",
};

// Row: current state, column: new state; 1 = allowed.
const BYTE kTransitions[kDTMStateCount * kDTMStateCount] = {
    /*  0 */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  1 */ 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  2 */ 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1,
    /*  3 */ 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    /*  4 */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /*  5 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
    /*  6 */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0,
    /*  7 */ 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0,
    /*  8 */ 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0,
    /*  9 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /* 10 */ 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0,
    /* 11 */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Row: incoming condition, column: current state; 1 = allowed.
const BYTE kAllowedConditions[kIncomingConditionCount * kDTMStateCount] = {
    /*  0 */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /*  1 */ 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    /*  2 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /*  3 */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  4 */ 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /*  5 */ 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    /*  6 */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /*  7 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
    /*  8 */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /*  9 */ 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0,
    /* 10 */ 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0,
    /* 11 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 12 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 13 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 14 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 15 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 16 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 17 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 18 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 19 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 20 */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 21 */ 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
    /* 22 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 23 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 24 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 25 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 26 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 27 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 28 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 29 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 30 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 31 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 32 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 33 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 34 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 35 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 36 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 37 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 38 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 39 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 40 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 41 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 42 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 43 */ 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 44 */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 45 */ 0, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 46 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 47 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 48 */ 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 1, 0,
    /* 49 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 50 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 51 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 52 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 53 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 54 */ 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0,
    /* 55 */ 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0,
    /* 56 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
    /* 57 */ 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0,
};

// Guards the table and name indexes: 0 to 11 pass, while -1 and 12 would reach outside the arrays.
bool IsState(LONG state) { return state >= 0 && state < kDTMStateCount; }

} // namespace

// The tracker starts from the same state as the machine, so the first announced change has a
// matching predecessor.
CDTMStateMachine::CDTMStateMachine() : m_state(DTM_STATE_UP), m_tracker(std::make_unique<CStateTracker>(DTM_STATE_UP)) {}

CDTMStateMachine::~CDTMStateMachine() = default;

void CDTMStateMachine::SetState(EDTMState newState, bool force, const _bstr_t& reason)
{
    // Taken before m_guard and held until the tracker has been told. If it were taken after the
    // state is stored, two threads could change the state in one order and announce it in the
    // other.
    Threading::CScopedLock announcing(&m_announcing);
    EDTMState oldState;
    {
        CAutoLock lock(m_guard);
        LONG current = m_state.load();
        // The range check comes first and holds even with force, because the number is used as an
        // index. Configured (5) to CommunicationSet (10) looks up 5 * 12 + 10 = 70, which is 1;
        // Running (4) to CommunicationSet looks up 58, which is 0, and throws. Going from Up to
        // number 12 is reported as "Up -> ?Unknown State?".
        if (!IsState(newState) || (!force && kTransitions[current * kDTMStateCount + newState] == 0))
            throw CBaseException(ZEL_LOCATION(), kInvalidStateTransition,
                                 GetStateName(current) + L" -> " + GetStateName(newState));
        // The diagonal of the table is zero, so an unforced change to the present state has
        // already thrown above. This return serves forced calls, which then announce nothing.
        if (newState == current)
            return;
        oldState = static_cast<EDTMState>(current);
        m_state = newState;
    }
    // m_guard is free by now, so an observer can call GetState or SetState, even when it waits for
    // another thread that asks for the state.
    if (m_tracker)
        m_tracker->NotifyTransition(oldState, newState, reason);
}

EDTMState CDTMStateMachine::GetState()
{
    CAutoLock lock(m_guard);
    return static_cast<EDTMState>(m_state.load());
}

// Answers for the state at the moment of the call. SetState repeats the lookup under its lock, so
// a caller must still expect error 518 after a true. The present state itself yields false.
bool CDTMStateMachine::IsTransitionAllowed(LONG newState)
{
    return IsState(newState) && kTransitions[m_state.load() * kDTMStateCount + newState] != 0;
}

// The condition selects the row and the present state the column. IDtm::SetCommunication (6) in
// Configured (5) reads entry 77, which is 1; in Running (4) it reads entry 76, which is 0.
bool CDTMStateMachine::IsConditionAllowed(LONG condition)
{
    return condition >= 0 && condition < kIncomingConditionCount && kAllowedConditions[condition * kDTMStateCount + m_state.load()] != 0;
}

CStateTracker* CDTMStateMachine::GetStateTracker() { return m_tracker.get(); }

_bstr_t CDTMStateMachine::GetConditionName(LONG condition)
{
    if (condition < 0 || condition >= kIncomingConditionCount)
        return L"? Unknown Condition ?";
    return kConditionNames[condition];
}

// Takes any number, since SetState also names refused states with it while building its error
// text.
_bstr_t CDTMStateMachine::GetStateName(LONG state) { return IsState(state) ? kStateNames[state] : L"?Unknown State?"; }

// The four numbers are 6, 7, 8 and 10. Destroyed is 9, so a comparison against a range would
// wrongly include it.
bool CDTMStateMachine::IsCommunicationState(LONG state)
{
    return state == DTM_STATE_GOING_OFFLINE || state == DTM_STATE_ONLINE || state == DTM_STATE_GOING_ONLINE ||
           state == DTM_STATE_COMMUNICATION_SET;
}

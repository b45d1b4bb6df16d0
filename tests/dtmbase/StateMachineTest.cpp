/*
 * Checks the DTM state machine, the FDT version extenders and the state tracker against the
 * documented tables. The table tests walk through the combinations of states and conditions,
 * asking the lookup functions and, for transitions, SetState as well. The tracker tests register
 * observers for a target state, change the state and compare what the observers wrote into a
 * shared list of calls. MachineIn forces a machine into its starting state, and Caught turns an
 * expected refusal into a value whose code and texts can be checked.
 */
#include "DtmTestSupport.h"

#include "BaseException.h"
#include "ConditionRefusal.h"
#include "DTMStateMachine.h"
#include "FdtVersionExtender_1_2_1.h"
#include "IStateObserver.h"

#include "platform/kernel/kernel.h"

#include <atomic>
#include <thread>

using dtmtest::DocumentedTables;

namespace {

// One notification as an observer received it.
struct Call {
    EDTMState oldState;
    EDTMState newState;
    std::wstring reason;
    // Tells recorders apart when several write into the same list.
    int observer;
};

// Appends to a list owned by the test. Recorders sharing one list make the order between observers
// visible, and the list must outlive them.
class Recorder : public IStateObserver {
public:
    Recorder(std::vector<Call>& calls, int id) : m_calls(calls), m_id(id) {}
    void OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t& reason) override
    {
        m_calls.push_back({oldState, newState, reason.str(), m_id});
    }

private:
    std::vector<Call>& m_calls;
    int m_id;
};

// Fails with a standard exception, to show that the observers registered after it are still
// called.
class Thrower : public IStateObserver {
public:
    void OnStateChanged(EDTMState, EDTMState, const _bstr_t&) override { throw std::runtime_error("observer broke"); }
};

// A state machine put into the given state without the table's say.
std::unique_ptr<CDTMStateMachine> MachineIn(LONG state)
{
    auto machine = std::make_unique<CDTMStateMachine>();
    // A new machine is already in Up, so only other states are forced. The true argument is what
    // gets past the transition table.
    if (state != DTM_STATE_UP)
        machine->SetState(static_cast<EDTMState>(state), true, L"");
    return machine;
}

// Runs f and returns a copy of the CBaseException it throws. Without an exception the test is
// marked as failed and a default one comes back, so the caller's checks still run. Exceptions of
// other types pass through.
CBaseException Caught(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CBaseException& e) {
        return e;
    }
    ADD_FAILURE() << "no CBaseException";
    return CBaseException();
}

} // namespace

TEST(StateMachineTables, NamesMatchTheDocumentedTables)
{
    const auto& t = DocumentedTables();
    // The sizes are checked first because the loops below run over the documented tables; a table
    // that came out short would otherwise pass unnoticed.
    ASSERT_EQ(t.stateNames.size(), 12u);
    ASSERT_EQ(t.incoming.size(), 58u);
    ASSERT_EQ(t.outgoing.size(), 30u);
    CDTMStateMachine machine;
    dtmtest::FakeStatus status;
    CFdtVersionExtender_1_2_1 extender(&status);
    for (auto& [no, name] : t.stateNames)
        EXPECT_EQ(CDTMStateMachine::GetStateName(no).str(), name) << "state " << no;
    for (auto& [no, c] : t.incoming)
        EXPECT_EQ(machine.GetConditionName(no).str(), c.name) << "incoming " << no;
    for (auto& [no, c] : t.outgoing)
        EXPECT_EQ(extender.GetOutgoingConditionName(no).str(), c.name) << "outgoing " << no;
}

// Every cell of the transition table, both through the lookup and through
// SetState itself.
TEST(StateMachineTables, TransitionTableCellByCell)
{
    const auto& t = DocumentedTables();
    for (int from = 0; from < 12; ++from) {
        for (int to = 0; to < 12; ++to) {
            bool expected = t.transitions.at(from).count(to) > 0;
            // A fresh machine for each of the 144 pairs, since an allowed SetState moves the
            // machine away from the state under test.
            auto machine = MachineIn(from);
            EXPECT_EQ(machine->IsTransitionAllowed(to), expected) << from << " -> " << to;
            // Stays true unless SetState refuses. A refusal must carry code 518 and leave the
            // state as it was, and its outcome must agree with the lookup above.
            bool done = true;
            try {
                machine->SetState(static_cast<EDTMState>(to), false, L"");
            } catch (const CBaseException& e) {
                done = false;
                EXPECT_EQ(e.GetErrorCode(), 518);
                EXPECT_EQ(machine->GetState(), from);
            }
            EXPECT_EQ(done, expected) << from << " -> " << to;
            if (done) {
                EXPECT_EQ(machine->GetState(), to);
            }
        }
    }
}

TEST(StateMachineTables, IncomingConditionsCellByCell)
{
    const auto& t = DocumentedTables();
    for (int state = 0; state < 12; ++state) {
        // One machine serves for the whole row of conditions, which relies on the question itself
        // not changing the state.
        auto machine = MachineIn(state);
        for (auto& [no, c] : t.incoming)
            EXPECT_EQ(machine->IsConditionAllowed(no), c.allowedStates.count(state) > 0) << c.name.c_str() << " in state " << state;
    }
}

TEST(StateMachineTables, OutgoingConditionsCellByCellUnderFdt121Only)
{
    const auto& t = DocumentedTables();
    dtmtest::FakeStatus status;
    // Both extenders look at the same status object, so setting status.state once per round moves
    // them together.
    CFdtVersionExtender_1_2 fdt12(&status);
    CFdtVersionExtender_1_2_1 fdt121(&status);
    EXPECT_EQ(fdt12.GetFdtVersion(), 0);
    EXPECT_EQ(fdt121.GetFdtVersion(), 1);
    for (int state = 0; state < 12; ++state) {
        status.state = static_cast<EDTMState>(state);
        for (auto& [no, c] : t.outgoing) {
            EXPECT_EQ(fdt121.IsOutgoingConditionAllowed(no), c.allowedStates.count(state) > 0) << c.name.c_str() << " in state " << state;
            // The 1.2 extender lets the documented conditions through in every state; the state
            // rules apply under 1.2.1.
            EXPECT_TRUE(fdt12.IsOutgoingConditionAllowed(no)) << c.name.c_str() << " in state " << state;
        }
    }
}

TEST(StateMachine, RefusedTransitionKeepsStateAndNotifiesNobody)
{
    CDTMStateMachine machine;
    std::vector<Call> calls;
    Recorder recorder(calls, 1);
    // The trigger sits on the refused target state, where it would fire if the change went
    // through.
    machine.GetStateTracker()->AddTrigger(DTM_STATE_RUNNING, &recorder);
    CBaseException e = Caught([&] { machine.SetState(DTM_STATE_RUNNING, false, L""); });
    EXPECT_EQ(e.GetErrorCode(), 518);
    // The message is built from the names of the old and the new state, while the description is a
    // fixed text.
    EXPECT_EQ(e.GetMessage(), _bstr_t(L"Up -> Running"));
    EXPECT_EQ(e.GetDescription(), _bstr_t(L"Invalid state transition"));
    EXPECT_EQ(machine.GetState(), DTM_STATE_UP);
    EXPECT_TRUE(calls.empty());

    auto configured = MachineIn(DTM_STATE_CONFIGURED);
    // Staying in the same state is a transition like others: unless it is forced, the table
    // decides, and Configured to Configured is not in it.
    EXPECT_EQ(Caught([&] { configured->SetState(DTM_STATE_CONFIGURED, false, L""); }).GetMessage(), _bstr_t(L"Configured -> Configured"));
}

TEST(StateMachine, ConditionRefusalText)
{
    auto machine = MachineIn(DTM_STATE_CONFIGURED);
    // Confirms that the condition really is refused in this state, so the text below belongs to a
    // genuine case.
    ASSERT_FALSE(machine->IsConditionAllowed(IN_IDtm_Config));
    CBaseException e = Caught([&] {
        ThrowConditionRefusal(L"here", machine->GetConditionName(IN_IDtm_Config), machine->GetState());
    });
    EXPECT_EQ(e.GetErrorCode(), 525);
    // The message joins the condition name and the state name in brackets; outgoing conditions
    // below follow the same pattern.
    EXPECT_EQ(e.GetMessage(), _bstr_t(L"IDtm::Config [State:Configured]"));
    EXPECT_EQ(e.GetDescription(), _bstr_t(L"Operation rejected by the state machine"));

    dtmtest::FakeStatus status;
    status.state = DTM_STATE_CONFIGURED;
    CFdtVersionExtender_1_2_1 extender(&status);
    ASSERT_FALSE(extender.IsOutgoingConditionAllowed(OUT_IDtmEvents_OnOnlineStateChanged));
    e = Caught([&] {
        ThrowConditionRefusal(L"here", extender.GetOutgoingConditionName(OUT_IDtmEvents_OnOnlineStateChanged), status.GetState());
    });
    EXPECT_EQ(e.GetMessage(), _bstr_t(L"IDtmEvents::OnOnlineStateChanged [State:Configured]"));
}

TEST(StateMachine, NumbersOutsideTheTablesAreRefused)
{
    auto machine = MachineIn(DTM_STATE_ZOMBIE);
    // Valid states are 0 to 11, so 12 is the first number past the end. The largest LONG would
    // expose a table index that overflows.
    for (LONG bad : {-1L, 12L, 0x7FFFFFFFL})
        EXPECT_FALSE(machine->IsTransitionAllowed(bad)) << bad;
    // The 58 incoming conditions are numbered 0 to 57.
    for (LONG bad : {-1L, 58L})
        EXPECT_FALSE(machine->IsConditionAllowed(bad)) << bad;
    // Forcing skips the transition table but not the range check. The machine stays in Zombie, and
    // the message uses the placeholder name for 12.
    CBaseException e = Caught([&] { machine->SetState(static_cast<EDTMState>(12), true, L""); });
    EXPECT_EQ(e.GetErrorCode(), 518);
    EXPECT_EQ(e.GetMessage(), _bstr_t(L"Zombie -> ?Unknown State?"));
    EXPECT_EQ(machine->GetState(), DTM_STATE_ZOMBIE);

    EXPECT_EQ(CDTMStateMachine::GetStateName(12), _bstr_t(L"?Unknown State?"));
    EXPECT_EQ(CDTMStateMachine::GetStateName(-1), _bstr_t(L"?Unknown State?"));
    EXPECT_EQ(machine->GetConditionName(58), _bstr_t(L"? Unknown Condition ?"));

    dtmtest::FakeStatus status;
    status.state = DTM_STATE_ONLINE;
    CFdtVersionExtender_1_2 fdt12(&status);
    CFdtVersionExtender_1_2_1 fdt121(&status);
    // The 30 outgoing conditions are numbered 0 to 29. Even the 1.2 extender, which lets known
    // ones through, refuses numbers outside.
    for (LONG bad : {-1L, 30L}) {
        EXPECT_FALSE(fdt12.IsOutgoingConditionAllowed(bad)) << bad;
        EXPECT_FALSE(fdt121.IsOutgoingConditionAllowed(bad)) << bad;
        EXPECT_EQ(fdt121.GetOutgoingConditionName(bad), _bstr_t(L"? Unknown Condition ?"));
    }
    // Here the condition is valid and the state is not, so the state number needs its own range
    // check.
    status.state = static_cast<EDTMState>(40);
    EXPECT_FALSE(fdt121.IsOutgoingConditionAllowed(OUT_IFdtDialog));
}

TEST(StateMachine, CommunicationStates)
{
    // Runs one number past each end of the state range. The communication states are not one
    // block: 9 lies between 8 and 10 and is not among them.
    for (LONG state = -1; state <= 12; ++state)
        EXPECT_EQ(CDTMStateMachine::IsCommunicationState(state), state == 6 || state == 7 || state == 8 || state == 10) << state;
}

TEST(StateTracker, TriggersOfTheNewStateInRegistrationOrder)
{
    auto machine = MachineIn(DTM_STATE_CONFIGURED);
    CStateTracker* tracker = machine->GetStateTracker();
    std::vector<Call> calls;
    Recorder first(calls, 1), second(calls, 2), configured(calls, 3);
    Thrower thrower;
    dtmtest::RecordingLogger log;
    tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, &thrower);
    tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, &first);
    tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, nullptr);
    // AddTrigger returns the number by which RemoveTrigger finds this registration again.
    DWORD removed = tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, &configured);
    tracker->AddTrigger(DTM_STATE_COMMUNICATION_SET, &second);
    // Registered for the state being left. Triggers follow the new state, so this one stays
    // silent.
    tracker->AddTrigger(DTM_STATE_CONFIGURED, &configured);
    tracker->RemoveTrigger(removed);
    // Removing a number twice, or one that was not handed out, must do no harm to the remaining
    // triggers.
    tracker->RemoveTrigger(removed);
    tracker->RemoveTrigger(0xFFFFFFF0u);

    machine->SetState(DTM_STATE_COMMUNICATION_SET, false, L"<why/>");
    // Five triggers were set on the new state. The removed one is gone, the null one is passed
    // over and the thrower records nothing, which leaves first and second.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].observer, 1);
    EXPECT_EQ(calls[1].observer, 2);
    EXPECT_EQ(calls[0].oldState, DTM_STATE_CONFIGURED);
    EXPECT_EQ(calls[0].newState, DTM_STATE_COMMUNICATION_SET);
    EXPECT_EQ(calls[0].reason, L"<why/>");
    // The exception is logged once and does not reach the caller of SetState. The null trigger
    // adds no error of its own.
    auto errors = log.AtLevel(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, L"C++ Exception");
    EXPECT_EQ(errors[0].details, L"observer broke");
    EXPECT_EQ(tracker->GetLastAnnouncedState(), DTM_STATE_COMMUNICATION_SET);

    // Forced onto the current state: nothing happens, nobody hears of it.
    calls.clear();
    machine->SetState(DTM_STATE_COMMUNICATION_SET, true, L"");
    EXPECT_TRUE(calls.empty());
}

// Observers hear the changes one at a time, in the order they were made, each
// with the state it replaced, while two threads change the state.
TEST(StateTracker, ConcurrentChangesAreAnnouncedInOrderWithTheirOldState)
{
    auto machine = MachineIn(DTM_STATE_CONFIGURED);
    std::mutex guard;
    std::vector<Call> calls;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    class Checker : public IStateObserver {
    public:
        Checker(std::mutex& g, std::vector<Call>& c, std::atomic<int>& in, std::atomic<bool>& o) : g(g), c(c), in(in), o(o) {}
        void OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t&) override
        {
            // Counts the notifications running at this moment. A value above 1 means that two
            // threads are inside the observer together.
            if (++in > 1)
                o = true;
            // Giving up the processor here widens the window in which an overlap could show.
            std::this_thread::yield();
            {
                // Protects the list in case notifications do overlap, so that the test reports the
                // overlap instead of corrupting the list.
                std::lock_guard<std::mutex> lock(g);
                c.push_back({oldState, newState, L"", 0});
            }
            --in;
        }
        std::mutex& g;
        std::vector<Call>& c;
        std::atomic<int>& in;
        std::atomic<bool>& o;
    } checker(guard, calls, inside, overlapped);
    machine->GetStateTracker()->AddTrigger(DTM_STATE_CONFIGURED, &checker);
    machine->GetStateTracker()->AddTrigger(DTM_STATE_COMMUNICATION_SET, &checker);

    auto toggle = [&](EDTMState target) {
        for (int i = 0; i < 2000; ++i) {
            // With two threads taking turns at random, many steps are not in the table, such as
            // Configured to Configured. Those refusals are expected and ignored.
            try {
                machine->SetState(target, false, L"");
            } catch (const CBaseException&) {
            }
        }
    };
    std::thread a(toggle, DTM_STATE_COMMUNICATION_SET);
    std::thread b(toggle, DTM_STATE_CONFIGURED);
    a.join();
    b.join();

    EXPECT_FALSE(overlapped.load());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().oldState, DTM_STATE_CONFIGURED);
    // The entries must form a chain. After Configured to CommunicationSet, the next entry has to
    // start from CommunicationSet; a lost, swapped or stale announcement breaks a link.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ASSERT_NE(calls[i].oldState, calls[i].newState) << i;
        if (i > 0) {
            ASSERT_EQ(calls[i].oldState, calls[i - 1].newState) << i;
        }
    }
    EXPECT_EQ(calls.back().newState, machine->GetState());
}

// An observer may change the state again from inside its notification.
TEST(StateTracker, ObserverMayChangeTheStateAgain)
{
    auto machine = MachineIn(DTM_STATE_CONFIGURED);
    std::vector<Call> calls;
    Recorder recorder(calls, 1);
    class Bouncer : public IStateObserver {
    public:
        explicit Bouncer(CDTMStateMachine& m) : m(m) {}
        // Calls SetState while the outer SetState is still delivering its notification, so the
        // machine must not wait here for that delivery to end.
        void OnStateChanged(EDTMState, EDTMState, const _bstr_t&) override { m.SetState(DTM_STATE_GOING_ONLINE, false, L""); }
        CDTMStateMachine& m;
    } bouncer(*machine);
    machine->GetStateTracker()->AddTrigger(DTM_STATE_COMMUNICATION_SET, &bouncer);
    machine->GetStateTracker()->AddTrigger(DTM_STATE_GOING_ONLINE, &recorder);
    machine->SetState(DTM_STATE_COMMUNICATION_SET, false, L"");
    ASSERT_EQ(calls.size(), 1u);
    // The nested change starts from CommunicationSet, not from Configured where the outer call
    // began.
    EXPECT_EQ(calls[0].oldState, DTM_STATE_COMMUNICATION_SET);
    EXPECT_EQ(machine->GetState(), DTM_STATE_GOING_ONLINE);
}

// The device core's command worker as the data logger's timer uses it: a
// tick queues a trace sample only while no other command waits, so samples
// never pile up behind a slow sensor.
#include "CommandQueue.h"
#include "DTMCoreImpl.h"
#include "ModbusCommand.h"
#include "PredicateBase.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Holds the worker until the test lets it go.
class HoldingCommand : public CommandBase {
public:
    HoldingCommand(std::promise<void>& started, std::shared_future<void> release) : m_started(started), m_release(std::move(release)) {}
    void Execute(CDTMCoreImpl&) override
    {
        m_started.set_value();
        m_release.wait();
    }

private:
    std::promise<void>& m_started;
    std::shared_future<void> m_release;
};

class IsSample : public Threading::CPredicateBase<CommandBase> {
public:
    bool operator()(CommandBase* item) override { return dynamic_cast<DataLoggingCommand*>(item) != nullptr; }
};

class IsHolding : public Threading::CPredicateBase<CommandBase> {
public:
    bool operator()(CommandBase* item) override { return dynamic_cast<HoldingCommand*>(item) != nullptr; }
};

} // namespace

TEST(DeviceCoreWorker, ATimerTickQueuesASampleOnlyWhenNothingWaits)
{
    CDTMCoreImpl core;
    CCommandQueue& queue = core.GetCommandQueue();
    queue.Start(&core, &CDTMCoreImpl::ExecuteCommand);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    queue.Post(new HoldingCommand(started, released));
    started.get_future().wait();

    // The worker is busy but nothing waits: one sample is queued.
    core.OnDataLoggerTimer();
    EXPECT_EQ(queue.GetCount(), 1u);
    // A sample waits: the next ticks are dropped.
    core.OnDataLoggerTimer();
    core.OnDataLoggerTimer();
    EXPECT_EQ(queue.GetCount(), 1u);
    // Another command waits: no sample joins it.
    IsSample samples;
    EXPECT_EQ(queue.RemoveIf(samples), 1);
    std::promise<void> unused;
    queue.Post(new HoldingCommand(unused, released));
    core.OnDataLoggerTimer();
    EXPECT_EQ(queue.GetCount(), 1u);
    IsHolding holding;
    EXPECT_EQ(queue.RemoveIf(holding), 1);

    release.set_value();
    queue.Stop(false);
}

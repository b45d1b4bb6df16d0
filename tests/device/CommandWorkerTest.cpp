// The device core's command worker as the data logger's timer uses it: a
// tick queues a trace sample only while no other command waits, so samples
// never pile up behind a slow sensor.
#include "CommandQueue.h"
#include "DTMCoreImpl.h"
#include "ModbusCommand.h"
#include "PredicateBase.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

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

// A bare device core whose worker is held by a command until the test
// lets it go.
class DeviceCoreWorker : public testing::Test {
protected:
    void SetUp() override
    {
        queue.Start(&core, &CDTMCoreImpl::ExecuteCommand);
        queue.Post(new HoldingCommand(started, released));
        started.get_future().wait();
    }
    // A test that ends early lets the worker go too, so the core can stop it.
    void TearDown() override { Release(); }
    void Release()
    {
        if (!m_released) {
            m_released = true;
            release.set_value();
        }
    }

    CDTMCoreImpl core;
    CCommandQueue& queue = core.GetCommandQueue();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool m_released = false;
};

TEST_F(DeviceCoreWorker, ATimerTickQueuesASampleOnlyWhenNothingWaits)
{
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

    Release();
    queue.Stop(false);
}

namespace {

class IsDisconnect : public Threading::CPredicateBase<CommandBase> {
public:
    bool operator()(CommandBase* item) override { return dynamic_cast<DisconnectCommand*>(item) != nullptr; }
};

// Tells whether the queue took it: a queue that is stopping deletes what it
// is given at once.
class Probe : public CommandBase {
public:
    explicit Probe(bool& refused) : m_refused(refused) {}
    ~Probe() override
    {
        if (!m_executed)
            m_refused = true;
    }
    void Execute(CDTMCoreImpl&) override { m_executed = true; }

private:
    bool& m_refused;
    bool m_executed = false;
};

} // namespace

// A serial sensor's DTM connects around each page action, so going offline
// posts no disconnect (the Bluetooth DTM alone keeps its connection open
// while online and posts one).
TEST_F(DeviceCoreWorker, ASerialDtmGoingOfflinePostsNoDisconnect)
{
    ASSERT_EQ(core.GetDeviceTypeIndex(), 0);
    // The worker is held, so whatever the going offline posts stays queued.
    bool completesLater = false;
    ASSERT_TRUE(core.CallbackShutdown(completesLater));
    // The queue refuses new commands once the shutdown has posted what it
    // posts and waits for the worker to run it.
    bool refused = false;
    while (!refused) {
        queue.Post(new Probe(refused));
        std::this_thread::yield();
    }
    IsDisconnect disconnects;
    EXPECT_EQ(queue.RemoveIf(disconnects), 0);
    Release();
    EXPECT_TRUE(core.WaitForShutdown(60000));
}

/*
 * Tests the worker queue, which hands pushed items to a member function of an owner on a worker
 * thread, together with the thread runner. A Job tells the handler whether to sleep, wait or throw
 * and notes its own deletion, while Owner notes the ids and threads it saw. These records have no
 * lock, so the tests compare them when the worker is stopped or cannot touch them. RecordingLogger
 * stands in for the global logger as long as it lives. Tests on the fixture use a virtual clock;
 * the failed wait is tested in real time.
 */
#include "TestThreads.h"
#include "WorkerQueue.h"

#include "BaseException.h"
#include "Logger.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using Threading::CPredicateBase;
using Threading::CWorkerQueue;

namespace {

struct Job {
    enum class Fails { No, StdException, BaseException, Other };

    explicit Job(int id, std::vector<int>* deleted = nullptr) : id(id), deleted(deleted) {}
    virtual ~Job()
    {
        if (deleted)
            deleted->push_back(id);
    }

    int id;
    // The destructor adds the id on whichever thread deletes the job, so the order of ids shows
    // when each one was freed.
    std::vector<int>* deleted;
    DWORD sleepMs = 0;
    HANDLE started = nullptr; // set when the handler begins (optional)
    HANDLE gate = nullptr;    // the handler waits for it (optional)
    Fails fails = Fails::No;
};

// The owner: records what its handler saw, on which thread.
struct Owner {
    std::vector<int> handled; // written on the worker only
    std::vector<DWORD> threads;
    // Resets itself after one wait, so several items handled before a wait leave a single signal.
    HANDLE each = CreateEventW(nullptr, FALSE, FALSE, nullptr); // set after every item
    ~Owner() { CloseHandle(each); }

    HRESULT Handle(Job* job)
    {
        if (job->started)
            SetEvent(job->started);
        if (job->gate)
            WaitForSingleObject(job->gate, INFINITE);
        if (job->sleepMs)
            Sleep(job->sleepMs);
        threads.push_back(GetCurrentThreadId());
        // Recorded before anything is thrown, so failing jobs appear in the list as well.
        handled.push_back(job->id);
        SetEvent(each);
        switch (job->fails) {
        case Job::Fails::StdException:
            throw std::runtime_error("handler broke");
        case Job::Fails::BaseException:
            throw CBaseException(FormatLocation(L"Owner::Handle", L"WorkerQueueTest.cpp", 1), 530, L"item refused");
        case Job::Fails::Other:
            throw 7;
        case Job::Fails::No:
            break;
        }
        return S_OK;
    }
    // The -1 would betray a second Start that replaced the handler.
    void Other(Job*) { handled.push_back(-1); }
};

using Queue = CWorkerQueue<Owner, Job>;

class RecordingLogger : public CLogger {
public:
    // Installs itself at once and the destructor puts the former logger back. Declare it before
    // the queue, so that the queue is destroyed first and its worker cannot log to a dead object.
    RecordingLogger() : m_previous(CLogger::ReplaceInstance(this)) {}
    ~RecordingLogger() override { CLogger::ReplaceInstance(m_previous); }

    struct Entry {
        int level;
        std::wstring message;
    };
    std::vector<Entry> Entries()
    {
        // Returns a copy made under the lock, as a worker may still be adding entries.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

    bool WriteRaw(const _bstr_t&) override { return true; }
    bool Write(int, int level, const _bstr_t&, const _bstr_t&, const _bstr_t& message, const _bstr_t&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({level, message.str()});
        return true;
    }
    bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
    {
        return Write(0, level, name, location, message, details);
    }
    bool Configure(const _bstr_t&) override { return true; }

private:
    CLogger* m_previous;
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

class WorkerQueueTest : public testing::Test {
protected:
    testsupport::ScopedVirtualClock clock;
    Owner owner;
    std::vector<int> deleted;
};

TEST_F(WorkerQueueTest, HandlesInOrderOnOneThreadAndDrainsOnStop)
{
    // The first argument makes the queue delete its items after use; the second is the COM mode of
    // the worker.
    Queue queue(true, 0);
    // Lives on the stack, so an owning queue must never accept it. When Push returns false, the
    // item stays with the caller.
    Job refused(0);
    EXPECT_FALSE(queue.Push(&refused)); // not started: the caller keeps it

    queue.Start(&owner, &Owner::Handle);
    queue.Start(&owner, &Owner::Other); // already running: changes nothing
    auto* slow = new Job(1, &deleted);
    slow->sleepMs = 100; // Stop comes while the rest still waits
    ASSERT_TRUE(queue.Push(slow));
    for (int id = 2; id <= 4; ++id)
        ASSERT_TRUE(queue.Push(new Job(id, &deleted)));
    // Returns only after the waiting items are handled: job 1 still sleeps while 2, 3 and 4 are in
    // the list. After that the records can be read without a lock.
    queue.Stop(false);

    EXPECT_EQ(owner.handled, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(owner.threads.size(), 4u);
    EXPECT_NE(owner.threads[0], GetCurrentThreadId());
    for (DWORD thread : owner.threads)
        EXPECT_EQ(thread, owner.threads[0]);
    EXPECT_FALSE(queue.Push(&refused)); // stopped

    queue.Start(&owner, &Owner::Handle); // a stopped queue starts again
    ASSERT_TRUE(queue.Push(new Job(5, &deleted)));
    queue.Stop(false);
    EXPECT_EQ(owner.handled.back(), 5);
}

TEST_F(WorkerQueueTest, AFailingHandlerIsLoggedAndTheWorkerGoesOn)
{
    RecordingLogger logger;
    Queue queue(true, 1);
    queue.Start(&owner, &Owner::Handle);
    const Job::Fails fails[] = {Job::Fails::StdException, Job::Fails::BaseException, Job::Fails::Other, Job::Fails::No};
    int id = 0;
    for (Job::Fails f : fails) {
        auto* job = new Job(++id, &deleted);
        job->fails = f;
        ASSERT_TRUE(queue.Push(job));
    }
    queue.Stop(false);

    EXPECT_EQ(owner.handled, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3, 4})); // a failed item is still freed
    auto entries = logger.Entries();
    // Four jobs, three of which throw. The third throws a plain int, which has no text, so its
    // message is not compared.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries)
        EXPECT_EQ(e.level, 1);
    EXPECT_EQ(entries[0].message, L"handler broke");
    EXPECT_EQ(entries[1].message, L"item refused");
}

TEST_F(WorkerQueueTest, WorkerLivesInTheConfiguredApartment)
{
    struct Case {
        DWORD comMode;
        // The answer shows what the worker had set up before: S_OK means no COM yet, S_FALSE means
        // it was in the multithreaded apartment already, and RPC_E_CHANGED_MODE means it is in a
        // single-threaded one.
        HRESULT joinMultithreaded; // what CoInitializeEx(MTA) answers on the worker
        bool singleThreaded;
    } cases[] = {
        {0, S_OK, false},
        {1, RPC_E_CHANGED_MODE, true},
        {2, S_FALSE, false},
    };
    for (const Case& c : cases) {
        struct Probe {
            HRESULT result = E_FAIL;
            bool singleThreaded = false;
            void Handle(int*)
            {
                singleThreaded = platform::CurrentApartment() != nullptr;
                result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                // S_FALSE counts as success and needs its CoUninitialize too; after
                // RPC_E_CHANGED_MODE there is nothing to undo.
                if (SUCCEEDED(result))
                    CoUninitialize();
            }
        } probe;
        // The queue must not own its item here, because that is a local variable.
        CWorkerQueue<Probe, int> queue(false, c.comMode);
        queue.Start(&probe, &Probe::Handle);
        int item = 0;
        ASSERT_TRUE(queue.Push(&item));
        queue.Stop(false);
        EXPECT_EQ(probe.result, c.joinMultithreaded) << "COM mode " << c.comMode;
        EXPECT_EQ(probe.singleThreaded, c.singleThreaded) << "COM mode " << c.comMode;
    }
}

TEST_F(WorkerQueueTest, PauseTakesEffectAfterTheCurrentItemAndHoldsUntilContinue)
{
    Queue queue(true, 0);
    queue.Start(&owner, &Owner::Handle);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* slow = new Job(1, &deleted);
    slow->sleepMs = 500;
    slow->started = started;
    ASSERT_TRUE(queue.Push(slow));
    ASSERT_TRUE(queue.Push(new Job(2, &deleted)));
    ASSERT_TRUE(queue.Push(new Job(3, &deleted)));
    // Makes sure that job 1 is being handled; otherwise the pause could take hold before it and
    // the timing below would not apply.
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);

    DWORD before = GetTickCount();
    queue.Pause(true); // the worker is busy: gives up after a little over 100 ms
    DWORD waited = GetTickCount() - before;
    // Job 1 sleeps for 500 ms, so the worker cannot reach its pause while this call waits for it.
    EXPECT_GT(waited, 100u);
    EXPECT_LE(waited, 120u);

    // Jobs 2 and 3 are still in the list. A push into an empty list would lift the pause, as the
    // next test shows.
    ASSERT_TRUE(queue.Push(new Job(4, &deleted))); // not the first item: the pause stays
    // Far longer than the rest of job 1's sleep, so job 2 would have run by now if the pause did
    // not hold.
    Sleep(2000);
    EXPECT_EQ(owner.handled, (std::vector<int>{1}));

    queue.Continue();
    queue.Stop(false);
    EXPECT_EQ(owner.handled, (std::vector<int>{1, 2, 3, 4}));
    CloseHandle(started);
}

TEST_F(WorkerQueueTest, FirstItemLiftsAPauseOfAnIdleWorker)
{
    Queue queue(true, 0);
    queue.Start(&owner, &Owner::Handle);
    DWORD before = GetTickCount();
    queue.Pause(true); // idle: the worker gets there at once
    EXPECT_LE(GetTickCount() - before, 10u);
    // The list is empty, so this push wakes the worker without a call to Continue.
    ASSERT_TRUE(queue.Push(new Job(1, &deleted)));
    EXPECT_EQ(WaitForSingleObject(owner.each, 1000), WAIT_OBJECT_0);
    queue.Stop(false);
}

TEST_F(WorkerQueueTest, StopOfAPausedWorkerDrainsTheList)
{
    Queue queue(true, 0);
    queue.Start(&owner, &Owner::Handle);
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* first = new Job(1, &deleted);
    first->gate = gate;
    ASSERT_TRUE(queue.Push(first));
    ASSERT_TRUE(queue.Push(new Job(2, &deleted)));
    // With false the call does not wait for the worker, which cannot reach its pause while job 1
    // is held at the gate. The pause has to be requested before the gate opens, so that it falls
    // between jobs 1 and 2.
    queue.Pause(false);
    SetEvent(gate);
    Sleep(10); // returns once the worker sits in its pause
    // Nobody calls Continue, so Stop itself must get the worker out of its pause to handle job 2.
    queue.Stop(false);
    EXPECT_EQ(owner.handled, (std::vector<int>{1, 2}));
    CloseHandle(gate);
}

TEST_F(WorkerQueueTest, RemoveIfDeletesSelectedItemsOnlyWhenTheQueueOwnsThem)
{
    struct Even : CPredicateBase<Job> {
        bool operator()(Job* job) override { return job->id % 2 == 0; }
    } even;
    for (bool owns : {true, false}) {
        Owner local;
        deleted.clear();
        std::vector<Job*> jobs;
        for (int id = 1; id <= 6; ++id)
            jobs.push_back(new Job(id, &deleted));
        HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The worker cannot get past job 1 before the gate opens, so 2, 4 and 6 are certain to be
        // in the list when RemoveIf runs.
        jobs[0]->gate = gate; // holds the worker while the rest is queued
        {
            // The inner scope ends the queue before the jobs are deleted and the gate is closed
            // below.
            Queue queue(owns, 0);
            queue.Start(&local, &Owner::Handle);
            for (Job* job : jobs)
                ASSERT_TRUE(queue.Push(job));
            // A queue that does not own its items removes nothing and returns 0.
            EXPECT_EQ(queue.RemoveIf(even), owns ? 3 : 0);
            SetEvent(gate);
            queue.Stop(false);
        }
        if (owns) {
            EXPECT_EQ(local.handled, (std::vector<int>{1, 3, 5}));
            // RemoveIf frees 2, 4 and 6 while the worker is held; 1, 3 and 5 follow as they are
            // handled.
            EXPECT_EQ(deleted, (std::vector<int>{2, 4, 6, 1, 3, 5}));
        } else {
            EXPECT_EQ(local.handled, (std::vector<int>{1, 2, 3, 4, 5, 6}));
            EXPECT_TRUE(deleted.empty());
            // The queue left these jobs alone, so the test frees them.
            for (Job* job : jobs)
                delete job;
        }
        CloseHandle(gate);
    }
}

TEST_F(WorkerQueueTest, DestroyingARunningQueueStopsItFirst)
{
    auto* queue = new Queue(true, 1);
    queue->Start(&owner, &Owner::Handle);
    auto* slow = new Job(1, &deleted);
    slow->sleepMs = 50;
    ASSERT_TRUE(queue->Push(slow));
    ASSERT_TRUE(queue->Push(new Job(2, &deleted)));
    // No Stop comes before this: the destructor has to let the worker finish both jobs, including
    // the one still waiting behind the sleeping one.
    delete queue;
    EXPECT_EQ(owner.handled, (std::vector<int>{1, 2}));
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
}

// A queue whose events break under the worker: its next wait fails.
class BreakingQueue : public Queue {
public:
    BreakingQueue() : Queue(true, 0) {}
    Job* Pop() override
    {
        // Breaks the event first and then still hands out the item, so job 1 is handled and the
        // failure shows only at the wait after it.
        CloseHandle(m_pauseEvent.GetHandle());
        return Queue::Pop();
    }
    HANDLE Thread() const { return m_thread.GetHandle(); }
};

TEST(WorkerQueueFailure, AFailedWaitEndsTheWorkerInsteadOfSpinning)
{
    RecordingLogger logger;
    Owner owner;
    BreakingQueue queue;
    queue.Start(&owner, &Owner::Handle);
    ASSERT_TRUE(queue.Push(new Job(1)));
    // Real time: only a spinning worker would ever reach the limit (and
    // could then not be stopped either).
    if (WaitForSingleObject(queue.Thread(), 5000) != WAIT_OBJECT_0)
        FailDeadlocked("the worker goes on after its wait failed");
    DWORD exitCode = 0;
    GetExitCodeThread(queue.Thread(), &exitCode);
    // The exit code tells this end of the worker from one where the wait below never returned.
    EXPECT_EQ(exitCode, 1u);
    EXPECT_EQ(owner.handled, (std::vector<int>{1}));
    Job refused(2);
    EXPECT_FALSE(queue.Push(&refused)); // nobody would run it
    // The single entry is the report of the failed wait, since the handler itself did not throw.
    EXPECT_EQ(logger.Entries().size(), 1u);
    // Must also return when the worker has already ended by itself.
    queue.Stop(false);
}

TEST(ThreadRunner, RunsTheMemberFunctionAndReturnsItsResultAsExitCode)
{
    struct Task {
        DWORD ranOn = 0;
        unsigned Run()
        {
            ranOn = GetCurrentThreadId();
            return 42;
        }
    } task;
    // The runner is a temporary and gone after this statement, while the thread goes on; the
    // returned info is what gives access to it.
    Threading::ThreadInfo info = Threading::CThreadRunner<Task>().Run(&task, &Task::Run);
    ASSERT_TRUE(info.IsValid());
    ASSERT_EQ(WaitForSingleObject(info.GetHandle(), 5000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeThread(info.GetHandle(), &exitCode);
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(task.ranOn, info.GetThreadId());
    // Clears the thread id along with the handle, so the id has to be compared before this.
    info.Close();
    EXPECT_FALSE(info.IsValid());
    EXPECT_EQ(info.GetThreadId(), 0u);
}

} // namespace

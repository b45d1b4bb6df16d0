#include "LogicalThreadLock.h"
#include "ScopedLock.h"
#include "TestThreads.h"

#include "platform/com/com.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

using Threading::CLogicalThreadLock;

// One step of a call chain across apartments.
struct IStep : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
};
DEFINE_INTERFACE_ID(IStep, "3C9E51A7-6B20-4D8F-9A13-72E4C05B8D61");

namespace {

class StepProxy : public platform::ApartmentProxy<IStep> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_METHOD(Run, (), ())
};
ZEL_REGISTER_PROXY(IStep, StepProxy);

class Step final : public IStep {
public:
    explicit Step(std::function<HRESULT()> body) : m_body(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != uuidof<IUnknown>() && riid != uuidof<IStep>()) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IStep*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Run() override { return m_body(); }

private:
    std::atomic<ULONG> m_refs{1};
    std::function<HRESULT()> m_body;
};

CComPtr<IGlobalInterfaceTable> Git()
{
    CComPtr<IGlobalInterfaceTable> git;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, uuidof<IGlobalInterfaceTable>(),
                               reinterpret_cast<void**>(&git)),
              S_OK);
    return git;
}

DWORD Register(std::function<HRESULT()> body)
{
    Step* step = new Step(std::move(body));
    DWORD cookie = 0;
    EXPECT_EQ(Git()->RegisterInterfaceInGlobal(step, uuidof<IStep>(), &cookie), S_OK);
    step->Release();
    return cookie;
}

CComPtr<IStep> Fetch(DWORD cookie)
{
    CComPtr<IStep> step;
    EXPECT_EQ(Git()->GetInterfaceFromGlobal(cookie, uuidof<IStep>(), reinterpret_cast<void**>(&step)), S_OK);
    return step;
}

GUID LogicalThread()
{
    GUID id{};
    CoGetCurrentLogicalThreadId(&id);
    return id;
}

// The virtual clock moves only once every thread of the layer waits, so a
// short sleep returns only after the other threads have come to rest (in a
// lock's wait, for instance).
void LetOthersSettle() { Sleep(1); }

class LogicalThreadLockTest : public testing::Test {
protected:
    testsupport::ScopedVirtualClock clock;
};

TEST_F(LogicalThreadLockTest, HolderReEntersAndWaitersGetTheLockOneAtATime)
{
    CLogicalThreadLock lock;
    std::atomic<int> inside{0};
    std::atomic<int> entered{0};
    HANDLE release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto waiter = [&] {
        lock.Lock();
        if (++inside > 1)
            ADD_FAILURE() << "two logical threads inside";
        ++entered;
        WaitForSingleObject(release, INFINITE);
        --inside;
        lock.Unlock();
    };

    lock.Lock();
    lock.Lock(); // re-entry
    TestThread x(waiter);
    TestThread y(waiter);
    LetOthersSettle();
    lock.Unlock();
    LetOthersSettle();
    EXPECT_EQ(entered.load(), 0); // still held once

    lock.Unlock();
    LetOthersSettle();
    EXPECT_EQ(entered.load(), 1); // exactly one was let in
    SetEvent(release);
    LetOthersSettle();
    EXPECT_EQ(entered.load(), 2); // the other one after the first one's Unlock
    SetEvent(release);
    EXPECT_TRUE(x.Join(1000));
    EXPECT_TRUE(y.Join(1000));

    // Free again, whoever held it last: taken at once.
    lock.Lock();
    lock.Unlock();
    CloseHandle(release);
}

TEST_F(LogicalThreadLockTest, CallChainAcrossApartmentsReEntersWhileAnotherLogicalThreadWaits)
{
    CLogicalThreadLock lock;
    StaThread owner;  // holds the lock, like a frame thread in a DTM call
    StaThread worker; // an object of another apartment, reached through the table
    GUID ownerId{}, workerSaw{}, callbackSaw{}, otherId{};
    DWORD callbackThread = 0;
    std::atomic<bool> otherInside{false};
    bool otherInsideDuringChain = true;

    DWORD callbackCookie = 0;
    owner.Run([&] {
        callbackCookie = Register([&] {
            lock.Lock(); // third level, back on the owner's thread
            callbackSaw = LogicalThread();
            callbackThread = GetCurrentThreadId();
            lock.Unlock();
            return S_OK;
        });
    });
    DWORD workerCookie = 0;
    worker.Run([&] {
        workerCookie = Register([&] {
            lock.Lock(); // second level, on another OS thread of the same logical thread
            workerSaw = LogicalThread();
            HRESULT hr = Fetch(callbackCookie)->Run();
            lock.Unlock();
            return hr;
        });
    });

    std::unique_ptr<TestThread> other;
    owner.Run([&] {
        ownerId = LogicalThread();
        lock.Lock();
        other = std::make_unique<TestThread>([&] {
            otherId = LogicalThread();
            lock.Lock();
            otherInside = true;
            lock.Unlock();
        });
        LetOthersSettle(); // the other logical thread now waits for the lock
        EXPECT_EQ(Fetch(workerCookie)->Run(), S_OK);
        otherInsideDuringChain = otherInside.load();
        lock.Unlock();
    });
    ASSERT_TRUE(other->Join(1000));

    EXPECT_FALSE(otherInsideDuringChain);
    EXPECT_TRUE(otherInside.load());
    EXPECT_EQ(workerSaw, ownerId);
    EXPECT_EQ(callbackSaw, ownerId);
    EXPECT_EQ(callbackThread, owner.Id());
    EXPECT_NE(otherId, ownerId);

    Git()->RevokeInterfaceFromGlobal(callbackCookie);
    Git()->RevokeInterfaceFromGlobal(workerCookie);
}

// A lock whose waits can be held and made to fail on one thread.
class ScriptedLock : public CLogicalThreadLock {
public:
    struct Script {
        HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool fail = false;
        ~Script()
        {
            CloseHandle(entered);
            CloseHandle(go);
        }
    };
    Script* failing = nullptr;
    Script* late = nullptr;
    std::atomic<DWORD> failingThread{0};
    std::atomic<DWORD> lateThread{0};

protected:
    HRESULT WaitForWake(HANDLE wakeEvent) override
    {
        Script* script = GetCurrentThreadId() == failingThread ? failing : GetCurrentThreadId() == lateThread ? late : nullptr;
        if (script) {
            SetEvent(script->entered);
            WaitForSingleObject(script->go, INFINITE);
            if (script->fail)
                return E_FAIL;
        }
        return CLogicalThreadLock::WaitForWake(wakeEvent);
    }
};

TEST_F(LogicalThreadLockTest, AFailedWaitPassesAHandOverOnToTheNextWaiter)
{
    ScriptedLock lock;
    ScriptedLock::Script failing, late;
    failing.fail = true;
    lock.failing = &failing;
    lock.late = &late;

    lock.Lock();
    std::string failure;
    TestThread b([&] {
        lock.failingThread = GetCurrentThreadId();
        try {
            lock.Lock();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    std::atomic<bool> lateGotIt{false};
    TestThread c([&] {
        lock.lateThread = GetCurrentThreadId();
        lock.Lock();
        lateGotIt = true;
        lock.Unlock();
    });
    // Both are counted as waiting, neither has reached the wake event yet.
    ASSERT_EQ(WaitForSingleObject(failing.entered, 1000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(late.entered, 1000), WAIT_OBJECT_0);

    lock.Unlock();          // hands over to one waiter
    SetEvent(failing.go);   // whose wait fails before it takes the hand-over
    ASSERT_TRUE(b.Join(1000));
    EXPECT_EQ(failure, "::WaitForEvent failed!");

    SetEvent(late.go);      // the other waiter must still get the lock
    EXPECT_TRUE(c.Join(1000));
    EXPECT_TRUE(lateGotIt.load());
}

TEST_F(LogicalThreadLockTest, UnlockWithoutLockLeavesTheLockUsable)
{
    CLogicalThreadLock lock;
    lock.Unlock();
    lock.Unlock();
    std::atomic<bool> got{false};
    {
        TestThread t([&] {
            lock.Lock();
            got = true;
            lock.Unlock();
        });
        EXPECT_TRUE(t.Join(1000));
    }
    EXPECT_TRUE(got.load());

    lock.Lock(); // still excludes others
    got = false;
    TestThread t([&] {
        lock.Lock();
        got = true;
        lock.Unlock();
    });
    LetOthersSettle();
    EXPECT_FALSE(got.load());
    lock.Unlock();
    EXPECT_TRUE(t.Join(1000));
    EXPECT_TRUE(got.load());
}

TEST(ScopedLock, LocksOnceAndUnlocksOnce)
{
    struct Counting : Threading::ILockable {
        int locks = 0;
        int unlocks = 0;
        void Lock() override { ++locks; }
        void Unlock() override { ++unlocks; }
    } counting;
    {
        Threading::CScopedLock guard(&counting);
        EXPECT_EQ(counting.locks, 1);
        guard.Release();
        guard.Release();
    }
    EXPECT_EQ(counting.unlocks, 1);
    Threading::CScopedLock none(nullptr); // nothing to lock or unlock
    none.Release();
}

} // namespace

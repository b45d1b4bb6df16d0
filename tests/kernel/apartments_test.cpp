/*
 * Checks how interface pointers cross between threads of different apartments: through the global
 * interface table, through a stream, and as arguments and results of calls. A Counter reports the
 * thread and logical thread it runs on, and a CounterProxy stands for it outside its apartment.
 * The tests usually create the object on a LoopThread, fetch it elsewhere and compare addresses
 * and thread ids, while Fate tells which thread dropped the last reference. The owner has to keep
 * its message loop running for calls through a proxy to succeed. The last test checks
 * CoWaitForMultipleHandles on virtual time.
 */
#include "loopthread.h"

#include "platform/com/com.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>

struct ICounter : IUnknown {
    // Hands back the running total, so successive calls show whether they reached the same object.
    virtual HRESULT STDMETHODCALLTYPE Add(LONG delta, LONG* total) = 0;
    // Where the call runs: thread and logical thread.
    virtual HRESULT STDMETHODCALLTYPE Where(DWORD* thread, GUID* logicalThread) = 0;
    // Asks `other` where it runs (a call back into the caller's apartment).
    virtual HRESULT STDMETHODCALLTYPE AskOther(ICounter* other, DWORD* thread, GUID* logicalThread) = 0;
    // A new counter living in this object's apartment.
    virtual HRESULT STDMETHODCALLTYPE Spawn(ICounter** made) = 0;
};
DEFINE_INTERFACE_ID(ICounter, "8B0D7E52-1C3A-4F6B-9E2D-5A4C3B2E1F07");

// An interface nobody declared a proxy for.
struct IPlain : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Nothing() = 0;
};
DEFINE_INTERFACE_ID(IPlain, "8B0D7E52-1C3A-4F6B-9E2D-5A4C3B2E1F08");

namespace {

// Each method is listed with its typed parameters and again with the bare names to pass on. A
// method added to ICounter needs a line here as well.
class CounterProxy : public platform::ApartmentProxy<ICounter> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_METHOD(Add, (LONG delta, LONG* total), (delta, total))
    ZEL_PROXY_METHOD(Where, (DWORD * thread, GUID* logicalThread), (thread, logicalThread))
    ZEL_PROXY_METHOD(AskOther, (ICounter * other, DWORD* thread, GUID* logicalThread), (other, thread, logicalThread))
    ZEL_PROXY_METHOD(Spawn, (ICounter * *made), (made))
};
// Ties the interface to its proxy class. IPlain gets no such line, and the check of the direct
// hand-over with its warning depends on that.
ZEL_REGISTER_PROXY(ICounter, CounterProxy);

// Records the thread its last reference went on.
struct Fate {
    // Written before the event is set, so a thread that has waited for the event reads the final
    // value. Zero means not released yet.
    std::atomic<DWORD> releasedOn{0};
    // Manual reset: once set it stays set, so a later wait with a time-out of 0 still sees it.
    HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Fate() { CloseHandle(gone); }
};

// Both bases bring their own IUnknown, so a conversion to IUnknown has to go through one of them.
// A new object starts with one reference, which belongs to whoever created it.
class Counter final : public ICounter, public IPlain {
public:
    explicit Counter(Fate* fate = nullptr) : m_fate(fate) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // IUnknown is answered with the ICounter base each time, because COM compares objects by
        // their IUnknown pointer.
        if (riid == uuidof<IUnknown>() || riid == uuidof<ICounter>())
            *ppv = static_cast<ICounter*>(this);
        else if (riid == uuidof<IPlain>())
            *ppv = static_cast<IPlain*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because m_refs no longer exists after the delete below.
        ULONG left = --m_refs;
        if (left == 0) {
            if (m_fate) {
                m_fate->releasedOn = GetCurrentThreadId();
                SetEvent(m_fate->gone);
            }
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Add(LONG delta, LONG* total) override
    {
        m_total += delta;
        *total = m_total;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Where(DWORD* thread, GUID* logicalThread) override
    {
        *thread = GetCurrentThreadId();
        return CoGetCurrentLogicalThreadId(logicalThread);
    }
    HRESULT STDMETHODCALLTYPE AskOther(ICounter* other, DWORD* thread, GUID* logicalThread) override
    {
        // When the call came in through a proxy, other is itself a proxy to the caller's
        // apartment, so Where runs on the caller's thread and not on this one.
        return other->Where(thread, logicalThread);
    }
    // The new counter has no Fate, and its first reference passes to the caller.
    HRESULT STDMETHODCALLTYPE Spawn(ICounter** made) override
    {
        *made = new Counter;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Nothing() override { return S_OK; }

private:
    std::atomic<ULONG> m_refs{1};
    // Not atomic, unlike the reference count: the tests reach Add through proxies, which run it on
    // the owner's thread, while references may be taken and dropped on other threads.
    LONG m_total = 0;
    Fate* m_fate;
};

// Asks for the table afresh on each call, so each thread uses a pointer it obtained itself;
// cookies stay valid across these calls. The check is an EXPECT because a gtest ASSERT cannot be
// used in a function that returns a value.
CComPtr<IGlobalInterfaceTable> Git()
{
    CComPtr<IGlobalInterfaceTable> git;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, uuidof<IGlobalInterfaceTable>(),
                               reinterpret_cast<void**>(&git)),
              S_OK);
    return git;
}

// A counter owned by a single-threaded apartment thread, in the table.
struct OwnedCounter {
    Fate fate; // outlives the owner thread, which may release the counter last
    LoopThread owner{true};
    DWORD cookie = 0;
    // Holds no reference once the constructor is done. Other threads use it for its address alone,
    // to tell the object from a proxy.
    ICounter* raw = nullptr;
    OwnedCounter()
    {
        // Registering on the owner's thread is what ties the object to that apartment. Run returns
        // after the lambda has finished, so cookie and raw are set when the constructor ends.
        owner.Run([&] {
            raw = new Counter(&fate);
            EXPECT_EQ(Git()->RegisterInterfaceInGlobal(raw, uuidof<ICounter>(), &cookie), S_OK);
            raw->Release(); // the table keeps it
        });
    }
    ~OwnedCounter()
    {
        // A test that revokes the entry itself sets cookie to 0 to skip this. The body runs before
        // the members are destroyed, so the owner's loop is still there to carry out the release.
        if (cookie)
            Git()->RevokeInterfaceFromGlobal(cookie);
    }
};

TEST(Apartments, InitialisationIsRecordedPerThread)
{
    // Without an apartment of its own, so the initialisation calls below are the first on this
    // thread.
    LoopThread thread(false);
    thread.Run([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
        EXPECT_EQ(platform::CurrentApartment(), nullptr);
        // S_OK and S_FALSE both count and need one CoUninitialize each; the refused change of mode
        // does not count.
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(CoInitialize(nullptr), S_OK) << "left completely: a new apartment of the other kind";
        EXPECT_NE(platform::CurrentApartment(), nullptr);
        CoUninitialize();
    });
    GUID mine{}, again{}, theirs{};
    EXPECT_EQ(CoGetCurrentLogicalThreadId(&mine), S_OK);
    CoGetCurrentLogicalThreadId(&again);
    // Asked outside any call between the two threads, so each gets an id of its own.
    thread.Run([&] { CoGetCurrentLogicalThreadId(&theirs); });
    EXPECT_EQ(mine, again);
    EXPECT_NE(mine, theirs);
    EXPECT_NE(mine, GUID_NULL);
}

TEST(Apartments, ObjectOfAnStaRunsOnItsOwnerWithTheCallersLogicalThread)
{
    OwnedCounter owned;
    // Fetched on the owner: the object itself.
    owned.owner.Run([&] {
        CComPtr<ICounter> same;
        EXPECT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&same)), S_OK);
        EXPECT_EQ(same.p, owned.raw);
    });
    // Fetched on a worker of the multithreaded apartment: a proxy.
    LoopThread worker(false);
    worker.Run([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            // The inner block lets go of the proxies before CoUninitialize.
            CComPtr<ICounter> counter;
            ASSERT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&counter)), S_OK);
            EXPECT_NE(counter.p, owned.raw);
            LONG total = 0;
            // The total goes from 0 to 5 and then to 7, so both calls reached one object.
            EXPECT_EQ(counter->Add(5, &total), S_OK);
            EXPECT_EQ(counter->Add(2, &total), S_OK);
            EXPECT_EQ(total, 7);
            DWORD thread = 0;
            GUID logical{}, mine{};
            EXPECT_EQ(counter->Where(&thread, &logical), S_OK);
            CoGetCurrentLogicalThreadId(&mine);
            EXPECT_EQ(thread, owned.owner.Id());
            // The logical thread id travels with the call, although the physical thread is another
            // one.
            EXPECT_EQ(logical, mine);
            // Another interface of the object, without a proxy: handed over
            // directly, with a warning once in the process (this test may
            // run again in it: the later rounds see none).
            static bool warnedBefore = false;
            testing::internal::CaptureStderr();
            CComPtr<IPlain> plain, plainAgain;
            EXPECT_EQ(counter.QueryInterface(&plain), S_OK);
            EXPECT_EQ(counter.QueryInterface(&plainAgain), S_OK);
            std::string warnings = testing::internal::GetCapturedStderr();
            // The cast goes through Counter because the IPlain base lies at another address than
            // the ICounter base.
            EXPECT_EQ(plain.p, static_cast<IPlain*>(static_cast<Counter*>(owned.raw)));
            const bool warned = warnings.find("8B0D7E52-1C3A-4F6B-9E2D-5A4C3B2E1F08") != std::string::npos;
            // Exactly one of the two is true: the first round must warn, and later rounds in the
            // same process must not.
            EXPECT_NE(warned, warnedBefore) << warnings;
            // Looks for a second "proxy" behind the first, so two queries may give only one
            // warning. Without a warning the inner find gives npos, npos + 1 wraps to 0, and the
            // outer search finds nothing either.
            EXPECT_EQ(warnings.find("proxy", warnings.find("proxy") + 1), std::string::npos) << warnings;
            warnedBefore = warnedBefore || warned;
        }
        CoUninitialize();
    });
}

TEST(Apartments, CallBackIntoTheCallersApartmentIsServedWhileItWaits)
{
    // Puts the test's own thread into a single-threaded apartment, so that the local counter
    // belongs to it and the owner has to call back through a proxy.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        // This block ends before CoUninitialize, so the proxies and the owner are gone while the
        // apartment still exists.
        OwnedCounter owned;
        CComPtr<ICounter> counter;
        ASSERT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&counter)), S_OK);
        Fate localFate;
        auto* local = new Counter(&localFate);
        DWORD thread = 0;
        GUID logical{}, mine{};
        CoGetCurrentLogicalThreadId(&mine);
        // The owner calls our counter back: it runs here, while we wait for
        // our own call, under our logical thread.
        EXPECT_EQ(counter->AskOther(local, &thread, &logical), S_OK);
        EXPECT_EQ(thread, GetCurrentThreadId());
        EXPECT_EQ(logical, mine);
        // Must be the last reference. If the owner's proxy still held one, releasedOn would still
        // read 0 in the next check.
        local->Release();
        EXPECT_EQ(localFate.releasedOn.load(), GetCurrentThreadId()) << "the callback's proxy let go of it here";

        // An object made over there comes back as a proxy to over there.
        CComPtr<ICounter> spawned;
        ASSERT_EQ(counter->Spawn(&spawned), S_OK);
        EXPECT_EQ(spawned->Where(&thread, &logical), S_OK);
        EXPECT_EQ(thread, owned.owner.Id());
    }
    CoUninitialize();
}

TEST(Apartments, ProxyKeepsTheObjectAliveAndReleasesItOnItsOwner)
{
    OwnedCounter owned;
    CComPtr<IUnknown> counter;
    ASSERT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<IUnknown>(), reinterpret_cast<void**>(&counter)), S_OK);
    // Queries the proxy itself for ICounter, so a proxy fetched as plain IUnknown must still lead
    // to the typed one.
    CComQIPtr<ICounter> typed(counter.p);
    ASSERT_TRUE(typed);
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(owned.cookie), S_OK);
    // Starts as a non-null value, so the null check below proves that a failed fetch clears the
    // out pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<ICounter>(), &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(owned.cookie), E_INVALIDARG);
    owned.cookie = 0;
    LONG total = 0;
    EXPECT_EQ(typed->Add(1, &total), S_OK) << "still alive through the proxies";
    // Both pointers keep the object alive, so it can go only after the second release.
    counter.Release();
    typed.Release();
    // The last release happens on the owner's thread, so it is waited for, with a limit, before
    // its thread id is read.
    EXPECT_EQ(WaitForSingleObject(owned.fate.gone, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(owned.fate.releasedOn.load(), owned.owner.Id());
}

TEST(Apartments, TheTableHandsOutOneProxyPerEntryThatGoesWithTheEntry)
{
    OwnedCounter owned;
    // Kept for its address alone, without a reference. Between the two workers only the table
    // entry keeps the proxy alive, which is why the second worker must see the same address.
    ICounter* first = nullptr;
    LONG total = 0;
    // The workers run one after the other: each LoopThread ends with its round.
    for (int worker = 0; worker < 2; ++worker) {
        LoopThread thread(false);
        thread.Run([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                CComPtr<ICounter> a, b;
                ASSERT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&a)), S_OK);
                ASSERT_EQ(Git()->GetInterfaceFromGlobal(owned.cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&b)), S_OK);
                EXPECT_NE(a.p, owned.raw);
                EXPECT_EQ(a.p, b.p) << "fetched again: the same proxy";
                if (!first)
                    first = a.p;
                EXPECT_EQ(a.p, first) << "another thread outside the owner: the same proxy";
                EXPECT_EQ(a->Add(3, &total), S_OK);
            }
            CoUninitialize();
        });
    }
    // Each worker adds 3 once, and the second call hands back 3 + 3 = 6.
    EXPECT_EQ(total, 6);
    // Revoked and no pointer fetched left: the object goes, on its owner.
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(owned.cookie), S_OK);
    owned.cookie = 0;
    EXPECT_EQ(WaitForSingleObject(owned.fate.gone, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(owned.fate.releasedOn.load(), owned.owner.Id());
}

TEST(Apartments, FreeThreadedPointersAndStreamsCrossDirectly)
{
    Fate fate;
    ICounter* counter = new Counter(&fate); // this thread never initialised COM: free-threaded
    DWORD cookie = 0;
    ASSERT_EQ(Git()->RegisterInterfaceInGlobal(counter, uuidof<ICounter>(), &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(uuidof<ICounter>(), counter, &stream), S_OK);
    // The table and the stream hold their own references by now, so the creator's can go.
    counter->Release();
    LoopThread sta(true);
    sta.Run([&] {
        CComPtr<ICounter> fromTable, fromStream;
        EXPECT_EQ(Git()->GetInterfaceFromGlobal(cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&fromTable)), S_OK);
        // A free-threaded object needs no proxy, so even a single-threaded apartment gets the
        // object's own address.
        EXPECT_EQ(fromTable.p, counter);
        EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, uuidof<ICounter>(), reinterpret_cast<void**>(&fromStream)), S_OK);
        EXPECT_EQ(fromStream.p, counter);
    });
    // The fetched pointers and the stream are gone, so the table held the last reference and this
    // call destroys the counter on this thread. The wait below therefore needs no time.
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(fate.gone, 0), WAIT_OBJECT_0);
}

TEST(Apartments, StreamCarriesAnStaPointerAsAProxy)
{
    LoopThread owner(true);
    Fate fate;
    IStream* stream = nullptr;
    owner.Run([&] {
        ICounter* counter = new Counter(&fate);
        EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(uuidof<ICounter>(), counter, &stream), S_OK);
        counter->Release();
    });
    CComPtr<ICounter> counter;
    // Also releases the stream, so the pointer can be taken out of it only once.
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, uuidof<ICounter>(), reinterpret_cast<void**>(&counter)), S_OK);
    DWORD thread = 0;
    GUID logical{};
    EXPECT_EQ(counter->Where(&thread, &logical), S_OK);
    EXPECT_EQ(thread, owner.Id());
    counter.Release();
    // Fate is declared after the owner and so is destroyed before that thread ends; this wait lets
    // the counter finish with it first.
    EXPECT_EQ(WaitForSingleObject(fate.gone, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(fate.releasedOn.load(), owner.Id());
}

TEST(Apartments, CallsToAnApartmentThatLeftFail)
{
    // Held by pointer so that the thread can be ended in the middle of the test.
    auto owner = std::make_unique<LoopThread>(true);
    Fate fate;
    DWORD cookie = 0;
    owner->Run([&] {
        ICounter* counter = new Counter(&fate);
        Git()->RegisterInterfaceInGlobal(counter, uuidof<ICounter>(), &cookie);
        counter->Release();
    });
    CComPtr<ICounter> counter;
    ASSERT_EQ(Git()->GetInterfaceFromGlobal(cookie, uuidof<ICounter>(), reinterpret_cast<void**>(&counter)), S_OK);
    owner.reset(); // the thread leaves its apartment and ends
    LONG total = 0;
    // The proxy outlives the apartment, and a call through it must return an error instead of
    // waiting for a loop that no longer runs.
    EXPECT_EQ(counter->Add(1, &total), RPC_E_DISCONNECTED);
    counter.Release();
    Git()->RevokeInterfaceFromGlobal(cookie); // the object's own apartment is gone: released here
    EXPECT_EQ(WaitForSingleObject(fate.gone, 0), WAIT_OBJECT_0);
}

TEST(Apartments, CoWaitDispatchesMessagesWhileItWaits)
{
    // On virtual time the elapsed time can be compared exactly, not just within a margin.
    testsupport::ScopedVirtualClock clock;
    LoopThread sta(true);
    sta.Run([] {
        struct Box {
            HANDLE event;
        } box{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        // A window whose procedure sets the event when a posted message comes.
        class Setter : public CWindowImpl<Setter, CWindow, CNullTraits> {
        public:
            HANDLE event = nullptr;
            BEGIN_MSG_MAP(Setter)
                MESSAGE_HANDLER(WM_APP + 7, OnSet)
            END_MSG_MAP()
            LRESULT OnSet(UINT, WPARAM, LPARAM, BOOL&)
            {
                SetEvent(event);
                return 0;
            }
        } setter;
        setter.event = box.event;
        // A message-only window. It belongs to this thread, so the posted message is handled only
        // if the wait below dispatches messages.
        setter.Create(HWND_MESSAGE);
        HANDLE poster = CreateThread(
            nullptr, 0,
            [](LPVOID hwnd) -> DWORD {
                // Virtual time moves on once the other threads block too, so the message arrives
                // exactly 100 ms after the wait began.
                Sleep(100);
                return PostMessageW(static_cast<HWND>(hwnd), WM_APP + 7, 0, 0);
            },
            setter.m_hWnd, 0, nullptr);
        PostQuitMessage(5); // met during the wait, handed back afterwards
        // No valid index for a single handle, so the check for 0 shows that the wait wrote it.
        DWORD index = 99;
        ULONGLONG start = GetTickCount64();
        EXPECT_EQ(CoWaitForMultipleHandles(COWAIT_ALERTABLE, 5000, 1, &box.event, &index), S_OK);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(GetTickCount64() - start, 100u);
        MSG msg;
        // The quit message must neither end the wait early nor get lost, and it keeps its exit
        // code 5.
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(msg.wParam, 5u);
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE both[2] = {box.event, never};
        // The first event is still set because it is manual reset, but the second never is, so
        // waiting for all runs into the 300 ms limit.
        EXPECT_EQ(CoWaitForMultipleHandles(COWAIT_WAITALL, 300, 2, both, &index), RPC_S_CALLPENDING);
        EXPECT_EQ(CoWaitForMultipleHandles(0, 0, 0, both, &index), E_INVALIDARG);
        // Signalled when it is closed, and waited for without a limit: the wait must report the
        // bad handle at once, neither succeeding nor hanging.
        HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        CloseHandle(closed);
        EXPECT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &closed, &index), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
        WaitForSingleObject(poster, INFINITE);
        setter.DestroyWindow();
        CloseHandle(poster);
        CloseHandle(never);
        CloseHandle(box.event);
    });
}

} // namespace

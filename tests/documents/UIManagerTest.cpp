/*
 * Checks how the manager registers controls, queues notifications and delivers them from a worker
 * thread, and what it asks of the frame on the way. The fixture's thread is a single-threaded
 * apartment, so calls to controls registered from it arrive only while it serves messages; tests
 * pump until the journal shows what they expect. Controls registered from a helper thread are
 * called directly on the worker, which lets a test hold up a delivery at a chosen moment. Where
 * exact deliveries matter, Shutdown comes before the journal is read, so that the worker has
 * finished.
 */
#include "GIT.h"
#include "IFunction.h"
#include "InvokeDecoupler.h"
#include "PumpMessages.h"
#include "UIManager.h"

#include "FrameFakes.h"
#include "RecordingLogger.h"

#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"
#include "platform/kernel/apartment.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include "tests/support/FakeComObject.h"

using namespace doctest;

namespace {

// One recorded update. Equality leaves the thread out, so expected values can put 0 there and the
// thread is checked separately.
struct Delivery {
    std::wstring control;
    LONG kind;
    std::wstring text;
    DWORD thread;
    bool operator==(const Delivery& other) const
    {
        return control == other.control && kind == other.kind && text == other.text;
    }
};

// Shared between the test thread and the worker, hence the lock. All hands out a copy, so callers
// can walk through it while further updates come in.
class Journal {
public:
    void Add(const Delivery& delivery)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deliveries.push_back(delivery);
    }
    std::vector<Delivery> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deliveries;
    }
    // Leaves the locking to All; taking m_mutex here as well would lock it twice on one thread,
    // which std::mutex does not allow.
    size_t Count() { return All().size(); }

private:
    std::mutex m_mutex;
    std::vector<Delivery> m_deliveries;
};

// A user-interface control: IDtmActiveXControl, and IUpdateUI unless told
// otherwise; records every update.
class TestControl final : public testsupport::FakeComObject<IDtmActiveXControl, IUpdateUI> {
public:
    TestControl(const wchar_t* name, Journal& journal, bool offersUpdate = true)
        : FakeComObject(0), m_name(name), m_journal(journal), m_offersUpdate(offersUpdate)
    {
    }
    // Runs inside Update on whichever thread delivers. It is read without a lock, so set it before
    // the first notification is sent.
    std::function<void(LONG)> onUpdate;

    // Both bases derive from IUnknown, so IUnknown is answered through the same base each time, as
    // COM identity requires. IUpdateUI is refused when m_offersUpdate is false, although the class
    // implements it; that is how a control without updates is simulated.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IDtmActiveXControl>())
            *ppv = static_cast<IDtmActiveXControl*>(this);
        else if (riid == uuidof<IUpdateUI>() && m_offersUpdate)
            *ppv = static_cast<IUpdateUI*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Init(BSTR, BSTR, IUnknown*, VARIANT_BOOL* result) override
    {
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override
    {
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Update(LONG kind, VARIANT data) override
    {
        // Recorded before the hook runs, so a waiting test can see the delivery while the hook is
        // still busy. Data that is not a string, or is a null BSTR, is recorded as empty text.
        m_journal.Add({m_name, kind, data.vt == VT_BSTR && data.bstrVal ? std::wstring(data.bstrVal, SysStringLen(data.bstrVal)) : L"",
                       GetCurrentThreadId()});
        if (onUpdate)
            onUpdate(kind);
        return S_OK;
    }

private:
    std::wstring m_name;
    // Only a reference: the journal has to outlive the control.
    Journal& m_journal;
    bool m_offersUpdate;
};

class Function : public IFunction {
public:
    explicit Function(LONG id) : m_id(id) {}
    LONG GetId() override { return m_id; }
    bool IsEnabled(LONG) override { return true; }
    bool IsVisible(LONG) override { return true; }
    bool IsChecked(LONG) override { return false; }
    bool HasLabel() override { return false; }
    _bstr_t GetLabel() override { return _bstr_t(L""); }
    bool HasName() override { return false; }
    _bstr_t GetName() override { return _bstr_t(L""); }

private:
    LONG m_id;
};

// Serves this thread's messages until done() holds or five seconds pass.
bool PumpUntil(const std::function<bool()>& done)
{
    // The condition is tested before the deadline, so one that already holds returns true without
    // pumping. Merely sleeping would not do, because calls from the worker into this apartment
    // arrive as messages.
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start > 5000)
            return false;
        Threading::PumpMessages();
        Sleep(1);
    }
    return true;
}

// The test thread plays the frame's thread: a single-threaded apartment.
class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        manager = std::make_unique<CUIManager>();
        manager->Initialize(&frame, &frame);
    }
    void TearDown() override
    {
        // The manager goes first, while COM is still initialized on this thread and the frame it
        // points to still exists.
        manager.reset();
        CoUninitialize();
    }

    // A control of this thread, registered from here.
    CComPtr<TestControl> Register(const wchar_t* name, const wchar_t* identity, const wchar_t* key, bool offersUpdate = true)
    {
        CComPtr<TestControl> control(new TestControl(name, journal, offersUpdate));
        manager->RegisterControl(identity, key, control);
        return control;
    }

    // A control that lives on no apartment: the worker calls it directly.
    CComPtr<TestControl> RegisterFreeThreaded(const wchar_t* name, const wchar_t* key)
    {
        CComPtr<TestControl> control(new TestControl(name, journal));
        // The join makes sure the registration is complete before the test sends anything. The
        // name doubles as the identity.
        std::thread([&] { manager->RegisterControl(name, key, control); }).join();
        return control;
    }

    bool ErrorLogged()
    {
        // Entries of level 1 count as errors; other levels are ignored.
        for (const LogEntry& entry : logger.Entries())
            if (entry.level == 1)
                return true;
        return false;
    }

    RecordingLogger logger;
    RecordingFrame frame;
    Journal journal;
    std::unique_ptr<CUIManager> manager;
};

using Calls = std::vector<std::wstring>;

} // namespace

TEST_F(UIManagerTest, DeliversInSendingOrderToEachControlOnTheControlsThread)
{
    EXPECT_FALSE(manager->HasRegisteredControls());
    // Sent before the first registration, so it must not be kept for controls that come later; the
    // expected list has no such entry.
    manager->NotifyAll(14, L"nobody listens");
    auto a = Register(L"A", L"ProgA", L"keyA");
    auto withoutUpdate = Register(L"N", L"ProgN", L"keyN", false);
    auto b = Register(L"B", L"ProgB", L"keyB");
    EXPECT_EQ(frame.Events(), (Calls{L"FunctionChanged", L"FunctionChanged", L"FunctionChanged"}));

    manager->NotifyAll(14, L"<ViewData/>");
    manager->NotifyAll(30, L"true");
    manager->NotifyControl(L"ProgB", 12, L"layout");
    manager->NotifyControl(L"Nobody", 12, L"lost");
    // Five deliveries are due: kinds 14 and 30 to A and B make four, kind 12 to ProgB is the
    // fifth. N takes no updates, and no control has the identity "Nobody".
    ASSERT_TRUE(PumpUntil([&] { return journal.Count() >= 5; }));
    manager->Shutdown();
    // Messages form the outer order and controls the inner one: 14 reaches A and B before 30
    // reaches either.
    const std::vector<Delivery> expected = {{L"A", 14, L"<ViewData/>", 0}, {L"B", 14, L"<ViewData/>", 0}, {L"A", 30, L"true", 0},
                                            {L"B", 30, L"true", 0},        {L"B", 12, L"layout", 0}};
    EXPECT_EQ(journal.All(), expected);
    for (const Delivery& delivery : journal.All())
        EXPECT_EQ(delivery.thread, GetCurrentThreadId()) << "controls are called in their own apartment";
    EXPECT_FALSE(ErrorLogged()) << "a control without IUpdateUI is skipped silently";
}

TEST_F(UIManagerTest, UnregisteringTheLastControlDropsWhatIsQueuedForIt)
{
    // Both events are manual-reset and start unsignalled. The first tells that the worker is
    // inside the control, the second lets it go on; the five-second limits keep a failure from
    // hanging the run.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Has to be free-threaded: this thread waits for the event without serving messages, so a
    // control of its own apartment would never be entered.
    auto blocking = RegisterFreeThreaded(L"C", L"keyC");
    blocking->onUpdate = [&](LONG kind) {
        if (kind == 1) {
            SetEvent(entered);
            WaitForSingleObject(release, 5000);
        }
    };
    manager->NotifyAll(1, L"first");
    ASSERT_EQ(WaitForSingleObject(entered, 5000), WAIT_OBJECT_0);
    // The worker is held inside the first update, so these two are sure to be still queued when
    // the control is unregistered.
    manager->NotifyAll(2, L"queued");
    manager->NotifyAll(3, L"queued");
    // Forgets the change reported by the registration, leaving just the events of the
    // unregistering for the final comparison.
    frame.Clear();
    manager->UnregisterControl(L"no such key");
    EXPECT_TRUE(frame.Events().empty());
    // Keys match regardless of case, and the frame is told the key as it was registered, keyC.
    manager->UnregisterControl(L"KEYC");
    EXPECT_FALSE(manager->HasRegisteredControls());
    // Released only after the unregistering; the other way round, the queued updates could get
    // through first.
    SetEvent(release);
    manager->Shutdown();
    EXPECT_EQ(journal.All(), (std::vector<Delivery>{{L"C", 1, L"first", 0}}));
    EXPECT_EQ(frame.Events(), (Calls{L"ApplicationClosed:keyC", L"FunctionChanged"}));
    EXPECT_TRUE(logger.Contains(L"ActiveX is released"));
    CloseHandle(entered);
    CloseHandle(release);
}

TEST_F(UIManagerTest, ControlsOpenedForAFunction)
{
    // The identity carries a function number: "Zel.View" with 7 finds this control, with 8 it does
    // not.
    auto forFunction = Register(L"F", L"Zel.View.7=FunctionId", L"keyF");
    EXPECT_TRUE(manager->IsControlOpen(L"Zel.View", 7));
    EXPECT_FALSE(manager->IsControlOpen(L"Zel.View", 8));
    EXPECT_FALSE(manager->IsControlOpen(L"zel.view", 7)) << "identities compare exactly";
    // Reaches nobody, since the full identity of F differs from "Zel.View" and P is not registered
    // yet. The same call after P's registration gives the single delivery expected below.
    manager->NotifyControl(L"Zel.View", 10, L"");
    auto plain = Register(L"P", L"Zel.View", L"keyP");
    manager->NotifyControl(L"Zel.View", 10, L"");
    ASSERT_TRUE(PumpUntil([&] { return journal.Count() >= 1; }));
    manager->Shutdown();
    EXPECT_EQ(journal.All(), (std::vector<Delivery>{{L"P", 10, L"", 0}}));
}

TEST_F(UIManagerTest, OpenUserInterfaceHandsTheFunctionCallToTheFrame)
{
    Function function(12);
    frame.openAnswer = true;
    EXPECT_TRUE(manager->OpenUserInterface(&function));
    const Calls events = frame.Events();
    ASSERT_EQ(events.size(), 1u);
    const std::wstring& call = events[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(call.rfind(L"OpenActiveXRequest:", 0), 0u);
    EXPECT_NE(call.find(L"<FDTFunctionCall func:functionId=\"12\"/>"), std::wstring::npos) << _bstr_t(call).utf8();
    EXPECT_NE(call.find(L"xmlns=\"x-schema:DTMFunctionCallSchema.xml\""), std::wstring::npos);
    EXPECT_NE(call.find(L"xmlns:ops=\"xschema:FDTOperationPhaseSchema.xml\""), std::wstring::npos);

    frame.openAnswer = false;
    EXPECT_FALSE(manager->OpenUserInterface(&function));
    EXPECT_FALSE(manager->OpenUserInterface(nullptr));
    // Never given a frame, so both requests have nowhere to go and must return false instead of
    // failing.
    CUIManager unconnected;
    EXPECT_FALSE(unconnected.OpenUserInterface(&function));
    EXPECT_FALSE(unconnected.PostCloseRequest(L"k"));
}

TEST_F(UIManagerTest, CloseRequestLeavesTheCallersThread)
{
    // Written by another thread, hence atomic. 0 stands for "not called yet", as it is never the
    // id of a running thread.
    std::atomic<DWORD> requestThread{0};
    frame.onCloseRequest = [&](const std::wstring&) { requestThread = GetCurrentThreadId(); };
    EXPECT_TRUE(manager->PostCloseRequest(L"keyX"));
    ASSERT_TRUE(PumpUntil([&] { return requestThread != 0; }));
    // The handler may still be on its way out when the id appears; waiting lets it finish before
    // the events are read and the local it refers to goes away.
    CInvokeDecoupler::WaitForAll();
    EXPECT_NE(requestThread.load(), GetCurrentThreadId());
    EXPECT_EQ(frame.Events(), (Calls{L"CloseActiveXRequest:keyX"}));
}

TEST_F(UIManagerTest, CloseAllWaitsBrieflyForControlsToGo)
{
    manager->CloseAll();
    EXPECT_TRUE(logger.Contains(L"No ActiveX control is left open!"));

    // The frame does nothing on a close request here, so the control stays. CloseAll must wait for
    // it for at least 100 ms, give up within two seconds and leave it registered.
    auto stays = Register(L"S", L"ProgS", L"keyS");
    ULONGLONG start = GetTickCount64();
    manager->CloseAll();
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GE(waited, 100u);
    EXPECT_LT(waited, 2000u);
    EXPECT_TRUE(manager->HasRegisteredControls());

    // A frame that closes the control at once: it unregisters, no waiting.
    frame.onCloseRequest = [&](const std::wstring& key) { manager->UnregisterControl(key.c_str()); };
    start = GetTickCount64();
    // The handler calls UnregisterControl while CloseAll is still running, so the manager must be
    // able to take that call in the middle of closing.
    manager->CloseAll();
    EXPECT_LT(GetTickCount64() - start, 100u);
    EXPECT_FALSE(manager->HasRegisteredControls());
}

TEST_F(UIManagerTest, ShutdownIsOnceAndSilencesEverything)
{
    auto a = Register(L"A", L"ProgA", L"keyA");
    frame.onCloseRequest = [&](const std::wstring& key) { manager->UnregisterControl(key.c_str()); };
    manager->Shutdown();
    EXPECT_FALSE(manager->HasRegisteredControls());
    // Registered after the shutdown: the frame still hears of its closing, but notifications no
    // longer reach it.
    auto late = Register(L"L", L"ProgL", L"keyL");
    frame.Clear();
    manager->NotifyAll(1, L"<DTMInfo state='x' />");
    manager->NotifyControl(L"ProgL", 1, L"");
    manager->Shutdown();
    manager->UnregisterControl(L"keyL");
    EXPECT_EQ(frame.Events(), (Calls{L"ApplicationClosed:keyL"})) << "no changed functions once closing";
    // Gives a stray delivery the chance to arrive before the count is checked; without pumping,
    // zero would prove little.
    Threading::PumpMessages();
    EXPECT_EQ(journal.Count(), 0u);
}

TEST_F(UIManagerTest, ShutdownDoesNotDeadlockOnADeliveryThatNeedsThisThread)
{
    // A control of this thread, reached from the worker only through the
    // table (as any control of the frame's thread is).
    CComPtr<TestControl> local(new TestControl(L"local", journal));
    // The interface belongs to this thread's apartment. Fetched by its cookie on the worker, it
    // makes Update run here, and that works only while this thread serves messages.
    const DWORD cookie = CGIT::GetInstance().RegisterInterface(static_cast<IUpdateUI*>(local.p), uuidof<IUpdateUI>());
    auto relay = RegisterFreeThreaded(L"relay", L"keyR");
    relay->onUpdate = [&](LONG) {
        // Still busy when the shutdown has given up waiting for controls and
        // stops the worker; then it needs the frame's thread.
        Sleep(300);
        CComPtr<IUpdateUI> target = CGIT::GetInstance().GetInterface<IUpdateUI>(cookie);
        _variant_t text(L"from the worker");
        target->Update(99, text);
    };
    manager->NotifyAll(1, L"go");
    // The relay is journaled before its hook sleeps, so this returns while the 300 ms are still
    // running and Shutdown meets a busy worker.
    ASSERT_TRUE(PumpUntil([&] { return journal.Count() >= 1; })) << "the relay is running";
    // Has to keep serving messages while it waits for the worker; otherwise the worker would wait
    // for this thread and this thread for the worker.
    manager->Shutdown();
    const std::vector<Delivery> deliveries = journal.All();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].control, L"local");
    EXPECT_EQ(deliveries[1].thread, GetCurrentThreadId());
    // Revoked after the shutdown, when the worker no longer needs the cookie.
    CGIT::GetInstance().RevokeInterface(cookie);
}

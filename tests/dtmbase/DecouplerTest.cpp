/*
 * Checks the ways a call leaves the thread or the moment it was made in. An interface is
 * registered on one thread and used from another, a piece of work runs on a thread with its own
 * apartment, and messages posted to a hidden window run once the owner's message loop turns. The
 * tests force the timing with events, waits and an explicit pump, so the order of steps within a
 * test is part of what it checks. Objects handed to the decouplers are deleted by them and not by
 * the tests.
 */
#include "DtmTestSupport.h"
#include "FakeContainerServices.h"

#include "GIT.h"
#include "IDecoupledFunctionObject.h"
#include "IDecoupledMessages.h"
#include "InvokeDecoupler.h"
#include "MessageDecoupler.h"

#include "tests/kernel/loopthread.h"

#include <atomic>

using dtmtest::FakeFrame;

namespace {

// Runs the calling thread's messages until none is left.
void PumpPending()
{
    MSG msg;
    // PeekMessage returns at once when the queue is empty, where GetMessage would block the test
    // for good.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Keeps COM initialized on the test's thread for the whole test, with one CoUninitialize for its
// one CoInitialize.
class ComThread : public testing::Test {
protected:
    ComThread() { CoInitialize(nullptr); }
    ~ComThread() override { CoUninitialize(); }
};

} // namespace

// A frame interface registered on the frame's thread and fetched on another
// one runs its calls on the frame's thread; the interfaces asked of it do
// the same.
TEST(GIT, FetchedPointerCallsTheOwnersThread)
{
    LoopThread frameThread;
    FakeFrame* frame = nullptr;
    DWORD cookie = 0;
    frameThread.Run([&] {
        frame = FakeFrame::Create();
        frame->dialogAnswer = L"<answer/>";
        cookie = CGIT::GetInstance().RegisterInterface(static_cast<IFdtContainer*>(frame), uuidof<IFdtContainer>());
        // The registration holds its own reference, so the frame lives on after this. The raw
        // pointer outside is good only until the cookie is revoked.
        frame->Release();
    });
    ASSERT_NE(cookie, 0u);

    CoInitialize(nullptr);
    {
        // The scope releases the fetched pointers before CoUninitialize, which must come last on
        // this thread.
        CComPtr<IFdtContainer> container = CGIT::GetInstance().GetInterface<IFdtContainer>(cookie);
        ASSERT_TRUE(container);
        VARIANT_BOOL locked = VARIANT_FALSE;
        EXPECT_EQ(container->LockDataSet(_bstr_t(L"tag"), &locked), S_OK);
        EXPECT_EQ(locked, VARIANT_TRUE);
        // The query goes through the fetched pointer, so the interface it yields must also carry
        // its calls back to the frame's thread.
        CComQIPtr<IFdtDialog> dialog(container);
        ASSERT_TRUE(dialog);
        BSTR answer = nullptr;
        EXPECT_EQ(dialog->UserDialog(_bstr_t(L"tag"), _bstr_t(L"<ask/>"), &answer), S_OK);
        EXPECT_EQ(_bstr_t(answer, false), _bstr_t(L"<answer/>"));
        CComQIPtr<IDtmEvents2> events2(container);
        ASSERT_TRUE(events2);
        events2->OnStateChanged(_bstr_t(L"tag"), _bstr_t(L"<t/>"));
    }
    // Read before the revoke below, which may end the frame's life. The three calls are the lock,
    // the dialog and the state change.
    for (auto& call : frame->Calls())
        EXPECT_EQ(call.thread, frameThread.Id()) << _bstr_t(call.method.c_str()).utf8();
    EXPECT_EQ(frame->Calls().size(), 3u);

    CGIT::GetInstance().RevokeInterface(cookie);
    // A revoked cookie and the cookie 0 both give null, and revoking 0 must simply return.
    EXPECT_FALSE(CGIT::GetInstance().GetInterface<IFdtContainer>(cookie));
    EXPECT_FALSE(CGIT::GetInstance().GetInterface<IFdtContainer>(0));
    CGIT::GetInstance().RevokeInterface(0);
    CoUninitialize();
}

namespace {

// The two pointers have no default and must be set before Invoke, since Execute and the destructor
// write through them. They point to atomics because the worker writes while the test's thread
// reads.
struct Work : IDecoupledFunctionObject {
    std::atomic<int>* deleted;
    std::atomic<bool>* ranInApartment;
    HANDLE go = nullptr;
    bool fail = false;
    ~Work() override { ++*deleted; }
    void Execute() override
    {
        if (go)
            WaitForSingleObject(go, INFINITE);
        *ranInApartment = platform::CurrentApartment() != nullptr;
        if (fail)
            throw _bstr_t(L"work failed");
    }
};

} // namespace

TEST(InvokeDecoupler, RunsInAnApartmentOfItsOwnAndDeletesTheWork)
{
    dtmtest::RecordingLogger log;
    std::atomic<int> deleted{0};
    std::atomic<bool> inApartment{false};
    CInvokeDecoupler decoupler;
    // Null is refused with false, and there is nothing to delete.
    EXPECT_FALSE(decoupler.Invoke(nullptr));

    auto* failing = new Work;
    failing->deleted = &deleted;
    failing->ranInApartment = &inApartment;
    failing->fail = true;
    ASSERT_TRUE(decoupler.Invoke(failing));
    // The counters mean something only once the work has ended, so each check of a finished call
    // waits first.
    CInvokeDecoupler::WaitForAll();
    // The work is deleted even though Execute threw, and the thrown text becomes the log entry
    // checked below.
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_TRUE(inApartment.load());
    ASSERT_EQ(log.AtLevel(1).size(), 1u);
    EXPECT_EQ(log.AtLevel(1)[0].message, L"work failed");

    // The module waits for a call that is still running.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* blocked = new Work;
    blocked->deleted = &deleted;
    blocked->ranInApartment = &inApartment;
    blocked->go = go;
    ASSERT_TRUE(decoupler.Invoke(blocked));
    // Still 1, the failing work alone: Invoke has returned while the second one is waiting.
    EXPECT_EQ(deleted.load(), 1);
    // Must come before WaitForAll, or the test would wait for work that itself waits without
    // limit.
    SetEvent(go);
    CInvokeDecoupler::WaitForAll();
    EXPECT_EQ(deleted.load(), 2);
    CloseHandle(go);
}

namespace {

class Target : public IDecoupledMessages {
public:
    explicit Target(std::vector<std::string>& log) : m_log(log) {}
    void OnDecoupledMessage(UINT message, const _bstr_t& invokeId) override
    {
        m_log.push_back("call " + std::to_string(message) + " " + invokeId.utf8());
    }
    // Records whether the window still exists at the moment of the callback, which the order of
    // entries alone would not show.
    void AsynchronousReleaseDTM() override
    {
        m_log.push_back(std::string("release, window ") + (::IsWindow(window) ? "alive" : "gone"));
    }
    HWND window = nullptr;

private:
    std::vector<std::string>& m_log;
};

// Shows what happens to the window around the decoupler's own handling.
class ObservedDecoupler : public CMessageDecoupler {
public:
    explicit ObservedDecoupler(std::vector<std::string>& log) : m_log(log) {}
    ~ObservedDecoupler() override { m_log.push_back("deleted"); }
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD id) override
    {
        // Logged before the base class handles the message, so the entry precedes whatever the
        // closing sets off.
        if (uMsg == WM_CLOSE)
            m_log.push_back("close");
        return CMessageDecoupler::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
    }
    void OnFinalMessage(HWND hWnd) override
    {
        // Logged first, because the object may no longer exist once the base class returns.
        m_log.push_back("final");
        CMessageDecoupler::OnFinalMessage(hWnd);
    }

private:
    std::vector<std::string>& m_log;
};

} // namespace

using MessageDecouplerTest = ComThread;

TEST_F(MessageDecouplerTest, ReleaseRequestClosesTheWindowThenReleasesOnce)
{
    std::vector<std::string> log;
    Target target(log);
    auto* decoupler = new ObservedDecoupler(log);
    ASSERT_TRUE(decoupler->Create(&target));
    // Copied now, because the decoupler deletes itself while the handle is still needed for the
    // checks at the end.
    HWND window = decoupler->m_hWnd;
    target.window = window;

    EXPECT_TRUE(decoupler->PostRelease());
    // A second request is queued behind the first; the target must still be released only once.
    EXPECT_TRUE(PostMessageW(window, CMessageDecoupler::kReleaseMessage, 0, 0));
    EXPECT_TRUE(log.empty()); // nothing before the loop runs it
    PumpPending();
    // The target is told only after the window is gone, and the decoupler is deleted after that
    // call has returned.
    EXPECT_EQ(log, (std::vector<std::string>{"close", "final", "release, window gone", "deleted"}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageW(window, CMessageDecoupler::kReleaseMessage, 0, 0));
}

TEST_F(MessageDecouplerTest, DecoupledCallsCarryANumberOfTheDecouplersOwnTable)
{
    std::vector<std::string> log;
    Target target(log);
    auto* decoupler = new CMessageDecoupler;
    ASSERT_TRUE(decoupler->Create(&target));
    HWND window = decoupler->m_hWnd;

    EXPECT_TRUE(decoupler->PostDecoupledCall(L"invoke-1"));
    EXPECT_TRUE(decoupler->PostDecoupledCall(L"invoke-2"));
    PumpPending();
    EXPECT_EQ(log, (std::vector<std::string>{"call 32868 invoke-1", "call 32868 invoke-2"}));

    // Numbers the table does not hold, a raw address among them, and a number
    // that has run already are ignored.
    log.clear();
    std::wstring stray = L"stray";
    // SendMessage runs the handler before it returns, so no pumping is needed. The address is that
    // of a live string: a handler that took the number for a pointer would find a text there and
    // log a call.
    for (WPARAM bogus : {WPARAM(1), WPARAM(999), reinterpret_cast<WPARAM>(&stray)})
        EXPECT_EQ(SendMessageW(window, CMessageDecoupler::kDecoupledCallMessage, bogus, 0), 1);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(SendMessageW(window, CMessageDecoupler::kReleaseMessage, 0, 0), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"release, window gone"}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MessageDecouplerTest, WithoutTargetMessagesAnswerOneAndCallNothing)
{
    auto* decoupler = new CMessageDecoupler;
    // A null target is accepted, and the window is created all the same.
    ASSERT_TRUE(decoupler->Create(nullptr));
    HWND window = decoupler->m_hWnd;
    ASSERT_TRUE(decoupler->PostDecoupledCall(L"id"));
    PumpPending();
    // With nobody to tell, the release still destroys the window.
    EXPECT_EQ(SendMessageW(window, CMessageDecoupler::kReleaseMessage, 0, 0), 1);
    EXPECT_FALSE(IsWindow(window));
}

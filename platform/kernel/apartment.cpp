/*
 * Carries work between threads by queueing it for a single-threaded apartment and posting a
 * message to that apartment's hidden window, whose procedure takes one queued call per message and
 * runs it. CoInitializeEx creates the apartment and its window; the last CoUninitialize empties
 * the queue and destroys the window. CallInApartment waits for the end of its call,
 * PostToApartment does not. The queue and the alive flag are shared between threads under the
 * scheduler's lock, while the end of a call is signalled through its event. An apartment thread
 * that waits keeps dispatching messages, so two apartments can call each other without both
 * getting stuck.
 */
#include "platform/kernel/apartment.h"

#include "platform/kernel/event.h"
#include "platform/kernel/messagequeue.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"
#include "platform/kernel/window.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <sched.h>

namespace platform {

// One piece of work on its way to another thread. It is held by shared_ptr because the caller, the
// queue and the running thread may each need it after another has let go.
struct ApartmentCall {
    std::function<void()> work;
    GUID logicalThread{};
    std::shared_ptr<EventObject> done; // null: nobody waits
    HRESULT hr = S_OK;
    std::atomic<bool> finished{false}; // hr is final
};

namespace {

// How long a caller watches for its call's end before it sleeps.
constexpr std::chrono::microseconds kWatchForCompletion{60};

// Tells the processor that this is a spin loop. On other architectures it does nothing and the
// loop still works.
void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Ends a call that somebody waits for: its result is final from here.
void Finish(ApartmentCall& call)
{
    if (!call.done)
        return;
    // hr is written before this release store, so a caller whose acquire load sees true also sees
    // the final hr. The event follows for callers that sleep.
    call.finished.store(true, std::memory_order_release);
    call.done->Set();
}

} // namespace

class Apartment {
public:
    DWORD threadId = 0;
    HWND window = nullptr;
    // Under the scheduler's lock:
    bool alive = true;
    // First in, first out. One kCallMessage is posted for each entry pushed, which is why the
    // window procedure takes just one.
    std::deque<std::shared_ptr<ApartmentCall>> calls;
};

namespace {

constexpr UINT kCallMessage = WM_USER;
constexpr const wchar_t* kWindowClass = L"platform.ApartmentWindow";

GUID CurrentLogicalThreadId()
{
    auto& self = CurrentThreadState();
    if (!self.hasLogicalThreadId) {
        self.logicalThreadId = NewRandomGuid();
        self.hasLogicalThreadId = true;
    }
    return self.logicalThreadId;
}

// This thread may itself be waiting in an outgoing call, so its own id is saved and put back
// afterwards. If it had none, the flag goes back to false and a fresh id is made on the next use.
void RunCall(ApartmentCall& call)
{
    auto& self = CurrentThreadState();
    GUID savedId = self.logicalThreadId;
    bool hadId = self.hasLogicalThreadId;
    self.logicalThreadId = call.logicalThread;
    self.hasLogicalThreadId = true;
    try {
        call.work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a call from another apartment threw: %s\n", e.what());
        // The exception ends here so that Finish still runs; without it the caller would wait for
        // ever.
        call.hr = RPC_E_SERVERFAULT;
    } catch (...) {
        std::fprintf(stderr, "a call from another apartment threw\n");
        call.hr = RPC_E_SERVERFAULT;
    }
    self.logicalThreadId = savedId;
    self.hasLogicalThreadId = hadId;
    Finish(call);
}

LRESULT CALLBACK ApartmentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kCallMessage)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    auto apartment = CurrentThreadState().apartment;
    std::shared_ptr<ApartmentCall> call;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        if (apartment && apartment->window == hwnd && !apartment->calls.empty()) {
            // Taken out under the lock but run after its release, since the work may queue calls
            // itself and need the same lock. A message that finds the queue empty does nothing.
            call = std::move(apartment->calls.front());
            apartment->calls.pop_front();
        }
    }
    if (call)
        RunCall(*call);
    return 0;
}

HWND CreateApartmentWindow()
{
    // Registered once per process. A failed registration is remembered too, so later calls also
    // return null.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &ApartmentWindowProc;
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc);
    }();
    if (!atom)
        return nullptr;
    return CreateWindowExW(0, MAKEINTATOM(atom), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

void LeaveApartment(ThreadState& self)
{
    // Moved out first, so the releases run below already see a thread without an apartment.
    std::shared_ptr<Apartment> apartment = std::move(self.apartment);
    self.comMode = 0;
    self.comInits = 0;
    if (!apartment)
        return;
    std::deque<std::shared_ptr<ApartmentCall>> pending;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        // Callers test alive under this same lock before they push, so after this block nothing
        // can join the queue and pending is complete.
        apartment->alive = false;
        pending.swap(apartment->calls);
    }
    for (auto& call : pending) {
        if (call->done) {
            call->hr = RPC_E_DISCONNECTED;
            Finish(*call);
        } else {
            RunCall(*call); // a release: its object lived here
        }
    }
    if (apartment->window)
        DestroyWindow(apartment->window);
}

// Waits while dispatching the calling thread's messages.
DWORD WaitPumping(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll, DWORD milliseconds)
{
    auto& s = Scheduler::Get();
    ULONGLONG deadline = s.DeadlineAfter(milliseconds);
    bool quit = false;
    int quitCode = 0;
    DWORD result;
    for (;;) {
        DWORD remaining = INFINITE;
        if (deadline != kNoDeadline) {
            ULONGLONG now = s.Now();
            // Each round waits only for the rest: with 1000 ms asked for and 400 ms gone, 600
            // remain. Past the deadline a wait of 0 still gives signalled objects their chance.
            remaining = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
        }
        result = WaitForObjects(objects, waitAll, remaining, QS_ALLINPUT);
        // One past the last object means that messages have arrived: with two objects,
        // WAIT_OBJECT_0 + 2. Any other result, a time-out included, ends the loop.
        if (result != WAIT_OBJECT_0 + objects.size())
            break;
        DispatchQueuedMessages(quit, quitCode);
    }
    // Posted only after the loop, because a WM_QUIT put back earlier would be met again in the
    // next round.
    if (quit)
        PostQuitMessage(quitCode);
    return result;
}

} // namespace

void EndApartmentOfThread(ThreadState& state)
{
    if (state.comInits > 0 || state.apartment)
        LeaveApartment(state);
}

std::shared_ptr<Apartment> CurrentApartment() { return CurrentThreadState().apartment; }

bool IsCurrentApartment(const std::shared_ptr<Apartment>& apartment)
{
    return apartment && apartment == CurrentThreadState().apartment;
}

HRESULT CallInApartment(const std::shared_ptr<Apartment>& apartment, const std::function<void()>& work)
{
    if (!apartment || IsCurrentApartment(apartment)) {
        // An exception from work reaches the caller on this path, whereas across apartments it
        // becomes RPC_E_SERVERFAULT.
        work(); // a direct call, as without the apartment
        return S_OK;
    }
    auto call = std::make_shared<ApartmentCall>();
    call->work = work;
    call->logicalThread = CurrentLogicalThreadId();
    call->done = std::make_shared<EventObject>(true, false);
    {
        auto& s = Scheduler::Get();
        platform::SchedulerGuard lock(s.Mutex());
        auto thread = FindThreadLocked(apartment->threadId);
        if (!apartment->alive || !thread)
            return RPC_E_DISCONNECTED;
        apartment->calls.push_back(call);
        PostLocked(*thread, MSG{apartment->window, kCallMessage, 0, 0, static_cast<DWORD>(s.Now()), {0, 0}});
    }
    std::vector<std::shared_ptr<WaitableObject>> done{call->done};
    // The callee's thread was woken just now, often onto this processor.
    // Giving the processor up lets it run the call at once; otherwise the
    // call usually ends within tens of microseconds, so the caller watches
    // for that a short while before it sleeps. Either way the completion
    // mostly finds the caller awake: no sleep here and no wake-up there.
    sched_yield();
    const auto watchUntil = std::chrono::steady_clock::now() + kWatchForCompletion;
    while (!call->finished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < watchUntil)
        CpuRelax();
    // The callee may call back into this apartment before it finishes, so a caller that has one
    // must keep dispatching; a plain wait would leave both sides waiting.
    if (CurrentApartment())
        WaitPumping(done, false, INFINITE);
    else
        WaitForObjects(done, false, INFINITE, 0);
    return call->hr;
}

void PostToApartment(const std::shared_ptr<Apartment>& apartment, std::function<void()> work)
{
    if (apartment && !IsCurrentApartment(apartment)) {
        auto call = std::make_shared<ApartmentCall>();
        call->work = std::move(work);
        call->logicalThread = CurrentLogicalThreadId();
        auto& s = Scheduler::Get();
        platform::SchedulerGuard lock(s.Mutex());
        auto thread = FindThreadLocked(apartment->threadId);
        if (apartment->alive && thread) {
            apartment->calls.push_back(call);
            PostLocked(*thread, MSG{apartment->window, kCallMessage, 0, 0, static_cast<DWORD>(s.Now()), {0, 0}});
            return;
        }
        // The apartment has gone: the work is taken back and runs below, after the end of this
        // block has released the lock.
        work = std::move(call->work);
    }
    work();
}

} // namespace platform

HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit)
{
    auto& self = platform::CurrentThreadState();
    // Only the 0x2 bit decides: 0x6 gives mode 1, the single-threaded one, while 0x0 and 0x8 give
    // mode 2.
    int mode = (dwCoInit & COINIT_APARTMENTTHREADED) ? 1 : 2;
    if (self.comInits > 0) {
        if (self.comMode != mode)
            return RPC_E_CHANGED_MODE;
        ++self.comInits;
        return S_FALSE;
    }
    if (mode == 1) {
        auto apartment = std::make_shared<platform::Apartment>();
        apartment->threadId = self.id;
        apartment->window = platform::CreateApartmentWindow();
        // The thread state is still unchanged here, so a later attempt starts afresh.
        if (!apartment->window)
            return E_OUTOFMEMORY;
        self.apartment = std::move(apartment);
    }
    self.comMode = mode;
    self.comInits = 1;
    return S_OK;
}

void CoUninitialize()
{
    auto& self = platform::CurrentThreadState();
    if (self.comInits == 0)
        return;
    if (--self.comInits == 0)
        platform::LeaveApartment(self);
}

extern "C" HRESULT CoGetCurrentLogicalThreadId(GUID* pguid)
{
    if (!pguid)
        return E_INVALIDARG;
    *pguid = platform::CurrentLogicalThreadId();
    return S_OK;
}

HRESULT CoWaitForMultipleHandles(DWORD dwFlags, DWORD dwTimeout, ULONG cHandles, const HANDLE* pHandles, LPDWORD lpdwindex)
{
    if (!pHandles || cHandles == 0 || !lpdwindex)
        return E_INVALIDARG;
    std::vector<std::shared_ptr<platform::WaitableObject>> objects;
    if (!platform::ResolveWaitHandles(cHandles, pHandles, objects))
        return HRESULT_FROM_WIN32(GetLastError());
    bool waitAll = (dwFlags & COWAIT_WAITALL) != 0;
    DWORD result = platform::CurrentApartment() ? platform::WaitPumping(objects, waitAll, dwTimeout)
                                                : platform::WaitForObjects(objects, waitAll, dwTimeout, 0);
    if (result == WAIT_TIMEOUT)
        return RPC_S_CALLPENDING;
    *lpdwindex = result;
    return S_OK;
}

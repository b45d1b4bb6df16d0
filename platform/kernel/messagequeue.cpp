/*
 * Keeps each thread's message queue on top of the scheduler. Posted messages, messages sent from
 * other threads, a pending quit, timers and hooks live in the ThreadState of the thread they
 * belong to, under the scheduler's lock. Posting and sending add to the target's queue and wake it
 * only when its wakeMask covers that kind of input. GetMessageW and PeekMessageW share Retrieve,
 * which looks through the sources again after a wake. Window procedures, timer procedures and
 * hooks are called with the lock released, since they may call back into functions that take it.
 */
#include "platform/kernel/messagequeue.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <unordered_map>

namespace platform {
namespace {

// Under the scheduler's lock: hook handle -> thread id.
struct HookTable {
    std::unordered_map<HHOOK, DWORD> hooks;
    // Goes up by 4 with each new hook, so the handle of a removed hook is not handed out again and
    // a stale one is not found.
    std::uintptr_t next = 0x20004;
};

HookTable& Hooks()
{
    // Never deleted, so threads still running while static objects are destroyed can go on using
    // it.
    static HookTable* table = new HookTable;
    return *table;
}

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last)
{
    if (m.message == WM_QUIT)
        return true;
    // The thread-only filter refuses messages that have a window. A null filter takes both kinds,
    // and a real window refuses thread messages as well as those of other windows.
    if (hwnd == kThreadMessagesOnly ? m.hwnd != nullptr : (hwnd && m.hwnd != hwnd))
        return false;
    // Only 0 and 0 together mean "no range". Otherwise both ends count: 0x0100 to 0x0109 lets
    // WM_KEYDOWN through and refuses WM_TIMER (0x0113).
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

// Calls the newest hook only; the older ones run when that hook calls CallNextHookEx. The
// procedure is copied under the lock and called outside it, so a hook may post messages or unhook
// itself.
void RunHooks(ThreadState& self, MSG* msg, bool removed)
{
    HOOKPROC first = nullptr;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        if (!self.hooks.empty())
            first = self.hooks.front().proc;
    }
    if (first)
        first(HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(msg));
}

// The next message for the filter, or false when none is there (and block
// is false). Sent messages run first, on the way.
bool Retrieve(ThreadState& self, MSG* msg, HWND hwnd, UINT first, UINT last, bool remove, bool block)
{
    auto& s = Scheduler::Get();
    for (;;) {
        RunSentMessages(self);
        platform::SchedulerLock lock(s.Mutex());
        // RunSentMessages works without holding the lock on return, so another thread may have
        // sent something since. Starting over keeps sent messages ahead of posted ones.
        if (!self.sent.empty())
            continue;
        ULONGLONG now = s.Now();
        bool found = false;
        for (auto it = self.posted.begin(); it != self.posted.end(); ++it)
            if (Matches(*it, hwnd, first, last)) {
                *msg = *it;
                if (remove)
                    self.posted.erase(it);
                found = true;
                break;
            }
        // The quit is a flag and not a queue entry, so posted messages that match come out first.
        // Those the filter refuses stay queued, and the quit overtakes them.
        if (!found && self.quitPending) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(self.quitCode), 0, static_cast<DWORD>(now), {0, 0}};
            if (remove)
                self.quitPending = false;
            found = true;
        }
        if (!found) {
            for (auto& t : self.timers) {
                MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {0, 0}};
                if (t.due <= now && Matches(m, hwnd, first, last)) {
                    *msg = m;
                    // Counted from now, not from the old due time: a 10 ms timer retrieved 35 ms
                    // late gives one WM_TIMER and is next due 10 ms from now, with no burst to
                    // catch up. A timer that is only peeked at stays due.
                    if (remove)
                        t.due = now + t.elapse;
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            // Released before the callbacks below. The retrieved callback sees removed messages
            // only, and before a hook can change them; the hook sees peeked messages too.
            lock.unlock();
            if (remove)
                if (auto retrieved = GetUserInterfaceHooks().retrieved)
                    retrieved(*msg);
            RunHooks(self, msg, remove);
            return true;
        }
        if (!block)
            return false;
        // Put back after the wait and not cleared, so that a wait further out on this thread's
        // stack finds the mask it had set.
        DWORD outerMask = self.wakeMask;
        self.wakeMask = QS_ALLINPUT;
        // Sleeps until woken or until the earliest timer is due. A wake is no promise of a match:
        // the loop looks again, and goes back to sleep when the filter refuses what arrived.
        s.Block(lock, self.waiter, NextTimerDueLocked(self));
        self.wakeMask = outerMask;
    }
}

bool IsBadWindowFilter(HWND hwnd)
{
    // Null and the thread-only value are filters in their own right and need no live window.
    return hwnd && hwnd != kThreadMessagesOnly && !IsWindow(hwnd);
}

} // namespace

DWORD InputKind(UINT message)
{
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST)
        return QS_KEY;
    if (message == WM_MOUSEMOVE)
        return QS_MOUSEMOVE;
    // WM_MOUSEMOVE has the same value as WM_MOUSEFIRST, so the button range starts one above it.
    if (message > WM_MOUSEFIRST && message <= WM_MOUSELAST)
        return QS_MOUSEBUTTON;
    // Both bits are set, so a wait for either one ends. A WM_TIMER that was posted by hand counts
    // here too; QS_TIMER stands for due timers only.
    return QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
}

// Only looks: unlike Retrieve it runs no procedure, removes nothing and does not set a timer
// forward.
bool HasInputLocked(const ThreadState& thread, DWORD mask, ULONGLONG now)
{
    if ((mask & QS_SENDMESSAGE) && !thread.sent.empty())
        return true;
    // The pending quit is not in the posted list, so it has to be tested for separately.
    if ((mask & QS_POSTMESSAGE) && thread.quitPending)
        return true;
    for (const auto& m : thread.posted)
        if (InputKind(m.message) & mask)
            return true;
    if (mask & QS_TIMER)
        for (const auto& t : thread.timers)
            if (t.due <= now)
                return true;
    return false;
}

ULONGLONG NextTimerDueLocked(const ThreadState& thread)
{
    // Timers due at 500 and 320 give 320, and without timers the start value stands. A due time
    // already past is returned as it is.
    ULONGLONG next = kNoDeadline;
    for (const auto& t : thread.timers)
        next = std::min(next, t.due);
    return next;
}

void PostLocked(ThreadState& thread, const MSG& msg)
{
    thread.posted.push_back(msg);
    // A thread that is not waiting for this kind of input is left alone; it finds the message the
    // next time it looks at its queue.
    if (thread.wakeMask & InputKind(msg.message))
        Scheduler::Get().Wake(thread.waiter);
}

// Takes one message at a time under the lock and calls its procedure outside it, so the procedure
// may itself send, post or retrieve. Messages that arrive meanwhile are run as well before this
// returns.
bool RunSentMessages(ThreadState& self)
{
    auto& s = Scheduler::Get();
    bool ran = false;
    for (;;) {
        std::shared_ptr<SentMessage> m;
        {
            platform::SchedulerGuard lock(s.Mutex());
            if (self.sent.empty())
                return ran;
            m = std::move(self.sent.front());
            self.sent.pop_front();
        }
        // The sender is released however the procedure ends.
        struct Reply {
            SentMessage& m;
            // Stays 0 when the procedure is left by an exception, and the sender gets that 0.
            LRESULT result = 0;
            ~Reply()
            {
                auto& s = Scheduler::Get();
                platform::SchedulerGuard lock(s.Mutex());
                // The sender reads done and result under the same lock, so it cannot see done
                // without the final result. The wake comes last, because the sender tests done
                // again when it wakes.
                m.result = result;
                m.done = true;
                if (m.sender)
                    s.Wake(m.sender->waiter);
            }
        } reply{*m};
        // reply is declared after m and therefore destroyed before it, at the end of this turn,
        // while the message is still alive.
        reply.result = CallWindowProcedure(m->hwnd, m->message, m->wParam, m->lParam);
        ran = true;
    }
}

void DispatchQueuedMessages(bool& quit, int& quitCode)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            // Goes on instead of stopping, so messages queued behind a posted WM_QUIT are
            // dispatched too. With several quits the last exit code wins.
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void RemoveWindowTimersLocked(ThreadState& thread, HWND hwnd)
{
    auto& timers = thread.timers;
    // Thread timers have a null hwnd, so they are not touched when a real window is passed.
    timers.erase(std::remove_if(timers.begin(), timers.end(), [hwnd](const WindowTimer& t) { return t.hwnd == hwnd; }), timers.end());
}

void RemoveHooksOfThreadLocked(ThreadState& state)
{
    // The table and the thread's list go together; afterwards UnhookWindowsHookEx fails for these
    // handles with ERROR_INVALID_HOOK_HANDLE.
    for (auto& h : state.hooks)
        Hooks().hooks.erase(h.handle);
    state.hooks.clear();
}

} // namespace platform

using platform::Scheduler;

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // Handed over before the lock is taken, as PostThreadMessageW takes it itself.
    if (!hWnd)
        return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    auto w = platform::FindWindowLocked(hWnd);
    auto thread = w ? platform::FindThreadLocked(w->ThreadId()) : nullptr;
    if (!thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    platform::PostLocked(*thread, MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(s.Now()), {0, 0}});
    return TRUE;
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    auto thread = platform::FindThreadLocked(idThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    // The null hwnd marks a thread message. DispatchMessageW calls no window procedure for it, so
    // the thread's own loop has to handle it.
    platform::PostLocked(*thread, MSG{nullptr, Msg, wParam, lParam, static_cast<DWORD>(s.Now()), {0, 0}});
    return TRUE;
}

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto self = platform::CurrentThreadStatePtr();
    auto& s = Scheduler::Get();
    // Shared between this call and the target's queue, so the reply has a place to go whichever
    // side lets go first.
    auto sent = std::make_shared<platform::SentMessage>();
    {
        platform::SchedulerGuard lock(s.Mutex());
        auto w = platform::FindWindowLocked(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->ThreadId() != self->id) {
            auto target = platform::FindThreadLocked(w->ThreadId());
            if (!target)
                return 0;
            *sent = platform::SentMessage{hWnd, Msg, wParam, lParam, 0, false, self};
            target->sent.push_back(sent);
            if (target->wakeMask & QS_SENDMESSAGE)
                s.Wake(target->waiter);
        } else {
            // An empty pointer marks a window of this thread. It is called directly below, once
            // the lock is released; queued, it would make the thread wait for itself.
            sent.reset();
        }
    }
    if (!sent)
        return platform::CallWindowProcedure(hWnd, Msg, wParam, lParam);
    // Wait for the reply, running what others send to this thread meanwhile
    // (two threads sending to each other do not dead-lock).
    for (;;) {
        platform::RunSentMessages(*self);
        platform::SchedulerLock lock(s.Mutex());
        if (sent->done)
            return sent->result;
        // A message sent between the run above and the lock found the old wakeMask and may have
        // woken nobody. Sleeping now would leave its sender waiting.
        if (!self->sent.empty())
            continue;
        DWORD outerMask = self->wakeMask;
        // Posted messages do not end this wait and stay queued for the next retrieval. The reply
        // does end it, since RunSentMessages wakes the sender without looking at the mask.
        self->wakeMask = QS_SENDMESSAGE;
        s.Block(lock, self->waiter, platform::kNoDeadline);
        self->wakeMask = outerMask;
    }
}

void PostQuitMessage(int nExitCode)
{
    auto& self = platform::CurrentThreadState();
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    // No wake is needed, because the calling thread is the one running. A second call before the
    // quit is retrieved just replaces the exit code.
    self.quitPending = true;
    self.quitCode = nExitCode;
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg || platform::IsBadWindowFilter(hWnd)) {
        SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    platform::Retrieve(platform::CurrentThreadState(), lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true, true);
    // Read after the hook has run, so a hook that changes the message also decides this result.
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg || platform::IsBadWindowFilter(hWnd)) {
        SetLastError(lpMsg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return platform::Retrieve(platform::CurrentThreadState(), lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0,
                              false)
               ? TRUE
               : FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    auto translate = platform::GetUserInterfaceHooks().translate;
    return translate && lpMsg ? translate(lpMsg) : FALSE;
}

BOOL platform::PostMessageAtFront(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    auto w = platform::FindWindowLocked(hWnd);
    auto thread = w ? platform::FindThreadLocked(w->ThreadId()) : nullptr;
    if (!thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes ahead of what is already queued, so two calls in a row come out in reverse order.
    thread->posted.push_front(MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(s.Now()), {0, 0}});
    if (thread->wakeMask & platform::InputKind(Msg))
        s.Wake(thread->waiter);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    auto& self = platform::CurrentThreadState();
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Only a procedure this thread's own timer named is called.
        TIMERPROC proc = nullptr;
        {
            platform::SchedulerGuard lock(Scheduler::Get().Mutex());
            for (auto& t : self.timers)
                if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam && reinterpret_cast<LPARAM>(t.proc) == lpMsg->lParam)
                    proc = t.proc;
        }
        // Null when the timer was killed or given another procedure after this message was
        // retrieved; the message is then dropped.
        if (proc)
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    if (!lpMsg->hwnd)
        return 0;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        auto w = platform::FindWindowLocked(lpMsg->hwnd);
        if (!w || w->ThreadId() != self.id) {
            SetLastError(w ? ERROR_MESSAGE_SYNC_ONLY : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    return platform::CallWindowProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    auto& self = platform::CurrentThreadState();
    auto& s = Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    if (hWnd) {
        auto w = platform::FindWindowLocked(hWnd);
        if (!w || w->ThreadId() != self.id) {
            SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    // An interval of 0 becomes 10 ms, and one above 0x7FFFFFFF is cut to that.
    UINT elapse = std::clamp<UINT>(uElapse, 10u, 0x7FFFFFFFu);
    auto& timers = self.timers;
    // Window and id together name a timer, so setting it again replaces its interval and procedure
    // and starts it afresh.
    auto existing = std::find_if(timers.begin(), timers.end(), [&](const platform::WindowTimer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    UINT_PTR id = nIDEvent;
    if (!hWnd && existing == timers.end()) {
        // A thread timer gets a new id unless it names one of its own.
        auto used = [&](UINT_PTR candidate) {
            return std::any_of(timers.begin(), timers.end(), [&](const platform::WindowTimer& t) { return !t.hwnd && t.id == candidate; });
        };
        // 0 is passed over because it means failure to the caller. With the counter at 0 and
        // thread timer 1 in use, 0 and 1 are skipped, the new id is 2 and the counter ends at 3.
        do
            id = self.nextThreadTimerId++;
        while (id == 0 || used(id));
    }
    platform::WindowTimer timer{hWnd, id, elapse, s.Now() + elapse, lpTimerFunc};
    if (existing != timers.end())
        *existing = timer;
    else
        timers.push_back(timer);
    // A window timer may have id 0, but returning 0 would look like a failure, so 1 is returned.
    // The timer keeps id 0, which WM_TIMER carries and KillTimer expects.
    return hWnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    auto& self = platform::CurrentThreadState();
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto& timers = self.timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const platform::WindowTimer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timers.erase(it);
    return TRUE;
}

HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId)
{
    if (idHook != WH_GETMESSAGE) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (!lpfn || dwThreadId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    platform::CurrentThreadState();
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto thread = platform::FindThreadLocked(dwThreadId);
    if (!thread) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& table = platform::Hooks();
    HHOOK h = reinterpret_cast<HHOOK>(table.next);
    table.next += 4;
    table.hooks.emplace(h, dwThreadId);
    // Put at the front because RunHooks starts there and CallNextHookEx walks towards the back.
    thread->hooks.insert(thread->hooks.begin(), platform::ThreadHook{h, lpfn});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hhk)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto& table = platform::Hooks();
    auto it = table.hooks.find(hhk);
    if (it == table.hooks.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    if (auto thread = platform::FindThreadLocked(it->second)) {
        auto& hooks = thread->hooks;
        hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [hhk](const platform::ThreadHook& h) { return h.handle == hhk; }), hooks.end());
    }
    // The table entry goes even when the thread is no longer found.
    table.hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam)
{
    auto& self = platform::CurrentThreadState();
    HOOKPROC next = nullptr;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        auto& hooks = self.hooks;
        auto it = std::find_if(hooks.begin(), hooks.end(), [hhk](const platform::ThreadHook& h) { return h.handle == hhk; });
        // The place in the chain is looked up by handle on each call, so hooks may come and go in
        // between. With hooks A and B, A's handle leads to B; B's handle, or one already removed,
        // gives 0.
        if (it != hooks.end() && ++it != hooks.end())
            next = it->proc;
    }
    return next ? next(nCode, wParam, lParam) : 0;
}

// The lock of the link: one per ProtocolFunction, re-entrant on the thread
// that holds it, so an operation may call others of the link (and a command
// set may hold it across a whole transfer).
//
// The frame's thread takes the link too (it closes the radio links as it
// takes the DTM offline), and it serves the calls other threads make into
// its apartment only while it is not waiting for the link: what a thread
// that holds the link tells the frame waits until it lets go of it
// (AfterLeave).
#pragma once

#include "platform/kernel/criticalsection.h"

#include <atomic>
#include <functional>
#include <vector>

class LinkLock {
public:
    LinkLock();
    ~LinkLock();
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

    void Enter();
    void Leave();
    // Whether the calling thread holds the lock.
    bool HeldHere() const;
    // Runs `told` on the calling thread as soon as it does not hold the
    // lock: now, or once it left it as often as it entered it. In order.
    void AfterLeave(std::function<void()> told);

    // Holds the lock from construction to destruction.
    class Guard {
    public:
        explicit Guard(LinkLock& lock) : m_lock(lock) { m_lock.Enter(); }
        ~Guard() { m_lock.Leave(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        LinkLock& m_lock;
    };

private:
    CRITICAL_SECTION m_section;
    std::atomic<DWORD> m_owner{0};
    // Only the holder touches these.
    unsigned m_depth = 0;
    std::vector<std::function<void()>> m_told;
};

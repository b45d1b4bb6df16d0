// The lock of the link: one per ProtocolFunction, re-entrant on the thread
// that holds it, so an operation may call others of the link (and a command
// set may hold it across a whole transfer).
#pragma once

#include "platform/kernel/criticalsection.h"

class LinkLock {
public:
    LinkLock();
    ~LinkLock();
    LinkLock(const LinkLock&) = delete;
    LinkLock& operator=(const LinkLock&) = delete;

    void Enter();
    void Leave();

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
};

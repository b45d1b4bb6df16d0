// The link's port held open for one page operation: opened when made, and
// released when it goes out of scope on every path (a failure, an early
// return, an exception), but only when this session opened it.
#pragma once

#include "CommandResult.h"

class ProtocolFunction;

class PortSession {
public:
    explicit PortSession(ProtocolFunction& link);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    bool Opened() const { return m_opened; }
    const CommandResult& Result() const { return m_result; }
    // Releases the port now (a command set that opens it with its own line
    // settings needs it closed).
    void Release();

private:
    ProtocolFunction& m_link;
    CommandResult m_result;
    bool m_opened;
};

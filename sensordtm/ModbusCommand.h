// The units of work of the device DTM's command worker: each is made on
// another thread, pushed onto the core's command queue and run there with
// the core, one after the other in posting order; the queue deletes it
// afterwards.
#pragma once

#include "platform/com/bstr.h"

class CDTMCoreImpl;
class IRegisterAccessCore;
class ITalModbusAccessSynchron;

class CommandBase {
public:
    virtual ~CommandBase() = default;
    virtual void Execute(CDTMCoreImpl& core) = 0;
};

// Opens the connection to the sensor unless it is open. Every failure is
// dropped: it shows itself at the next page operation.
class ConnectCommand : public CommandBase {
public:
    explicit ConnectCommand(ITalModbusAccessSynchron* access) : m_access(access) {}
    void Execute(CDTMCoreImpl& core) override;
    // The same on any core: only its tag, device type and bus address count.
    void Execute(IRegisterAccessCore& core);

private:
    ITalModbusAccessSynchron* m_access;
};

// Closes an open connection; every failure is dropped.
class DisconnectCommand : public CommandBase {
public:
    explicit DisconnectCommand(ITalModbusAccessSynchron* access) : m_access(access) {}
    void Execute(CDTMCoreImpl& core) override;

private:
    ITalModbusAccessSynchron* m_access;
};

class ShowViewCommand : public CommandBase {
public:
    explicit ShowViewCommand(LONG viewId) : m_viewId(viewId) {}
    void Execute(CDTMCoreImpl& core) override;

private:
    LONG m_viewId;
};

class ProcessActionCommand : public CommandBase {
public:
    explicit ProcessActionCommand(LONG actionId) : m_actionId(actionId) {}
    void Execute(CDTMCoreImpl& core) override;

private:
    LONG m_actionId;
};

// Identifies the connected sensor anew (without asking the user).
class GetSensorIdentificationCommand : public CommandBase {
public:
    void Execute(CDTMCoreImpl& core) override;
};

// One trace sample.
class DataLoggingCommand : public CommandBase {
public:
    void Execute(CDTMCoreImpl& core) override;
};

// The device core as its pages, view manager, data logger and sensor
// verification see it: everything of IRegisterAccessCore, and in addition
// the record of the connected sensor with the lock that guards it, the data
// logger, the frame's user dialogs and error messages, the data logger's
// timer tick and the module folder. CDTMCoreImpl implements it; tests put a
// fake in its place.
#pragma once

#include "IRegisterAccessCore.h"
#include "SensorIdentity.h"

#include "CriticalSection.h"

class DataLogger;

class IDeviceCore : public IRegisterAccessCore {
public:
    // FDT user message types of ShowUserMessage.
    static constexpr LONG kMessageExclamation = 0;
    static constexpr LONG kMessageInformation = 1;

    // The identification of the connected sensor, written by sensor
    // verification on the command worker.
    virtual SensorIdentity& GetSensorIdentity() = 0;
    // Guards the sensor identity and the view manager's current page
    // between the frame's thread and the command worker. Held only for
    // copying or replacing them, never while other code runs, so it is
    // always the last lock taken. It must exist before the view manager is
    // constructed (the view manager takes it from here).
    virtual Threading::CCriticalSection& GetSensorIdentityLock() = 0;
    // The measurement trace.
    virtual DataLogger& GetDataLogger() = 0;

    // An FDT user message with the OK button only, shown through the
    // frame's dialog service; returns when the user closed it.
    virtual void ShowUserMessage(LONG messageType, const _bstr_t& title, const _bstr_t& text) = 0;
    // The frame's error-message event.
    virtual void SignalError(const _bstr_t& message) = 0;

    // Called on the timer thread by the data logger's timer on every tick:
    // queues one trace sample when the command queue is empty.
    virtual void OnDataLoggerTimer() = 0;

    // The folder of the device DTM's module file, ending in a backslash.
    virtual _bstr_t GetModuleFolder() = 0;
};

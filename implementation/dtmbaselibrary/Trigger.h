// One registration of the state tracker: the observer to call when the DTM
// enters the target state. The observer is not owned.
#pragma once

#include "DTMTypes.h"

class IStateObserver;

class CTrigger {
public:
    CTrigger(EDTMState targetState, IStateObserver* observer) : m_targetState(targetState), m_observer(observer) {}
    virtual ~CTrigger() = default;

    EDTMState GetTargetState() const { return m_targetState; }
    IStateObserver* GetObserver() const { return m_observer; }

private:
    EDTMState m_targetState;
    IStateObserver* m_observer;
};

// Tells the frame and the DTM's user-interface controls when the DTM enters
// a communication state (or Configured): the frame through the event
// interface of its FDT version, the controls through a DTMInfo text with the
// new state.
#pragma once

#include "IStateObserver.h"

class CStateTracker;
class IContainerServices;
class IDTMStatus;
class CUIManager;

class COnlineStateObserver : public IStateObserver {
public:
    COnlineStateObserver() = default;
    ~COnlineStateObserver() override = default;
    COnlineStateObserver(const COnlineStateObserver&) = delete;
    COnlineStateObserver& operator=(const COnlineStateObserver&) = delete;

    // Keeps the four and registers for Online, CommunicationSet,
    // GoingOffline, GoingOnline and Configured, in this order.
    void Initialize(CStateTracker* tracker, IContainerServices* containerServices, IDTMStatus* status, CUIManager* controls);
    // Removes the five triggers.
    void Terminate();

    // Outside Configured: the frame hears of the change (FDT 1.2: only going
    // offline from GoingOffline or Online, and online from GoingOnline; FDT
    // 1.2.1: every change). Then the controls are told in every case. No
    // failure leaves the observer.
    void OnStateChanged(EDTMState previous, EDTMState state, const _bstr_t& reason) override;

    void UseIDtmEvents(EDTMState previous, EDTMState state);
    void UseIDtmEvents2(EDTMState previous, EDTMState state, const _bstr_t& reason);
    // The FDT state-transition document; reason (a communication error
    // document) adds its fdt:CommunicationError element.
    _bstr_t MakeTransitionDocument(EDTMState previous, EDTMState state, const _bstr_t& reason);
    // "goingOffline", "online", "goingOnline", "communicationSet", else empty.
    static _bstr_t GetFdtStateName(LONG state);

private:
    _bstr_t Tag();
    void LogFailure(const _bstr_t& operation, HRESULT hr);

    IContainerServices* m_containerServices = nullptr;
    CStateTracker* m_tracker = nullptr;
    IDTMStatus* m_status = nullptr;
    CUIManager* m_controls = nullptr;
    DWORD m_triggers[5] = {};
};

// The DTM's registry of its open user-interface controls and the only way
// DTM code talks to them: notifications (a kind and a text) are queued from
// any thread and delivered one at a time, in order, on the manager's own
// worker thread (a single-threaded apartment) as IUpdateUI::Update.
//
// Lock order: the manager's critical section, then the queue's locks. The
// frame is never called with the manager's lock held.
#pragma once

#include "CriticalSection.h"
#include "Notification.h"
#include "RegisteredUserControl.h"
#include "WorkerQueue.h"

#include <list>

class IContainerServices;
class IDTMNotification;
class IFunction;
struct IDtmActiveXControl;

class CUIManager {
public:
    CUIManager();
    // Stops the worker and frees the records of controls still registered.
    virtual ~CUIManager();

    // Starts the worker; raises the queue's "CWorkerQueue: Thread creation
    // failed!" when it cannot.
    void Initialize(IContainerServices* container, IDTMNotification* notification);

    // control may be null. Raises CBaseException when the control cannot be
    // registered; the record is then not added.
    void RegisterControl(const _bstr_t& identity, const _bstr_t& closeKey, IDtmActiveXControl* control);
    // closeKey compares without regard to case; an unknown key changes
    // nothing. Notifications still queued for the control are dropped (all
    // of them when it was the last one).
    void UnregisterControl(const _bstr_t& closeKey);

    // Virtual so that a test can stand in for the controls.
    virtual void NotifyAll(LONG kind, const _bstr_t& text);
    // Only the first control registered under identity (not one opened for
    // a function).
    void NotifyControl(const _bstr_t& identity, LONG kind, const _bstr_t& text);
    bool IsControlOpen(const _bstr_t& identity, LONG functionId);
    // functionId -1 finds controls registered under the plain identity.
    _RegisteredUserControl* FindControl(const _bstr_t& identity, LONG functionId);
    // Cookie 0, or no control left: every queued notification.
    void RemoveQueuedNotifications(DWORD cookie);

    // Asks the frame to open the function's user interface.
    bool OpenUserInterface(IFunction* function);
    // Asks the frame from a thread of its own to close the user interface.
    bool PostCloseRequest(const _bstr_t& closeKey);
    // Asks the frame to close every control and waits about 100 ms for them
    // to unregister, serving the thread's messages meanwhile.
    void CloseAll();
    // Once: no more notifications, queued ones dropped, controls asked to
    // close, worker stopped.
    void Shutdown();
    bool HasRegisteredControls();

    // The document handed to the frame to open a function's user interface.
    static const wchar_t* const kFunctionCallTemplate;

private:
    void DestroyControl(_RegisteredUserControl* control);
    void HandleNotification(_Notification* notification);
    void StopQueue();

    IContainerServices* m_container;
    IDTMNotification* m_notification;
    std::list<_RegisteredUserControl*> m_controls;
    Threading::CCriticalSection m_lock;
    Threading::CWorkerQueue<CUIManager, _Notification> m_queue;
    bool m_closing;
};

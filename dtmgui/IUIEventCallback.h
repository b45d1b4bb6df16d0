// The receiver of UI events (the edit models): one operation per event
// kind, each answering whether it handled the event.
#pragma once

class CActionEvent;
class CViewActivatedEvent;
class CViewRequestEvent;
class CBitEnumSetEvent;
class CComboBoxSetEvent;
class CTextDataSetEvent;
class COptionSetEvent;
class CStatusAreaEvent;
class CViewChangingEvent;

class IUIEventCallback {
public:
    virtual ~IUIEventCallback() = default;
    virtual bool OnAction(CActionEvent& event) = 0;
    virtual bool OnViewActivated(CViewActivatedEvent& event) = 0;
    virtual bool OnViewRequest(CViewRequestEvent& event) = 0;
    virtual bool OnBitEnumSet(CBitEnumSetEvent& event) = 0;
    virtual bool OnComboBoxSet(CComboBoxSetEvent& event) = 0;
    virtual bool OnTextDataSet(CTextDataSetEvent& event) = 0;
    // No event of this control calls it.
    virtual bool OnReserved() { return false; }
    virtual bool OnOptionSet(COptionSetEvent& event) = 0;
    virtual bool OnStatusAreaEvent(CStatusAreaEvent& event) = 0;
    virtual bool OnViewChanging(CViewChangingEvent& event) = 0;
};

// The DTM-specific part of the control as the host and the controller see
// it: it takes the DTM's updates and the user's events.
#pragma once

#include "IInternalUpdateUI.h"

#include "platform/com/unknown.h"

class CUIEventBase;
class ITextResource;
class IUIController;

class IUIEditModel : public IInternalUpdateUI {
public:
    virtual void Attach(IUIController* controller, ITextResource* texts, IUnknown* dtm, const _bstr_t& systemTag, const _bstr_t& progId) = 0;
    virtual void Initialize() = 0;
    virtual void ReleaseDtm() = 0;
    virtual bool ProcessEvent(CUIEventBase& event) = 0;
    virtual void OnHelpRequest(ULONG helpContextId, ULONG contextHelpId) = 0;
    virtual void SetFunctionCall(const _bstr_t& functionCall) = 0;
    virtual void SetUserLevel(const _bstr_t& userLevel) = 0;
    virtual bool IsEditAllowed() = 0;
    virtual bool CanClose() = 0;
    virtual void UpdateModificationState(LONG unused) = 0;
};

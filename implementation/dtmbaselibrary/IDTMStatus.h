// The DTM's status: state, data-set state, communication and dialog flags,
// tags and the checks of incoming and outgoing calls.
#pragma once

#include "DTMTypes.h"

#include "platform/com/bstr.h"

class IDTMStatus {
public:
    virtual ~IDTMStatus() = default;

    // Nothing happens when newState is the current state.
    virtual void SetState(EDTMState newState, bool force, const _bstr_t& reason) = 0;
    virtual void SetDataSetState(EDataSetState state) = 0;
    virtual void SetIsCommunicating(ECommunicationActivity activity) = 0;
    virtual void SetIsCommunicating(bool communicating) = 0;
    virtual EDTMState GetState() = 0;
    virtual EDataSetState GetDataSetState() = 0;
    // Both checks answer true or throw CBaseException 525; they never answer
    // false.
    virtual bool VerifyCondition(EOutgoingCondition condition) = 0;
    virtual bool VerifyCondition(EIncomingCondition condition) = 0;
    virtual bool IsBusy() = 0;
    virtual void SetBusy(bool busy) = 0;
    // The DTM's tag: the name of every log entry of the DTM.
    virtual _bstr_t GetTag() = 0;
    // The FDT system tag the frame gave the DTM.
    virtual _bstr_t GetSystemTag() = 0;
    virtual _bstr_t GetVersionInfo() = 0;
    virtual bool IsPrivateDialogEnabled() = 0;
    virtual void CanOpenPrivateDialog(bool enabled) = 0;
    // An EFdtVersion number; 0 when no version extender exists.
    virtual LONG GetFdtVersion() = 0;
    virtual _bstr_t GetSystemGuiLabel() = 0;
    virtual void SetSystemGuiLabel(const _bstr_t& label) = 0;
    virtual void SetIsModifiedInDevice(bool modified) = 0;
    virtual bool IsModifiedInDevice() = 0;
    virtual _bstr_t GetLanguage() = 0;
};

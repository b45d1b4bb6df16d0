// The DTM's status and notification services as a background for tests:
// values the test sets, calls that do nothing. A fake that records a call
// derives and overrides it.
#pragma once

#include "IDTMNotification.h"
#include "IDTMStatus.h"

namespace testsupport {

// Setters for the state, the data set state and the modified flag write the public fields that the
// getters read, so a test can prepare a value before the call or check it afterwards. The
// remaining setters drop their argument.
class FakeStatus : public IDTMStatus {
public:
    EDTMState state = DTM_STATE_UP;
    EDataSetState dataSetState = DATASET_STATE_DEFAULT;
    bool modifiedInDevice = false;
    // Has no setter in the interface part below; a test for another FDT version assigns the field
    // directly.
    LONG fdtVersion = FDT_VERSION_1_2;
    _bstr_t tag{L"TestTag"};
    _bstr_t systemTag{L"SystemTag1"};

    // Keeps the new state alone; the flag and the text are dropped, so a test that checks them
    // overrides this. Any state may follow any other.
    void SetState(EDTMState newState, bool, const _bstr_t&) override { state = newState; }
    void SetDataSetState(EDataSetState newState) override { dataSetState = newState; }
    void SetIsCommunicating(ECommunicationActivity) override {}
    void SetIsCommunicating(bool) override {}
    EDTMState GetState() override { return state; }
    EDataSetState GetDataSetState() override { return dataSetState; }
    // Both overloads grant every condition whatever `state` holds: with a state other than
    // DTM_STATE_UP, the code under test still gets true. A test of a refusal has to override the
    // overload concerned.
    bool VerifyCondition(EOutgoingCondition) override { return true; }
    bool VerifyCondition(EIncomingCondition) override { return true; }
    // Stays false even after SetBusy(true), so code that waits for the busy mark to appear needs
    // an override of both.
    bool IsBusy() override { return false; }
    void SetBusy(bool) override {}
    _bstr_t GetTag() override { return tag; }
    _bstr_t GetSystemTag() override { return systemTag; }
    _bstr_t GetVersionInfo() override { return _bstr_t(L""); }
    bool IsPrivateDialogEnabled() override { return false; }
    void CanOpenPrivateDialog(bool) override {}
    LONG GetFdtVersion() override { return fdtVersion; }
    _bstr_t GetSystemGuiLabel() override { return _bstr_t(L""); }
    void SetSystemGuiLabel(const _bstr_t&) override {}
    void SetIsModifiedInDevice(bool modified) override { modifiedInDevice = modified; }
    bool IsModifiedInDevice() override { return modifiedInDevice; }
    _bstr_t GetLanguage() override { return _bstr_t(L"1033"); }
};

// Every notification ignored; the requests are refused.
class QuietNotification : public IDTMNotification {
public:
    void SignalParameterChanged() override {}
    // False is the refusal: the caller sees its save request turned down, and nothing is recorded.
    // SignalAuditTrailTransaction answers in the same way, while the void signals give the caller
    // no result to act on.
    bool SignalSaveRequest() override { return false; }
    void SignalFunctionChanged() override {}
    void SignalFunctionFinished(const _bstr_t&, bool) override {}
    void SingalApplicationClosed(const _bstr_t&) override {}
    void SignalPreparedToRelease() override {}
    void SignalScanResponse(const _bstr_t&, const _bstr_t&) override {}
    void SignalError(const _bstr_t&) override {}
    void SignalOnlineStateChanged(bool) override {}
    void SignalPreparedToReleaseCommunication() override {}
    void SignalProgress(const _bstr_t&, USHORT, bool) override {}
    void SignalUploadFinished(const _bstr_t&, bool) override {}
    void SignalDownloadFinished(const _bstr_t&, bool) override {}
    void SignalPrint(LONG, bool) override {}
    bool SignalAuditTrailTransaction(bool) override { return false; }
    void SignalAuditTrailEvent(const _bstr_t&) override {}
    void SignalExplorerView1(const _bstr_t&, const _bstr_t&) override {}
    void SignalExplorerView4(const _bstr_t&, const _bstr_t&) override {}
    void SignalExplorerView3(const _bstr_t&, const _bstr_t&) override {}
};

} // namespace testsupport

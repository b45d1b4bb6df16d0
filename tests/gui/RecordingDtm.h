// A DTM as a control meets it, recording what the control asks: the
// framework's services and both private interfaces. Answers are set by the
// test; `onAction` runs inside ProcessAction (a DTM that calls back into
// the control meanwhile).
#pragma once

#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "tests/support/FakeComObject.h"

#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"

#include <functional>
#include <string>
#include <vector>

namespace guitest {

// Stands in for a DTM as one COM object with several interfaces. Calls that matter to a test are
// appended to `calls` as readable lines in order of arrival, and the public fields decide the
// answers, so a test sets them before it acts. The control registers itself here, and from then
// until it unregisters Send can push updates to it. Hooks run inside ShowView and ProcessAction,
// to let a test call back into the control in the middle of its own call.
class RecordingDtm : public testsupport::FakeComObject<IDTMBaseServices, I_ZelCommDTM_Interface, I_DTM_ZEL_OnlineFunctions, ISupportErrorInfo> {
public:
    // IUnknown and IDispatch both lead to the IDTMBaseServices base, so a client that compares
    // identities gets the same pointer each time. The casts are needed because each base has its
    // own vtable. With offersPrivate off, both private interfaces are denied.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == uuidof<IUnknown>() || iid == uuidof<IDispatch>() || iid == uuidof<IDTMBaseServices>())
            *out = static_cast<IDTMBaseServices*>(this);
        else if (iid == uuidof<I_ZelCommDTM_Interface>() && offersPrivate)
            *out = static_cast<I_ZelCommDTM_Interface*>(this);
        else if (iid == uuidof<I_DTM_ZEL_OnlineFunctions>() && offersPrivate)
            *out = static_cast<I_DTM_ZEL_OnlineFunctions*>(this);
        else if (iid == uuidof<ISupportErrorInfo>())
            *out = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        // Reached only when an interface was found; the caller owns this reference. On failure the
        // out pointer stays null.
        AddRef();
        return S_OK;
    }

    // IDTMBaseServices
    HRESULT STDMETHODCALLTYPE CloseRequest(BSTR key) override { return Log(L"CloseRequest " + Text(key)); }
    // Marks the key so that a test can see that a text went through translation: "ok" comes back
    // as "##ok".
    HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) override
    {
        *text = SysAllocString((L"##" + Text(key)).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR* info) override
    {
        *info = SysAllocString(dtmInfo.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetItem(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    // A refused lock shows only in the result; the call still succeeds and the control still
    // counts as registered. The result is false as well when no lock was asked for.
    HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lock,
                                                     VARIANT_BOOL* result) override
    {
        // Kept without a reference, so the control has to stay alive until it unregisters or the
        // last Send is done. The qualifier is needed because the parameter hides the member.
        this->control = control;
        *result = lock == VARIANT_TRUE && grantLock ? VARIANT_TRUE : VARIANT_FALSE;
        return Log(L"Register " + Text(identity) + L" " + Text(closeKey) + (lock == VARIANT_TRUE ? L" lock" : L""));
    }
    HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlock, VARIANT_BOOL* result) override
    {
        control = nullptr;
        *result = VARIANT_TRUE;
        Log(L"Unregister " + Text(closeKey) + (unlock == VARIANT_TRUE ? L" unlock" : L""));
        // The control is forgotten and the call logged even when `gone` makes it fail, so a test
        // can see that the attempt was made.
        return gone ? RPC_E_DISCONNECTED : S_OK;
    }

    // Both private interfaces (their first four methods are the same).
    HRESULT STDMETHODCALLTYPE GetNavigationLayoutXml(BSTR* layout) override
    {
        *layout = SysAllocString(navigationLayout.c_str());
        Log(L"GetNavigationLayoutXml");
        return gone ? RPC_E_DISCONNECTED : S_OK;
    }
    // A refusal is reported through `accepted` alone; the call itself returns S_OK either way.
    HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) override
    {
        *accepted = acceptValues ? VARIANT_TRUE : VARIANT_FALSE;
        return Log(L"SetValue " + Text(tag) + L"=" + Text(value));
    }
    HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) override
    {
        Log(L"ShowView " + std::to_wstring(viewId));
        if (onShowView)
            onShowView(viewId);
        return S_OK;
    }
    // Logs first, then runs the hook, so calls made from inside the hook stand after this one in
    // `calls`. The failure text is looked at after the hook, which may therefore still set it.
    HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) override
    {
        Log(L"ProcessAction " + std::to_wstring(actionId));
        if (onAction)
            onAction();
        if (!actionFailure.empty()) {
            CComPtr<ICreateErrorInfo> create;
            CreateErrorInfo(&create);
            create->SetDescription(const_cast<LPOLESTR>(actionFailure.c_str()));
            CComQIPtr<IErrorInfo> info(create.p);
            // Error information belongs to the thread and can be replaced by a later call, so it
            // is set right before the failing return. COM takes its own reference, which lets the
            // local pointers go.
            SetErrorInfo(0, info);
            return E_FAIL;
        }
        return S_OK;
    }
    // Says yes for each interface, so a caller that asks first will accept the description set by
    // ProcessAction.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSensorIdentification() override { return Log(L"GetSensorIdentification"); }

    // The control registered with the DTM's update interface.
    HRESULT Send(LONG kind, const std::wstring& text)
    {
        // Holds a reference during Update, so a control that unregisters in the middle of it stays
        // alive until the call returns. Without a registered control the query yields null and
        // Send returns E_POINTER.
        CComQIPtr<IUpdateUI> update(control);
        _variant_t data(text.c_str());
        return update ? update->Update(kind, data) : E_POINTER;
    }

    std::vector<std::wstring> calls;
    std::wstring dtmInfo = L"<DTMInfo name='Sensor' state='Online' userLevel='operator' isPrivateDialogEnabled='1'/>";
    std::wstring navigationLayout = L"<UILayoutDescription/>";
    bool grantLock = true;
    bool acceptValues = true;
    bool offersPrivate = true;
    bool gone = false; // answers as a DTM whose apartment went away
    std::wstring actionFailure;
    std::function<void()> onAction;
    std::function<void(LONG)> onShowView; // runs inside ShowView
    IDtmActiveXControl* control = nullptr;

private:
    // A null BSTR counts as an empty string, and the stored length is used so that embedded zeros
    // survive.
    static std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
    // Always returns S_OK, so a method can log and answer in one statement.
    HRESULT Log(const std::wstring& call)
    {
        calls.push_back(call);
        return S_OK;
    }
};

} // namespace guitest

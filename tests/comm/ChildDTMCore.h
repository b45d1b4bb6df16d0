// The child DTM's COM object: every FDT method forwarded to the facade.
#pragma once

#include "ChildDTMCoreImpl.h"
#include "ChildDtm.h"

#include "platform/com/atlcom.h"
#include "platform/fdt/fdt.h"

// Supplies the COM side, meaning reference counting, the interface map and the dispatch stubs,
// while m_core does the work. Creation fails with E_FAIL if Initialize returns false. IDispatch is
// mapped explicitly to the IDtm base, so a query for it always yields that one pointer.
class CChildDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                      public CComCoClass<CChildDTMCore, &CLSID_ZelTestSensorDtm>,
                      public IDtm,
                      public IDtmInformation,
                      public IDtmParameter,
                      public IFdtEvents,
                      public IPersistStreamInit,
                      public IDTMBaseServices {
public:
    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CChildDTMCore)
        COM_INTERFACE_ENTRY(IDtm)
        COM_INTERFACE_ENTRY2(IDispatch, IDtm)
        COM_INTERFACE_ENTRY(IDtmInformation)
        COM_INTERFACE_ENTRY(IDtmParameter)
        COM_INTERFACE_ENTRY(IFdtEvents)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY(IDTMBaseServices)
    END_COM_MAP()

    BEGIN_CATEGORY_MAP(CChildDTMCore)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm1)
    END_CATEGORY_MAP()

    HRESULT FinalConstruct() { return m_core.Initialize(platform::ThisModuleInstance(), GetUnknown()) ? S_OK : E_FAIL; }
    // ATL calls this from the destructor of the outermost class, when m_core is still whole. That
    // also happens after a failed FinalConstruct, so Terminate has to cope with an Initialize that
    // returned false.
    void FinalRelease() { m_core.Terminate(); }

    // Reports zero type descriptions, which tells callers not to ask GetTypeInfo for one.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        // The out pointer is cleared even though the call fails, so a caller that releases it
        // regardless meets null and not a leftover value.
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Together with GetIDsOfNames this shuts out late-bound callers such as scripts: the methods
    // can be reached only through the interfaces' own function tables.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // Here and in the methods below, arguments go on unchecked and the HRESULT comes back
    // unchanged. Checks for null and the filling of out parameters are therefore up to m_core.
    HRESULT STDMETHODCALLTYPE Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override
    {
        return m_core._Environment(systemTag, container, result);
    }
    // Takes a device type and a result, unlike the InitNew without parameters further down, which
    // belongs to IPersistStreamInit. Both are forwarded under the same name, so the argument list
    // alone selects the right one.
    HRESULT STDMETHODCALLTYPE InitNew(BSTR deviceType, VARIANT_BOOL* result) override { return m_core._InitNew(deviceType, result); }
    HRESULT STDMETHODCALLTYPE Config(BSTR userInformation, VARIANT_BOOL* result) override { return m_core._Config(userInformation, result); }
    // No reference is added here. If the pointer is to be used after the call, m_core has to take
    // one itself.
    HRESULT STDMETHODCALLTYPE SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override
    {
        return m_core._SetCommunication(communication, result);
    }
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override { return m_core._PrepareToRelease(result); }
    HRESULT STDMETHODCALLTYPE PrepareToReleaseCommunication(VARIANT_BOOL* result) override { return m_core._PrepareToReleaseCommunication(result); }
    HRESULT STDMETHODCALLTYPE ReleaseCommunication(VARIANT_BOOL* result) override { return m_core._ReleaseCommunication(result); }
    HRESULT STDMETHODCALLTYPE PrepareToDelete(VARIANT_BOOL* result) override { return m_core._PrepareToDelete(result); }
    HRESULT STDMETHODCALLTYPE SetLanguage(LONG languageId, VARIANT_BOOL* result) override { return m_core._SetLanguage(languageId, result); }
    // The string goes to the caller exactly as m_core returned it. By COM rules the caller then
    // owns and frees it, so m_core must hand out a fresh copy and not one that it keeps.
    HRESULT STDMETHODCALLTYPE GetFunctions(BSTR operationPhase, BSTR* functions) override { return m_core._GetFunctions(operationPhase, functions); }
    HRESULT STDMETHODCALLTYPE InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override
    {
        return m_core._InvokeFunctionRequest(invokeId, functionCall, result);
    }
    HRESULT STDMETHODCALLTYPE PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override
    {
        return m_core._PrivateDialogEnabled(enabled, result);
    }
    HRESULT STDMETHODCALLTYPE GetInformation(BSTR path, BSTR* document) override { return m_core._GetInformation(path, document); }
    HRESULT STDMETHODCALLTYPE GetParameters(BSTR path, BSTR* document) override { return m_core._GetParameters(path, document); }
    // The outcome travels on two channels, the HRESULT and the accepted flag, and neither is
    // derived from the other here.
    HRESULT STDMETHODCALLTYPE SetParameters(BSTR path, BSTR document, VARIANT_BOOL* accepted) override
    {
        return m_core._SetParameters(path, document, accepted);
    }
    HRESULT STDMETHODCALLTYPE OnChildParameterChanged(BSTR text) override { return m_core._OnChildParameterChanged(text); }
    HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR text1, BSTR text2) override { return m_core._OnParameterChanged(text1, text2); }
    HRESULT STDMETHODCALLTYPE OnLockDataSet(BSTR text1, BSTR text2) override { return m_core._OnLockDataSet(text1, text2); }
    HRESULT STDMETHODCALLTYPE OnUnlockDataSet(BSTR text1, BSTR text2, VARIANT_BOOL* result) override
    {
        return m_core._OnUnlockDataSet(text1, text2, result);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override { return m_core._GetClassID(classId); }
    // S_OK stands for changed and S_FALSE for unchanged. Both are success codes, so the value has
    // to pass through exactly as it is.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_core._IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override { return m_core._Load(stream); }
    // By the IPersistStreamInit contract, clearDirty tells whether the object counts as unchanged
    // after the save; a caller that writes a mere copy passes FALSE.
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override { return m_core._Save(stream, clearDirty); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override { return m_core._GetSizeMax(size); }
    HRESULT STDMETHODCALLTYPE InitNew() override { return m_core._InitNew(); }
    HRESULT STDMETHODCALLTYPE CloseRequest(BSTR invokeId) override { return m_core._CloseRequest(invokeId); }
    HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) override { return m_core._TranslateText(key, text); }
    HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL* locked) override { return m_core._LockDataSet(locked); }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL* unlocked) override { return m_core._UnlockDataSet(unlocked); }
    HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR* versionInfo) override { return m_core._GetVersionInfo(versionInfo); }
    HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR* dtmInfo) override { return m_core._GetDTMInfo(dtmInfo); }
    HRESULT STDMETHODCALLTYPE GetItem(BSTR itemId, VARIANT* value) override { return m_core._GetItem(itemId, value); }
    // The VARIANT arrives by value as a shallow copy: a string or object inside still belongs to
    // the caller, so keeping it takes a real copy.
    HRESULT STDMETHODCALLTYPE SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted) override
    {
        return m_core._SetItem(itemId, value, accepted);
    }
    // The closeKey given here is also what UnregisterActiveXControl receives, without the control,
    // so it is the link between the two calls.
    HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                                     VARIANT_BOOL* result) override
    {
        return m_core._RegisterActiveXControl(identity, closeKey, control, lockDataSet, result);
    }
    HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result) override
    {
        return m_core._UnregisterActiveXControl(closeKey, unlockDataSet, result);
    }

private:
    // Held by value, so it exists before FinalConstruct initialises it and is destroyed only after
    // FinalRelease has terminated it.
    CChildDTMCoreImpl m_core;
};

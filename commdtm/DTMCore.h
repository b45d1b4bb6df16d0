// The communication DTM's COM object: one CDTMCoreImpl inside, every
// interface method forwarded unchanged to the method of the same name with a
// leading underscore. Besides the FDT interfaces of every DTM it offers the
// DTM's channels (IDtmChannel), the DTMs linked below it (ILinkedDTMList)
// and the private interface of its user-interface control.
#pragma once

#include "CommDtmIds.h"
#include "DTMCoreImpl.h"

#include "interfaces/I_ZelCommDTM_Interface.h"
#include "platform/com/atlcom.h"
#include "platform/fdt/fdt.h"

class CDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CDTMCore, &CLSID_ZelCommDTMCore>,
                 public IDTMCore,
                 public IDtm,
                 public IDtmActiveXInformation,
                 public IDTMBaseServices,
                 public IDtmInformation,
                 public IDtmParameter,
                 public IFdtEvents,
                 public ILinkedDTMList,
                 public IDtmChannel,
                 public IPersistStreamInit,
                 public I_ZelCommDTM_Interface {
public:
    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CDTMCore)
        COM_INTERFACE_ENTRY(IDTMCore)
        COM_INTERFACE_ENTRY2(IDispatch, IDtm)
        COM_INTERFACE_ENTRY(IDtm)
        COM_INTERFACE_ENTRY(IDtmActiveXInformation)
        COM_INTERFACE_ENTRY(IDTMBaseServices)
        COM_INTERFACE_ENTRY(IDtmInformation)
        COM_INTERFACE_ENTRY(IDtmParameter)
        COM_INTERFACE_ENTRY(IFdtEvents)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY(ILinkedDTMList)
        COM_INTERFACE_ENTRY(IDtmChannel)
        COM_INTERFACE_ENTRY(I_ZelCommDTM_Interface)
    END_COM_MAP()

    BEGIN_CATEGORY_MAP(CDTMCore)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm1)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm2)
    END_CATEGORY_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    CDTMCoreImpl& Core() { return m_core; }

    // IDispatch of every dual interface: the private interface's table.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argErr) override;

    // IDtm
    HRESULT STDMETHODCALLTYPE Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override
    {
        return m_core._Environment(systemTag, container, result);
    }
    HRESULT STDMETHODCALLTYPE InitNew(BSTR deviceType, VARIANT_BOOL* result) override { return m_core._InitNew(deviceType, result); }
    HRESULT STDMETHODCALLTYPE Config(BSTR userInformation, VARIANT_BOOL* result) override { return m_core._Config(userInformation, result); }
    HRESULT STDMETHODCALLTYPE SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override
    {
        return m_core._SetCommunication(communication, result);
    }
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override { return m_core._PrepareToRelease(result); }
    HRESULT STDMETHODCALLTYPE PrepareToReleaseCommunication(VARIANT_BOOL* result) override { return m_core._PrepareToReleaseCommunication(result); }
    HRESULT STDMETHODCALLTYPE ReleaseCommunication(VARIANT_BOOL* result) override { return m_core._ReleaseCommunication(result); }
    HRESULT STDMETHODCALLTYPE PrepareToDelete(VARIANT_BOOL* result) override { return m_core._PrepareToDelete(result); }
    HRESULT STDMETHODCALLTYPE SetLanguage(LONG languageId, VARIANT_BOOL* result) override { return m_core._SetLanguage(languageId, result); }
    HRESULT STDMETHODCALLTYPE GetFunctions(BSTR operationPhase, BSTR* functions) override { return m_core._GetFunctions(operationPhase, functions); }
    HRESULT STDMETHODCALLTYPE InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override
    {
        return m_core._InvokeFunctionRequest(invokeId, functionCall, result);
    }
    HRESULT STDMETHODCALLTYPE PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override
    {
        return m_core._PrivateDialogEnabled(enabled, result);
    }

    // IDtmActiveXInformation
    HRESULT STDMETHODCALLTYPE GetActiveXGuid(BSTR functionCall, BSTR* classId) override { return m_core._GetActiveXGuid(functionCall, classId); }
    HRESULT STDMETHODCALLTYPE GetActiveXProgId(BSTR functionCall, BSTR* progId) override { return m_core._GetActiveXProgId(functionCall, progId); }

    // IDtmInformation
    HRESULT STDMETHODCALLTYPE GetInformation(BSTR path, BSTR* document) override { return m_core._GetInformation(path, document); }

    // IDtmParameter
    HRESULT STDMETHODCALLTYPE GetParameters(BSTR path, BSTR* document) override { return m_core._GetParameters(path, document); }
    HRESULT STDMETHODCALLTYPE SetParameters(BSTR path, BSTR document, VARIANT_BOOL* accepted) override
    {
        return m_core._SetParameters(path, document, accepted);
    }

    // IFdtEvents
    HRESULT STDMETHODCALLTYPE OnChildParameterChanged(BSTR text) override { return m_core._OnChildParameterChanged(text); }
    HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR text1, BSTR text2) override { return m_core._OnParameterChanged(text1, text2); }
    HRESULT STDMETHODCALLTYPE OnLockDataSet(BSTR text1, BSTR text2) override { return m_core._OnLockDataSet(text1, text2); }
    HRESULT STDMETHODCALLTYPE OnUnlockDataSet(BSTR text1, BSTR text2, VARIANT_BOOL* result) override
    {
        return m_core._OnUnlockDataSet(text1, text2, result);
    }

    // IPersist, IPersistStreamInit
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override { return m_core._GetClassID(classId); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_core._IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override { return m_core._Load(stream); }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override { return m_core._Save(stream, clearDirty); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override { return m_core._GetSizeMax(size); }
    HRESULT STDMETHODCALLTYPE InitNew() override { return m_core._InitNew(); }

    // IDTMBaseServices
    HRESULT STDMETHODCALLTYPE CloseRequest(BSTR invokeId) override { return m_core._CloseRequest(invokeId); }
    HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) override { return m_core._TranslateText(key, text); }
    HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL* locked) override { return m_core._LockDataSet(locked); }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL* unlocked) override { return m_core._UnlockDataSet(unlocked); }
    HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR* versionInfo) override { return m_core._GetVersionInfo(versionInfo); }
    HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR* dtmInfo) override { return m_core._GetDTMInfo(dtmInfo); }
    HRESULT STDMETHODCALLTYPE GetItem(BSTR itemId, VARIANT* value) override { return m_core._GetItem(itemId, value); }
    HRESULT STDMETHODCALLTYPE SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted) override
    {
        return m_core._SetItem(itemId, value, accepted);
    }
    HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                                     VARIANT_BOOL* result) override
    {
        return m_core._RegisterActiveXControl(identity, closeKey, control, lockDataSet, result);
    }
    HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result) override
    {
        return m_core._UnregisterActiveXControl(closeKey, unlockDataSet, result);
    }

    // ILinkedDTMList
    HRESULT STDMETHODCALLTYPE Refresh(BSTR selection, BSTR busCategory) override { return m_core._Refresh(selection, busCategory); }
    HRESULT STDMETHODCALLTYPE Clear() override { return m_core._Clear(); }
    HRESULT STDMETHODCALLTYPE GetTag(LONG index, BSTR* tag) override { return m_core._GetTag(index, tag); }
    HRESULT STDMETHODCALLTYPE GetName(LONG index, BSTR* name) override { return m_core._GetName(index, name); }
    HRESULT STDMETHODCALLTYPE GetBusInformation(LONG index, BSTR* busInformation) override
    {
        return m_core._GetBusInformation(index, busInformation);
    }
    HRESULT STDMETHODCALLTYPE SetBusInformation(LONG index, BSTR busInformation) override
    {
        return m_core._SetBusInformation(index, busInformation);
    }
    HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override { return m_core._GetCount(count); }

    // IDtmChannel
    HRESULT STDMETHODCALLTYPE GetChannels(IChannelCollection** channels) override { return m_core._GetChannels(channels); }

    // I_ZelCommDTM_Interface
    HRESULT STDMETHODCALLTYPE GetNavigationLayoutXml(BSTR* layout) override { return m_core._GetNavigationLayoutXml(layout); }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) override { return m_core._SetValue(tag, value, accepted); }
    HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) override { return m_core._ShowView(viewId); }
    HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) override { return m_core._ProcessAction(actionId); }

private:
    CDTMCoreImpl m_core;
};

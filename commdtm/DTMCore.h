// The communication DTM's COM object: one CDTMCoreImpl inside, every
// interface method forwarded unchanged to the method of the same name with a
// leading underscore. Besides the FDT interfaces of every DTM it offers the
// DTM's channels (IDtmChannel), the DTMs linked below it (ILinkedDTMList)
// and the private interface of its user-interface control.
#pragma once

#include "CommDtmIds.h"
#include "DTMCoreForwarding.h"
#include "DTMCoreImpl.h"

#include "interfaces/I_ZelCommDTM_Interface.h"
#include "platform/com/atlcom.h"
#include "platform/fdt/fdt.h"

// Methods of the interfaces listed here that are not overridden below come from
// CDTMCoreForwarding; an interface added to the base list also needs its entry in the COM map, or
// QueryInterface will not find it.
class CDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CDTMCore, &CLSID_ZelCommDTMCore>,
                 public CDTMCoreForwarding<CDTMCore, IDTMCore, IDtm, IDtmActiveXInformation, IDTMBaseServices, IDtmInformation, IDtmParameter,
                                           IFdtEvents, ILinkedDTMList, IDtmChannel, IPersistStreamInit, I_ZelCommDTM_Interface> {
    // The bare name means the very instantiation this class derives from, which may thus reach the
    // private m_core.
    friend CDTMCoreForwarding;

public:
    // Registration uses the registry script stored in the module as resource 102.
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
    // ATL calls this after the last release and before the destructor, so m_core is still whole
    // when it is terminated.
    void FinalRelease();

    // The reference is valid only as long as this COM object lives.
    CDTMCoreImpl& Core() { return m_core; }

    // IDispatch of every dual interface: the private interface's table.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    // Answers E_NOTIMPL, in keeping with the count of 0 above: callers have to go through
    // GetIDsOfNames and Invoke.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    // Whichever dual interface the caller holds, the id is looked up in the private interface's
    // table and the call made on that interface.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argErr) override;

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
    // A refused value still returns S_OK; only `accepted` tells the caller that it was not taken.
    HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) override { return m_core._SetValue(tag, value, accepted); }
    HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) override { return m_core._ShowView(viewId); }
    // Returns once the action is queued, so S_OK says nothing about its outcome; ShowView, by
    // contrast, creates the view during the call.
    HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) override { return m_core._ProcessAction(actionId); }

private:
    // Held by value: it is built and destroyed with the COM object, and its destructor calls
    // Terminate again after FinalRelease has done so.
    CDTMCoreImpl m_core;
};

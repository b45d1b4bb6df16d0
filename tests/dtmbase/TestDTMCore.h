// The test DTM's COM object, written the way a DTM's COM object is: one
// concrete DTM inside, initialised at construction with the module and the
// object's own interface, and every FDT method forwarded unchanged to the
// facade method of the same name with a leading underscore.
#pragma once

#include "DTMCoreForwarding.h"
#include "TestDTMCoreImpl.h"
#include "TestDtm.h"

#include "platform/com/atlcom.h"
#include "platform/fdt/fdt.h"

class CTestDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CTestDTMCore, &CLSID_ZelTestDtm>,
                     public CDTMCoreForwarding<CTestDTMCore, IDtm, IDtmActiveXInformation, IDtmInformation, IDtmParameter, IFdtEvents,
                                               IPersistStreamInit, IDTMBaseServices, ITestDtmScript> {
    friend CDTMCoreForwarding;

public:
    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CTestDTMCore)
        COM_INTERFACE_ENTRY(IDtm)
        COM_INTERFACE_ENTRY2(IDispatch, IDtm)
        COM_INTERFACE_ENTRY(IDtmActiveXInformation)
        COM_INTERFACE_ENTRY(IDtmInformation)
        COM_INTERFACE_ENTRY(IDtmParameter)
        COM_INTERFACE_ENTRY(IFdtEvents)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
        COM_INTERFACE_ENTRY(IDTMBaseServices)
        COM_INTERFACE_ENTRY(ITestDtmScript)
    END_COM_MAP()

    // The release strategy of the DTMs created from now on.
    static LONG s_nextReleaseStrategy;

    HRESULT FinalConstruct();
    void FinalRelease();

    // IDispatch of every dual interface: no type information here.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // ITestDtmScript
    HRESULT STDMETHODCALLTYPE SetAnswer(BSTR hook, LONG answer) override;
    HRESULT STDMETHODCALLTYPE GetHookCalls(BSTR* calls) override;
    HRESULT STDMETHODCALLTYPE GetLog(LONG level, BSTR* entries) override;
    HRESULT STDMETHODCALLTYPE ClearRecords() override;
    HRESULT STDMETHODCALLTYPE GetDtmState(LONG* state) override;
    HRESULT STDMETHODCALLTYPE SetTag(BSTR tag) override;
    HRESULT STDMETHODCALLTYPE SetCommunicating(VARIANT_BOOL communicating) override;
    HRESULT STDMETHODCALLTYPE SetBusy(VARIANT_BOOL busy) override;

private:
    CTestDTMCoreImpl m_core;
};

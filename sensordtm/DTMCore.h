// The device DTM's COM object: the frame creates one per sensor in its
// project. It holds no logic of its own: every FDT method, every method of
// the framework's services interface and of the private interface is passed
// on, arguments unchanged, to the embedded device core (the facade's entry
// of the same name with a leading underscore).
#pragma once

#include "DTMCoreForwarding.h"
#include "DTMCoreImpl.h"
#include "DeviceDtmIds.h"
#include "IDTMCore.h"

#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"

#include "platform/com/atlcom.h"
#include "platform/com/dispatch.h"
#include "platform/fdt/fdt.h"

class CDTMCore : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CDTMCore, &CLSID_DTMCore>,
                 public CDTMCoreForwarding<CDTMCore, CEarlyBoundDual<IDTMCore>, CEarlyBoundDual<IDtm>, CEarlyBoundDual<IDtmActiveXInformation>,
                                           CEarlyBoundDual<IDTMBaseServices>, CEarlyBoundDual<IDtmInformation>, CEarlyBoundDual<IDtmParameter>,
                                           CEarlyBoundDual<IFdtEvents>, IPersistStreamInit, IDispatchImpl<I_DTM_ZEL_OnlineFunctions>> {
    friend CDTMCoreForwarding;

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
        COM_INTERFACE_ENTRY(I_DTM_ZEL_OnlineFunctions)
    END_COM_MAP()

    BEGIN_CATEGORY_MAP(CDTMCore)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm1)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm2)
    END_CATEGORY_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // I_DTM_ZEL_OnlineFunctions
    HRESULT STDMETHODCALLTYPE GetNavigationLayoutXml(BSTR* layout) override { return m_core._GetNavigationLayoutXml(layout); }
    HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) override { return m_core._SetValue(tag, value, accepted); }
    HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) override { return m_core._ShowView(viewId); }
    HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) override { return m_core._ProcessAction(actionId); }
    HRESULT STDMETHODCALLTYPE GetSensorIdentification() override { return m_core._GetSensorIdentification(); }

private:
    CDTMCoreImpl m_core;
};

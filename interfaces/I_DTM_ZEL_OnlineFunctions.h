// The device DTM's private dual interface towards its user-interface
// control, and the type library that declares it.
//
// The control calls it early-bound through the virtual table; a caller
// without the declaration reaches the same methods through IDispatch by
// dispatch id. Slots 0-6 are IUnknown and IDispatch, then:
//
//   slot  dispid  method                    help text
//   7     1       GetNavigationLayoutXml    "Method GetNavigationLayoutXml"
//   8     2       SetValue                  "Method SetValue"
//   9     3       ShowView                  "Method ShowView"
//   10    4       ProcessAction             "Method ProcessAction"
//   11    5       GetSensorIdentification   "Method GetSensorIdentification"
//
// Interface help text: "I_DTM_ZEL_OnlineFunctions Interface"; attributes
// dual, oleautomation, nonextensible. The DTM and the control must use
// these ids.
#pragma once

#include "platform/com/com.h"

struct I_DTM_ZEL_OnlineFunctions : IDispatch {
    // The navigation layout document (UILayoutDescription).
    virtual HRESULT STDMETHODCALLTYPE GetNavigationLayoutXml(BSTR* layout) = 0;
    // An edited value for a control tag of the page on show.
    virtual HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) = 0;
    // A button press, by its action id.
    virtual HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) = 0;
    // Identifies the connected sensor anew; the answer comes later as a
    // notification, not as a result.
    virtual HRESULT STDMETHODCALLTYPE GetSensorIdentification() = 0;
};
DEFINE_INTERFACE_ID(I_DTM_ZEL_OnlineFunctions, "6026325D-4EBB-42B8-9F2B-914A196C527B");
DEFINE_GUID_CONST(IID_I_DTM_ZEL_OnlineFunctions, "6026325D-4EBB-42B8-9F2B-914A196C527B");

BEGIN_DISPATCH_TABLE(I_DTM_ZEL_OnlineFunctions)
    DISP_METHOD(1, GetNavigationLayoutXml)
    DISP_METHOD(2, SetValue)
    DISP_METHOD(3, ShowView)
    DISP_METHOD(4, ProcessAction)
    DISP_METHOD(5, GetSensorIdentification)
END_DISPATCH_TABLE()

// Type library ZelModbusDTM_InterfaceLib, version 1.0, locale 0x0409.
DEFINE_GUID_CONST(LIBID_ZelModbusDTM_InterfaceLib, "AB7B031C-DA14-4896-89F5-924821C6A5D8");

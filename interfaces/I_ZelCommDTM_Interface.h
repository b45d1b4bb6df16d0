// The communication DTM's private dual interface towards its user-interface
// control, and the type library that declares it.
//
// The same methods, parameters, dispatch ids and help texts as the device
// DTM's interface, without GetSensorIdentification:
//
//   slot  dispid  method
//   7     1       GetNavigationLayoutXml
//   8     2       SetValue
//   9     3       ShowView
//   10    4       ProcessAction
//
// Interface help text: "I_ZelCommDTM_Interface"; attributes dual,
// oleautomation, nonextensible.
#pragma once

#include "platform/com/com.h"

struct I_ZelCommDTM_Interface : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetNavigationLayoutXml(BSTR* layout) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowView(LONG viewId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessAction(LONG actionId) = 0;
};
DEFINE_INTERFACE_ID(I_ZelCommDTM_Interface, "33593D7D-C35A-49DD-8FC4-0DA926FEA8EB");
DEFINE_GUID_CONST(IID_I_ZelCommDTM_Interface, "33593D7D-C35A-49DD-8FC4-0DA926FEA8EB");

BEGIN_DISPATCH_TABLE(I_ZelCommDTM_Interface)
    DISP_METHOD(1, GetNavigationLayoutXml)
    DISP_METHOD(2, SetValue)
    DISP_METHOD(3, ShowView)
    DISP_METHOD(4, ProcessAction)
END_DISPATCH_TABLE()

// Type library ZelCommDTM_InterfaceLib, version 1.0, locale 0x0409.
DEFINE_GUID_CONST(LIBID_ZelCommDTM_InterfaceLib, "B33EDEE6-6E51-4548-8992-4BD38489C66A");

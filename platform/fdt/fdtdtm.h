// FDT 1.2 interfaces that a DTM serves to the frame.
//
// Abstract dual interfaces: the methods sit in their fixed virtual-table
// order right after the seven IUnknown and IDispatch slots, so the first
// method of each interface is slot 7. Texts are BSTRs, truth values
// VARIANT_BOOL (VARIANT_TRUE is -1), every method answers an HRESULT. An
// interface pointer passed in stays the caller's; whoever keeps it takes a
// reference of its own.
//
// Interface ids: IDtmParameter carries its published FDT id; the ids of the
// other interfaces here are our own, generated once and never to change.
#pragma once

#include "platform/com/unknown.h"

struct IFdtContainer;
struct IFdtCommunication;
struct IChannelCollection;

// The DTM's life cycle as the frame drives it.
struct IDtm : IDispatch {
    // container: the frame's container, through which the DTM reaches every
    // other frame interface.
    virtual HRESULT STDMETHODCALLTYPE Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) = 0;
    // deviceType: an FDT device type document.
    virtual HRESULT STDMETHODCALLTYPE InitNew(BSTR deviceType, VARIANT_BOOL* result) = 0;
    // userInformation: an FDT user information document.
    virtual HRESULT STDMETHODCALLTYPE Config(BSTR userInformation, VARIANT_BOOL* result) = 0;
    // communication: the parent channel's communication interface.
    virtual HRESULT STDMETHODCALLTYPE SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareToReleaseCommunication(VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseCommunication(VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareToDelete(VARIANT_BOOL* result) = 0;
    // languageId: a locale id such as 1033.
    virtual HRESULT STDMETHODCALLTYPE SetLanguage(LONG languageId, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFunctions(BSTR operationPhase, BSTR* functions) = 0;
    virtual HRESULT STDMETHODCALLTYPE InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IDtm, "9DDCEBD1-F301-46F2-B1ED-E67F32A14756");

// Which user-interface control opens a function of the DTM.
struct IDtmActiveXInformation : IDispatch {
    // functionCall: an FDT function call document; classId comes back in
    // the registry form with braces.
    virtual HRESULT STDMETHODCALLTYPE GetActiveXGuid(BSTR functionCall, BSTR* classId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetActiveXProgId(BSTR functionCall, BSTR* progId) = 0;
};
DEFINE_INTERFACE_ID(IDtmActiveXInformation, "F2279F7F-7CD0-4714-9B8D-C89128B4484D");

struct IDtmInformation : IDispatch {
    // informationPath: callers pass "FDT"; the whole information document
    // comes back whatever the path says.
    virtual HRESULT STDMETHODCALLTYPE GetInformation(BSTR informationPath, BSTR* document) = 0;
};
DEFINE_INTERFACE_ID(IDtmInformation, "4F070523-2316-4561-8381-84A6197FEAF6");

struct IDtmParameter : IDispatch {
    // parameterPath is not evaluated: every path reads or writes the whole
    // parameter document.
    virtual HRESULT STDMETHODCALLTYPE GetParameters(BSTR parameterPath, BSTR* document) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameters(BSTR parameterPath, BSTR document, VARIANT_BOOL* accepted) = 0;
};
DEFINE_INTERFACE_ID(IDtmParameter, "036D147D-387B-11D4-86E1-00E0987270B9");

// Events the frame sends to a DTM; what the texts carry is the frame's
// business, the DTMs hand them on or ignore them.
struct IFdtEvents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnChildParameterChanged(BSTR text) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR text1, BSTR text2) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLockDataSet(BSTR text1, BSTR text2) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUnlockDataSet(BSTR text1, BSTR text2, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtEvents, "7E2A0344-520C-4BE8-BF8F-150B193B705E");

// Served by a DTM that offers channels: hands out its channel collection
// (the satellite's channel dictionary, see satellite.h) with a new reference.
struct IDtmChannel : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetChannels(IChannelCollection** channels) = 0;
};
DEFINE_INTERFACE_ID(IDtmChannel, "DFDE3DA9-9C63-4212-9C02-971AE2CA8FCC");

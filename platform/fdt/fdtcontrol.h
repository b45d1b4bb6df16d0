// The FDT 1.2 interface that a DTM's user-interface control serves to the
// frame. A dual interface, first own method in slot 7 (see fdtdtm.h); the
// order of its two methods is ours. It carries its published FDT id.
#pragma once

#include "platform/com/unknown.h"

struct IDtmActiveXControl : IDispatch {
    // Binds the control to its DTM. functionCall: the FDT function call
    // document of the function the control was opened for.
    virtual HRESULT STDMETHODCALLTYPE Init(BSTR systemTag, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) = 0;
    // The frame is about to close the control; VARIANT_FALSE keeps it open.
    virtual HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IDtmActiveXControl, "036D1486-387B-11D4-86E1-00E0987270B9");

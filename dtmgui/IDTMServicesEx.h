// The framework's newer services interface of a DTM. No DTM of this system
// offers it; the text provider prefers it when a DTM does.
#pragma once

#include "platform/com/unknown.h"

struct IDTMServicesEx : IUnknown {
    // A text key in the DTM's language; "##" + key when there is none.
    virtual HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) = 0;
};
DEFINE_INTERFACE_ID(IDTMServicesEx, "6C0F4E2B-9A51-4C7B-8E39-2F1D7A5B8C60");

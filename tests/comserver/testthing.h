// The interface, class and identities of the test server, shared by the
// server and the tests that call it.
#pragma once

#include "platform/com/com.h"

struct IZelTestThing : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Add(LONG a, LONG b, LONG* sum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Echo(BSTR text, BSTR* copy) = 0;
    // Fails with E_INVALIDARG and an error object carrying the message.
    virtual HRESULT STDMETHODCALLTYPE Fail(BSTR message) = 0;
};
DEFINE_INTERFACE_ID(IZelTestThing, "8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B01");

BEGIN_DISPATCH_TABLE(IZelTestThing)
    DISP_METHOD(1, Add)
    DISP_METHOD(2, Echo)
    DISP_METHOD(3, Fail)
END_DISPATCH_TABLE()

DEFINE_GUID_CONST(CLSID_ZelTestThing, "8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B02");
DEFINE_GUID_CONST(LIBID_ZelTestLib, "8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B03");
DEFINE_GUID_CONST(CATID_ZelTestCategory, "8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B04");
#define ZELTEST_APPID "{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B05}"

// The global interface table and marshalling of an interface pointer for
// another thread.
//
// The table remembers the apartment of the thread that registered a
// pointer. Fetched in that apartment, or registered by a multithreaded (or
// non-COM) thread, the pointer itself comes back; fetched elsewhere, a proxy
// (proxy.h) that runs each call on the registering thread. Cookies are never
// 0 and never reused; an entry holds a reference until it is revoked.
#pragma once

#include "platform/base/export.h"

#include "platform/com/unknown.h"

struct IGlobalInterfaceTable : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;
};
DEFINE_INTERFACE_ID(IGlobalInterfaceTable, "00000146-0000-0000-C000-000000000046");

// The process's one table, created through CoCreateInstance (a built-in
// class).
DEFINE_GUID_CONST(CLSID_StdGlobalInterfaceTable, "00000323-0000-0000-C000-000000000046");

// The stream of the two functions below is a marshal packet of the layer:
// only CoGetInterfaceAndReleaseStream reads it (it answers IUnknown, not
// IStream's own methods).
struct IStream;

// Marshals pUnk as riid for use on another thread; one use.
ZEL_PLATFORM_API HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown* pUnk, IStream** ppStm);
// Takes the interface out for the calling thread and releases the stream,
// also on failure.
ZEL_PLATFORM_API HRESULT CoGetInterfaceAndReleaseStream(IStream* pStm, REFIID iid, void** ppv);

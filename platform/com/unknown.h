// The base interfaces of the object model: IUnknown, IClassFactory,
// IDispatch and the error-information interfaces.
//
// Interfaces are abstract classes with the methods in their fixed order and
// no virtual destructor, as the binary contract between modules requires:
// an object is destroyed only through its own Release.
#pragma once

#include "platform/base/export.h"

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// Only pointers to VARIANT appear below, so a forward declaration is enough and this header does
// not depend on the one that defines the struct.
struct tagVARIANT;
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;
using BSTR = OLECHAR*;

struct IUnknown {
    // On success the caller owns one reference through ppvObject and must give it back with
    // Release.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

    // Takes the interface id from the pointer's own type, so the id and the pointer cannot
    // disagree. Being a non-virtual template, it adds no slot to the method table. A class that
    // declares its own QueryInterface hides this overload, which then has to be called through an
    // IUnknown pointer.
    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    // Protected, so deleting through an IUnknown pointer does not compile. Making it virtual would
    // add to the method table and shift the methods of every derived interface.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
DEFINE_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046");

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};
DEFINE_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046");

// Dispatch ----------------------------------------------------------------

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
// A property put passes the new value as a named argument carrying this id in rgdispidNamedArgs.
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)

// The four kinds are single bits and may be combined: DISPATCH_METHOD | DISPATCH_PROPERTYGET is
// 0x3. Test them with a mask, not for equality.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

// For f(a, b, c) without named arguments, cArgs is 3, rgvarg[0] holds c and rgvarg[2] holds a, so
// argument i sits at cArgs - 1 - i. Named arguments occupy the front of rgvarg and match
// rgdispidNamedArgs by index.
struct DISPPARAMS {
    VARIANTARG* rgvarg;          // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct ITypeInfo; // type information objects are not modelled; GetTypeInfo returns E_NOTIMPL

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // rgszNames and rgDispId are parallel arrays of cNames entries.
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
using LPDISPATCH = IDispatch*;
DEFINE_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046");

// Error information ---------------------------------------------------------

struct IErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;
};
DEFINE_INTERFACE_ID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119");

// The writing side of an error object. It does not derive from IErrorInfo, so an object filled in
// here must be asked for IErrorInfo with QueryInterface before it can go to SetErrorInfo.
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;
};
DEFINE_INTERFACE_ID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119");

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
DEFINE_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");

// Per-thread error object slot.
ZEL_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
ZEL_PLATFORM_API HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
ZEL_PLATFORM_API HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Dual interfaces: the dispatch half answered from a method table.
//
// A dual interface declares its methods once as a table, next to the
// interface, with the dispatch id of each:
//
//   BEGIN_DISPATCH_TABLE(I_Example)
//       DISP_METHOD(1, GetText)      // HRESULT GetText(BSTR* text)
//       DISP_METHOD(2, SetValue)     // HRESULT SetValue(BSTR tag, BSTR value, VARIANT_BOOL* accepted)
//   END_DISPATCH_TABLE()
//
// (at global scope). An object derives from IDispatchImpl<I_Example>: its
// GetIDsOfNames answers the names of the table (ignoring case), and Invoke
// converts the arguments and calls the method through the interface's own
// virtual table, so an early-bound call and Invoke reach the same code.
//
// Parameters: [in] BSTR, LONG, ULONG, SHORT/VARIANT_BOOL (taken as VT_BOOL),
// BYTE, LONGLONG, ULONGLONG, FLOAT, DOUBLE, VARIANT and interface pointers;
// a last parameter that is a pointer to one of these types (BSTR*, LONG*,
// VARIANT_BOOL*, VARIANT*, IFoo**) is the [out, retval] result. Arguments
// are converted with VariantChangeType; a wrong count gives
// DISP_E_BADPARAMCOUNT, an argument that does not convert its conversion
// result (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW) with *puArgErr set, named
// arguments DISP_E_NONAMEDARGS, an unknown dispatch id
// DISP_E_MEMBERNOTFOUND, an unknown name DISP_E_UNKNOWNNAME. A method that
// fails gives DISP_E_EXCEPTION with the EXCEPINFO filled from the thread's
// error object when the caller passed one, else its own result. Type
// information is not modelled (GetTypeInfoCount answers 0).
#pragma once

#include "platform/base/export.h"

#include "platform/com/comptr.h"
#include "platform/com/variant.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace platform {

struct DispatchEntry {
    DISPID id;
    const wchar_t* name;
    // Converts, calls; `called` tells whether the method ran.
    HRESULT (*invoke)(void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr, bool& called);
};

ZEL_PLATFORM_API HRESULT DispatchGetIDsOfNames(const DispatchEntry* entries, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
ZEL_PLATFORM_API HRESULT DispatchInvoke(const DispatchEntry* entries, void* itf, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excepInfo, UINT* argErr);

namespace dispatch {

template <class T>
struct VarType {
    static constexpr VARTYPE value = VT_EMPTY;
};
template <> struct VarType<BSTR> { static constexpr VARTYPE value = VT_BSTR; };
template <> struct VarType<LONG> { static constexpr VARTYPE value = VT_I4; };
template <> struct VarType<ULONG> { static constexpr VARTYPE value = VT_UI4; };
template <> struct VarType<SHORT> { static constexpr VARTYPE value = VT_BOOL; }; // VARIANT_BOOL
template <> struct VarType<USHORT> { static constexpr VARTYPE value = VT_UI2; };
template <> struct VarType<BYTE> { static constexpr VARTYPE value = VT_UI1; };
template <> struct VarType<LONGLONG> { static constexpr VARTYPE value = VT_I8; };
template <> struct VarType<ULONGLONG> { static constexpr VARTYPE value = VT_UI8; };
template <> struct VarType<FLOAT> { static constexpr VARTYPE value = VT_R4; };
template <> struct VarType<DOUBLE> { static constexpr VARTYPE value = VT_R8; };

template <class T>
constexpr bool IsInterfacePointer = std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

template <class T>
constexpr bool IsScalar = VarType<T>::value != VT_EMPTY;

template <class T>
constexpr bool IsOut = std::is_pointer_v<T> && (IsScalar<std::remove_pointer_t<T>> || std::is_same_v<std::remove_pointer_t<T>, VARIANT> ||
                                                IsInterfacePointer<std::remove_pointer_t<T>>);

template <class T>
T Field(const VARIANT& v)
{
    if constexpr (std::is_same_v<T, BSTR>) return v.bstrVal;
    else if constexpr (std::is_same_v<T, LONG>) return v.lVal;
    else if constexpr (std::is_same_v<T, ULONG>) return v.ulVal;
    else if constexpr (std::is_same_v<T, SHORT>) return v.boolVal;
    else if constexpr (std::is_same_v<T, USHORT>) return v.uiVal;
    else if constexpr (std::is_same_v<T, BYTE>) return v.bVal;
    else if constexpr (std::is_same_v<T, LONGLONG>) return v.llVal;
    else if constexpr (std::is_same_v<T, ULONGLONG>) return v.ullVal;
    else if constexpr (std::is_same_v<T, FLOAT>) return v.fltVal;
    else return v.dblVal;
}

template <class T>
void SetField(VARIANT& v, T value)
{
    v.vt = VarType<T>::value;
    if constexpr (std::is_same_v<T, BSTR>) v.bstrVal = value;
    else if constexpr (std::is_same_v<T, LONG>) v.lVal = value;
    else if constexpr (std::is_same_v<T, ULONG>) v.ulVal = value;
    else if constexpr (std::is_same_v<T, SHORT>) v.boolVal = value;
    else if constexpr (std::is_same_v<T, USHORT>) v.uiVal = value;
    else if constexpr (std::is_same_v<T, BYTE>) v.bVal = value;
    else if constexpr (std::is_same_v<T, LONGLONG>) v.llVal = value;
    else if constexpr (std::is_same_v<T, ULONGLONG>) v.ullVal = value;
    else if constexpr (std::is_same_v<T, FLOAT>) v.fltVal = value;
    else v.dblVal = value;
}

// One [in] argument, converted and kept alive for the call.
template <class T, class = void>
class InArg {
    static_assert(IsScalar<T>, "this parameter type cannot be called through Invoke");

public:
    InArg() { VariantInit(&m_holder); }
    ~InArg() { VariantClear(&m_holder); }
    HRESULT From(const VARIANT& src) { return VariantChangeType(&m_holder, &src, 0, VarType<T>::value); }
    T Get() const { return Field<T>(m_holder); }

private:
    VARIANT m_holder;
};

template <class T>
class InArg<T, std::enable_if_t<IsInterfacePointer<T>>> {
public:
    HRESULT From(const VARIANT& src)
    {
        if (src.vt == VT_EMPTY || src.vt == VT_NULL || ((src.vt == VT_UNKNOWN || src.vt == VT_DISPATCH) && !src.punkVal))
            return S_OK;
        if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        return SUCCEEDED(src.punkVal->QueryInterface(uuidof<std::remove_pointer_t<T>>(), reinterpret_cast<void**>(&m_pointer.p)))
                   ? S_OK
                   : DISP_E_TYPEMISMATCH;
    }
    T Get() const { return m_pointer.p; }

private:
    CComPtr<std::remove_pointer_t<T>> m_pointer;
};

template <>
class InArg<VARIANT, void> {
public:
    HRESULT From(const VARIANT& src)
    {
        m_value = src; // the caller keeps ownership, as with any [in] VARIANT
        return S_OK;
    }
    VARIANT Get() const { return m_value; }

private:
    VARIANT m_value{};
};

// The [out, retval] result.
template <class P>
class OutArg {
    using T = std::remove_pointer_t<P>;

public:
    OutArg()
    {
        if constexpr (std::is_same_v<T, VARIANT>)
            VariantInit(&m_value);
    }
    P Get() { return &m_value; }
    // Hands the value to the result (or frees it when nobody takes it).
    void Deliver(VARIANT* result, bool succeeded)
    {
        if (!succeeded || !result) {
            Free();
            return;
        }
        if constexpr (std::is_same_v<T, VARIANT>) {
            *result = m_value;
        } else if constexpr (IsInterfacePointer<T>) {
            result->vt = std::is_base_of_v<IDispatch, std::remove_pointer_t<T>> ? VT_DISPATCH : VT_UNKNOWN;
            result->punkVal = m_value;
        } else {
            SetField<T>(*result, m_value);
        }
    }

private:
    void Free()
    {
        if constexpr (std::is_same_v<T, VARIANT>)
            VariantClear(&m_value);
        else if constexpr (IsInterfacePointer<T>) {
            if (m_value)
                m_value->Release();
        } else if constexpr (std::is_same_v<T, BSTR>)
            SysFreeString(m_value);
    }
    T m_value{};
};

template <class I, class... A, std::size_t... N>
HRESULT CallWithIn(HRESULT (STDMETHODCALLTYPE I::*method)(A...), I* itf, DISPPARAMS* params, UINT* argErr, bool& called, std::index_sequence<N...>)
{
    std::tuple<InArg<A>...> args;
    HRESULT hr = S_OK;
    UINT count = params->cArgs;
    // Arguments come in reverse order.
    ((SUCCEEDED(hr) ? (hr = std::get<N>(args).From(params->rgvarg[count - 1 - N]), (FAILED(hr) && argErr ? (*argErr = count - 1 - N) : 0)) : 0), ...);
    if (FAILED(hr))
        return hr;
    called = true;
    return (itf->*method)(std::get<N>(args).Get()...);
}

template <class I, class... A, std::size_t... N>
HRESULT CallWithOut(HRESULT (STDMETHODCALLTYPE I::*method)(A...), I* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr, bool& called,
                    std::index_sequence<N...>)
{
    using Last = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
    using Ins = std::tuple<std::tuple_element_t<N, std::tuple<A...>>...>;
    std::tuple<InArg<std::tuple_element_t<N, Ins>>...> args;
    HRESULT hr = S_OK;
    UINT count = params->cArgs;
    ((SUCCEEDED(hr) ? (hr = std::get<N>(args).From(params->rgvarg[count - 1 - N]), (FAILED(hr) && argErr ? (*argErr = count - 1 - N) : 0)) : 0), ...);
    if (FAILED(hr))
        return hr;
    OutArg<Last> out;
    called = true;
    hr = (itf->*method)(std::get<N>(args).Get()..., out.Get());
    out.Deliver(result, SUCCEEDED(hr));
    return hr;
}

template <class I, class... A>
HRESULT Invoke(HRESULT (STDMETHODCALLTYPE I::*method)(A...), void* itf, DISPPARAMS* params, VARIANT* result, UINT* argErr, bool& called)
{
    constexpr bool hasOut = [] {
        if constexpr (sizeof...(A) == 0)
            return false;
        else
            return IsOut<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>;
    }();
    constexpr std::size_t inCount = sizeof...(A) - (hasOut ? 1 : 0);
    if (params->cArgs != inCount)
        return DISP_E_BADPARAMCOUNT;
    if constexpr (hasOut)
        return CallWithOut(method, static_cast<I*>(itf), params, result, argErr, called, std::make_index_sequence<inCount>());
    else
        return CallWithIn(method, static_cast<I*>(itf), params, argErr, called, std::make_index_sequence<inCount>());
}

} // namespace dispatch
} // namespace platform

// The table of a dual interface; specialised by BEGIN_DISPATCH_TABLE.
template <class Itf>
struct DispatchTableOf;

#ifndef ZEL_WIDEN
#define ZEL_WIDEN_(x) L##x
#define ZEL_WIDEN(x) ZEL_WIDEN_(x)
#endif

#define BEGIN_DISPATCH_TABLE(Itf)                                      \
    template <>                                                        \
    struct DispatchTableOf<Itf> {                                      \
        using _DispItf = Itf;                                          \
        static const ::platform::DispatchEntry* Entries()              \
        {                                                              \
            static const ::platform::DispatchEntry entries[] = {
#define DISP_METHOD(dispid, Name)                                                                                      \
    {dispid, ZEL_WIDEN(#Name), [](void* itf, DISPPARAMS* p, VARIANT* r, UINT* e, bool& called) -> HRESULT {            \
         return ::platform::dispatch::Invoke(&_DispItf::Name, itf, p, r, e, called);                                   \
     }},
#define END_DISPATCH_TABLE()                                           \
    {DISPID_UNKNOWN, nullptr, nullptr}                                 \
    }                                                                  \
    ;                                                                  \
    return entries;                                                    \
    }                                                                  \
    }                                                                  \
    ;

// The IDispatch half of a dual interface T (the remaining parameters keep
// the system's shape; type libraries are not consulted).
template <class T, const IID* piid = nullptr, const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return ::platform::DispatchGetIDsOfNames(DispatchTableOf<T>::Entries(), riid, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                     UINT* argErr) override
    {
        return ::platform::DispatchInvoke(DispatchTableOf<T>::Entries(), static_cast<T*>(this), id, riid, flags, params, result, excepInfo,
                                          argErr);
    }
};

// The IDispatch half of a dual interface that is only ever called through
// its virtual table here: no type information, no late-bound members.
template <class T>
class CEarlyBoundDual : public T {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// ISupportErrorInfo for one interface: S_OK for *piid, S_FALSE otherwise.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

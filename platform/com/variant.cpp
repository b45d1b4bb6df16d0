/*
 * Keeps the ownership rules of a VARIANT in three functions and builds the _variant_t class on
 * them. VariantInit only resets, VariantClear releases what the type tag says is owned, and
 * VariantCopy duplicates it. Value constructors set the tag and the matching union member
 * together, while moves copy the bits and then reset the source so that one owner remains.
 * Conversions run through VariantChangeType into a temporary, and failures are raised through
 * _com_issue_error.
 */
#include "platform/com/variant.h"

#include "platform/com/comerror.h"

#include <utility>

// Overwrites without releasing, so a variant that already owns a string or an object needs
// VariantClear instead.
void VariantInit(VARIANT* pvarg)
{
    if (!pvarg)
        return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    // llVal spans the whole union, so the pointer members read as null afterwards.
    pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg)
{
    if (!pvarg)
        return E_INVALIDARG;
    switch (pvarg->vt) {
    case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
    // Both tags can be released through punkVal because IDispatch derives from IUnknown and shares
    // its first three methods.
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (pvarg->punkVal)
            pvarg->punkVal->Release();
        break;
    default:
        break;
    }
    // The reset drops the stale pointer, so clearing the same variant twice releases only once.
    VariantInit(pvarg);
    return S_OK;
}

// Acquires the new string or reference before clearing the destination. A failed allocation
// therefore leaves the destination as it was, and a source kept alive only by the destination's
// old object is read in time.
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (pvargDest == pvargSrc)
        return S_OK;
    VARIANT copy = *pvargSrc;
    if (copy.vt == VT_BSTR && copy.bstrVal) {
        // Copies by length, not up to a terminator, so embedded null characters survive. A null
        // BSTR skips this and is copied as null.
        copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
        if (!copy.bstrVal)
            return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
        copy.punkVal->AddRef();
    }
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

// _variant_t ----------------------------------------------------------------

_variant_t::_variant_t() noexcept { VariantInit(this); }

_variant_t::_variant_t(const VARIANT& v)
{
    // VariantCopy clears its destination, so the tag must be valid before the call.
    VariantInit(this);
    HRESULT hr = VariantCopy(this, &v);
    if (FAILED(hr))
        _com_issue_error(hr);
}

// The cast selects the VARIANT overload; without it the constructor would delegate to itself.
_variant_t::_variant_t(const _variant_t& v) : _variant_t(static_cast<const VARIANT&>(v)) {}

_variant_t::_variant_t(_variant_t&& v) noexcept
{
    *static_cast<VARIANT*>(this) = v;
    // Both variants hold the same pointer at this point; resetting the source prevents a double
    // release.
    VariantInit(&v);
}

_variant_t::_variant_t(VARIANT& v, bool fCopy)
{
    VariantInit(this);
    if (fCopy) {
        HRESULT hr = VariantCopy(this, &v);
        if (FAILED(hr))
            _com_issue_error(hr);
    } else {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
}

_variant_t::_variant_t(short v, VARTYPE vtSrc)
{
    VariantInit(this);
    // Any nonzero value is normalised: 5 with VT_BOOL is stored as VARIANT_TRUE, which is -1. A
    // vtSrc other than VT_BOOL gives VT_I2.
    if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I2;
        iVal = v;
    }
}

_variant_t::_variant_t(int v, VARTYPE vtSrc) : _variant_t(static_cast<long>(v), vtSrc) {}

_variant_t::_variant_t(long v, VARTYPE vtSrc)
{
    VariantInit(this);
    if (vtSrc == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (vtSrc == VT_ERROR) {
        vt = VT_ERROR;
        scode = static_cast<SCODE>(v);
    } else {
        vt = VT_I4;
        lVal = static_cast<LONG>(v);
    }
}

_variant_t::_variant_t(unsigned int v) : _variant_t(static_cast<unsigned long>(v)) {}

_variant_t::_variant_t(unsigned long v)
{
    VariantInit(this);
    vt = VT_UI4;
    ulVal = static_cast<ULONG>(v);
}

_variant_t::_variant_t(long long v)
{
    VariantInit(this);
    vt = VT_I8;
    llVal = v;
}

_variant_t::_variant_t(unsigned long long v)
{
    VariantInit(this);
    vt = VT_UI8;
    ullVal = v;
}

_variant_t::_variant_t(float v)
{
    VariantInit(this);
    vt = VT_R4;
    fltVal = v;
}

_variant_t::_variant_t(double v, VARTYPE vtSrc)
{
    VariantInit(this);
    // A date uses the same double storage, so only the tag differs. Any vtSrc other than VT_DATE
    // gives VT_R8.
    vt = vtSrc == VT_DATE ? VT_DATE : VT_R8;
    dblVal = v;
}

_variant_t::_variant_t(bool v)
{
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(unsigned char v)
{
    VariantInit(this);
    vt = VT_UI1;
    bVal = v;
}

_variant_t::_variant_t(const wchar_t* v)
{
    VariantInit(this);
    vt = VT_BSTR;
    // A null pointer becomes an empty string, so a null bstrVal below can only mean a failed
    // allocation.
    bstrVal = SysAllocString(v ? v : L"");
    if (!bstrVal)
        _com_issue_error(E_OUTOFMEMORY);
}

_variant_t::_variant_t(const char* v) : _variant_t(_bstr_t(v ? v : "")) {}

_variant_t::_variant_t(const _bstr_t& v)
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = v.length() ? v.copy() : SysAllocString(L"");
    if (!bstrVal)
        _com_issue_error(E_OUTOFMEMORY);
}

// With fAddRef false the variant takes over the caller's reference. The destructor releases it
// either way, so the caller must not.
_variant_t::_variant_t(IDispatch* p, bool fAddRef)
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p && fAddRef)
        p->AddRef();
}

_variant_t::_variant_t(IUnknown* p, bool fAddRef)
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p && fAddRef)
        p->AddRef();
}

_variant_t::~_variant_t() { VariantClear(this); }

_variant_t& _variant_t::operator=(const _variant_t& v) { return *this = static_cast<const VARIANT&>(v); }

_variant_t& _variant_t::operator=(_variant_t&& v) noexcept
{
    // Without this test a self-move would release the value and then empty the variant.
    if (this != &v) {
        VariantClear(this);
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    return *this;
}

_variant_t& _variant_t::operator=(const VARIANT& v)
{
    HRESULT hr = VariantCopy(this, &v);
    if (FAILED(hr))
        _com_issue_error(hr);
    return *this;
}

namespace {
// Reads the member directly when the tag already matches, otherwise converts a temporary and
// leaves self alone. The temporary is destroyed on return, so this suits plain values only, not
// strings or interface pointers.
template <class T>
T Converted(const _variant_t& self, VARTYPE type, T VARIANT::*member)
{
    if (self.vt == type)
        return self.*member;
    _variant_t copy;
    HRESULT hr = VariantChangeType(&copy, &self, 0, type);
    if (FAILED(hr))
        _com_issue_error(hr);
    return copy.*member;
}
} // namespace

_variant_t::operator long() const { return Converted<LONG>(*this, VT_I4, &VARIANT::lVal); }
_variant_t::operator unsigned long() const { return Converted<ULONG>(*this, VT_UI4, &VARIANT::ulVal); }
_variant_t::operator bool() const { return Converted<VARIANT_BOOL>(*this, VT_BOOL, &VARIANT::boolVal) != VARIANT_FALSE; }
_variant_t::operator float() const { return Converted<FLOAT>(*this, VT_R4, &VARIANT::fltVal); }
_variant_t::operator double() const { return Converted<DOUBLE>(*this, VT_R8, &VARIANT::dblVal); }

_variant_t::operator _bstr_t() const
{
    if (vt == VT_BSTR)
        return _bstr_t(bstrVal, true);
    _variant_t copy;
    HRESULT hr = VariantChangeType(&copy, this, 0, VT_BSTR);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Asks for a copy of the string because the temporary frees its own one when it goes out of
    // scope.
    return _bstr_t(copy.bstrVal, true);
}

void _variant_t::Clear()
{
    HRESULT hr = VariantClear(this);
    if (FAILED(hr))
        _com_issue_error(hr);
}

void _variant_t::ChangeType(VARTYPE vartype, const _variant_t* pSrc)
{
    const VARIANT* src = pSrc ? static_cast<const VARIANT*>(pSrc) : this;
    if (src == this && vt == vartype)
        return;
    // Converting into a temporary keeps the old value intact if the conversion fails and raises.
    _variant_t result;
    HRESULT hr = VariantChangeType(&result, src, 0, vartype);
    if (FAILED(hr))
        _com_issue_error(hr);
    *this = std::move(result);
}

void _variant_t::Attach(VARIANT& varSrc)
{
    Clear();
    *static_cast<VARIANT*>(this) = varSrc;
    VariantInit(&varSrc);
}

VARIANT _variant_t::Detach()
{
    // A plain bitwise copy. After the reset the caller is the owner and has to call VariantClear
    // on the result.
    VARIANT v = *this;
    VariantInit(this);
    return v;
}

VARIANT* _variant_t::GetAddress()
{
    Clear();
    return this;
}

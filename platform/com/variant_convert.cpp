// VariantChangeType: the conversions between the scalar types and text.
#include "platform/com/variant.h"

#include "platform/com/numtext.h"
#include "platform/com/variantdate.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <string>

namespace {

// Dates and booleans count as numbers here. VT_ERROR and VT_CY do not, so they convert only to
// their own type, VT_EMPTY or VT_NULL.
bool IsNumericType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_DATE: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// The value of a numeric variant as a double (exact for every 32-bit type).
double AsDouble(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    // Above 2^53 a 64-bit value is rounded to the nearest double.
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: case VT_DATE: return v.dblVal;
    // True counts as -1, so it converts to -1 as VT_I2 but overflows as VT_UI1.
    case VT_BOOL: return v.boolVal ? -1.0 : 0.0;
    default: return 0.0;
    }
}

// Integers round half to even, as the system's conversions do.
HRESULT ToInteger(double d, double lo, double hi, long long& out)
{
    if (std::isnan(d))
        return DISP_E_TYPEMISMATCH;
    double r = std::nearbyint(d);
    // A tie is halved first, which puts it a quarter away from a whole number, and doubling the
    // rounded half gives an even result: 2.5 becomes 1.25, then 1, then 2, and 3.5 becomes 1.75,
    // then 2, then 4.
    if (std::fabs(d - std::trunc(d)) == 0.5)
        r = 2.0 * std::nearbyint(d / 2.0);
    // The range is tested after rounding: for VT_I1, 127.4 becomes 127 and fits, while 127.5
    // becomes 128 and overflows.
    if (r < lo || r > hi)
        return DISP_E_OVERFLOW;
    out = static_cast<long long>(r);
    return S_OK;
}

// Treats out as raw storage and releases nothing. The tag is written last, so a failed conversion
// leaves VT_EMPTY and the caller's VariantClear has nothing to release.
HRESULT FromDouble(VARIANT& out, double d, VARTYPE vt)
{
    long long i = 0;
    HRESULT hr = S_OK;
    VariantInit(&out);
    switch (vt) {
    case VT_I1: hr = ToInteger(d, -128, 127, i); out.cVal = static_cast<CHAR>(i); break;
    case VT_UI1: hr = ToInteger(d, 0, 255, i); out.bVal = static_cast<BYTE>(i); break;
    case VT_I2: hr = ToInteger(d, -32768, 32767, i); out.iVal = static_cast<SHORT>(i); break;
    case VT_UI2: hr = ToInteger(d, 0, 65535, i); out.uiVal = static_cast<USHORT>(i); break;
    case VT_I4: case VT_INT: hr = ToInteger(d, -2147483648.0, 2147483647.0, i); out.lVal = static_cast<LONG>(i); break;
    case VT_UI4: case VT_UINT: hr = ToInteger(d, 0, 4294967295.0, i); out.ulVal = static_cast<ULONG>(i); break;
    case VT_I8: hr = ToInteger(d, -9223372036854775808.0, 9223372036854775807.0, i); out.llVal = i; break;
    case VT_UI8:
        // The upper bound is 2^64 itself, excluded, because 2^64 - 1 has no exact double.
        if (d < 0 || d >= 18446744073709551616.0) return DISP_E_OVERFLOW;
        out.ullVal = static_cast<ULONGLONG>(std::nearbyint(d));
        break;
    case VT_R4:
        // Only finite values are tested, so an infinity passes through as a float infinity.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<float>(d);
        break;
    case VT_R8: case VT_DATE: out.dblVal = d; break;
    case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: return DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr))
        return hr;
    out.vt = vt;
    return S_OK;
}

HRESULT ToText(VARIANT& out, const VARIANT& src, USHORT flags)
{
    std::wstring text;
    switch (src.vt) {
    case VT_R4: text = platform::FormatNumberText(src.fltVal, 7); break;
    // A date is formatted as its day count, not as a calendar date.
    case VT_R8: case VT_DATE: text = platform::FormatNumberText(src.dblVal, 15); break;
    case VT_BOOL:
        text = (flags & VARIANT_ALPHABOOL) ? (src.boolVal ? L"True" : L"False") : (src.boolVal ? L"-1" : L"0");
        break;
    case VT_UI4: case VT_UINT: text = std::to_wstring(src.ulVal); break;
    case VT_UI8: text = std::to_wstring(src.ullVal); break;
    case VT_I8: text = std::to_wstring(src.llVal); break;
    // The remaining types have at most 32 bits, so the detour through double loses nothing.
    default: text = std::to_wstring(static_cast<long long>(AsDouble(src))); break;
    }
    VariantInit(&out);
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

// Tries the special spellings of the target type first and then falls back to a number. For
// VT_BOOL a nonzero number therefore gives true, and for VT_DATE a number is taken as a day count.
HRESULT FromText(VARIANT& out, BSTR text, VARTYPE vt)
{
    std::wstring s(text ? text : L"", SysStringLen(text));
    if (vt == VT_BOOL) {
        if (platform::EqualsIgnoreCaseAscii(s, L"true")) return FromDouble(out, -1, VT_BOOL);
        if (platform::EqualsIgnoreCaseAscii(s, L"false")) return FromDouble(out, 0, VT_BOOL);
    }
    if (vt == VT_DATE) {
        DATE date = 0;
        if (platform::ParseDateText(s, date)) {
            VariantInit(&out);
            out.vt = VT_DATE;
            out.date = date;
            return S_OK;
        }
    }
    double d = 0;
    if (!platform::ParseNumberText(s, d))
        return DISP_E_TYPEMISMATCH;
    return FromDouble(out, d, vt);
}

} // namespace

// Builds the outcome in a separate variant and touches the destination only after success. This
// allows source and destination to be the same variant and keeps the old value on failure.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr;
    if (pvarSrc->vt == vt) {
        hr = VariantCopy(&result, pvarSrc);
    } else if (vt == VT_EMPTY) {
        hr = S_OK;
    } else if (vt == VT_NULL) {
        result.vt = VT_NULL;
        hr = S_OK;
    } else if (pvarSrc->vt == VT_EMPTY) {
        // An empty variant becomes an empty string, or zero for a numeric target.
        if (vt == VT_BSTR) {
            result.vt = VT_BSTR;
            result.bstrVal = SysAllocString(L"");
            hr = result.bstrVal ? S_OK : E_OUTOFMEMORY;
        } else {
            hr = FromDouble(result, 0, vt);
        }
    } else if (pvarSrc->vt == VT_NULL) {
        // VT_NULL reaches this branch for any target other than itself and VT_EMPTY, and has no
        // value to convert.
        hr = DISP_E_TYPEMISMATCH;
    } else if (vt == VT_BSTR && IsNumericType(pvarSrc->vt)) {
        hr = ToText(result, *pvarSrc, wFlags);
    } else if (pvarSrc->vt == VT_BSTR) {
        hr = FromText(result, pvarSrc->bstrVal, vt);
    } else if (IsNumericType(pvarSrc->vt)) {
        // Stays in integers because a double would lose digits: 9007199254740993 would become
        // 9007199254740992.
        if (pvarSrc->vt == VT_I8 && vt == VT_UI8) {
            if (pvarSrc->llVal < 0) hr = DISP_E_OVERFLOW;
            else { result.vt = VT_UI8; result.ullVal = static_cast<ULONGLONG>(pvarSrc->llVal); hr = S_OK; }
        } else {
            hr = FromDouble(result, AsDouble(*pvarSrc), vt);
        }
    } else if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && (pvarSrc->vt == VT_UNKNOWN || pvarSrc->vt == VT_DISPATCH)) {
        result.vt = vt;
        result.punkVal = nullptr;
        // A successful query returns its own reference, so source and result are released
        // independently. A null pointer converts to a null pointer of the new type.
        hr = pvarSrc->punkVal ? pvarSrc->punkVal->QueryInterface(vt == VT_DISPATCH ? uuidof<IDispatch>() : uuidof<IUnknown>(),
                                                                 reinterpret_cast<void**>(&result.punkVal))
                              : S_OK;
        if (FAILED(hr)) {
            // Resetting the tag keeps the VariantClear below from calling Release on the pointer
            // of a failed query.
            result.vt = VT_EMPTY;
            hr = DISP_E_TYPEMISMATCH;
        }
    } else {
        hr = DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    VariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID, USHORT wFlags, VARTYPE vt)
{
    // The locale is ignored, so the result is the same for every LCID.
    return VariantChangeType(pvargDest, pvarSrc, wFlags, vt);
}

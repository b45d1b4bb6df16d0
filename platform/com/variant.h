// VARIANT and the _variant_t wrapper.
#pragma once

#include "platform/base/export.h"

#include "platform/com/bstr.h"

// The underlying type is VARTYPE, so an enumerator can be stored in the vt field without
// narrowing.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    // Flag bits that lie above the base types: VT_BYREF | VT_I4 is 0x4003. A comparison with the
    // plain VT_I4 does not match such a tag.
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// vt tells which union member is live. The four 16-bit fields put the 8-byte union at offset 8.
// There is no destructor, so plain assignment copies the bits and leaves two variants claiming the
// same string or object.
struct tagVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        BYTE bVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        tagVARIANT* pvarVal;
        void* byref;
    };
};

// These take a pointer and yield the field itself, so they can be assigned to. They do not check
// the tag, and setting a value does not set V_VT.
#define V_VT(v) ((v)->vt)
#define V_BSTR(v) ((v)->bstrVal)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_DATE(v) ((v)->date)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)

ZEL_PLATFORM_API void VariantInit(VARIANT* pvarg);
ZEL_PLATFORM_API HRESULT VariantClear(VARIANT* pvarg);
ZEL_PLATFORM_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// Flags of VariantChangeType
#define VARIANT_NOVALUEPROP 0x1
// Makes a boolean convert to the text True or False instead of -1 or 0.
#define VARIANT_ALPHABOOL 0x2
ZEL_PLATFORM_API HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt);

// Adds no data members and no virtual methods, so a pointer to it can be passed wherever a VARIANT
// pointer is expected.
class ZEL_PLATFORM_API _variant_t : public tagVARIANT {
public:
    _variant_t() noexcept;
    _variant_t(const VARIANT& v);
    _variant_t(const _variant_t& v);
    _variant_t(_variant_t&& v) noexcept;
    // With fCopy false the value is moved out of v, which is left VT_EMPTY.
    _variant_t(VARIANT& v, bool fCopy);
    _variant_t(short v, VARTYPE vtSrc = VT_I2);
    _variant_t(int v, VARTYPE vtSrc = VT_I4);
    _variant_t(long v, VARTYPE vtSrc = VT_I4);
    _variant_t(unsigned int v);
    _variant_t(unsigned long v);
    _variant_t(long long v);
    _variant_t(unsigned long long v);
    _variant_t(float v);
    _variant_t(double v, VARTYPE vtSrc = VT_R8);
    // Without this overload a bool would be promoted to int and stored as VT_I4.
    _variant_t(bool v);
    _variant_t(unsigned char v);
    _variant_t(const wchar_t* v);
    _variant_t(const char* v);
    _variant_t(const _bstr_t& v);
    _variant_t(IDispatch* p, bool fAddRef = true);
    _variant_t(IUnknown* p, bool fAddRef = true);
    ~_variant_t();

    _variant_t& operator=(const _variant_t& v);
    _variant_t& operator=(_variant_t&& v) noexcept;
    _variant_t& operator=(const VARIANT& v);

    // Conversions raise _com_error on failure.
    operator long() const;
    // Goes through the long conversion, so the VT_I4 range check applies here too.
    operator int() const { return static_cast<int>(static_cast<long>(*this)); }
    operator unsigned long() const;
    operator bool() const;
    operator float() const;
    operator double() const;
    operator _bstr_t() const;

    void Clear();
    // Converts in place (or from pSrc); raises _com_error on failure.
    void ChangeType(VARTYPE vartype, const _variant_t* pSrc = nullptr);
    void Attach(VARIANT& varSrc);
    VARIANT Detach();
    // Gives access to the current value without releasing it, unlike GetAddress, which empties the
    // variant first so that a callee can fill it as an output argument.
    VARIANT& GetVARIANT() noexcept { return *this; }
    VARIANT* GetAddress();
};

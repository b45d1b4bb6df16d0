// _com_ptr_t: the raising smart pointer of the COM support wrappers.
//
// Like CComPtr it holds one reference; unlike it, using an empty pointer
// through -> raises _com_error(E_POINTER), and assigning a pointer of another
// interface queries for this one. `using IFooPtr = _com_ptr_t<IFoo>;`
#pragma once

#include "platform/com/activation.h"
#include "platform/com/comerror.h"
#include "platform/com/variant.h"

#include <memory>
#include <type_traits>
#include <utility>

// Invariant: a non-null m_p stands for exactly one reference owned by this object. Functions
// either add that reference themselves or take over one the caller already has.
template <class T>
class _com_ptr_t {
public:
    using Interface = T;

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    _com_ptr_t(T* p) noexcept : m_p(p) { AddRefHeld(); }
    // With addRef false the caller's reference is taken over, and the caller must not release it.
    _com_ptr_t(T* p, bool addRef) noexcept : m_p(p)
    {
        if (addRef)
            AddRefHeld();
    }
    _com_ptr_t(const _com_ptr_t& other) noexcept : _com_ptr_t(other.m_p) {}
    _com_ptr_t(_com_ptr_t&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}

    // From a pointer of another interface: a plain reference when it is a
    // base of T's object type, else QueryInterface (empty when not offered).
    template <class U, class = std::enable_if_t<std::is_base_of_v<IUnknown, U> && !std::is_same_v<U, T>>>
    _com_ptr_t(U* p) noexcept
    {
        Assign(p);
    }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    _com_ptr_t(const _com_ptr_t<U>& other) noexcept
    {
        Assign(other.GetInterfacePtr());
    }
    // From VT_UNKNOWN / VT_DISPATCH; empty for anything else.
    _com_ptr_t(const _variant_t& v) noexcept { *this = v; }
    // Creates an instance of the class (empty on failure).
    explicit _com_ptr_t(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        CreateInstance(clsid, outer, context);
    }

    ~_com_ptr_t() { Release(); }

    _com_ptr_t& operator=(T* p) noexcept
    {
        // The new reference is taken before the old one is dropped, so an object kept alive only
        // through the old one survives. Assigning the held pointer again changes nothing.
        if (p != m_p) {
            if (p)
                p->AddRef();
            Replace(p);
        }
        return *this;
    }
    _com_ptr_t& operator=(const _com_ptr_t& other) noexcept { return *this = other.m_p; }
    _com_ptr_t& operator=(_com_ptr_t&& other) noexcept
    {
        // std::addressof is required: the & of this class releases what is held and returns the
        // inner slot.
        if (this != std::addressof(other))
            Replace(std::exchange(other.m_p, nullptr));
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<IUnknown, U> && !std::is_same_v<U, T>>>
    _com_ptr_t& operator=(U* p) noexcept
    {
        // Goes through a temporary because Assign overwrites m_p without releasing it and so needs
        // an empty pointer.
        _com_ptr_t tmp(p);
        return *this = std::move(tmp);
    }
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    _com_ptr_t& operator=(const _com_ptr_t<U>& other) noexcept
    {
        return *this = other.GetInterfacePtr();
    }
    _com_ptr_t& operator=(const _variant_t& v) noexcept
    {
        IUnknown* unknown = nullptr;
        // The type is matched exactly, so a variant with VT_BYREF set leaves the pointer empty.
        if (v.vt == VT_UNKNOWN)
            unknown = v.punkVal;
        else if (v.vt == VT_DISPATCH)
            unknown = static_cast<IUnknown*>(v.pdispVal);
        T* p = nullptr;
        if (unknown)
            unknown->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&p));
        // QueryInterface has already added the reference, so Replace must not add another. When
        // the interface is not offered, the old pointer is still dropped.
        Replace(p);
        return *this;
    }

    HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        // The old object goes first, because the call writes straight into m_p and would otherwise
        // lose its reference. After a failure the former object is not restored.
        Release();
        return CoCreateInstance(clsid, outer, context, uuidof<T>(), reinterpret_cast<void**>(&m_p));
    }
    HRESULT CreateInstance(const wchar_t* progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        Release();
        CLSID clsid{};
        // An unknown program id returns its error with the pointer already empty.
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr))
            return hr;
        return CreateInstance(clsid, outer, context);
    }

    // Takes over the caller's reference, even for the pointer already held: with a count of 2, the
    // old hold is released and 1 remains, owned here.
    void Attach(T* p) noexcept { Replace(p); }
    void Attach(T* p, bool addRef) noexcept
    {
        if (addRef && p)
            p->AddRef();
        Replace(p);
    }
    // The caller receives the reference and has to release it.
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    T* GetInterfacePtr() const noexcept { return m_p; }
    // Gives the slot itself; writing through it neither releases the old pointer nor adds a
    // reference.
    T*& GetInterfacePtr() noexcept { return m_p; }
    operator T*() const noexcept { return m_p; }
    T* operator->() const
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        return m_p;
    }
    T& operator*() const
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        return *m_p;
    }
    // Out-parameter slot; whatever was held is released first.
    T** operator&() noexcept
    {
        // The callee's write then replaces null, not a reference that would be lost.
        Release();
        return &m_p;
    }
    bool operator!() const noexcept { return m_p == nullptr; }

    // Adds a reference beyond the held one, for the caller to balance on the raw pointer. Release
    // here gives back the held one and empties the pointer.
    void AddRef()
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        m_p->AddRef();
    }
    void Release() noexcept { Replace(nullptr); }

    template <class Q>
    HRESULT QueryInterface(const IID& iid, Q** out) const noexcept
    {
        // Clears the result before the empty check, so the caller gets null when nothing is held.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(out));
    }

    // Two pointers are equal when they reach the same object.
    template <class U>
    bool operator==(const _com_ptr_t<U>& other) const noexcept
    {
        return SameObject(m_p, other.GetInterfacePtr());
    }
    template <class U>
    bool operator!=(const _com_ptr_t<U>& other) const noexcept
    {
        return !(*this == other);
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<IUnknown, U>>>
    bool operator==(U* other) const noexcept
    {
        return SameObject(m_p, other);
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<IUnknown, U>>>
    bool operator!=(U* other) const noexcept
    {
        return !SameObject(m_p, other);
    }
    bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }
    bool operator!=(std::nullptr_t) const noexcept { return m_p != nullptr; }

private:
    void AddRefHeld() noexcept
    {
        if (m_p)
            m_p->AddRef();
    }
    void Replace(T* p) noexcept
    {
        // m_p is changed before the old object is released, since that Release can run a
        // destructor whose code reaches this same pointer again; it then sees the new value.
        T* old = m_p;
        m_p = p;
        if (old)
            old->Release();
    }
    template <class U>
    void Assign(U* p) noexcept
    {
        // Chosen at compile time. A derived interface converts directly and costs no query; an
        // unrelated one is asked for T, and the reference QueryInterface adds is the one held.
        if constexpr (std::is_convertible_v<U*, T*>) {
            m_p = p;
            AddRefHeld();
        } else {
            if (p)
                p->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&m_p));
        }
    }
    // One object can hand out different addresses for different interfaces, so unequal pointers
    // prove nothing. COM requires a query for IUnknown to give the same address for the same
    // object each time, and that is what gets compared.
    static bool SameObject(IUnknown* a, IUnknown* b) noexcept
    {
        if (a == b)
            return true;
        // Both being null was settled above as equal; a single null never equals an object.
        if (!a || !b)
            return false;
        IUnknown* ia = nullptr;
        IUnknown* ib = nullptr;
        a->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&ia));
        b->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&ib));
        // Compared while both references are held, then each successful query is balanced by a
        // Release.
        bool same = ia == ib;
        if (ia)
            ia->Release();
        if (ib)
            ib->Release();
        return same;
    }

    T* m_p = nullptr;
};

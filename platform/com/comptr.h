// Reference-counting interface pointers (CComPtr, CComQIPtr).
#pragma once

#include "platform/com/unknown.h"

#include <memory>
#include <utility>

// Owns one reference to the interface in p, or none when p is null. Copying from a raw pointer or
// another CComPtr adds a reference, while moving, Attach and Detach pass an existing one along
// without touching the count.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* p) noexcept : p(p)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    // Emptying the source keeps its destructor from releasing the reference that has just moved
    // here.
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CComPtr(const CComPtr<U>& other) noexcept : CComPtr(static_cast<T*>(other.p))
    {
    }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other) noexcept
    {
        if (other != p) {
            // AddRef comes before the old Release, since dropping the old object may also drop the
            // last other reference to the new one.
            if (other)
                other->AddRef();
            T* old = p;
            // p is switched before the old object is released, so code run by its destruction
            // already sees the new value.
            p = other;
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            T* old = p;
            p = other.p;
            other.p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // A callee writes straight over p without releasing it, so a pointer still held here would
    // lose its reference.
    T** operator&() noexcept { return &p; } // for out parameters; must be empty
    bool operator!() const noexcept { return p == nullptr; }
    explicit operator bool() const noexcept { return p != nullptr; }

    void Release() noexcept
    {
        T* old = p;
        // Cleared first, so that a destructor that reaches back to this pointer finds it empty and
        // cannot release twice.
        p = nullptr;
        if (old)
            old->Release();
    }
    // The caller gives up its own reference to other; no AddRef is made.
    void Attach(T* other) noexcept
    {
        Release();
        p = other;
    }
    // The caller becomes responsible for releasing the returned pointer.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(out));
    }
    // Compares object identity, not pointer values.
    bool IsEqualObject(IUnknown* other) const noexcept;

    T* p = nullptr;
};

template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const noexcept
{
    if (!p && !other)
        return true;
    if (!p || !other)
        return false;
    // COM requires an object to answer IUnknown with the same pointer every time, while its other
    // interfaces may sit at different addresses. Both queries add references, which are released
    // after the comparison.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    p->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&a));
    other->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&b));
    bool same = a == b;
    if (a)
        a->Release();
    if (b)
        b->Release();
    return same;
}

// A pointer that queries its interface from whatever it is given.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* p) noexcept : CComPtr<T>(p) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    // The reference added by QueryInterface is the one this pointer owns; an object without the
    // interface leaves it empty.
    CComQIPtr(IUnknown* unknown) noexcept
    {
        if (unknown)
            unknown->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&this->p));
    }
    template <class U, class = std::enable_if_t<!std::is_convertible_v<U*, T*>>>
    CComQIPtr(const CComPtr<U>& other) noexcept : CComQIPtr(static_cast<IUnknown*>(other.p))
    {
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(T* other) noexcept
    {
        CComPtr<T>::operator=(other);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* unknown) noexcept
    {
        // The query runs before Attach releases the old pointer, which may be what keeps unknown
        // alive. q already carries its reference, hence Attach rather than assignment.
        T* q = nullptr;
        if (unknown)
            unknown->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&q));
        this->Attach(q);
        return *this;
    }
};

// IUnknown has no separate QI pointer.
template <>
class CComQIPtr<IUnknown> : public CComPtr<IUnknown> {
public:
    CComQIPtr() noexcept = default;
    // With T being IUnknown, the T* and IUnknown* constructors of the general template would have
    // the same signature.
    CComQIPtr(IUnknown* unknown) noexcept
    {
        if (unknown)
            unknown->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&this->p));
    }
};

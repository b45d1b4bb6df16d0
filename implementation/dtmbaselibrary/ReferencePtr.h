// Holds one reference on a reference-counted object (IReferenceCounted) and
// releases it at the end of its scope.
#pragma once

#include <utility>

template <class T>
class CReferencePtr {
public:
    CReferencePtr() = default;
    CReferencePtr(const CReferencePtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CReferencePtr(CReferencePtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CReferencePtr() { Reset(); }

    CReferencePtr& operator=(CReferencePtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes over the reference the caller holds.
    static CReferencePtr Adopt(T* p)
    {
        CReferencePtr ptr;
        ptr.m_p = p;
        return ptr;
    }
    // Adds a reference of its own.
    static CReferencePtr Share(T* p)
    {
        if (p)
            p->AddRef();
        return Adopt(p);
    }

    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

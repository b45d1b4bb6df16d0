// Owns an array made with new[]; frees it with delete[].
#pragma once

#include <cstddef>

template <class T>
class array_ptr {
public:
    explicit array_ptr(T* items = nullptr) : m_items(items) {}
    virtual ~array_ptr() { delete[] m_items; }
    array_ptr(const array_ptr&) = delete;
    array_ptr& operator=(const array_ptr&) = delete;

    T* get() const { return m_items; }
    T& operator[](std::size_t index) const { return m_items[index]; }
    bool operator!() const { return m_items == nullptr; }

private:
    T* m_items;
};

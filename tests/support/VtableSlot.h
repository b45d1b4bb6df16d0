// Where a method sits in its interface's virtual table: modules built apart
// call each other by slot, so the declarations' tests check each method's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

// The virtual-table slot that a call through a pointer to a member function
// uses, as the Itanium C++ ABI encodes a pointer to a virtual member: an
// offset into the table, marked as virtual. -1 for anything else.
template <class C, class F>
std::ptrdiff_t VtableSlot(F C::*member)
{
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof member == sizeof rep);
    std::memcpy(&rep, &member, sizeof rep);
#if defined(__arm__) || defined(__aarch64__)
    if ((rep.adj & 1) == 0 || (rep.adj >> 1) != 0)
        return -1;
    return static_cast<std::ptrdiff_t>(rep.ptr / sizeof(void*));
#else
    if ((rep.ptr & 1) == 0 || rep.adj != 0)
        return -1;
    return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
#endif
}

// A method's slot as found and as expected.
struct Slot {
    const char* method;
    std::ptrdiff_t actual;
    std::ptrdiff_t expected;
};

} // namespace testsupport

#define ZEL_SLOT_AT(method, slot) \
    ::testsupport::Slot { #method, ::testsupport::VtableSlot(&method), slot }

/*
 * Maps two use bits to one code, testing the first bit first.
 */
#include "StandardUse.h"

_bstr_t StandardUse::Code(bool first, bool second)
{
    if (first)
        return second ? L"2" : L"1";
    return second ? L"3" : L"0";
}

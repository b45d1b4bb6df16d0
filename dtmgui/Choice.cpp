/*
 * Builds entries with flag 0 and fallback choices with the flag passed in.
 */
#include "Choice.h"

CChoice::CChoice(LONG flag) : m_caption(L""), m_tag(L""), m_flag(flag) {}

CChoice::CChoice(const _bstr_t& caption, const _bstr_t& tag, LONG value)
    : m_value(value), m_caption(caption), m_tag(tag), m_flag(0)
{
}

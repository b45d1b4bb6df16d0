/*
 * Loading stores the text as unmodified; setting marks it only on a real change.
 */
#include "StringObject.h"

void CStringObject::ReadFromXML(const _bstr_t& text)
{
    m_value = text.str();
    m_modified = false;
}

void CStringObject::SetValue(const _bstr_t& text)
{
    if (text.str() == m_value.str())
        return;
    m_value = text.str();
    m_modified = true;
}

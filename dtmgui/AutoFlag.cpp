/*
 * Sets and clears a caller's bool, which must outlive the object; null is ignored.
 */
#include "AutoFlag.h"

CAutoFlag::CAutoFlag(bool* flag) : m_flag(flag)
{
    if (m_flag)
        *m_flag = true;
}

CAutoFlag::~CAutoFlag()
{
    if (m_flag)
        *m_flag = false;
}

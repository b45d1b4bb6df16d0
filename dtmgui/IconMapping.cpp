/*
 * Wraps a map so that looking up an unknown key answers 0 without inserting it.
 */
#include "IconMapping.h"

void CIconMapping::AddMapping(LONG key, LONG index) { m_map[key] = index; }

LONG CIconMapping::Lookup(LONG key) const
{
    auto it = m_map.find(key);
    return it == m_map.end() ? 0 : it->second;
}

void CIconMapping::Clear() { m_map.clear(); }

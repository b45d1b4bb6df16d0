// Icon keys (the states of navigation entries) to image-list indices.
#pragma once

#include "platform/base/wintypes.h"

#include <map>

class CIconMapping {
public:
    virtual ~CIconMapping() = default;

    // Enters the pair, replacing an earlier index of the key.
    void AddMapping(LONG key, LONG index);
    // 0 for a key never added, the same as a key mapped to index 0.
    LONG Lookup(LONG key) const;
    void Clear();

private:
    std::map<LONG, LONG> m_map;
};

// The classes of in-process servers in the registry.
#pragma once

#include "platform/base/wintypes.h"

#include <string>
#include <vector>

namespace frame {

class ClassList {
public:
    struct Entry {
        std::wstring progId; // empty when the class names none
        std::wstring clsid;  // registry form
        std::wstring server; // InprocServer32
    };

    // Every HKCR\CLSID\{...} with an InprocServer32, ordered by ProgID.
    // False (with the registry's error) when the registry cannot be read.
    static bool Read(std::vector<Entry>& entries, LONG& error);
    // The failure of Read with `error`, in one line: what is wrong with the
    // registry file where that is known.
    static std::wstring ReadFailure(LONG error);
};

} // namespace frame

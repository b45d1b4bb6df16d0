// Internal: the content of a parse error report.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/msxml/parseerrors.h"

#include <string>

namespace platform::xml {

struct ParseErrorInfo {
    LONG errorCode = 0;
    std::wstring url;
    std::wstring reason;
    std::wstring srcText;
    LONG line = 0;
    LONG linepos = 0;
    LONG filepos = 0;
};

} // namespace platform::xml

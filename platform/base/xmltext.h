// Text for XML written by hand (documents the DTMs and the frame compose as
// strings). The DOM's serializer keeps its own, byte-level form.
#pragma once

#include "platform/base/export.h"

#include <string>
#include <string_view>

namespace platform {

// Text for an XML attribute value in either quote, or for element content:
// the five markup characters & < > " ' become entity references, a
// character XML does not allow (a control character other than tab, line
// feed and carriage return, a surrogate, U+FFFE, U+FFFF) becomes U+FFFD,
// all else is kept.
ZEL_PLATFORM_API std::wstring XmlEscape(std::wstring_view text);

} // namespace platform

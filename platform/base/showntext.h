// Texts that come from outside (a device's texts, what a person typed) as
// every output shows them: the rows fdtframe prints, the window dump and
// the window itself. A character that is no text (a control character,
// C0 from NUL to US, DEL and C1, or one that is no character at all: a
// surrogate, U+FFFE, U+FFFF) is shown as U+FFFD, so that no such text can
// split a line, move a column or cut what follows it.
#pragma once

#include "platform/base/export.h"

#include <string>
#include <string_view>

namespace platform {

// Whether the character is shown replaced.
ZEL_PLATFORM_API bool ShownReplaced(wchar_t c);
// The text with each character ShownReplaced names as U+FFFD.
ZEL_PLATFORM_API std::wstring ShownText(std::wstring_view text);

} // namespace platform

// A line of fields joined by ";" (the identification lines the DTMs send
// their controls). A field may hold any text, a ";" too: a device's text or
// a person's (a measuring point "Tank 1; Inlet") never changes the number
// of fields. Inside a field "%" is written "%25" and ";" "%3B"; everything
// else stays as it is.
#pragma once

#include "platform/base/export.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

ZEL_PLATFORM_API std::wstring JoinFields(const std::vector<std::wstring>& fields);
// The fields of a line, each as it was joined; a line without ";" is one
// field. A "%" that starts neither "%25" nor "%3B" is kept as it is.
ZEL_PLATFORM_API std::vector<std::wstring> SplitFields(std::wstring_view line);

} // namespace platform

// Internal: access to the installed schema validator.
#pragma once

#include "platform/msxml/validation.h"

namespace platform::xml {

// The installed validator, or the XDR validator when none is installed.
SchemaValidator* CurrentValidator();

} // namespace platform::xml

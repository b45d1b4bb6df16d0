// Internal: access to the installed schema validator.
#pragma once

#include "platform/msxml/validation.h"

namespace platform::xml {

// The installed validator, or null (every document passes).
SchemaValidator* CurrentValidator();

} // namespace platform::xml

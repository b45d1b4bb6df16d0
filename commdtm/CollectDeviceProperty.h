// Lists one device registry property (the communication DTM asks for the
// friendly name) of every device present in the system.
#pragma once

#include "platform/com/bstr.h"

#include <list>

// Appends one text per device whose property can be read; 0 on success, 1
// when the device set could not be had or the walk ended with an
// unexpected error (the names collected so far stay).
LONG CollectDeviceProperty(DWORD property, std::list<_bstr_t>& names);

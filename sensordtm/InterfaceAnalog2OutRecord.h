// Values of the page of analog output 2: the fields of output 1 without
// the trims.
#pragma once

#include "InterfaceAnalog1OutRecord.h"

using InterfaceAnalog2OutRecord = InterfaceAnalogOutRecord;

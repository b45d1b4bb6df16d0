// The identity of the tests' child DTM: a small DTM on the DTM base that
// serves the device type the communication DTM's scan asks the frame for,
// and keeps its tag and Modbus bus address in its parameter document.
#pragma once

#include "platform/com/com.h"

DEFINE_GUID_CONST(CLSID_ZelTestSensorDtm, "6D2B1E0F-5C1A-4B7E-9E43-2F61B0C0D7A1");
#define ZELTESTSENSORDTM_APPID "{0B7A9C52-77C1-4E0B-A3B0-61C0E2D9F4A5}"

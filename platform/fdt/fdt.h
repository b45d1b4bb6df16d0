// The FDT 1.2 interfaces of the system and the framework's shared
// interfaces in one include.
#pragma once

#include "platform/fdt/fdtchannel.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/fdtdtm.h"
#include "platform/fdt/fdtframe.h"
#include "platform/fdt/fdttypes.h"
#include "platform/fdt/satellite.h"

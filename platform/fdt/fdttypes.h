// FDT identifiers and values that are not interfaces: the FDT type
// library, the component categories a DTM class registers in, and the mode
// bits of a channel.
#pragma once

#include "platform/com/guid.h"

// The FDT type library, version 1.0; the dispatch halves of the FDT
// interfaces are described there.
DEFINE_GUID_CONST(LIBID_FdtTypeLibrary, "036D1471-387B-11D4-86E1-00E0987270B9");

// The two component categories of a DTM class; a DTM registers in both.
DEFINE_GUID_CONST(CATID_FdtDtm1, "036D1490-387B-11D4-86E1-00E0987270B9");
DEFINE_GUID_CONST(CATID_FdtDtm2, "036D1491-387B-11D4-86E1-00E0987270B9");

// What a channel is for (IChannelConfiguration::GetChannelMode): a set of
// these bits. In parameter documents they are written "communication",
// "moduleSlot" and "processValue".
enum FdtChannelMode : LONG {
    FdtChannelModeCommunication = 0x1,
    FdtChannelModeModuleSlot = 0x2,
    FdtChannelModeProcessValue = 0x4,
};

// The platform library keeps its symbols to itself (it is built with hidden
// visibility); what the deliverables, the frame, the simulator and the
// tests call is marked with this.
#pragma once

#define ZEL_PLATFORM_API __attribute__((visibility("default")))

// The platform library keeps its symbols to itself (it is built with hidden
// visibility). What the deliverables, the frame (fdtframe and its libraries),
// the simulator and the benchmarks call is marked ZEL_PLATFORM_API; a
// declaration only tests call stays unmarked, and those tests link the
// platform's static variant.
#pragma once

#define ZEL_PLATFORM_API __attribute__((visibility("default")))

// The few calls that tests which load modules (and so use the shared
// library) need and no deliverable makes: running a program, parsing a
// class id and reading a module's string.
// Nothing else may use it.
#define ZEL_PLATFORM_TEST_API __attribute__((visibility("default")))

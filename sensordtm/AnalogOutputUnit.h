// The unit of an analog output's current, which its mode decides: modes 0,
// 1, 2 and 4 put out a current in mA; every other mode of output 1 (the
// sensor current modes 256, 512 and 1024, and a mode no page offers) a
// sensor current in nA, with registers of its own. Output 2 has only the mA
// set. The interface pages and the trace both take a unit from here.
#pragma once

#include "platform/base/wintypes.h"

class AnalogOutputUnit {
public:
    // Output 1's mode register (two registers); output 2's lies 128 above.
    static constexpr int kModeRegister = 4360;
    static constexpr int kOutputOffset = 128;

    // Whether the mode puts out a current in mA.
    static bool IsCurrentMode(ULONG mode);
    // Whether output 1 or 2 in that mode uses the mA register set.
    static bool UsesCurrentSet(int output, ULONG mode);
    // "mA" or "nA".
    static const wchar_t* Of(int output, ULONG mode);
};

/*
 * Picks mA or nA: Of(1, 256) gives nA, but Of(2, 256) gives mA, since output 2 passes whatever its
 * mode.
 */
#include "AnalogOutputUnit.h"

bool AnalogOutputUnit::IsCurrentMode(ULONG mode) { return mode == 0 || mode == 1 || mode == 2 || mode == 4; }

bool AnalogOutputUnit::UsesCurrentSet(int output, ULONG mode) { return output == 2 || IsCurrentMode(mode); }

const wchar_t* AnalogOutputUnit::Of(int output, ULONG mode) { return UsesCurrentSet(output, mode) ? L"mA" : L"nA"; }

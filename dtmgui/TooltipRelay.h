// Relays mouse messages to the tooltip windows of the pages: a thread
// message hook shared by every control instance of the module, and a table
// from a tooltip holder (an object whose first member is the tooltip's
// window handle) to the window whose descendants that tooltip serves.
#pragma once

#include "platform/ui/winuser.h"

// A control instance starts using the relay (the first installs the hook).
void InstallTooltipRelay();
// A control instance stops using it (the last removes the hook and
// empties the table).
void RemoveTooltipRelay();
// False when the holder is in the table already.
bool RegisterTooltip(const void* holder, HWND window);
// False when the holder was not in the table.
bool UnregisterTooltip(const void* holder);
// For tests: whether the hook is installed.
bool IsTooltipRelayInstalled();

// The resource a control module holds besides its dialog templates and the
// project name and version every deliverable carries (zel_deliverable):
// bitmap 102, the toolbox picture its registry entry "ToolboxBitmap32"
// names. Each module adds it to its own resource table when it is loaded.
#pragma once

#include "platform/base/wintypes.h"

#include <vector>

namespace controlresources {

inline constexpr WORD kToolboxBitmap = 102;

// Into the table of the module this code is linked into.
void Add();

// The toolbox picture: 16 x 16 pixels, 24 bits, as BMP file bytes.
std::vector<BYTE> ToolboxBitmap();

} // namespace controlresources

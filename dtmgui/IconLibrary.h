// The process-wide cache of the control's icons: loaded from the icon
// library file when the first control instance starts, freed when the last
// one goes. Without the file every icon is null and the control works
// without pictures.
#pragma once

#include "platform/ui/wingdi.h"

#include <string>

// The file the icons come from, beside the control's module or on the
// library search path.
constexpr const wchar_t* kIconLibraryName = L"VantrelResources_1.2.1.dll";
// Icon ids: 1 to 44 are the library's icons at 16 x 16; 45 is icon 43 at
// 32 x 32 (the help icon).
constexpr int kIconCount = 44;
constexpr int kLargeHelpIconId = 45;
constexpr int kHelpIconResource = 43;

// Called when a control instance initialises: the first loads the icons.
void AcquireIcons();
// Called when a control instance shuts down: the last frees the icons.
void ReleaseIcons();
// The icon of the id; null when it is not loaded.
HICON GetIconById(int iconId);

// The file name the next load looks for (tests point it elsewhere); an
// empty name restores the library's own.
void SetIconLibraryName(const std::wstring& name);

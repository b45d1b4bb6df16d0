// The dialog templates of the control, put into the resource table of the
// module this is compiled into: 104 the control window (640 x 480 dialog
// units), 105 the action bar (249 x 28), 107 the identification band
// (351 x 43, three lines of text 108, 110, 109), 106 a page, 111 a tab page
// and 112 a tabbed page container (230 x 131 each).
#pragma once

#include "platform/base/wintypes.h"

namespace controltemplates {
inline constexpr WORD kControl = 104;
inline constexpr WORD kActionArea = 105;
inline constexpr WORD kIdentificationArea = 107;
inline constexpr WORD kGenericView = 106;
inline constexpr WORD kTabbedPage = 111;
inline constexpr WORD kTabbedView = 112;
inline constexpr WORD kLine1 = 108;
inline constexpr WORD kLine3 = 109;
inline constexpr WORD kLine2 = 110;
inline constexpr short kControlWidth = 640; // dialog units
inline constexpr short kControlHeight = 480;

// Idempotent; every maker of these windows calls it first.
void Ensure();
} // namespace controltemplates

// The kinds of the DTMs' notifications (IUpdateUI::Update) that the
// control's generic parts read.
#pragma once

#include "platform/base/wintypes.h"

namespace uikind {
inline constexpr LONG kGlobalState = 1;
inline constexpr LONG kNavigationChanged = 10;
inline constexpr LONG kPageLayout = 12;
inline constexpr LONG kViewData = 14;
} // namespace uikind

// The connection code of a DTM state text: "Online" 0, "GoingOnline" 2,
// "GoingOffline" 3, "CommunicationSet" 4, "Aborted" 5, any other 1.
LONG ConnectionCodeOf(const wchar_t* state);

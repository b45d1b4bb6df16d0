// The firmware information page (view 5100): registers 1024 to 1151; at
// level "H" entries 4 to 7 and 12 to 15 can be changed.
#pragma once

#include "InfoTextView.h"

class InfoFirmwareView : public InfoTextView {
public:
    static constexpr LONG kViewId = 5100;
    explicit InfoFirmwareView(ViewManager& viewManager);
};

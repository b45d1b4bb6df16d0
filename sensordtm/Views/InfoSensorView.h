// The sensor information page (view 5200): registers 1280 to 1407; at
// level "H" every entry can be changed.
#pragma once

#include "InfoTextView.h"

class InfoSensorView : public InfoTextView {
public:
    static constexpr LONG kViewId = 5200;
    explicit InfoSensorView(ViewManager& viewManager);
};

// The calibration group page (view 4000).
#pragma once

#include "GroupView.h"

class CalibrationView : public GroupView {
public:
    static constexpr LONG kViewId = 4000;

    explicit CalibrationView(ViewManager& viewManager);
};

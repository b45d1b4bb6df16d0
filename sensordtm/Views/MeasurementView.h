// The measurement group page (view 1000).
#pragma once

#include "GroupView.h"

class MeasurementView : public GroupView {
public:
    static constexpr LONG kViewId = 1000;

    explicit MeasurementView(ViewManager& viewManager);
};

// The system group page (view 6000).
#pragma once

#include "GroupView.h"

class SystemView : public GroupView {
public:
    static constexpr LONG kViewId = 6000;

    explicit SystemView(ViewManager& viewManager);
};

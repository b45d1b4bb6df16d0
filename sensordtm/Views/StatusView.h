// The status group page (view 3000).
#pragma once

#include "GroupView.h"

class StatusView : public GroupView {
public:
    static constexpr LONG kViewId = 3000;

    explicit StatusView(ViewManager& viewManager);
};

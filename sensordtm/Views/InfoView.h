// The information group page (view 5000).
#pragma once

#include "GroupView.h"

class InfoView : public GroupView {
public:
    static constexpr LONG kViewId = 5000;

    explicit InfoView(ViewManager& viewManager);
};

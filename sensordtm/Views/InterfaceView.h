// The interface group page (view 2000).
#pragma once

#include "GroupView.h"

class InterfaceView : public GroupView {
public:
    static constexpr LONG kViewId = 2000;

    explicit InterfaceView(ViewManager& viewManager);
};

// The page of analog output 2 (view 2300).
#pragma once

#include "InterfaceAnalogOutView.h"

class InterfaceAnalog2OutView : public InterfaceAnalogOutView {
public:
    static constexpr LONG kViewId = 2300;

    explicit InterfaceAnalog2OutView(ViewManager& viewManager);
};

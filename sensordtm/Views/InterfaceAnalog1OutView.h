// The page of analog output 1 (view 2200).
#pragma once

#include "InterfaceAnalogOutView.h"

class InterfaceAnalog1OutView : public InterfaceAnalogOutView {
public:
    static constexpr LONG kViewId = 2200;

    explicit InterfaceAnalog1OutView(ViewManager& viewManager);
};

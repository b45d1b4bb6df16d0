// The page of digital output 2 (view 2500).
#pragma once

#include "InterfaceDigitalOutView.h"

class InterfaceDigital2OutView : public InterfaceDigitalOutView {
public:
    static constexpr LONG kViewId = 2500;

    explicit InterfaceDigital2OutView(ViewManager& viewManager);
};

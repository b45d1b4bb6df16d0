// The page of digital output 1 (view 2400).
#pragma once

#include "InterfaceDigitalOutView.h"

class InterfaceDigital1OutView : public InterfaceDigitalOutView {
public:
    static constexpr LONG kViewId = 2400;

    explicit InterfaceDigital1OutView(ViewManager& viewManager);
};

// Page 290: the firmware of the first-generation radio adapter on the serial
// port; the steps are those of the Bluetooth adapter's page.
#pragma once

#include "QuorAdapterBTFwUpdateView.h"

class QuorAdapterKVR1GFwUpdateView : public QuorAdapterBTFwUpdateView {
public:
    static constexpr LONG kViewId = 290;

    explicit QuorAdapterKVR1GFwUpdateView(ViewManager& views);
};

// The tabbed page container of a TabbedContainer element.
#pragma once

#include "TabbedApplicationViewBase.h"
#include "UIErrorReporter.h"

class CGenericTabbedApplicationView : public CTabbedApplicationViewBase {
public:
    BEGIN_GUARDED_MSG_MAP(CGenericTabbedApplicationView)
        CHAIN_MSG_MAP(CTabbedApplicationViewBase)
    END_MSG_MAP()
};

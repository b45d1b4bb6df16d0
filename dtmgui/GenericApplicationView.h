// A page of the control in the splitter's right pane.
#pragma once

#include "ApplicationViewBase.h"
#include "ControlTemplates.h"
#include "UIErrorReporter.h"

class CGenericApplicationView : public CApplicationViewBase<CGenericApplicationView, controltemplates::kGenericView> {
public:
    using Base = CApplicationViewBase<CGenericApplicationView, controltemplates::kGenericView>;
    // Makes the window from its template as a hidden child of the parent.
    HWND Create(HWND parent);

    BEGIN_GUARDED_MSG_MAP(CGenericApplicationView)
        CHAIN_MSG_MAP(Base)
    END_MSG_MAP()
};

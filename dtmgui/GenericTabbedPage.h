// A page of a tabbed page container.
#pragma once

#include "ApplicationViewBase.h"
#include "ControlTemplates.h"
#include "UIErrorReporter.h"

class CGenericTabbedPage : public CApplicationViewBase<CGenericTabbedPage, controltemplates::kTabbedPage> {
public:
    using Base = CApplicationViewBase<CGenericTabbedPage, controltemplates::kTabbedPage>;
    // Makes the window from its template as a hidden child of the container.
    HWND Create(HWND parent);

    BEGIN_GUARDED_MSG_MAP(CGenericTabbedPage)
        CHAIN_MSG_MAP(Base)
    END_MSG_MAP()
};

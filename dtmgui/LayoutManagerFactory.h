// Makes the layout manager a page's layoutManager attribute names.
#pragma once

#include "platform/com/bstr.h"

class ILayoutManager;
class IApplicationViewLayout;

class CLayoutManagerFactory {
public:
    static CLayoutManagerFactory& GetInstance();

    // "SingleColumnLayout", "DoubleColumnLayout" (with the divider flag) or
    // "DummyLayout", compared exactly; null for any other name. The caller
    // hands the manager to the view, which owns it.
    ILayoutManager* CreateLayoutManager(const _bstr_t& name, IApplicationViewLayout* view, bool verticalDivider);
};

// What the navigation area knows of one tree entry; also stored as the tree
// item's parameter.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/commctrl.h"

struct TreeItemInfo {
    TreeItemInfo(LONG viewId, HTREEITEM item) : viewId(viewId), item(item) {}
    virtual ~TreeItemInfo() = default;

    LONG viewId;
    HTREEITEM item;
    ULONG state = 0;
    _bstr_t tag = L"";
};

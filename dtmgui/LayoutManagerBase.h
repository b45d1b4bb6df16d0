// What the three layout managers share: their items in the order they were
// added (not owned: the view owns the controls) and the view they arrange.
#pragma once

#include "ILayoutManager.h"

#include <vector>

class CLayoutManagerBase : public ILayoutManager {
public:
    void AddItem(ILayoutItem* item) override
    {
        if (item)
            m_items.push_back(item);
    }
    void SetView(IApplicationViewLayout* view) override { m_view = view; }

protected:
    std::vector<ILayoutItem*> m_items;
    IApplicationViewLayout* m_view = nullptr;
};

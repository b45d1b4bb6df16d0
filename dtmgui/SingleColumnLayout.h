// Rows from top to bottom; consecutive controls of one group share a row.
#pragma once

#include "ILayoutManager.h"

#include <list>

class CSingleColumnLayout : public ILayoutManager {
public:
    void AddItem(ILayoutItem* item) override;
    void Arrange() override;
    void SetView(IApplicationViewLayout* view) override { m_view = view; }

private:
    std::list<ILayoutItem*> m_items;
    IApplicationViewLayout* m_view = nullptr;
};

// Leaves every control where its own location put it; only measures the
// content.
#pragma once

#include "ILayoutManager.h"

#include <list>

class CDummyLayout : public ILayoutManager {
public:
    void AddItem(ILayoutItem* item) override;
    void Arrange() override;
    void SetView(IApplicationViewLayout* view) override { m_view = view; }

private:
    std::list<ILayoutItem*> m_items;
    // Kept between arrangements: the content never shrinks.
    int m_width = 0;
    int m_height = 0;
    IApplicationViewLayout* m_view = nullptr;
};

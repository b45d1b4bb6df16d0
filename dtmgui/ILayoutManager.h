// Places the field controls of one page and tells the page how large its
// scrollable content is.
#pragma once

class ILayoutItem;
class IApplicationViewLayout;

class ILayoutManager {
public:
    virtual ~ILayoutManager() = default;
    // Appends an item; a null item is ignored.
    virtual void AddItem(ILayoutItem* item) = 0;
    // Places every item and sets the page's scroll size.
    virtual void Arrange() = 0;
    virtual void SetView(IApplicationViewLayout* view) = 0;
};

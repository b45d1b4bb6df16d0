// Told by a tab control when the user picked another tab.
#pragma once

class IApplicationView;

class ITabChangedHandler {
public:
    virtual ~ITabChangedHandler() = default;
    // Either page may be null.
    virtual void OnTabChanged(IApplicationView* newPage, IApplicationView* oldPage) = 0;
};

// The shown flag of an area that the controller lays out (action, status
// and toolbar areas).
#pragma once

class IWindowVisibility {
public:
    virtual ~IWindowVisibility() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
};

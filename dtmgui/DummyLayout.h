// Leaves every control where its own location put it; only measures the
// content.
#pragma once

#include "LayoutManagerBase.h"

class CDummyLayout : public CLayoutManagerBase {
public:
    void Arrange() override;

private:
    // Kept between arrangements: the content never shrinks.
    int m_width = 0;
    int m_height = 0;
};

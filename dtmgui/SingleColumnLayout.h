// Rows from top to bottom; consecutive controls of one group share a row.
#pragma once

#include "LayoutManagerBase.h"

class CSingleColumnLayout : public CLayoutManagerBase {
public:
    void Arrange() override;
};

// Blocks a control's events while it applies data: the events-blocked flag
// is set for the scope and cleared again, also when an exception passes.
#pragma once

#include "AutoFlag.h"

class CBlockEvents : public CAutoFlag {
public:
    explicit CBlockEvents(bool* blocked) : CAutoFlag(blocked) {}
};

// The state the status icon beside a field shows; the page's summary state
// is the highest of its controls'.
#pragma once

enum ControlStatus {
    ControlStatusNormal = 0,
    ControlStatusRefreshing = 1,
    ControlStatusDataSetValue = 2,
    ControlStatusModified = 3,
    ControlStatusInvalid = 4,
    ControlStatusNotAvailable = 5,
};

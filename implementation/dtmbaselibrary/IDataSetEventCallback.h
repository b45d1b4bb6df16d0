// The data-set events of the persistence manager: 2 begin import, 3 end
// import, 4 begin export, 5 end export. The DTM's hook object receives them
// when it implements this beside its hooks; both DTMs have nothing to do
// for them.
#pragma once

#include "platform/base/wintypes.h"

class IDataSetEventCallback {
public:
    virtual ~IDataSetEventCallback() = default;
    virtual void CallbackDataSetEvent(LONG event) = 0;
};

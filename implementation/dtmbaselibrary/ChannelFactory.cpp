#include "ChannelFactory.h"

// The channel object belongs to the channel subsystem, which replaces these
// with the real ones. Until then no channel can be made, which the DTM base
// answers as it answers a failed creation.
CComPtr<IUnknown> CreateChannelObject() { return nullptr; }

void InitializeChannelObject(IUnknown*, LONG, CDTMBase*, IJobHandlerBase*, CChannelCallbackBase*, LONG) {}

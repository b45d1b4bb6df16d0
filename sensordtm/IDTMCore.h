// The default interface of the device DTM's class: a dual interface with no
// methods of its own beyond IDispatch. Nothing in the system calls it.
#pragma once

#include "platform/com/com.h"

struct IDTMCore : IDispatch {};
DEFINE_INTERFACE_ID(IDTMCore, "292AC68B-D79B-48EF-BC38-0DF9E287F352");
DEFINE_GUID_CONST(IID_IDTMCore, "292AC68B-D79B-48EF-BC38-0DF9E287F352");

// ZelCommDTM_Interface: registers the type library of the communication
// DTM's private interface, I_ZelCommDTM_Interface. It serves no classes.
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "interfaces/TypeLibServerModule.h"

ZEL_TYPELIB_SERVER(CZelCommDTM_InterfaceModule, LIBID_ZelCommDTM_InterfaceLib, "{071196B5-3EF9-4BC1-B5AF-0FD49ACAF02C}",
                   L"ZelCommDTM_InterfaceLib", IID_I_ZelCommDTM_Interface, L"I_ZelCommDTM_Interface")

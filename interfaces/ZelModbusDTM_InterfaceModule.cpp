// ZelModbusDTM_Interface: registers the type library of the device DTM's
// private interface, I_DTM_ZEL_OnlineFunctions. It serves no classes.
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/TypeLibServerModule.h"

ZEL_TYPELIB_SERVER(CZelModbusDTM_InterfaceModule, LIBID_ZelModbusDTM_InterfaceLib, "{8EF199B5-E3D4-4F1E-A085-FA8D64597657}",
                   L"ZelModbusDTM_InterfaceLib", IID_I_DTM_ZEL_OnlineFunctions, L"I_DTM_ZEL_OnlineFunctions")

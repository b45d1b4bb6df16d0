/*
 * Pairs the communication DTM's interface with its proxy class for cross-apartment calls.
 */
#include "interfaces/CommDTMInterfaceProxy.h"

ZEL_REGISTER_PROXY(I_ZelCommDTM_Interface, CommDTMInterfaceProxy);

/*
 * Pairs the device DTM's interface with its proxy class for cross-apartment calls.
 */
#include "interfaces/OnlineFunctionsProxy.h"

ZEL_REGISTER_PROXY(I_DTM_ZEL_OnlineFunctions, OnlineFunctionsProxy);

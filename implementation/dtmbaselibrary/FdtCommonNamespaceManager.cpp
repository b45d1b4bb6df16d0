/*
 * Fills the prefix table once, in the constructor. It goes through Declare because AddNamespace is
 * overridden here to do nothing.
 */
#include "FdtCommonNamespaceManager.h"

CFdtCommonNamespaceManager::CFdtCommonNamespaceManager()
{
    Declare(L"fdt", L"x-schema:FDTDataTypesSchema.xml");
    Declare(L"dtmInfo", L"x-schema:DTMInformationSchema.xml");
    Declare(L"appId", L"x-schema:FDTApplicationIdSchema.xml");
    Declare(L"func", L"x-schema:DTMFunctionsSchema.xml");
    Declare(L"ops", L"x-schema:FDTOperationPhaseSchema.xml");
}

void CFdtCommonNamespaceManager::AddNamespace(const _bstr_t&, const _bstr_t&) {}

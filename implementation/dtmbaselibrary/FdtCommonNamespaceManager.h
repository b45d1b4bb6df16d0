// The fixed FDT prefixes: fdt, dtmInfo, appId, func, ops.
#pragma once

#include "NamespaceManager.h"

class CFdtCommonNamespaceManager : public CNamespaceManager {
public:
    CFdtCommonNamespaceManager();
    // The set is fixed: nothing is added.
    void AddNamespace(const _bstr_t& prefix, const _bstr_t& uri) override;

    static CFdtCommonNamespaceManager& Instance();
};

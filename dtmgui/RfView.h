// The communication DTM's user-interface control: the generic control with
// the communication DTM's edit model, class RfView.
#pragma once

#include "EditModel.h"
#include "RfViewIds.h"
#include "TFdtControl.h"

class CRfView : public TFdtControl<CRfView, CEditModel, IRfView, &CLSID_RfView> {
public:
    DECLARE_REGISTRY_RESOURCEID_EX(103)
    BEGIN_REGISTRY_MAP()
        REGMAP_ENTRY("OLEMISC", "131473")
    END_REGISTRY_MAP()

    static const wchar_t* ProgId() { return kRfViewProgId; }
};

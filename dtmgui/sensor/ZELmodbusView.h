// The device DTM's user-interface control: the generic control with
// the device DTM's edit model, class ZELmodbusView.
#pragma once

#include "EditModel.h"
#include "ZELmodbusViewIds.h"
#include "TFdtControl.h"

class CZELmodbusView : public TFdtControl<CZELmodbusView, sensorgui::CEditModel, IZELmodbusView, &CLSID_ZELmodbusView> {
public:
    DECLARE_REGISTRY_RESOURCEID_EX(103)
    BEGIN_REGISTRY_MAP()
        REGMAP_ENTRY("OLEMISC", "131473")
    END_REGISTRY_MAP()

    static const wchar_t* ProgId() { return kZELmodbusViewProgId; }
};

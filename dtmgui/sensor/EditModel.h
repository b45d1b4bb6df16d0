// The device DTM's edit model: the generic edit model over
// I_DTM_ZEL_OnlineFunctions, with the device DTM's own action buttons,
// navigation loading (the tree expanded) and notification table.
#pragma once

#include "TEditModel.h"

#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"

namespace sensorgui {

class CEditModel : public TEditModel<I_DTM_ZEL_OnlineFunctions> {
public:
    void InitializeActionArea() override;
    void LoadNavigationLayout() override;
    void OnUpdateUI(LONG kind, const _bstr_t& text) override;

private:
    // Six ";"-separated fields: picture, its link, three lines, logo.
    void ShowIdentification(const _bstr_t& text);
};

} // namespace sensorgui

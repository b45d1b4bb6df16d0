/*
 * Adapts the generic edit model to the device DTM: it sets up the buttons and the navigation tree,
 * and turns notifications into changes of the user interface. OnUpdateUI picks the reaction by
 * kind and leaves kinds it does not list to the base class. The action, navigation, identification
 * and status areas are looked up at each use, and a null one skips its step.
 */
#include "EditModel.h"

namespace sensorgui {

void CEditModel::InitializeActionArea()
{
    IActionArea* actions = Controller().GetActionArea();
    if (!actions)
        return;
    actions->AddAction(uiaction::kApply, Text(L"EditModelInitializeActionArea01"), IActionArea::kRight, false);
    actions->AddAction(uiaction::kRead, Text(L"EditModelInitializeActionArea02"), IActionArea::kRight, false);
    actions->AddAction(uiaction::kClose, Text(L"EditModelInitializeActionArea03"), IActionArea::kRight, false);
}

void CEditModel::LoadNavigationLayout()
{
    // The base call comes first, as ExpandAll needs the entries to be loaded.
    TEditModel::LoadNavigationLayout();
    if (INavigationArea* navigation = Controller().GetNavigationArea())
        navigation->ExpandAll();
}

void CEditModel::ShowIdentification(const _bstr_t& text)
{
    IIdentificationArea* identification = Controller().GetIdentificationArea();
    if (!identification)
        return;
    const auto fields = SplitFields(text);
    // For example, "a.bmp;link;L1;L2;L3;b.bmp" gives picture a.bmp, the lines L1 to L3 and logo
    // b.bmp.
    if (fields.size() == 6) {
        identification->LoadPictureFile(fields[0]);
        identification->SetPictureLink(fields[1]);
        identification->SetLine1Text(fields[2]);
        identification->SetLine2Text(fields[3]);
        identification->SetLine3Text(fields[4]);
        identification->LoadLogoFile(fields[5]);
        return;
    }
    // A picture alone is one field; another count is no line of the DTM's.
    identification->LoadPictureFile(fields.size() == 1 ? fields[0] : text);
    // Resets what this text does not supply, so nothing of an earlier six-field text stays on
    // show.
    identification->SetPictureLink(L"");
    identification->SetLine1Text(L"");
    identification->SetLine2Text(L"");
    identification->SetLine3Text(Text(L"EditModelOnUpdateUI01"));
    identification->LoadLogoFile(GetResourcePath(L"Resources\\Talvoren.bmp"));
}

void CEditModel::OnUpdateUI(LONG kind, const _bstr_t& text)
{
    switch (kind) {
    case uikind::kShowPage:
        // Here the text carries the page id as a number.
        Controller().RequestView(static_cast<LONG>(ToULong(text)));
        break;
    case uikind::kActionEnd:
        LeaveBusyState();
        EnableAction(uiaction::kApply, false);
        break;
    case uikind::kActionStart:
        EnterBusyState();
        break;
    case uikind::kScanEnabled:
        // Listed without an action so that this kind does not reach the base class through the
        // default case.
        break;
    case uikind::kIdentification:
        ShowIdentification(text);
        break;
    case uikind::kPicture:
        ShowProgress(text, true);
        break;
    case uikind::kProgress:
        if (IStatusArea* status = Controller().GetStatusArea())
            status->SetMessageText(text);
        break;
    default:
        // 10, 12, 14, 30, 70 and 90 as in the generic edit model.
        TEditModel::OnUpdateUI(kind, text);
        break;
    }
}

} // namespace sensorgui

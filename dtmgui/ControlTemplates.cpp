/*
 * Builds the control's dialog templates in memory and enters them in the module's resource table
 * under their numeric ids. Child supplies the style and font they share, Line the static texts of
 * the identification band, and Ensure adds the differences before registering each one.
 */
#include "ControlTemplates.h"

#include "platform/base/modules.h"
#include "platform/ui/resources.h"
#include "platform/ui/wingdi.h"

namespace controltemplates {

namespace {

// Sizes are dialog units, so the font set here also decides the size in pixels. The template is
// hidden unless the caller adds WS_VISIBLE.
DLGTEMPLATEW Child(short cx, short cy)
{
    DLGTEMPLATEW t;
    // DS_CONTROL together with WS_EX_CONTROLPARENT lets TAB navigation of a surrounding dialog
    // reach the child controls.
    t.style = WS_CHILD | DS_SETFONT | DS_CONTROL;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.cx = cx;
    t.cy = cy;
    t.fontFace = L"Tahoma";
    t.pointSize = 8;
    return t;
}

DLGITEMTEMPLATEW Line(WORD id, short y)
{
    DLGITEMTEMPLATEW item;
    item.className = L"Static";
    item.id = id;
    item.style = WS_CHILD | WS_VISIBLE | SS_LEFT;
    item.x = 25;
    item.y = y;
    item.cx = 297;
    item.cy = 8;
    return item;
}

} // namespace

void Ensure()
{
    // A static local is initialised once, even with several threads, so later calls add nothing
    // again.
    static const bool done = [] {
        platform::ResourceTable* table = platform::ModuleResources(platform::ThisModuleInstance());
        if (!table)
            return false;
        table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(kControl)), Child(kControlWidth, kControlHeight));
        DLGTEMPLATEW actions = Child(249, 28);
        actions.style |= WS_VISIBLE;
        table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(kActionArea)), actions);
        DLGTEMPLATEW band = Child(351, 43);
        band.style |= WS_VISIBLE;
        band.items = {Line(kLine1, 7), Line(kLine2, 17), Line(kLine3, 27)};
        table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(kIdentificationArea)), band);
        // Pages are made hidden; the controller shows the one selected.
        DLGTEMPLATEW page = Child(230, 131);
        page.style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(kGenericView)), page);
        table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(kTabbedPage)), Child(230, 131));
        table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(kTabbedView)), Child(230, 131));
        return true;
    }();
    (void)done;
}

} // namespace controltemplates

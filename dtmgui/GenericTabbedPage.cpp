/*
 * Calls controltemplates::Ensure first, then has the base make the tabbed page.
 */
#include "GenericTabbedPage.h"

HWND CGenericTabbedPage::Create(HWND parent)
{
    controltemplates::Ensure();
    return Base::Create(parent);
}

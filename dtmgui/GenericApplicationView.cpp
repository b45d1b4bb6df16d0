/*
 * Runs controltemplates::Ensure before the base class makes the page's window.
 */
#include "GenericApplicationView.h"

HWND CGenericApplicationView::Create(HWND parent)
{
    controltemplates::Ensure();
    return Base::Create(parent);
}

/*
 * Hands GroupView the page's id and text key, nothing more.
 */
#include "SystemView.h"

SystemView::SystemView(ViewManager& viewManager) : GroupView(viewManager, kViewId, L"SystemViewGetAppLayout01") {}

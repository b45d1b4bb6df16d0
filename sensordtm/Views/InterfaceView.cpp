/*
 * Only hands its view id and a text name to GroupView.
 */
#include "InterfaceView.h"

InterfaceView::InterfaceView(ViewManager& viewManager) : GroupView(viewManager, kViewId, L"InterfaceViewGetAppLayout01") {}

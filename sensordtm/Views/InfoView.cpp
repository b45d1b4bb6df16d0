/*
 * Supplies the information group's view id and caption key to GroupView.
 */
#include "InfoView.h"

InfoView::InfoView(ViewManager& viewManager) : GroupView(viewManager, kViewId, L"InfoViewGetAppLayout01") {}

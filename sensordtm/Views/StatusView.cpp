/*
 * Builds the status page from a view number and text key.
 */
#include "StatusView.h"

StatusView::StatusView(ViewManager& viewManager) : GroupView(viewManager, kViewId, L"StatusViewGetAppLayout01") {}

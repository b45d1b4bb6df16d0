/*
 * Passes the view id and the layout text key to GroupView.
 */
#include "MeasurementView.h"

MeasurementView::MeasurementView(ViewManager& viewManager) : GroupView(viewManager, kViewId, L"MeasurementViewGetAppLayout01") {}

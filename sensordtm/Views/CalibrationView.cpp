/*
 * Supplies the calibration group's view id and caption key; GroupView does the rest.
 */
#include "CalibrationView.h"

CalibrationView::CalibrationView(ViewManager& viewManager) : GroupView(viewManager, kViewId, L"CalibrationViewGetApplicationLayout01") {}

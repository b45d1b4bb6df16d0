/*
 * Hands the page constants to InfoTextView; mask 0xFFFF sets the bits of all sixteen entries.
 */
#include "InfoSensorView.h"

InfoSensorView::InfoSensorView(ViewManager& viewManager)
    : InfoTextView(viewManager, {kViewId, 5199, 5217, 1280, L"sensorInfo", L"InfoSensorView", 0xFFFF})
{
}

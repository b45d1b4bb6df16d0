/*
 * Hands the page constants to InfoTextView; mask 0xF0F0 sets bits 4-7 and 12-15.
 */
#include "InfoFirmwareView.h"

InfoFirmwareView::InfoFirmwareView(ViewManager& viewManager)
    : InfoTextView(viewManager, {kViewId, 5099, 5101, 1024, L"firmwareInfo", L"InfoFirmwareView", 0xF0F0})
{
}

/*
 * Builds the shared digital output page with output number 1.
 */
#include "InterfaceDigital1OutView.h"

InterfaceDigital1OutView::InterfaceDigital1OutView(ViewManager& viewManager) : InterfaceDigitalOutView(viewManager, 1) {}

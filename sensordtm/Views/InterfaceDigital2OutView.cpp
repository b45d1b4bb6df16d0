/*
 * Builds the shared digital output page with output number 2.
 */
#include "InterfaceDigital2OutView.h"

InterfaceDigital2OutView::InterfaceDigital2OutView(ViewManager& viewManager) : InterfaceDigitalOutView(viewManager, 2) {}

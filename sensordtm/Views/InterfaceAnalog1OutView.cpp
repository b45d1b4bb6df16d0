/*
 * Binds the analog output page to output 1, whose register offset is 0.
 */
#include "InterfaceAnalog1OutView.h"

InterfaceAnalog1OutView::InterfaceAnalog1OutView(ViewManager& viewManager) : InterfaceAnalogOutView(viewManager, 1) {}

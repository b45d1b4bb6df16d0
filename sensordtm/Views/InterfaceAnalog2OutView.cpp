/*
 * Binds the analog output page to output 2, whose register offset is
 * AnalogOutputUnit::kOutputOffset.
 */
#include "InterfaceAnalog2OutView.h"

InterfaceAnalog2OutView::InterfaceAnalog2OutView(ViewManager& viewManager) : InterfaceAnalogOutView(viewManager, 2) {}

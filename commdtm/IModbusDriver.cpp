/*
 * Defines the virtual destructor that lets a driver be deleted through IModbusDriver.
 */
#include "IModbusDriver.h"

IModbusDriver::~IModbusDriver() = default;

/*
 * Supplies the destructor through which either kind of transport can be deleted.
 */
#include "IModbusExchange.h"

IModbusExchange::~IModbusExchange() = default;

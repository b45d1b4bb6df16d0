/*
 * Holds the port interface's destructor, virtual so that implementations are destroyed through it.
 */
#include "ILinkPort.h"

ILinkPort::~ILinkPort() = default;

#include "platform/serial/commdevice.h"

namespace platform::serial {

// Out of line, so the class's type information lives in the platform
// library once and a device made in another module is found as one.
CommDevice::~CommDevice() = default;

} // namespace platform::serial

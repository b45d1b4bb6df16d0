// The link the simulated adapter serves: none (the sensors answer on the
// line themselves), the radio link or the Bluetooth link. The dongle and
// the wireless adapters in its slots are the devices of that link.
#pragma once

namespace sim {

enum class AdapterKind { None, Zigbee, Bluetooth };

} // namespace sim

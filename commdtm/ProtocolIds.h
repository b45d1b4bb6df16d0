// The protocol identifiers of the three links, as a requester names them in
// its connect request and as the DTM's information document lists them
// under the bus categories "Modbus over Serial Line", "Zigbee" and
// "Bluetooth". Compared as exact texts.
#pragma once

inline constexpr const wchar_t* kProtocolIdModbusSerial = L"7f7aafe9-bb37-4267-a208-8bcf49571a1d";
inline constexpr const wchar_t* kProtocolIdZigbee = L"AF7676F3-4815-4371-87C4-AA11DD744C02";
inline constexpr const wchar_t* kProtocolIdBluetooth = L"C70AEE79-C208-42E7-9104-E8811DB07703";

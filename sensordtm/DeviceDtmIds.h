// The fixed identities of the device DTM: its class, application and type
// library ids, and the protocol ids of its three device types. The protocol
// ids are the same texts the communication DTM announces on its channels
// ("Modbus over Serial Line", "Zigbee", "Bluetooth"); they are compared as
// exact texts.
#pragma once

#include "platform/com/guid.h"

DEFINE_GUID_CONST(CLSID_DTMCore, "0148F21E-B66F-465B-972C-325CEEED609E");
#define ZELMODBUSDTM_SENSOR_APPID "{F92087B0-F101-44FD-B380-310CC78F8CD9}"
DEFINE_GUID_CONST(LIBID_ZelModbusDTM_SensorLib, "774AFEFE-4B15-4063-A1B3-554EB640CAD9");

inline constexpr const wchar_t* kDeviceDtmProgId = L"ZelModbusDTM_Sensor.DTMCore.1";
inline constexpr const wchar_t* kDeviceDtmControlProgId = L"ZelModbusDTM_GUI.ZELmodbusView";

inline constexpr const wchar_t* kSensorProtocolModbusSerial = L"7f7aafe9-bb37-4267-a208-8bcf49571a1d";
inline constexpr const wchar_t* kSensorProtocolZigbee = L"AF7676F3-4815-4371-87C4-AA11DD744C02";
inline constexpr const wchar_t* kSensorProtocolBluetooth = L"C70AEE79-C208-42E7-9104-E8811DB07703";

// The fixed identities of the device DTM's control ZelModbusDTM_GUI: its
// class, application and type library ids and its dual interface.
#pragma once

#include "platform/com/unknown.h"

// The coclass's default interface; it has no methods of its own.
struct IZELmodbusView : IDispatch {};
DEFINE_INTERFACE_ID(IZELmodbusView, "23D859A8-270D-4CC0-AF41-DEE73846B05B");

DEFINE_GUID_CONST(CLSID_ZELmodbusView, "32E5ABD8-D0B2-43F5-BD33-18CF7F93C379");
#define ZELMODBUSDTM_GUI_APPID "{AE2C8884-6325-4AAA-BAEF-1B60DB5B194F}"
DEFINE_GUID_CONST(LIBID_ZelModbusDTM_GUILib, "38AA90CB-E30A-44A1-9636-D4DD9C4F0B9D");

inline constexpr const wchar_t* kZELmodbusViewProgId = L"ZelModbusDTM_GUI.ZELmodbusView";

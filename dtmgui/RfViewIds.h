// The fixed identities of the communication DTM's control ZelCommDTM_GUI:
// its class, application and type library ids and its dual interface.
#pragma once

#include "platform/com/unknown.h"

// The coclass's default interface; it has no methods of its own.
struct IRfView : IDispatch {};
DEFINE_INTERFACE_ID(IRfView, "7476BBA3-7297-474A-A02B-BFBB031BED90");

DEFINE_GUID_CONST(CLSID_RfView, "1B42F8AB-B95C-45F7-80CB-E6FBB14165C5");
#define ZELCOMMDTM_GUI_APPID "{F92D0C00-3CA5-4A79-9633-2567D42E5C33}"
DEFINE_GUID_CONST(LIBID_ZelCommDTM_GUILib, "40B142B6-BC61-453D-AB02-368FE787DD64");

inline constexpr const wchar_t* kRfViewProgId = L"ZelCommDTM_GUI.RfView";

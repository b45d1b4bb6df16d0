// The communication DTM's identities: class, application, type library and
// the COM object's own (empty) dual interface.
#pragma once

#include "platform/com/com.h"

DEFINE_GUID_CONST(CLSID_ZelCommDTMCore, "E91048B5-545F-4E4B-BD60-F8B5710FDEAB");
DEFINE_GUID_CONST(LIBID_ZelCommDTM_Device, "2A1578DF-863F-44E0-A678-AEABF758C23A");
#define ZELCOMMDTM_APPID "{D326EB36-3B6D-4AF7-81FE-E54B159A3919}"
inline constexpr const wchar_t* kCommDtmProgId = L"ZelCommDTM_Device.DTMCore.1";

// The COM object's own dual interface; it has no methods of its own.
struct IDTMCore : IDispatch {};
DEFINE_INTERFACE_ID(IDTMCore, "60220526-D5E4-42E0-B38F-E249519E5DDB");

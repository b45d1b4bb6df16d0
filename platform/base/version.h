// Version records of modules, read with the Windows version functions.
//
// A module (a deliverable or a program) declares its record once, in one of
// its sources:
//
//     ZEL_MODULE_VERSION(L"ZelModbusDTM_Sensor", L"1.6.1.0", L"1.6.1.0")
//
// The record is kept in the module's file, in a section of its own
// (".zelversion"), so GetFileVersionInfoSizeW, GetFileVersionInfoW and
// VerQueryValueW answer for the file whether it is loaded or not, as for a
// version resource: the translation "\VarFileInfo\Translation" is English
// (0x0409) in Unicode (0x04b0), and "\StringFileInfo\040904b0\<name>" gives
// ProductName, ProductVersion and FileVersion. A file without the section
// (or no ELF file of this machine's kind) has no record (size 0,
// ERROR_RESOURCE_DATA_NOT_FOUND), as a Windows file without a version
// resource. The block that GetFileVersionInfoW fills is our own layout;
// read it only through VerQueryValueW.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L

ZEL_PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
ZEL_PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// lplpBuffer points into the block; puLen is 4 bytes for the translation,
// the characters with the terminator for a string.
ZEL_PLATFORM_API BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

// The section holds name / value pairs of terminated wide texts, ended by
// an empty name. The arguments must be wide string literals.
#define ZEL_MODULE_VERSION(productName, productVersion, fileVersion)                                                  \
    namespace {                                                                                                       \
    [[gnu::used, gnu::section(".zelversion")]] const wchar_t zelModuleVersionRecord[] =                               \
        L"ProductName\0" productName L"\0" L"ProductVersion\0" productVersion L"\0" L"FileVersion\0" fileVersion L"\0"; \
    }

// Version records of modules, read with the Windows version functions.
//
// Our files carry no version resources. Instead a module (a deliverable or a
// program) declares its record once, in one of its sources:
//
//     ZEL_MODULE_VERSION(L"Zel Sensor DTM", L"1, 6, 1, 0", L"1, 6, 1, 0");
//
// The record is registered for the module's file when the module is loaded
// (a static object of the module does it), and GetFileVersionInfoSizeW,
// GetFileVersionInfoW and VerQueryValueW answer for that file: the
// translation "\VarFileInfo\Translation" is English (0x0409) in Unicode
// (0x04b0), and "\StringFileInfo\040904b0\<name>" gives ProductName,
// ProductVersion and FileVersion. A file of no loaded module has no record
// (size 0, ERROR_RESOURCE_DATA_NOT_FOUND), as a Windows file without a
// version resource. The block that GetFileVersionInfoW fills is our own
// layout; read it only through VerQueryValueW.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L

ZEL_PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
ZEL_PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// lplpBuffer points into the block; puLen is 4 bytes for the translation,
// the characters with the terminator for a string.
ZEL_PLATFORM_API BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

namespace platform {

struct ModuleVersionRecord {
    const wchar_t* productName;
    const wchar_t* productVersion; // "1, 6, 1, 0"
    const wchar_t* fileVersion;
};

// Registers the record for the module that contains `anchor` (an address
// inside it). A second record of the same module replaces the first.
void RegisterModuleVersion(const void* anchor, const ModuleVersionRecord& record);

struct ModuleVersionDeclaration {
    explicit ModuleVersionDeclaration(const ModuleVersionRecord& record) { RegisterModuleVersion(this, record); }
};

} // namespace platform

#define ZEL_MODULE_VERSION(productName, productVersion, fileVersion)                                                \
    namespace {                                                                                                     \
    [[gnu::used]] const ::platform::ModuleVersionDeclaration zelModuleVersionDeclaration{                           \
        ::platform::ModuleVersionRecord{productName, productVersion, fileVersion}};                                \
    }

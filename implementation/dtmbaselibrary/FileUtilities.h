// File and path helpers shared by both DTMs.
#pragma once

#include "platform/base/modules.h"
#include "platform/com/bstr.h"

#include <string>

// True for files and folders that exist.
bool FileExists(const _bstr_t& path);
// Whether the file at `path` is one to read whole: a regular file (not a
// link at its name) within the bound of its kind (ERROR_FILE_TOO_LARGE
// beyond it, platform/base/regularfile.h). ERROR_SUCCESS, else the refusal
// with `reason` in the system's words.
DWORD WholeFileRefusal(const _bstr_t& path, std::wstring& reason);
// Why a picture a DTM names for its control cannot be shown: the file and
// the reason, "C:\...\X.bmp (it is larger than 64 KB, more than a picture
// holds)"; empty when it can be, and when there is none by that name (a
// module without its pictures, as where tests link a DTM's code).
std::wstring PictureRefusal(const _bstr_t& path);
// Why a file the system keeps for itself is not at `path`, in the system's
// words: what keeps the system from writing it there (a link in place of a
// folder on the way, a missing folder), else that it is not there.
std::wstring MissingFileReason(const _bstr_t& path);
// folder + "\" + file; ".\" + file for an empty folder; no separator
// added when the folder ends with a backslash or a slash.
_bstr_t CombinePath(const _bstr_t& folder, const _bstr_t& file);
// base + "/" + tail, without doubling a trailing "/".
_bstr_t CombineSlashPath(const _bstr_t& base, const _bstr_t& tail);
// Creates the folder and every missing level above it (separators "\\" or
// "/"), from the root down. False when a level cannot be created, or is a
// link to no folder (ERROR_CANT_ACCESS_FILE) or a file (ERROR_DIRECTORY);
// `failed` then names it and `error` holds the system's error code (a
// level below a link is not made: ERROR_CANT_ACCESS_FILE too).
bool CreateFolders(const std::wstring& folder, std::wstring& failed, DWORD& error);
// The folder of the module's file, with its trailing separator.
_bstr_t GetModuleFolder(HMODULE module);
// The module's file name without folder and last extension.
_bstr_t GetModuleBaseName(HMODULE module);
// Writes all bytes, in chunks the system takes; false when the file took
// fewer.
[[nodiscard]] bool WriteAllBytes(HANDLE file, const std::string& bytes);
// Replaces the file's contents with the bytes so that a reader sees either
// the old file or the whole new one (platform/base/filereplacement.h). A
// file that holds the bytes already is not written at all. On failure the
// target is untouched, no temporary file is left behind and `error` holds
// the system's error code.
[[nodiscard]] bool ReplaceFileContents(const std::wstring& target, const std::string& bytes, DWORD& error);

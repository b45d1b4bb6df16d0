// The clipboard (one per process, Unicode text only) and the movable
// memory blocks its data travel in.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <string>

#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
ZEL_PLATFORM_API LPVOID GlobalLock(HGLOBAL hMem);
ZEL_PLATFORM_API BOOL GlobalUnlock(HGLOBAL hMem);
ZEL_PLATFORM_API SIZE_T GlobalSize(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);

// Only one opener at a time; EmptyClipboard and SetClipboardData need it
// open. SetClipboardData takes the block (CF_UNICODETEXT only).
ZEL_PLATFORM_API BOOL OpenClipboard(HWND hWndNewOwner);
ZEL_PLATFORM_API BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
ZEL_PLATFORM_API HANDLE GetClipboardData(UINT uFormat);
ZEL_PLATFORM_API BOOL IsClipboardFormatAvailable(UINT format);

namespace platform {
// The text on the clipboard (empty when none), and replacing it.
std::wstring GetClipboardText();
void SetClipboardText(const std::wstring& text);
} // namespace platform

// Plain files of the mapped drive. (Path mapping and the file object come
// with the file layer; until then plain files cannot be opened.)
#include "platform/base/files.h"

namespace platform {

HANDLE OpenPlainFile(const std::wstring&, DWORD, DWORD, DWORD, DWORD)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

} // namespace platform

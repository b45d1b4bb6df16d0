#include "frame/FrameSchemas.h"

#include "frame/ServerRegistration.h"

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace frame {

FrameSchemas::FrameSchemas() : m_folder(DefaultFolder()) {}

std::wstring FrameSchemas::DefaultFolder()
{
    std::wstring besideProgram = ServerRegistration::ProgramFolder() + L"schemas/";
    if (GetFileAttributesW(besideProgram.c_str()) != INVALID_FILE_ATTRIBUTES)
        return besideProgram;
    // A program built elsewhere (a test) finds the folder beside the layer's
    // library, where the build puts every module and the schemas.
    return platform::FromUtf8(platform::ModuleFolderOf(reinterpret_cast<const void*>(&platform::RootFolder))) + L"schemas/";
}

} // namespace frame

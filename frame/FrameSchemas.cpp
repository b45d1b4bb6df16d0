#include "frame/FrameSchemas.h"

#include "frame/ServerRegistration.h"

namespace frame {

FrameSchemas::FrameSchemas() : m_folder(DefaultFolder()) {}

std::wstring FrameSchemas::DefaultFolder()
{
    return ServerRegistration::ProgramFolder() + L"schemas/";
}

} // namespace frame

// The frame's project index as read from a project folder.
#include "tests/fuzz/FuzzSupport.h"

#include "frame/FrameError.h"
#include "frame/ProjectFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folder = fuzz::Scratch() / "project";
    std::filesystem::create_directories(folder);
    fuzz::WriteScratch("project/project.xml", fuzz::Bytes(data, size));
    try {
        frame::ProjectFolder project(folder.wstring());
        for (const auto& entry : project.ReadIndex())
            frame::ProjectFolder::DataSetFileFor(entry.systemTag, {entry.dataSetFile});
    } catch (const frame::FrameError&) {
        // a damaged index is reported with an error
    }
    return 0;
}

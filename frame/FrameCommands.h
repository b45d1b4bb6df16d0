// The project commands of fdtframe on a frame: each prints what it did
// through the frame's printer and throws FrameError when it fails.
#pragma once

#include "frame/Frame.h"

#include <string>
#include <vector>

namespace frame {

class FrameCommands {
public:
    explicit FrameCommands(Frame& frame) : m_frame(frame) {}

    // Opens the project, creates the DTM, saves it into the project and
    // prints its information.
    void Create(const std::wstring& progId, const std::wstring& systemTag, const std::wstring& deviceType);
    // Opens the project and prints its tree; FrameError when the folder
    // holds none.
    void Open();
    // Opens the project and removes the DTM with everything below it
    // (FrameError without a project, too).
    void Remove(const std::wstring& systemTag);

    // The lines that show a DTM's information document.
    static std::vector<std::wstring> Summary(const std::wstring& information);
    // One line per DTM of the tree, children indented below their parent.
    std::vector<std::wstring> TreeLines() const;

private:
    // FrameError when the folder holds no project.
    void NeedProject() const;
    void Print(const std::wstring& line) const { m_frame.Events().Print(line); }
    void Data(const std::wstring& line) const { m_frame.Events().Data(line); }

    Frame& m_frame;
};

} // namespace frame

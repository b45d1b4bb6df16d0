// One project, one frame: while a frame works on a project it holds the
// lock of the file "project.lock" in the project folder, which names the
// holder. A second frame waits a short while for the lock and then fails
// naming the holder, so two frames never write one index in turns (two
// scans would mix their buses into one project). The lock goes with the
// process: a frame that crashed holds nothing. The file stays, empty while
// nobody holds it, unless the frame that made it takes it away again
// (Withdraw).
#pragma once

#include "platform/base/handles.h"

#include <string>

namespace frame {

class ProjectLock {
public:
    static constexpr const wchar_t* kFileName = L"project.lock";

    // Nothing held yet.
    explicit ProjectLock(std::wstring folder);
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    bool Held() const { return m_file != INVALID_HANDLE_VALUE; }
    // One attempt (the folder must exist): true once held, false while
    // another frame holds it; FrameError when the lock file cannot be
    // opened (a link planted at its name is not followed), or when a file
    // of its name holds what no frame wrote (a person's file is not cut).
    bool TryTake();
    // Who holds the lock, as the holder wrote it; empty when unknown.
    std::wstring Holder() const;
    // Lets the lock go; the lock file goes too when this frame made it.
    void Withdraw();

private:
    std::wstring Path() const { return m_folder + L"/" + kFileName; }
    // Empties the holder's line and lets the lock go.
    void Release();

    std::wstring m_folder;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    // The lock file was not there before this frame took the lock.
    bool m_madeFile = false;
};

} // namespace frame

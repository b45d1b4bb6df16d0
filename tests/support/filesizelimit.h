// A limit of the size of the files a test program and the programs it
// starts write, as a full disk or a killed writer come without root: no
// file may grow past it while it lasts.
#pragma once

#include <sys/resource.h>

namespace zeltest {

class FileSizeLimit {
public:
    // A write past `bytes` fails (EFBIG, as a full disk fails it) with
    // SIGXFSZ ignored, or, with `killed`, the signal kills the writer in the
    // middle of its write.
    FileSizeLimit(rlim_t bytes, bool killed = false);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_kept {};
    void (*m_handler)(int) = nullptr;
};

} // namespace zeltest

/*
 * Lowers the process's soft file-size limit and sets the action of SIGXFSZ for an object's
 * lifetime, then puts both back.
 */
#include "tests/support/filesizelimit.h"

#include <csignal>

namespace zeltest {

FileSizeLimit::FileSizeLimit(rlim_t bytes, bool killed)
{
    ::getrlimit(RLIMIT_FSIZE, &m_kept);
    struct rlimit limited = m_kept;
    // The hard limit stays as it was, so the destructor may raise the soft one again without
    // privilege.
    limited.rlim_cur = bytes;
    m_handler = std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &m_kept);
    std::signal(SIGXFSZ, m_handler);
}

} // namespace zeltest

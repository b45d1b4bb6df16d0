/*
 * Gives a test a new root folder by pointing ZELDTM_ROOT at it, and at the end restores the
 * variable and deletes the folder. Roots may nest: each remembers the value it replaced, so they
 * must end in the reverse order of their making. A plain count of the living roots holds back the
 * release of ended terminal numbers until the last root goes. The free functions read, write and
 * list files for the tests.
 */
#include "tests/support/temproot.h"

#include "platform/base/modules.h"
#include "platform/base/text.h"
#include "platform/serial/pseudoterminal.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace zeltest {

namespace {

// The roots alive: the paths the outermost keeps (its registry's ports, its
// projects') may lead to any line that ended while it lived.
int g_roots = 0;

} // namespace

TempRoot::TempRoot()
{
    if (const char* old = std::getenv("ZELDTM_ROOT")) {
        // Copied, because the setenv below may invalidate the text getenv points at.
        m_previous = old;
        // Tells a variable set to an empty text from one that was not set, which the destructor
        // must unset.
        m_hadPrevious = true;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() / ("zeldtm-test-" + std::to_string(random()));
        // False when the folder exists already, so another test's folder is not taken over and the
        // next number is tried.
        if (std::filesystem::create_directory(candidate)) {
            // The user's own, as a root must be, whatever the umask.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
            m_path = candidate;
            break;
        }
    }
    if (m_path.empty())
        throw std::runtime_error("cannot create a temporary root folder");
    setenv("ZELDTM_ROOT", m_path.c_str(), 1);
    ++g_roots;
}

TempRoot::~TempRoot()
{
    if (m_hadPrevious)
        setenv("ZELDTM_ROOT", m_previous.c_str(), 1);
    else
        unsetenv("ZELDTM_ROOT");
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    // Nothing keeps a path to the lines that ended any more.
    if (--g_roots == 0)
        platform::PseudoTerminal::LetGoEndedNumbers();
}

std::filesystem::path ProgramFolder()
{
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    return std::filesystem::path(platform::ToUtf8(std::wstring(path, n))).parent_path();
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::map<std::string, std::string> FolderContent(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> content;
    // The iterator below would throw for a folder that is not there.
    if (!std::filesystem::exists(folder))
        return content;
    // Keys are relative to the folder, so the contents of two folders in different places can be
    // compared directly.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        content[entry.path().lexically_relative(folder).string()] = entry.is_regular_file() ? ReadFile(entry.path())
                                                                    : entry.is_directory()  ? std::string("<folder>")
                                                                                            : std::string("<other>");
    return content;
}

} // namespace zeltest

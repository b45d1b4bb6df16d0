#include "frame/Console.h"

#include "platform/base/text.h"

#include <unistd.h>

namespace frame {

Console::Console(std::FILE* data, std::FILE* errors, bool terminal, bool quiet)
    : m_data(data), m_errors(errors), m_terminal(terminal), m_quiet(quiet)
{
}

Console& Console::Standard(bool quiet)
{
    static Console console(stdout, stderr, ::isatty(STDERR_FILENO) == 1, quiet);
    return console;
}

void Console::Line(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void Console::EndProgress()
{
    if (!m_progressOpen)
        return;
    // The next line takes the place of the progress line.
    std::fputs("\r\033[K", m_errors);
    std::fflush(m_errors);
    m_progressOpen = false;
}

void Console::Data(const std::wstring& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    EndProgress();
    Line(m_data, platform::ToUtf8(line));
}

void Console::Chatter(const std::wstring& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_quiet)
        return;
    EndProgress();
    Line(m_errors, platform::ToUtf8(line));
}

void Console::Progress(const std::wstring& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_quiet)
        return;
    if (!m_terminal) {
        Line(m_errors, platform::ToUtf8(line));
        return;
    }
    std::fputs(("\r\033[K" + platform::ToUtf8(line)).c_str(), m_errors);
    std::fflush(m_errors);
    m_progressOpen = true;
}

void Console::Warning(const std::wstring& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    EndProgress();
    Line(m_errors, "fdtframe: warning: " + platform::ToUtf8(line));
}

void Console::Failure(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_lock);
    EndProgress();
    Line(m_errors, "fdtframe: " + line);
}

void Console::Finish()
{
    std::lock_guard<std::mutex> lock(m_lock);
    EndProgress();
}

void Console::Wire(FrameOptions& options)
{
    options.print = [this](const std::wstring& line) { Chatter(line); };
    options.data = [this](const std::wstring& line) { Data(line); };
    options.progress = [this](const std::wstring& line) { Progress(line); };
    options.warn = [this](const std::wstring& line) { Warning(line); };
}

} // namespace frame

#include "frame/Console.h"

#include "frame/Interruption.h"

#include "platform/base/console.h"
#include "platform/base/text.h"

#include <cctype>
#include <cerrno>
#include <vector>

#include <unistd.h>

namespace frame {

namespace {

// How long a line waits for its reader once the work is stopped.
constexpr int kStoppedWaitMs = 500;

} // namespace

Console::Console(std::FILE* data, std::FILE* errors, bool terminal, bool quiet)
    : m_data(data), m_errors(errors), m_terminal(terminal), m_quiet(quiet)
{
}

Console& Console::Standard(bool quiet)
{
    static Console console(stdout, stderr, ::isatty(STDERR_FILENO) == 1, quiet);
    console.SetPerson(::isatty(STDIN_FILENO) == 1);
    return console;
}

bool Console::Line(std::FILE* stream, const std::string& text)
{
    // Once the work is stopped, a line waits for its reader a moment at
    // most, and none waits where one did not get through: a reader that
    // takes nothing holds the program no longer. A line dropped so is no
    // failure to write: the stop is what ends the command.
    if (Interruption::Signal()) {
        bool& held = stream == m_data ? m_dataHeld : m_errorsHeld;
        if (held || !platform::OutputRoom(stream, kStoppedWaitMs)) {
            held = true;
            return true;
        }
    }
    // The line in one write: where a signal ends it, no part of it is left
    // to wait for the reader again.
    const bool written = std::fputs((text + '\n').c_str(), stream) >= 0;
    return std::fflush(stream) == 0 && written;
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
    if (m_resultsGoNowhere) {
        if (!m_resultsFailure)
            m_resultsFailure = EBADF;
        return;
    }
    errno = 0;
    // A reader gone away ends the program by its signal, and a write a stop
    // signal broke off is that stop; neither is a failure to write.
    if (!Line(m_data, platform::ToUtf8(line)) && !m_resultsFailure && errno != EPIPE && !(errno == EINTR && Interruption::Signal()))
        m_resultsFailure = errno ? errno : EIO;
}

void Console::ResultsGoNowhere()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_resultsGoNowhere = true;
}

int Console::ResultsFailure() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_resultsFailure;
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

namespace {

// An answer is a word; a longer line is none.
constexpr std::size_t kAnswerLimit = 256;

// "buttonYes" as the person types it: "yes".
std::string Typed(const std::wstring& button)
{
    std::string word = platform::ToUtf8(button.rfind(L"button", 0) == 0 ? button.substr(6) : button);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

} // namespace

std::wstring Console::Ask(const DialogScript::Reply& question)
{
    std::lock_guard<std::mutex> lock(m_lock);
    EndProgress();
    std::string choices;
    // The separator is appended on its own: gcc 12 at -O3 reports a false
    // -Wrestrict for a one-letter literal joined in front of a string (GCC
    // bug 105329).
    for (const auto& button : question.buttons) {
        if (!choices.empty())
            choices += '/';
        choices += Typed(button);
    }
    const std::string prompt = "dialog \"" + platform::ToUtf8(question.title) + "\": " + platform::ToUtf8(question.text) + " [" + choices +
                               (question.button.empty() ? "" : ", default " + Typed(question.button)) + "]? ";
    while (m_person) {
        std::fputs(prompt.c_str(), m_errors);
        std::fflush(m_errors);
        std::string answer;
        const platform::InputEnd end = platform::ReadInputLine({}, false, kAnswerLimit, answer);
        // The program is stopping: nothing typed now is an answer, and no
        // button is pressed for the person.
        if (end == platform::InputEnd::Stopped)
            return L"nobutton";
        if (end != platform::InputEnd::Read)
            break;
        while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
            answer.pop_back();
        for (char& c : answer)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Enter alone takes the default: the person's choice.
        if (answer.empty())
            return question.button;
        // A button's name or the start of one that no other shares.
        std::vector<std::wstring> matches;
        for (const auto& button : question.buttons)
            if (Typed(button).rfind(answer, 0) == 0)
                matches.push_back(button);
        if (matches.size() == 1)
            return matches.front();
    }
    return {};
}

void Console::Wire(FrameOptions& options)
{
    options.print = [this](const std::wstring& line) { Chatter(line); };
    options.data = [this](const std::wstring& line) { Data(line); };
    options.progress = [this](const std::wstring& line) { Progress(line); };
    options.warn = [this](const std::wstring& line) { Warning(line); };
    if (m_person)
        options.ask = [this](const DialogScript::Reply& question) { return Ask(question); };
}

} // namespace frame

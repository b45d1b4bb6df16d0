// Where fdtframe's lines go: results on standard output, progress, chatter,
// warnings and failures on standard error. -q keeps progress and chatter
// back. On a terminal the progress updates one line in place; elsewhere (a
// pipe, a log file) each step is a line of its own.
//
// The DTMs' threads print too, so every line is written whole under a lock.
#pragma once

#include "frame/FrameOptions.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace frame {

class Console {
public:
    // `terminal`: whether `errors` is a terminal.
    Console(std::FILE* data, std::FILE* errors, bool terminal, bool quiet);
    // Standard output and error, the terminal as isatty says.
    static Console& Standard(bool quiet);

    void Data(const std::wstring& line);
    void Chatter(const std::wstring& line);
    void Progress(const std::wstring& line);
    void Warning(const std::wstring& line);
    // "fdtframe: <line>", whatever -q says.
    void Failure(const std::string& line);
    // Ends a progress line still open.
    void Finish();

    // Results have nowhere to go: standard output was closed when the
    // program started (its number now leads nowhere).
    void ResultsGoNowhere();
    // Why the results could not all be written (an errno), 0 when they
    // could. A reader that went away (EPIPE) is no such failure: its
    // signal ends the program.
    int ResultsFailure() const;

    // Whether a person answers questions at the terminal on standard
    // input.
    void SetPerson(bool atTerminal) { m_person = atTerminal; }
    // Asks the person the user message (on standard error, whatever -q
    // says) until an answer names one of its buttons: the button (an
    // empty line: the message's default), or empty when the input ended
    // (the default is pressed for nobody), or "nobutton" when the program
    // is told to stop while it waits.
    std::wstring Ask(const DialogScript::Reply& question);

    // The frame's printers, to this console, and its person when there is
    // an input.
    void Wire(FrameOptions& options);

private:
    void EndProgress();
    // False (errno set) when the line was not written whole.
    bool Line(std::FILE* stream, const std::string& text);

    mutable std::mutex m_lock;
    std::FILE* m_data;
    std::FILE* m_errors;
    bool m_person = false;
    bool m_terminal;
    bool m_quiet;
    bool m_progressOpen = false;
    bool m_resultsGoNowhere = false;
    int m_resultsFailure = 0;
    // Once stopped: the streams a line did not get through to.
    bool m_dataHeld = false;
    bool m_errorsHeld = false;
};

} // namespace frame

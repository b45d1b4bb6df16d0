/*
 * Keeps the events in order of arrival and prints a line for those worth showing. Record describes
 * an entry, stores it and then passes the line to a printer; progress and data lines have printers
 * of their own and fall back to the general one. One mutex guards entries, printers and verbosity.
 * Printers are copied under it and called after its release, so a printer may itself use the log.
 */
#include "frame/EventLog.h"

#include "frame/Interruption.h"
#include "frame/ModbusDocuments.h"

#include "platform/kernel/thread.h"

namespace frame {

namespace {

// Documents are long; below the highest verbosity a line shows their start.
std::wstring Shorten(const std::wstring& text, int verbosity)
{
    // A text of 60 characters stays whole; one of 61 is cut to 60 and gets the dots.
    constexpr std::size_t kShown = 60;
    if (verbosity >= 2 || text.size() <= kShown)
        return text;
    return text.substr(0, kShown) + L"...";
}

} // namespace

void EventLog::SetPrinter(Printer printer, int verbosity)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_printer = std::move(printer);
    m_verbosity = verbosity;
}

void EventLog::SetDataPrinters(Printer data, Printer progress)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_data = std::move(data);
    m_progress = std::move(progress);
}

void EventLog::Record(Entry entry)
{
    // Zero means that the caller named no thread, so the recording thread is entered.
    if (!entry.thread)
        entry.thread = GetCurrentThreadId();
    // Stamped on arrival because StopAccount later relies on it to tell which events followed the
    // stop.
    entry.afterStop = Interruption::Signal() != 0;
    // Has to come before the lock, since Describe takes the same non-recursive mutex, and before
    // the entry is moved away.
    std::wstring line = Describe(entry);
    Printer progress;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (entry.method == L"OnProgress")
            progress = m_progress;
        m_entries.push_back(std::move(entry));
    }
    // An empty line keeps the event off the screen only; it is already stored.
    if (line.empty())
        return;
    if (progress)
        progress(line);
    else
        Print(line);
}

void EventLog::Print(const std::wstring& line) const
{
    Printer printer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        printer = m_printer;
    }
    if (printer)
        printer(line);
}

void EventLog::Data(const std::wstring& line) const
{
    Printer printer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        printer = m_data ? m_data : m_printer;
    }
    if (printer)
        printer(line);
}

std::vector<EventLog::Entry> EventLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries;
}

std::vector<EventLog::Entry> EventLog::Entries(const std::wstring& method) const
{
    std::vector<Entry> found;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& e : m_entries)
        if (e.method == method)
            found.push_back(e);
    return found;
}

// Cuts at the last arrow, so "Save? -> buttonYes" gives "Save?"; without an arrow the whole text
// is returned.
std::wstring EventLog::DialogMessage(const Entry& entry) { return entry.second.substr(0, entry.second.rfind(L" -> ")); }

std::size_t EventLog::Size() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries.size();
}

// `mark` is an earlier Size(). One beyond the end, as after Clear, gives an empty list.
std::vector<EventLog::Entry> EventLog::FailuresSince(std::size_t mark) const
{
    std::vector<Entry> found;
    std::lock_guard<std::mutex> lock(m_lock);
    for (std::size_t i = mark; i < m_entries.size(); ++i)
        if (m_entries[i].failure)
            found.push_back(m_entries[i]);
    return found;
}

// Walks back from the newest entry and ends at the first one recorded before the stop, so an older
// error is not blamed on it. The latest real error wins; notices are passed over.
std::wstring EventLog::StopAccount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto e = m_entries.rbegin(); e != m_entries.rend() && e->afterStop; ++e)
        if (e->method == L"OnErrorMessage" && !ModbusDocuments::IsNotice(e->second))
            return e->first + L": " + e->second;
    return L"";
}

void EventLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.clear();
}

std::wstring EventLog::Describe(const Entry& entry) const
{
    int verbosity;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        verbosity = m_verbosity;
    }
    // Long work and failures are shown whatever the verbosity.
    if (entry.method == L"OnProgress")
        return entry.first + L": " + entry.second + L" " + std::to_wstring(entry.value) + L"%";
    // Filled by the notice test, which has to come before the plain error case: both share the
    // method name, and a notice would otherwise be shown as an error.
    std::wstring advice;
    if (entry.method == L"OnErrorMessage" && ModbusDocuments::IsNotice(entry.second, &advice))
        return entry.first + L": warning: " + entry.second + advice;
    if (entry.method == L"OnErrorMessage")
        return entry.first + L": error: " + entry.second;
    // Dialogs and warnings have lines of their own.
    if (verbosity < 1 || entry.method == L"UserDialog" || entry.method == L"Warning")
        return L"";
    // Empty details and absent values leave no gap: a first text "A", no second and the value 5
    // end in "(A, 5)".
    std::wstring line = L"event " + entry.method + L"(" + entry.first;
    if (!entry.second.empty())
        line += L", " + Shorten(entry.second, verbosity);
    if (entry.hasValue)
        line += L", " + std::to_wstring(entry.value);
    return line + L")";
}

} // namespace frame

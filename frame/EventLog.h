// What the DTMs told the frame: every event, dialog and request that reached
// one of the frame's interfaces, in arrival order, for tests to read; and
// the lines the frame prints about them at the chosen verbosity.
#pragma once

#include "platform/base/wintypes.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace frame {

class EventLog {
public:
    struct Entry {
        std::wstring method; // the interface method, e.g. L"OnProgress"
        std::wstring first;  // its first text: a system tag or an invoke id
        std::wstring second; // its second text, if any
        LONG value = 0;      // a flag (VARIANT_BOOL) or a percentage
        bool hasValue = false;
        DWORD thread = 0;    // the thread it ran on
        // The DTM reported with it that its work failed (an error or warning
        // message).
        bool failure = false;
        // OnProgress: the DTM shows its progress (false: the work ended).
        bool shown = true;
        // It came after a signal stopped the work (Interruption).
        bool afterStop = false;
    };
    using Printer = std::function<void(const std::wstring& line)>;

    // verbosity 0 prints progress, error messages and dialogs; 1 every
    // event; 2 every event with its documents in full.
    void SetPrinter(Printer printer, int verbosity);
    // Where results and progress lines go; null: to the printer.
    void SetDataPrinters(Printer data, Printer progress);
    int Verbosity() const { return m_verbosity; }

    void Record(Entry entry);
    // A line for the user (printed at every verbosity).
    void Print(const std::wstring& line) const;
    // A line of a command's result.
    void Data(const std::wstring& line) const;

    std::vector<Entry> Entries() const;
    std::vector<Entry> Entries(const std::wstring& method) const;
    // A dialog's entry ("UserDialog") as "title: text", without the button
    // pressed.
    static std::wstring DialogMessage(const Entry& entry);
    // How many entries there are: a mark for FailuresSince.
    std::size_t Size() const;
    // The entries from the mark on that report a failure.
    std::vector<Entry> FailuresSince(std::size_t mark) const;
    // What the DTMs said of the work a signal cut short: the last error
    // message after the stop, as "tag: message"; empty when none came.
    std::wstring StopAccount() const;
    void Clear();

private:
    std::wstring Describe(const Entry& entry) const;

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    Printer m_printer;
    Printer m_data;
    Printer m_progress;
    int m_verbosity = 0;
};

} // namespace frame

#include "UIErrorReporter.h"

#include "BaseException.h"
#include "ExceptionLogging.h"

#include "platform/com/comerror.h"

#include <exception>
#include <vector>

namespace {

struct Entry {
    const void* owner;
    HWND window;
    CUIErrorReporter::Display display;
};

// The open controls' displays in the order they were entered; one list per
// control module, used on the user-interface thread.
std::vector<Entry>& Displays()
{
    static std::vector<Entry> displays;
    return displays;
}

} // namespace

void CUIErrorReporter::AddDisplay(const void* owner, HWND window, Display display)
{
    RemoveDisplay(owner);
    Displays().push_back({owner, window, std::move(display)});
}

void CUIErrorReporter::RemoveDisplay(const void* owner)
{
    auto& displays = Displays();
    for (auto it = displays.begin(); it != displays.end(); ++it)
        if (it->owner == owner) {
            displays.erase(it);
            return;
        }
}

_bstr_t CUIErrorReporter::CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const CBaseException& e) {
        _bstr_t message = e.GetMessage();
        return message.length() ? message : _bstr_t(L"Unknown error");
    } catch (const _com_error& e) {
        _bstr_t text(e.ErrorMessage());
        return text.length() ? text : _bstr_t(L"COM error");
    } catch (const std::exception& e) {
        return _bstr_t(e.what());
    } catch (...) {
        return _bstr_t(L"Unknown error");
    }
}

void CUIErrorReporter::ReportCurrentException(const _bstr_t& location, HWND where)
{
    _bstr_t message = CurrentExceptionMessage();
    try {
        LogCaughtException(L"", location);
    } catch (...) {
    }
    const auto& displays = Displays();
    if (displays.empty())
        return;
    const Entry* chosen = &displays.back();
    for (const Entry& entry : displays)
        if (where && (entry.window == where || IsChild(entry.window, where)))
            chosen = &entry;
    // A copy: showing the message may open or close a control.
    const Display display = chosen->display;
    if (display) {
        try {
            display(message);
        } catch (...) {
            // The display failing must not bring the failure back.
        }
    }
}

#include "UIErrorReporter.h"

#include "BaseException.h"
#include "ExceptionLogging.h"

#include "platform/com/comerror.h"

#include <exception>

namespace {

// One per control module; used on the user-interface thread.
CUIErrorReporter::Display& CurrentDisplay()
{
    static CUIErrorReporter::Display display;
    return display;
}

} // namespace

CUIErrorReporter::Display CUIErrorReporter::SetDisplay(Display display)
{
    Display previous = std::move(CurrentDisplay());
    CurrentDisplay() = std::move(display);
    return previous;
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

void CUIErrorReporter::ReportCurrentException(const _bstr_t& location)
{
    _bstr_t message = CurrentExceptionMessage();
    try {
        LogCaughtException(L"", location);
    } catch (...) {
    }
    const Display& display = CurrentDisplay();
    if (display) {
        try {
            display(message);
        } catch (...) {
            // The display failing must not bring the failure back.
        }
    }
}

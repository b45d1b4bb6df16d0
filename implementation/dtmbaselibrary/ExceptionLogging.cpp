/*
 * Rethrows the exception being handled and lets the first matching handler turn it into a log
 * entry. Kinds with their own location log that one; the others log the caller's handlerLocation.
 */
#include "ExceptionLogging.h"

#include "BaseException.h"
#include "Conversions.h"
#include "IBaseExceptionAdapter.h"
#include "Logger.h"

#include <exception>

void LogCaughtException(const _bstr_t& name, const _bstr_t& handlerLocation)
{
    const _bstr_t empty;
    CLogger* logger = CLogger::GetInstance();
    try {
        // A bare throw needs an exception in flight; called outside a catch block, it ends the
        // program through std::terminate.
        throw;
    } catch (const CBaseException& e) {
        logger->Log(1, name, e.GetLocation(), e.GetDescription(), e.GetMessage());
    } catch (const _com_error& e) {
        logger->Log(1, name, handlerLocation, L"COM exception", FormatComErrorReport(e));
    } catch (const _bstr_t& text) {
        logger->Log(1, name, handlerLocation, text, empty);
    } catch (const std::exception& e) {
        logger->Log(1, name, handlerLocation, L"C++ Exception", _bstr_t(e.what()));
    } catch (const IBaseExceptionAdapter& e) {
        logger->Log(1, name, e.GetLocation(), _bstr_t(L"IBaseExceptionAdapter Exception, ErrorCode=") + CConversions::from_int(e.GetErrorCode()),
                    e.GetMessage());
    } catch (...) {
        // Catches whatever is left, so its type and text are unknown and only the location helps.
        logger->Log(1, name, handlerLocation, L"Unhandled Exception", empty);
    }
}

// The one exception type of the framework and of both DTMs: a 16-bit error
// code, a message for the log, the trail of code locations it passed (newest
// first, one per line) and, for system errors, the system's own text.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/comerror.h"

#include <exception>
#include <string>

class IBaseExceptionAdapter;

class CBaseException {
public:
    // The code of a standard C++ exception caught: its description says no
    // more than that, its message is the exception's what() text.
    static constexpr WORD kStandardExceptionCode = 550;

    // Code 512, all texts empty, error flag clear.
    CBaseException();
    // The common one.
    CBaseException(const _bstr_t& location, WORD code, const _bstr_t& message);
    // Code 512 with the system's message text for a Win32 error number.
    CBaseException(const _bstr_t& location, const _bstr_t& message, DWORD win32Error);
    // Code 512 with a text of the system or of a caught BSTR.
    CBaseException(const _bstr_t& location, const _bstr_t& systemText, const _bstr_t& message);
    // Code 549, message: FormatComErrorReport of the error.
    CBaseException(const _bstr_t& location, const _com_error& error);
    // Code 550, message: the exception's what() text.
    CBaseException(const _bstr_t& location, const std::exception& error);
    // The inner exception with this location in front of its trace.
    CBaseException(const _bstr_t& location, const CBaseException& inner);
    CBaseException(const _bstr_t& location, const IBaseExceptionAdapter& adapter);
    CBaseException(const CBaseException& other);
    CBaseException& operator=(const CBaseException& other);
    virtual ~CBaseException();

    // The text for users and for the COM error object.
    virtual _bstr_t GetDescription() const;
    // Adds the location to the trace, then throws a copy of this object.
    [[noreturn]] virtual void Throw(const _bstr_t& location);

    void AddLocation(const _bstr_t& location);
    // Publishes the exception as the thread's COM error object and returns
    // 0x80040000 | code (the same whether publishing worked or not).
    HRESULT SetErrorInfo(REFCLSID classId, REFIID interfaceId) const;

    bool IsError() const { return m_isError; }
    WORD GetErrorCode() const { return m_errorCode; }
    _bstr_t GetMessage() const { return m_message; }
    _bstr_t GetLocation() const { return m_location; }
    _bstr_t GetSystemText() const { return m_systemText; }
    // "ERROR_TEXT_" followed by the code.
    _bstr_t GetErrorTextKey() const;

private:
    _bstr_t m_location;
    _bstr_t m_message;
    _bstr_t m_systemText;
    WORD m_errorCode;
    bool m_isError;
};

// "function (file:line)": the place of every log entry and exception.
_bstr_t FormatLocation(const wchar_t* function, const wchar_t* file, int line);

// "Class::Method (File.cpp:line)" from the compiler's signature text and
// source position, so a location can never name another function than the
// one it stands in. Use it through ZEL_LOCATION().
_bstr_t CodeLocation(const char* signature, const char* file, int line);
// "Class::Method" alone, as CodeLocation takes it from a signature.
std::wstring FunctionName(const char* signature);
#define ZEL_LOCATION() ::CodeLocation(__PRETTY_FUNCTION__, __FILE__, __LINE__)

// "Report:\nDescription: ...\nError Message: ...\nSource: ...\n".
_bstr_t FormatComErrorReport(const _com_error& error);

// Converts the exception being handled into a CBaseException, with the
// location of the handler: a CBaseException with the location added, a COM
// error (549), a BSTR text (512 with that text), a standard exception (550),
// an adapter's code and message, anything else 516. Call it only inside a
// catch block.
CBaseException ConvertCaughtException(const _bstr_t& location);

/*
 * Turns failures of several kinds into one error value with a location trail, a message and a
 * code, and hands it on as a C++ exception or as COM error information. ConvertCaughtException
 * picks the constructor that fits the caught type, and each layer that passes the error on puts
 * its location on top, so the trail reads from the outermost call inwards. The code decides where
 * the description comes from. CodeLocation supplies the trail's lines, cutting names out of the
 * compiler's signature and path and keeping them per thread.
 */
#include "BaseException.h"

#include "DefaultErrorTexts.h"
#include "IBaseExceptionAdapter.h"
#include "LanguageSupport.h"
#include "TextEncoding.h"

#include "platform/base/errors.h"
#include "platform/com/activation.h"
#include "platform/com/comptr.h"
#include "platform/com/taskmem.h"

#include <cctype>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Marks an error whose description is the stored system text, so GetDescription looks nothing up
// for it.
const WORD kSystemTextCode = 512;
const WORD kUnknownErrorCode = 516;
const WORD kComErrorCode = 549;

_bstr_t Empty() { return _bstr_t(L""); }

// The system's message text of a Win32 error number; empty when it has none.
_bstr_t SystemErrorText(DWORD win32Error)
{
    // The file layer's refusals (a link on the path, a full disk, ...) have
    // texts of their own.
    std::wstring text = win32Error ? platform::Win32MessageText(win32Error) : std::wstring();
    if (text.empty())
        text = platform::SystemMessageText(HRESULT_FROM_WIN32(win32Error));
    // The lookup's generic fallback counts as no text; rfind with position 0 tests the start of
    // the string only.
    if (text.rfind(L"Unknown error 0x", 0) == 0)
        return Empty();
    return _bstr_t(text);
}

} // namespace

// The one constructor that sets m_isError to false: it stands for "no error yet", and its
// description is empty.
CBaseException::CBaseException()
    : m_location(Empty()), m_message(Empty()), m_systemText(Empty()), m_errorCode(kSystemTextCode), m_isError(false)
{
}

CBaseException::CBaseException(const _bstr_t& location, WORD code, const _bstr_t& message)
    : m_location(location), m_message(message), m_systemText(Empty()), m_errorCode(code), m_isError(true)
{
}

CBaseException::CBaseException(const _bstr_t& location, const _bstr_t& message, DWORD win32Error)
    : m_location(location), m_message(message), m_systemText(SystemErrorText(win32Error)), m_errorCode(kSystemTextCode), m_isError(true)
{
}

CBaseException::CBaseException(const _bstr_t& location, const _bstr_t& systemText, const _bstr_t& message)
    : m_location(location), m_message(message), m_systemText(systemText), m_errorCode(kSystemTextCode), m_isError(true)
{
}

// The original HRESULT is not kept as a number: its texts go into the message, and SetErrorInfo
// later returns 0x80040225 (code 549) for it.
CBaseException::CBaseException(const _bstr_t& location, const _com_error& error)
    : m_location(location), m_message(FormatComErrorReport(error)), m_systemText(Empty()), m_errorCode(kComErrorCode), m_isError(true)
{
}

CBaseException::CBaseException(const _bstr_t& location, const std::exception& error)
    : m_location(location),
      m_message(TextEncoding::FromAnsi(error.what() ? error.what() : "")),
      m_systemText(Empty()),
      m_errorCode(kStandardExceptionCode),
      m_isError(true)
{
}

// Code and texts stay those of the inner error, so wrapping changes only the trail: "Outer" around
// "Inner" gives "Outer", a line break, "Inner".
CBaseException::CBaseException(const _bstr_t& location, const CBaseException& inner)
    : m_location(location + L"\n" + inner.m_location),
      m_message(inner.m_message),
      m_systemText(inner.m_systemText),
      m_errorCode(inner.m_errorCode),
      m_isError(true)
{
}

CBaseException::CBaseException(const _bstr_t& location, const IBaseExceptionAdapter& adapter)
    : m_location(location + L"\n"), m_message(adapter.GetMessage()), m_systemText(Empty()), m_errorCode(adapter.GetErrorCode()), m_isError(true)
{
}

CBaseException::CBaseException(const CBaseException& other) = default;
CBaseException& CBaseException::operator=(const CBaseException& other) = default;
CBaseException::~CBaseException() = default;

_bstr_t CBaseException::GetDescription() const
{
    // The stored text wins for this code; for others the language's text comes first and the
    // built-in default only where the language has none.
    if (m_errorCode == kSystemTextCode)
        return m_systemText;
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    _bstr_t key = language->GetErrorTextKey(m_errorCode);
    if (language->HasText(key))
        return language->GetText(key);
    return CDefaultErrorTexts::GetInstance()->GetText(m_errorCode);
}

// Changes this object's own trail before throwing a copy, so a second call on the same object adds
// a second location. The copy is a plain CBaseException, whatever the object's derived type.
void CBaseException::Throw(const _bstr_t& location)
{
    AddLocation(location);
    throw CBaseException(*this);
}

void CBaseException::AddLocation(const _bstr_t& location) { m_location = location + L"\n" + m_location; }

_bstr_t CBaseException::GetErrorTextKey() const { return CLanguageSupport::GetInstance()->GetErrorTextKey(m_errorCode); }

// Leaves the description for the COM caller in the thread's error object and returns the HRESULT
// to hand back. Message and location are not passed on.
HRESULT CBaseException::SetErrorInfo(REFCLSID classId, REFIID interfaceId) const
{
    // The code fills the low 16 bits of a failure in the interface facility: 516 is 0x204 and
    // gives 0x80040204. It is returned even when no error object can be made.
    const HRESULT result = static_cast<HRESULT>(0x80040000u | m_errorCode);
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return result;
    create->SetGUID(interfaceId);
    LPOLESTR progId = nullptr;
    if (SUCCEEDED(ProgIDFromCLSID(classId, &progId)) && progId)
        create->SetSource(progId);
    // Runs on failure too, as CoTaskMemFree accepts null.
    CoTaskMemFree(progId);
    _bstr_t description = GetDescription();
    create->SetDescription(description);
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.QueryInterface(&info)) && info)
        ::SetErrorInfo(0, info);
    return result;
}

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Drops template arguments: "Holder<int>::Where" -> "Holder::Where".
std::wstring WithoutTemplateArguments(const std::string& text)
{
    std::wstring name;
    int depth = 0;
    for (char c : text) {
        // Depth counts nested arguments, so "Map<int, Set<long>>::Find" becomes "Map::Find"; a '>'
        // with none open is kept as text.
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0)
            name += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return name;
}

} // namespace

// Cuts the qualified name out of a full signature: "virtual long Holder<int>::Where(int) const"
// becomes "Holder::Where". The end is found first, then the start by walking back from it. A null
// signature gives an empty name, and one without brackets is read to its end.
std::wstring FunctionName(const char* signature)
{
    std::string text = signature ? signature : "";
    // Anonymous namespaces are spelled with brackets and blanks by the
    // compilers; they add nothing to a location.
    for (const char* anonymous : {"(anonymous namespace)::", "{anonymous}::"})
        for (std::size_t at; (at = text.find(anonymous)) != std::string::npos;)
            text.erase(at, std::strlen(anonymous));
    // The function's own parameter list is the first bracket outside
    // template arguments; an operator's symbol may hold brackets of its own.
    std::size_t open = text.size(), symbol = std::string::npos;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Matches "operator" only as a whole word, so a name such as "my_operator" is not taken
        // for one. It must be tested before the brackets are counted, since symbols like "<" would
        // upset the depth.
        if (depth == 0 && text.compare(i, 8, "operator") == 0 && (i == 0 || !IsNameChar(text[i - 1])) &&
            (i + 8 == text.size() || !IsNameChar(text[i + 8]))) {
            symbol = i;
            std::size_t j = i + 8;
            // For "Foo::operator()(int)" the first pair belongs to the name, so the parameter list
            // opens at the second bracket.
            if (text.compare(j, 2, "()") == 0)
                j += 2;
            while (j < text.size() && text[j] != '(')
                ++j;
            open = j;
            break;
        }
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            open = i;
            break;
        }
    }
    const std::size_t nameEnd = symbol == std::string::npos ? open : symbol;
    // The qualified name runs back to the blank after the return type.
    std::size_t start = nameEnd;
    // Walking backwards, '>' opens and '<' closes, so the blank inside "Map<int, long>::Find" does
    // not end the name.
    depth = 0;
    while (start > 0) {
        const char c = text[start - 1];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0)
            break;
        --start;
    }
    std::wstring name = WithoutTemplateArguments(text.substr(start, nameEnd - start));
    // The operator's symbol is added unfiltered, because WithoutTemplateArguments would drop the
    // "<" of "operator<".
    for (std::size_t i = nameEnd; i < open; ++i)
        name += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return name;
}

namespace {

std::wstring FileName(const char* path)
{
    const char* base = path;
    // Either slash ends a folder, so a path with mixed separators still gives the bare file name.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::wstring name;
    for (const char* p = base; *p; ++p)
        name += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return name;
}

// The compiler's text and what was made of it, kept by the text's address.
// The text is compared as well: a module loaded later may put another text
// at an address an unloaded one used.
const std::wstring& Remembered(const char* text, std::wstring (*make)(const char*))
{
    // One map per thread needs no lock. Its entries do not move when it grows, so CodeLocation can
    // hold the function's name while the file's is looked up.
    thread_local std::unordered_map<const void*, std::pair<std::string, std::wstring>> made;
    auto& entry = made[text];
    // A new entry is empty and gets filled here; a text whose result is empty is worked out again
    // on each call.
    if (entry.first != text || entry.second.empty())
        entry = {text, make(text)};
    return entry.second;
}

} // namespace

_bstr_t CodeLocation(const char* signature, const char* file, int line)
{
    // Locations are made on every traced call, transactions included, so
    // each thread keeps the names it has worked out.
    return FormatLocation(Remembered(signature ? signature : "", &FunctionName).c_str(), Remembered(file ? file : "", &FileName).c_str(), line);
}

_bstr_t FormatLocation(const wchar_t* function, const wchar_t* file, int line)
{
    const std::wstring_view name = function ? function : L"";
    const std::wstring_view source = file ? file : L"";
    const std::wstring number = std::to_wstring(line);
    std::wstring text;
    // The 4 counts the blank, the two brackets and the colon, as in "Foo::Run (Foo.cpp:42)".
    text.reserve(name.size() + source.size() + number.size() + 4);
    text.append(name).append(L" (").append(source).append(L":").append(number).append(L")");
    return _bstr_t(text);
}

_bstr_t FormatComErrorReport(const _com_error& error)
{
    std::wstring text = L"Report:\n";
    text += L"Description: ";
    text += error.Description().str();
    text += L"\n";
    text += L"Error Message: ";
    text += error.ErrorMessage();
    text += L"\n";
    text += L"Source: ";
    text += error.Source().str();
    text += L"\n";
    return _bstr_t(text);
}

// Must be called from within a catch block: it rethrows the current exception to learn its type,
// and with none active "throw;" ends the program.
CBaseException ConvertCaughtException(const _bstr_t& location)
{
    try {
        throw;
    } catch (const CBaseException& e) {
        return CBaseException(location, e);
    } catch (const _com_error& e) {
        return CBaseException(location, e);
    } catch (const _bstr_t& text) {
        // A thrown text is stored as the system text, so GetDescription returns it as it stands.
        return CBaseException(location, text, Empty());
    } catch (const std::exception& e) {
        return CBaseException(location, e);
    } catch (const IBaseExceptionAdapter& e) {
        return CBaseException(location, e);
    } catch (...) {
        // Nothing is known of the exception here, so code 516 alone has to supply the description.
        return CBaseException(location, kUnknownErrorCode, Empty());
    }
}

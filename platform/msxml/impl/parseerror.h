// Internal: the parse error report object (parseError).
#pragma once

#include "platform/msxml/impl/dispatchobject.h"
#include "platform/msxml/impl/parseerrorinfo.h"
#include "platform/msxml/impl/xmltext.h"

namespace platform::xml {

// Reports one parse result through read-only getters. The details are fixed at construction, so a
// later parse needs a new object to show its outcome. Strings go out through ReturnString and
// numbers through Number.
class ParseError final : public DispatchObject<IXMLDOMParseError> {
public:
    // Takes the info by value and moves it in, so a caller can give up its strings without a copy.
    explicit ParseError(ParseErrorInfo info) : m_info(std::move(info)) {}

    HRESULT STDMETHODCALLTYPE get_errorCode(LONG* code) override { return Number(m_info.errorCode, code); }
    HRESULT STDMETHODCALLTYPE get_url(BSTR* url) override { return ReturnString(m_info.url, url); }
    HRESULT STDMETHODCALLTYPE get_reason(BSTR* reason) override { return ReturnString(m_info.reason, reason); }
    HRESULT STDMETHODCALLTYPE get_srcText(BSTR* text) override { return ReturnString(m_info.srcText, text); }
    HRESULT STDMETHODCALLTYPE get_line(LONG* line) override { return Number(m_info.line, line); }
    HRESULT STDMETHODCALLTYPE get_linepos(LONG* position) override { return Number(m_info.linepos, position); }
    HRESULT STDMETHODCALLTYPE get_filepos(LONG* position) override { return Number(m_info.filepos, position); }

protected:
    void* Find(REFIID iid) override { return iid == uuidof<IXMLDOMParseError>() ? Self() : nullptr; }

private:
    // Gives the numeric getters one null check: a null out pointer yields E_POINTER.
    static HRESULT Number(LONG value, LONG* out)
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }
    // Not changed after construction, so repeated calls report the same values.
    ParseErrorInfo m_info;
};

} // namespace platform::xml

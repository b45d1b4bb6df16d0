#include "CommandResult.h"

#include "LanguageSupport.h"

CommandResult::CommandResult() : code(-1), text(L"initialize") {}

CommandResult::CommandResult(LONG c, const _bstr_t& t) : code(c), text(t) {}

CommandResult CommandResult::Ok() { return CommandResult(0, Translate(L"CommonMessageOK")); }

CommandResult CommandResult::Failure(LONG c, const wchar_t* key) { return CommandResult(c, Translate(key)); }

_bstr_t CommandResult::Translate(const wchar_t* key)
{
    std::wstring text = CLanguageSupport::GetInstance()->GetText(_bstr_t(key)).str();
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            out += L'\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return _bstr_t(out);
}

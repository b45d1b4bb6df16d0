#include "CommandResult.h"

#include "LanguageSupport.h"

#include <mutex>
#include <string>

CommandResult::CommandResult() : code(-1), text(L"initialize") {}

CommandResult::CommandResult(LONG c, const _bstr_t& t) : code(c), text(t) {}

CommandResult CommandResult::Ok()
{
    // Every transfer asks for it, twice: the text is looked up again only
    // when the language's texts changed. Kept as a plain text, since a
    // _bstr_t's count is not shared safely between threads.
    static std::mutex lock;
    static unsigned long long seen = 0;
    static std::wstring text;
    const unsigned long long generation = CLanguageSupport::GetInstance()->Generation();
    std::lock_guard<std::mutex> guard(lock);
    if (generation != seen) {
        text = Translate(L"CommonMessageOK").str();
        seen = generation;
    }
    return CommandResult(0, _bstr_t(text.c_str()));
}

CommandResult CommandResult::Failure(LONG c, const wchar_t* key) { return CommandResult(c, Translate(key)); }

bool CommandResult::Is(LONG failureCode, const wchar_t* key) const { return code == failureCode && text.str() == Translate(key).str(); }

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

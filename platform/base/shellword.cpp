#include "platform/base/shellword.h"

#include <algorithm>

namespace platform {
namespace {

template <typename Char>
std::basic_string<Char> Quoted(const std::basic_string<Char>& word)
{
    static const std::string kPlain = "/._-+,:=@%";
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](Char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (c > 0 && c < 0x80 && kPlain.find(static_cast<char>(c)) != std::string::npos);
    });
    if (plain)
        return word;
    std::basic_string<Char> quoted(1, Char('\''));
    for (Char c : word) {
        if (c == Char('\'')) {
            quoted += Char('\'');
            quoted += Char('\\');
            quoted += Char('\'');
        }
        quoted += c;
    }
    quoted += Char('\'');
    return quoted;
}

} // namespace

std::wstring ShellWord(const std::wstring& word) { return Quoted(word); }

std::string ShellWord(const std::string& word) { return Quoted(word); }

} // namespace platform

/*
 * Decides whether a word can stand bare on a command line, and wraps it in single quotes if not;
 * one template serves wide and UTF-8 words.
 */
#include "platform/base/shellword.h"

#include <algorithm>

namespace platform {
namespace {

template <typename Char>
std::basic_string<Char> Quoted(const std::basic_string<Char>& word)
{
    static const std::string kPlain = "/._-+,:=@%";
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](Char c) {
        // Letters, digits and those marks of ASCII alone.
        if (c < Char('%') || c > Char('z'))
            return false;
        // Narrowed only after the range check: otherwise U+0141 would be cut to 0x41 and pass as
        // the letter A.
        const char a = static_cast<char>(c);
        return (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9') || kPlain.find(a) != std::string::npos;
    });
    if (plain)
        return word;
    std::basic_string<Char> quoted(1, Char('\''));
    for (Char c : word) {
        // The word it's becomes 'it'\''s', and an empty word ''.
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

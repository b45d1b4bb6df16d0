/*
 * Compares a firmware file's information texts with its name and the sensor's firmware, stopping
 * at the first mismatch that nobody lets pass. Run builds the four comparisons with their messages
 * up front, then walks them in order. Confirmed decides whether a mismatch may pass, so one run
 * can ask several questions.
 */
#include "FirmwareFileCheck.h"

#include "ICommCore.h"
#include "StringUtilities.h"

#include <cstdio>

namespace {
constexpr LONG kQuestion = 2;
constexpr LONG kOkCancel = 2;
constexpr LONG kDefaultCancel = 4;
constexpr LONG kAnswerOk = 4;

_bstr_t Kind(const _bstr_t& text) { return CStringUtilities::Mid(text, 0, 5); }
// Positions count from 0, so the character at 5, between kind and version, is never compared.
_bstr_t Version(const _bstr_t& text) { return CStringUtilities::Mid(text, 6, 2); }
} // namespace

FirmwareFileCheck::FirmwareFileCheck(ICommCore& core, const wchar_t* keys, const wchar_t* kindTitleKey)
    : m_core(core), m_keys(keys), m_kindTitleKey(kindTitleKey)
{
}

_bstr_t FirmwareFileCheck::Text(int number) const
{
    // Number 5 gives "05", appended to the key start; the buffer holds three characters and the
    // terminator.
    wchar_t digits[4];
    std::swprintf(digits, 4, L"%02d", number);
    return CommandResult::Translate((m_keys + digits).c_str());
}

bool FirmwareFileCheck::Confirmed(const _bstr_t& message, const _bstr_t& title, const _bstr_t& level)
{
    // Any other level is refused here without a dialog.
    if (level != _bstr_t(L"H"))
        return false;
    return m_core.ShowDialog(kQuestion, title, message + Text(6), kOkCancel, kDefaultCancel) == kAnswerOk;
}

CommandResult FirmwareFileCheck::Run(const _bstr_t& fileName, const _bstr_t& firmware, const _bstr_t& text2, const _bstr_t& text3,
                                     const _bstr_t& text4, const _bstr_t& level)
{
    struct Check {
        bool mismatch;
        _bstr_t message;
        _bstr_t title;
    };
    const _bstr_t title = Text(5);
    const Check checks[] = {
        {Kind(fileName) != Kind(text2), Text(3) + L" " + text2 + Text(4) + L" " + fileName + L".", title},
        {Kind(firmware) != Kind(text2), Text(3) + L" " + text2 + Text(7) + L" " + firmware + L".",
         CommandResult::Translate(m_kindTitleKey.c_str())},
        {Version(text3).str() > Version(firmware).str(), Text(8) + L" " + firmware + L" " + Text(9) + L" " + text3 + L".", title},
        {Version(text4).str() < Version(firmware).str(), Text(8) + L" " + firmware + L" " + Text(10) + L" " + text4 + L".", title},
    };
    for (const Check& check : checks) {
        if (check.mismatch && !Confirmed(check.message, check.title, level)) {
            // The result carries the bare message, without the question Confirmed appends.
            CommandResult result(51, check.message);
            m_core.SignalError(result.text);
            return result;
        }
    }
    return CommandResult::Ok();
}

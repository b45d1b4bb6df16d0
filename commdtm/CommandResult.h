// Result of every link and command-set operation: a code (-1 undecided,
// 0 success, else the operation's failure code) and the text shown to the
// user (the translation of a text key).
#pragma once

#include "platform/com/bstr.h"

class CommandResult {
public:
    // -1 / "initialize": nothing decided yet.
    CommandResult();
    CommandResult(LONG code, const _bstr_t& text);

    // 0 / the text of "CommonMessageOK" in the current language.
    static CommandResult Ok();
    // The code with the text of a key.
    static CommandResult Failure(LONG code, const wchar_t* key);
    // The text of a key in the language the DTM has set, with every literal
    // backslash-n pair turned into a line feed.
    static _bstr_t Translate(const wchar_t* key);

    bool Succeeded() const { return code == 0; }
    // Whether this is the failure of that code with the text of that key.
    bool Is(LONG failureCode, const wchar_t* key) const;

    // The code of work cut short because the program stops.
    static constexpr LONG Stopped = 32;
    // The code of a firmware file that does not open.
    static constexpr LONG FileNotOpened = 1;
    // The code of an exchange that got not a byte back.
    static constexpr LONG Silence = 13;
    // The code of an answer that came only after its time-out.
    static constexpr LONG Late = 37;
    // The code of answers out of step with their requests (another frame
    // right behind a reply).
    static constexpr LONG OutOfStep = 38;
    // The code of a transfer whose last block went out and whose answer to
    // it went unheard: the device may have taken all of it.
    static constexpr LONG EndNotConfirmed = 61;

    LONG code;
    _bstr_t text;
};

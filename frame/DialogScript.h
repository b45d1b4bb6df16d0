// The frame's scripted user: which button it presses when a DTM asks it to
// show a user message. A per-title answer comes first, then the default
// answer; without either the message's own default button is pressed, and
// "nobutton" when it names none.
#pragma once

#include <map>
#include <string>

namespace frame {

class DialogScript {
public:
    // "buttonYes" sets the default answer, "title=buttonNo" the answer to
    // messages with that title (the last "=" separates them). False, and
    // nothing changes, when the text names no button.
    bool Add(const std::wstring& rule);
    void SetDefault(const std::wstring& button) { m_default = button; }
    void SetAnswer(const std::wstring& title, const std::wstring& button) { m_answers[title] = button; }

    struct Reply {
        std::wstring title;
        std::wstring text;     // the message's text lines
        std::wstring button;   // the button pressed
        std::wstring document; // the answer: the request with resultMessage set
        // A message of an error or a warning that asks nothing (only "OK"
        // to press): the DTM reports with it that its work failed.
        bool reportsFailure = false;
    };
    // The reply to a user message request; FrameError for a text that is not
    // an FDT user message.
    Reply Answer(const std::wstring& request) const;

    // One of the FDT button names ("nobutton", "buttonOk", ...).
    static bool IsButton(const std::wstring& text);

private:
    std::wstring m_default;
    std::map<std::wstring, std::wstring> m_answers;
};

} // namespace frame

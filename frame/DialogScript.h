// The frame's scripted user: which button it presses when a DTM asks it to
// show a user message. A per-title answer comes first, then the default
// answer; without either the message's own default button is pressed, and
// "nobutton" when it names none.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace frame {

class DialogScript {
public:
    // "buttonYes" sets the default answer, "title=buttonNo" the answer to
    // messages with that title (the last "=" separates them). False, and
    // nothing changes, when the text names no button.
    bool Add(const std::wstring& rule);
    void SetDefault(const std::wstring& button) { m_default = button; }
    void SetAnswer(const std::wstring& title, const std::wstring& button) { m_answers[title] = button; }
    // Whether answers were given at all (a frame with a person to ask asks
    // only when none were).
    bool Scripted() const { return !m_default.empty() || !m_answers.empty(); }

    // A user message as the DTM sends it.
    struct Message {
        std::wstring title;
        std::vector<std::wstring> lines;
        std::wstring type;                 // messageInformation, messageExclamation, ...
        std::vector<std::wstring> buttons; // what it offers, in order (its button set)
        std::wstring defaultButton;        // empty when it names none
        std::wstring request;              // the document as it came
        // The text lines in one line.
        std::wstring Text() const;
    };
    // FrameError for a text that is not an FDT user message.
    static Message Read(const std::wstring& request);

    struct Reply {
        std::wstring title;
        std::wstring text;     // the message's text lines
        std::wstring button;   // the button pressed
        std::wstring document; // the answer: the request with resultMessage set
    };
    // The scripted reply to a user message request; FrameError for a text
    // that is not an FDT user message.
    Reply Answer(const std::wstring& request) const { return Answer(Read(request)); }
    Reply Answer(const Message& message) const;
    // The reply with that button pressed.
    static Reply Press(const Message& message, const std::wstring& button);

    // One of the FDT button names ("nobutton", "buttonOk", ...).
    static bool IsButton(const std::wstring& text);

private:
    std::wstring m_default;
    std::map<std::wstring, std::wstring> m_answers;
};

} // namespace frame

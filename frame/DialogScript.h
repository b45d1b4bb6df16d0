// The frame's scripted user: which button it presses when a DTM asks it to
// show a user message. A per-title answer comes first, then the default
// answer; without either a person is asked when there is one (at the
// terminal), else the message's own default button is pressed, and
// "nobutton" when it names none.
#pragma once

#include <functional>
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

    // Who chose the button: a rule of the script, a person, or nobody (the
    // message's default).
    enum class By { Script, Person, Default };
    struct Reply {
        std::wstring title;
        std::wstring text;     // the message's text lines
        std::wstring button;   // the button pressed
        std::wstring document; // the answer: the request with resultMessage set
        // A message of an error or a warning that asks nothing (only "OK"
        // to press): the DTM reports with it that its work failed.
        bool reportsFailure = false;
        // The buttons the message offers ("buttonYes", "buttonNo"); none
        // for a notice.
        std::vector<std::wstring> buttons;
        By by = By::Default;
    };
    // A person asked the message (its title, text, buttons and default
    // button in the reply): the button chosen, or empty for the default.
    using Asker = std::function<std::wstring(const Reply& question)>;

    // The button a rule presses for the message (its title's rule, else the
    // default answer), of those the message offers ("nobutton" always);
    // empty when no rule answers it, and a person, when there is one, is
    // asked.
    std::wstring Rule(const Message& message) const;

    // The reply to a user message request; FrameError for a text that is not
    // an FDT user message. `ask` is asked a message with a choice of buttons
    // that no rule answers.
    Reply Answer(const std::wstring& request, const Asker& ask = {}) const { return Answer(Read(request), ask); }
    Reply Answer(const Message& message, const Asker& ask = {}) const;
    // The reply with that button pressed.
    static Reply Press(const Message& message, const std::wstring& button, By by = By::Person);

    // For a message that took its default with nobody to answer: which
    // other button the script could press ("--answer buttonYes ...").
    static std::wstring Hint(const Reply& reply);
    // Whether the reply to a question turned down what it asked (No,
    // Cancel, Abort, or no button at all).
    static bool Declines(const Reply& reply);

    // One of the FDT button names ("nobutton", "buttonOk", ...).
    static bool IsButton(const std::wstring& text);

private:
    std::wstring m_default;
    std::map<std::wstring, std::wstring> m_answers;
};

} // namespace frame

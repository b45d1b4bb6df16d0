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

    // Who chose the button: a rule of the script, a person, or nobody (the
    // message's default).
    enum class By { Script, Person, Default };
    struct Reply {
        std::wstring title;
        std::wstring text;     // the message's text lines
        std::wstring button;   // the button pressed
        std::wstring document; // the answer: the request with resultMessage set
        // The buttons the message offers ("buttonYes", "buttonNo"); none
        // for a notice.
        std::vector<std::wstring> buttons;
        By by = By::Default;
    };
    // A person asked the message (its title, text, buttons and default
    // button in the reply): the button chosen, or empty for the default.
    using Asker = std::function<std::wstring(const Reply& question)>;

    // The reply to a user message request; FrameError for a text that is not
    // an FDT user message. `ask` is asked a message with buttons that no
    // rule answers.
    Reply Answer(const std::wstring& request, const Asker& ask = {}) const;

    // For a message that took its default with nobody to answer: which
    // other button the script could press ("--answer buttonYes ...").
    static std::wstring Hint(const Reply& reply);

    // One of the FDT button names ("nobutton", "buttonOk", ...).
    static bool IsButton(const std::wstring& text);

private:
    std::wstring m_default;
    std::map<std::wstring, std::wstring> m_answers;
};

} // namespace frame

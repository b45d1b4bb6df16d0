/*
 * Chooses the button that answers an FDT user message and writes it into the message's own XML. A
 * request is parsed into a Message, matched against the stored rules, put to a person if no rule
 * fits and there is a choice, and parsed again when Press sets resultMessage on it. The rules are
 * the only lasting state, so they have to be in place before Answer runs. COM errors from MSXML
 * leave Read and Press as FrameError.
 */
#include "frame/DialogScript.h"

#include "frame/FrameError.h"

#include "platform/msxml/msxml.h"

#include <algorithm>

namespace frame {

namespace {

// MSXML gives a VT_NULL variant for an absent attribute, which becomes an empty string here, so
// callers cannot tell absent from empty.
std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name)
{
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

// The buttons of an FDT button set; a set it does not name offers OK.
std::vector<std::wstring> ButtonsOf(const std::wstring& set)
{
    // The order within a row is kept in Message::buttons. Hint suggests the first button that was
    // not pressed, so reordering a row changes its advice.
    static const struct {
        const wchar_t* set;
        std::vector<std::wstring> buttons;
    } kSets[] = {
        {L"buttonsAbortRetryIgnore", {L"buttonAbort", L"buttonRetry", L"buttonIgnore"}},
        {L"buttonsOkCancel", {L"buttonOk", L"buttonCancel"}},
        {L"buttonsRetryCancel", {L"buttonRetry", L"buttonCancel"}},
        {L"buttonsYesNo", {L"buttonYes", L"buttonNo"}},
        {L"buttonsYesNoCancel", {L"buttonYes", L"buttonNo", L"buttonCancel"}},
    };
    for (const auto& s : kSets)
        if (set == s.set)
            return s.buttons;
    // One button makes the message a notice: Answer asks nobody about it, and Press may count it
    // as a report of failure.
    return {L"buttonOk"};
}

// Hands back both the document and, through `message`, its first FDTUserMessage at any depth.
// Press needs the two together: it changes the element, then serialises the document that holds
// it.
IXMLDOMDocument2Ptr Load(const std::wstring& request, IXMLDOMElementPtr& message)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    // Malformed text shows as VARIANT_FALSE and not as a COM error, so the callers' handlers for
    // _com_error would miss it.
    if (doc->loadXML(_bstr_t(request.c_str())) != VARIANT_TRUE)
        throw FrameError(L"the dialog request is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
    message = doc->selectSingleNode(L"//FDTUserMessage");
    if (!message)
        throw FrameError(L"the dialog request holds no FDTUserMessage");
    return doc;
}

} // namespace

// "Ready=now=buttonYes" stores buttonYes for the title "Ready=now", and "=buttonNo" answers
// messages with an empty title. A later rule for the same title replaces the earlier one.
bool DialogScript::Add(const std::wstring& rule)
{
    std::size_t equals = rule.rfind(L'=');
    std::wstring button = equals == std::wstring::npos ? rule : rule.substr(equals + 1);
    if (!IsButton(button))
        return false;
    if (equals == std::wstring::npos)
        SetDefault(button);
    else
        SetAnswer(rule.substr(0, equals), button);
    return true;
}

// The comparison is exact: "buttonyes" is no button. "nobutton" is in the list so that a rule can
// choose to press nothing.
bool DialogScript::IsButton(const std::wstring& text)
{
    static const wchar_t* const kButtons[] = {L"nobutton",    L"buttonAbort",  L"buttonRetry", L"buttonIgnore",
                                              L"buttonOk",    L"buttonCancel", L"buttonYes",   L"buttonNo"};
    for (const wchar_t* b : kButtons)
        if (text == b)
            return true;
    return false;
}

// The separator depends on the text so far, not on the line: "A", "", "B" gives "A  B" with two
// spaces, while empty lines at the start add nothing.
std::wstring DialogScript::Message::Text() const
{
    std::wstring text;
    for (const auto& line : lines)
        text += (text.empty() ? L"" : L" ") + line;
    return text;
}

DialogScript::Message DialogScript::Read(const std::wstring& request)
{
    try {
        IXMLDOMElementPtr element;
        IXMLDOMDocument2Ptr doc = Load(request, element);
        Message message;
        message.title = Attribute(element, L"title");
        // Only direct TextLine children count, in document order; one without fdt:string still
        // adds an empty line.
        IXMLDOMNodeListPtr lines = element->selectNodes(L"TextLine");
        for (LONG i = 0, n = lines->Getlength(); i < n; ++i)
            message.lines.push_back(Attribute(IXMLDOMElementPtr(lines->Getitem(i)), L"fdt:string"));
        message.type = Attribute(element, L"messageType");
        message.buttons = ButtonsOf(Attribute(element, L"messageButtons"));
        message.defaultButton = Attribute(element, L"messageDefault");
        // The untouched text is kept because Press parses it again to build the answer.
        message.request = request;
        return message;
    } catch (const _com_error& e) {
        throw FrameError(L"the dialog request cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

std::wstring DialogScript::Rule(const Message& message) const
{
    // A button the message does not offer would answer it with nothing it
    // asked ("buttonYes" to OK or Cancel): such a rule does not answer it.
    const auto offered = [&](const std::wstring& button) {
        return button == L"nobutton" || std::find(message.buttons.begin(), message.buttons.end(), button) != message.buttons.end();
    };
    auto answer = m_answers.find(message.title);
    if (answer != m_answers.end() && offered(answer->second))
        return answer->second;
    // A title's rule that names a button not on offer falls through to here. With buttonYes for
    // the title and buttonOk as default, an OK or Cancel message gets buttonOk. An unset default
    // is empty, which no message offers, so the result is empty too.
    return offered(m_default) ? m_default : std::wstring();
}

DialogScript::Reply DialogScript::Answer(const Message& message, const Asker& ask) const
{
    if (const std::wstring rule = Rule(message); !rule.empty())
        return Press(message, rule, By::Script);
    // Only a choice is asked: a notice has nothing to choose.
    if (ask && message.buttons.size() > 1) {
        // Reply serves as the question here: its document stays empty, and its button carries the
        // default and not a choice.
        Reply question;
        question.title = message.title;
        question.text = message.Text();
        question.button = message.defaultButton;
        question.buttons = message.buttons;
        const std::wstring chosen = ask(question);
        if (!chosen.empty())
            return Press(message, chosen, By::Person);
    }
    // Reached by a notice without a rule, by a choice with nobody to ask, and by a person who
    // returned an empty choice.
    return Press(message, message.defaultButton.empty() ? L"nobutton" : message.defaultButton, By::Default);
}

// Starts from message.request each time, so pressing another button on the same Message gives a
// fresh answer and not one built on the last.
DialogScript::Reply DialogScript::Press(const Message& message, const std::wstring& button, By by)
{
    try {
        IXMLDOMElementPtr element;
        IXMLDOMDocument2Ptr doc = Load(message.request, element);
        element->setAttribute(L"resultMessage", _variant_t(button.c_str()));
        Reply reply;
        reply.title = message.title;
        reply.text = message.Text();
        reply.button = button;
        reply.document = doc->Getxml().str();
        reply.buttons = message.buttons;
        reply.by = by;
        // A warning or stop that only tells (OK alone) says the work failed.
        reply.reportsFailure = (message.type == L"messageExclamation" || message.type == L"messageStop") && message.buttons.size() == 1;
        return reply;
    } catch (const _com_error& e) {
        throw FrameError(L"the dialog request cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

bool DialogScript::Declines(const Reply& reply)
{
    // No button pressed gives the DTM no yes either.
    return reply.buttons.size() > 1 && (reply.button == L"buttonNo" || reply.button == L"buttonCancel" || reply.button == L"buttonAbort" ||
                                        reply.button == L"nobutton");
}

// With Yes and No offered and buttonNo taken, the advice is buttonYes; a lone OK that was pressed
// leaves nothing to suggest and gives an empty text. reply.by is not looked at, yet the wording
// says that nobody answered, so it suits replies marked By::Default.
std::wstring DialogScript::Hint(const Reply& reply)
{
    std::wstring other;
    for (const auto& button : reply.buttons)
        if (button != reply.button) {
            other = button;
            break;
        }
    if (other.empty())
        return {};
    return L"the DTM asked \"" + reply.title + L"\" (" + reply.text + L") and, with nobody to answer (no terminal to ask at, no --answer), took " + reply.button +
           L"; --answer " + other + L" (or --answer \"" + reply.title + L"=" + other + L"\") answers it";
}

} // namespace frame

#include "frame/DialogScript.h"

#include "frame/FrameError.h"

#include "platform/msxml/msxml.h"

#include <cwctype>

namespace frame {

namespace {

std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name)
{
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

} // namespace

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

bool DialogScript::IsButton(const std::wstring& text)
{
    static const wchar_t* const kButtons[] = {L"nobutton",    L"buttonAbort",  L"buttonRetry", L"buttonIgnore",
                                              L"buttonOk",    L"buttonCancel", L"buttonYes",   L"buttonNo"};
    for (const wchar_t* b : kButtons)
        if (text == b)
            return true;
    return false;
}

DialogScript::Reply DialogScript::Answer(const std::wstring& request, const Asker& ask) const
{
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        if (doc->loadXML(_bstr_t(request)) != VARIANT_TRUE)
            throw FrameError(L"the dialog request is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
        IXMLDOMElementPtr message = doc->selectSingleNode(L"//FDTUserMessage");
        if (!message)
            throw FrameError(L"the dialog request holds no FDTUserMessage");
        Reply reply;
        reply.title = Attribute(message, L"title");
        IXMLDOMNodeListPtr lines = message->selectNodes(L"TextLine");
        for (LONG i = 0, n = lines->Getlength(); i < n; ++i) {
            IXMLDOMElementPtr line = lines->Getitem(i);
            if (!reply.text.empty())
                reply.text += L" ";
            reply.text += Attribute(line, L"fdt:string");
        }
        // "buttonsYesNo": buttonYes, buttonNo.
        const std::wstring set = Attribute(message, L"messageButtons");
        for (std::size_t at = set.rfind(L"buttons", 0) == 0 ? 7 : set.size(); at < set.size();) {
            std::size_t next = at + 1;
            while (next < set.size() && !std::iswupper(set[next]))
                ++next;
            reply.buttons.push_back(L"button" + set.substr(at, next - at));
            at = next;
        }
        reply.button = Attribute(message, L"messageDefault");
        auto answer = m_answers.find(reply.title);
        if (answer != m_answers.end() || !m_default.empty()) {
            reply.button = answer != m_answers.end() ? answer->second : m_default;
            reply.by = By::Script;
        } else if (ask && !reply.buttons.empty()) {
            std::wstring chosen = ask(reply);
            if (!chosen.empty()) {
                reply.button = chosen;
                reply.by = By::Person;
            }
        }
        if (reply.button.empty())
            reply.button = L"nobutton";
        message->setAttribute(L"resultMessage", _variant_t(reply.button.c_str()));
        reply.document = doc->Getxml().str();
        return reply;
    } catch (const _com_error& e) {
        throw FrameError(L"the dialog request cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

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
    return L"the DTM asked \"" + reply.title + L"\" (" + reply.text + L") and, with nobody to answer, took " + reply.button + L"; --answer " +
           other + L" (or --answer \"" + reply.title + L"=" + other + L"\") answers it";
}

} // namespace frame

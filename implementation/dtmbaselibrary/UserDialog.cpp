#include "UserDialog.h"

#include "BaseException.h"
#include "ExceptionLogging.h"
#include "IContainerServices.h"
#include "InterimXml.h"

namespace {

const wchar_t* const kChoiceTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<FDTUserMessage messageType='' messageButtons='' messageDefault='' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";
const wchar_t* const kNoticeTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<FDTUserMessage messageType='' messageButtons='buttonsOk' messageDefault='buttonOk' title='' ><TextLine fdt:string=''/>"
    L"</FDTUserMessage></FDT>";

// The FDT words of the message's codes.
_bstr_t MessageTypeToString(LONG type)
{
    switch (type) {
    case 0: return L"messageExclamation";
    case 2: return L"messageQuestion";
    case 3: return L"messageStop";
    default: return L"messageInformation";
    }
}

_bstr_t ButtonsToString(LONG buttons)
{
    switch (buttons) {
    case 0: return L"buttonsAbortRetryIgnore";
    case 2: return L"buttonsOkCancel";
    case 3: return L"buttonsRetryCancel";
    case 4: return L"buttonsYesNo";
    case 5: return L"buttonsYesNoCancel";
    default: return L"buttonsOk";
    }
}

const wchar_t* const kButtons[] = {L"buttonAbort", L"buttonRetry", L"buttonIgnore", L"buttonOk", L"buttonCancel", L"buttonYes", L"buttonNo"};

_bstr_t ButtonToString(LONG button) { return button >= 0 && button < 7 ? _bstr_t(kButtons[button]) : _bstr_t(L""); }

// The answer's numbering has "nobutton" in front.
LONG StringToButton(const _bstr_t& text)
{
    for (LONG i = 0; i < 7; ++i)
        if (text == _bstr_t(kButtons[i]))
            return i + 1;
    return 0;
}

} // namespace

_bstr_t CUserDialog::Ask(const wchar_t* requestTemplate, LONG messageType, const _bstr_t& title, const _bstr_t& text, const LONG* buttons,
                         const LONG* defaultButton)
{
    IXMLDOMDocument2Ptr request = InterimXml::LoadFromString(requestTemplate);
    InterimXml::SetNodeValue(request, L"//TextLine/@fdt:string", text);
    InterimXml::SetNodeValue(request, L"//FDTUserMessage/@title", title);
    InterimXml::SetNodeValue(request, L"//FDTUserMessage/@messageType", MessageTypeToString(messageType));
    if (buttons)
        InterimXml::SetNodeValue(request, L"//FDTUserMessage/@messageButtons", ButtonsToString(*buttons));
    if (defaultButton)
        InterimXml::SetNodeValue(request, L"//FDTUserMessage/@messageDefault", ButtonToString(*defaultButton));
    if (!request)
        _com_issue_error(E_POINTER);
    _bstr_t xml = request->Getxml();
    InterimXml::Validate(FormatLocation(L"CUserDialog::ShowDialog", L"UserDialog.cpp", __LINE__), xml);
    return m_containerServices->UserDialog(xml);
}

LONG CUserDialog::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton)
{
    try {
        _bstr_t answer = Ask(kChoiceTemplate, messageType, title, text, &buttons, &defaultButton);
        IXMLDOMDocument2Ptr response = InterimXml::LoadFromString(answer);
        return StringToButton(InterimXml::GetNodeValue(response, L"//@resultMessage", true));
    } catch (...) {
        LogCaughtException(_bstr_t(), FormatLocation(L"CUserDialog::ShowDialog", L"UserDialog.cpp", __LINE__));
    }
    return kResultNoButton;
}

void CUserDialog::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text)
{
    Ask(kNoticeTemplate, messageType, title, text, nullptr, nullptr);
}

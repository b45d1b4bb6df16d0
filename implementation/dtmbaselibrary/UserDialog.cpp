/*
 * Fills one of two message templates, has the text validated and passes it to the container's
 * dialog service, which returns the answer as XML. Both ShowDialog overloads go through Ask. The
 * one with buttons reads the button out of the answer and turns a failure into code 0; the other
 * drops the answer and lets exceptions pass.
 */
#include "UserDialog.h"

#include "BaseException.h"
#include "ExceptionLogging.h"
#include "FdtEnumTexts.h"
#include "IContainerServices.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

namespace {

const wchar_t* const kChoiceTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<FDTUserMessage messageType='' messageButtons='' messageDefault='' title='' ><TextLine fdt:string=''/></FDTUserMessage></FDT>";
const wchar_t* const kNoticeTemplate =
    L"<?xml version='1.0'?><FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"<FDTUserMessage messageType='' messageButtons='buttonsOk' messageDefault='buttonOk' title='' ><TextLine fdt:string=''/>"
    L"</FDTUserMessage></FDT>";

} // namespace

_bstr_t CUserDialog::Ask(const wchar_t* requestTemplate, LONG messageType, const _bstr_t& title, const _bstr_t& text, const LONG* buttons,
                         const LONG* defaultButton)
{
    IXMLDOMDocument2Ptr request = CXMLLoader::GetInstance()->LoadFromString(requestTemplate, false, CNullNamespaceManager::Instance());
    CXMLUtilities::SetNodeValue(request, L"//TextLine/@fdt:string", text);
    CXMLUtilities::SetNodeValue(request, L"//FDTUserMessage/@title", title);
    CXMLUtilities::SetNodeValue(request, L"//FDTUserMessage/@messageType", MessageTypeToString(static_cast<int>(messageType)));
    // A null pointer keeps what the template already holds. That suits kNoticeTemplate, which has
    // its OK button written in; kChoiceTemplate has empty attributes, so its caller passes both
    // pointers.
    if (buttons)
        CXMLUtilities::SetNodeValue(request, L"//FDTUserMessage/@messageButtons", ButtonsToString(static_cast<int>(*buttons)));
    if (defaultButton)
        CXMLUtilities::SetNodeValue(request, L"//FDTUserMessage/@messageDefault", ButtonToString(static_cast<int>(*defaultButton)));
    if (!request)
        _com_issue_error(E_POINTER);
    _bstr_t xml = request->Getxml();
    // Comes before the call to the frame, so a request for which Validate throws is not shown to
    // the user.
    CXMLLoader::GetInstance()->Validate(ZEL_LOCATION(), xml, true);
    return m_containerServices->UserDialog(xml);
}

LONG CUserDialog::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton)
{
    try {
        // Codes going in and coming out differ by one: a yes/no question with No preselected takes
        // buttons 4 and defaultButton 6, while an answer of No is returned as 7.
        _bstr_t answer = Ask(kChoiceTemplate, messageType, title, text, &buttons, &defaultButton);
        IXMLDOMDocument2Ptr response = CXMLLoader::GetInstance()->LoadFromString(answer, false, CNullNamespaceManager::Instance());
        int result = kResultNoButton;
        StringToButton(CXMLUtilities::GetNodeValue(response, L"//@resultMessage", true), result);
        return result;
    } catch (...) {
        LogCaughtException(_bstr_t(), ZEL_LOCATION());
    }
    return kResultNoButton;
}

void CUserDialog::ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text)
{
    Ask(kNoticeTemplate, messageType, title, text, nullptr, nullptr);
}

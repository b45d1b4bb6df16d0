/*
 * Creates MSXML documents and appends choice entries below a control element. New nodes are made
 * by the control's own document.
 */
#include "SharedUITags.h"

IXMLDOMDocument2Ptr CreateUIDocument()
{
    IUnknown* unknown = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, uuidof<IUnknown>(), reinterpret_cast<void**>(&unknown));
    IXMLDOMDocument2Ptr document;
    if (SUCCEEDED(hr) && unknown) {
        // OleRun puts the object into the running state before an interface is requested from it.
        if (SUCCEEDED(OleRun(unknown)))
            unknown->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document));
        // Drops the reference from CoCreateInstance; the document pointer holds its own from
        // QueryInterface.
        unknown->Release();
    }
    if (!document)
        _com_issue_error(E_POINTER);
    // Keeps the parser from fetching external definitions or entities when something is loaded.
    document->PutresolveExternals(VARIANT_FALSE);
    return document;
}

CSharedUITags::CSharedUITags() = default;

CSharedUITags::~CSharedUITags() = default;

void CSharedUITags::AddChoice(IXMLDOMElement* control, const _bstr_t& caption, const _bstr_t& tag)
{
    if (!control)
        _com_issue_error(E_POINTER);
    IXMLDOMDocumentPtr document = control->GetownerDocument();
    IXMLDOMNodePtr collection = control->selectSingleNode(L"./ChoiceCollection");
    if (!collection)
        collection = control->appendChild(document->createElement(L"ChoiceCollection"));
    IXMLDOMElementPtr choice = document->createElement(L"Choice");
    collection->appendChild(choice);
    choice->setAttribute(L"caption", UIText(caption));
    choice->setAttribute(L"tag", UIText(tag));
}

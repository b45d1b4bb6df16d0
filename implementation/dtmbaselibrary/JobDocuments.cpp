/*
 * Loads and builds the small XML documents that jobs exchange, using MSXML documents with
 * validation on parsing switched off. Load and BuildCommunicationError both start from
 * NewDocument, and BuildConnectResponse goes through Load to fill a template. The builders return
 * serialised text, so no DOM object outlives the call.
 */
#include "JobDocuments.h"

#include "BaseException.h"
#include "Conversions.h"

namespace {

// The order matters: CommunicationErrorText uses the kind minus one as the index.
const wchar_t* const kErrorKinds[] = {L"abort",   L"noConnection",     L"invalidCommunicationReference",
                                      L"notSupportedFeature", L"busy", L"noParallelServices",
                                      L"timeout", L"noPendingRequest", L"dtmSpecific",
                                      L"unknownError", L"sequenceTimeExpired"};

const wchar_t* const kConnectResponseTemplate =
    L"<?xml version='1.0'?>"
    L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>"
    L"\t<ParentVersion>\t\t<dtmInfo:FDTVersion major='0' minor='0' release='0' build='0'/>\t</ParentVersion>"
    L"</FDT>";

IXMLDOMDocument2Ptr NewDocument()
{
    IXMLDOMDocument2Ptr document;
    HRESULT hr = document.CreateInstance(CLSID_DOMDocument30);
    if (FAILED(hr))
        _com_issue_error(hr);
    // Loading is synchronous, so the document can be used as soon as a load call returns.
    document->Putasync(VARIANT_FALSE);
    document->PutvalidateOnParse(VARIANT_FALSE);
    return document;
}

} // namespace

IXMLDOMDocument2Ptr CJobDocuments::Load(const _bstr_t& text, const _bstr_t& selectionNamespaces, const wchar_t* location)
{
    IXMLDOMDocument2Ptr document = NewDocument();
    // loadXML reports bad text by its return value, not by an exception, so the parser's reason is
    // fetched and thrown here.
    if (document->loadXML(text) != VARIANT_TRUE) {
        _bstr_t reason = document->GetparseError()->Getreason();
        throw CBaseException(FormatLocation(location, L"JobDocuments", __LINE__), 526, reason);
    }
    if (selectionNamespaces.length() != 0)
        document->setProperty(L"SelectionNamespaces", _variant_t(selectionNamespaces));
    return document;
}

_bstr_t CJobDocuments::SelectText(IXMLDOMNode* context, const _bstr_t& path)
{
    // A null context gives the same empty text as a path that selects nothing, so callers cannot
    // tell the two apart.
    if (!context)
        return _bstr_t(L"");
    IXMLDOMNodePtr node = context->selectSingleNode(path);
    return node ? node->Gettext() : _bstr_t(L"");
}

_bstr_t CJobDocuments::CommunicationErrorText(int kind)
{
    // Guards the array index: kind 7 reads entry 6, "timeout", while 0 and 12 give the empty text.
    if (kind < 1 || kind > 11)
        return _bstr_t(L"");
    return _bstr_t(kErrorKinds[kind - 1]);
}

_bstr_t CJobDocuments::BuildCommunicationError(int kind, const _bstr_t& tag, const _bstr_t& errorCode, const _bstr_t& descriptor,
                                               const _bstr_t& rootNamespace)
{
    IXMLDOMDocument2Ptr document = NewDocument();
    // The namespace is given at creation because a DOM element's namespace cannot be changed
    // afterwards by setting an xmlns attribute.
    IXMLDOMElementPtr root = document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"FDT", rootNamespace);
    root->setAttribute(L"xmlns:fdt", _variant_t(kDataTypesNamespace));
    IXMLDOMElementPtr error =
        document->createNode(_variant_t(static_cast<LONG>(NODE_ELEMENT)), L"fdt:CommunicationError", kDataTypesNamespace);
    error->setAttribute(L"communicationError", _variant_t(CommunicationErrorText(kind)));
    // The tag attribute is written even when empty, unlike errorCode and descriptor. A null
    // _bstr_t also has length 0 and is replaced by real empty text.
    error->setAttribute(L"tag", _variant_t(tag.length() ? tag : _bstr_t(L"")));
    if (errorCode.length() != 0)
        error->setAttribute(L"errorCode", _variant_t(errorCode));
    if (descriptor.length() != 0)
        error->setAttribute(L"descriptor", _variant_t(descriptor));
    root->appendChild(error);
    document->appendChild(root);
    return document->Getxml();
}

_bstr_t CJobDocuments::BuildConnectResponse(DWORD major, DWORD minor, DWORD release, DWORD build)
{
    // Binds the dtmInfo prefix for the query below, which finds the version element by its
    // qualified name.
    IXMLDOMDocument2Ptr document =
        Load(kConnectResponseTemplate, L"xmlns:dtmInfo='x-schema:DTMInformationSchema.xml'", L"CJobDocuments::BuildConnectResponse");
    IXMLDOMElementPtr version = document->selectSingleNode(L"//dtmInfo:FDTVersion");
    version->setAttribute(L"major", _variant_t(CConversions::from_ulong(major)));
    version->setAttribute(L"minor", _variant_t(CConversions::from_ulong(minor)));
    version->setAttribute(L"release", _variant_t(CConversions::from_ulong(release)));
    version->setAttribute(L"build", _variant_t(CConversions::from_ulong(build)));
    return document->Getxml();
}

_bstr_t CJobDocuments::EmptyTopologyScan()
{
    return _bstr_t(L"<?xml version='1.0' ?><TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml'/>");
}

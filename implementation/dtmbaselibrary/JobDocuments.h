// The XML of the job handling: loading the documents the jobs read, the
// FDT communication error document, the connect response that carries the
// parent's FDT version, and the empty topology scan.
#pragma once

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

class CJobDocuments {
public:
    // Namespaces of the documents the jobs build and read.
    static constexpr const wchar_t* kDataTypesNamespace = L"x-schema:FDTDataTypesSchema.xml";
    static constexpr const wchar_t* kDtmCommunicationErrorNamespace = L"x-schema:DTMCommunicationErrorSchema";

    // Loads the text without schema validation (no schema cache is in
    // place for the job handling); selectionNamespaces is the DOM's
    // "xmlns:p='uri' ..." text, empty for none. A text that is not
    // well-formed XML: CBaseException 526 with the location given.
    static IXMLDOMDocument2Ptr Load(const _bstr_t& text, const _bstr_t& selectionNamespaces, const wchar_t* location);
    // The text of the first node the path selects; empty when none.
    static _bstr_t SelectText(IXMLDOMNode* context, const _bstr_t& path);

    // "abort" (1) .. "sequenceTimeExpired" (11); the empty text for any
    // other number.
    static _bstr_t CommunicationErrorText(int kind);
    // <FDT xmlns=ns xmlns:fdt=...><fdt:CommunicationError communicationError
    // tag [errorCode] [descriptor]/></FDT>: the root in ns when ns is not
    // empty; errorCode and descriptor only when not empty.
    static _bstr_t BuildCommunicationError(int kind, const _bstr_t& tag, const _bstr_t& errorCode, const _bstr_t& descriptor,
                                           const _bstr_t& rootNamespace);
    // The document that tells a requester the parent's FDT version.
    static _bstr_t BuildConnectResponse(DWORD major, DWORD minor, DWORD release, DWORD build);
    static _bstr_t EmptyTopologyScan();
};

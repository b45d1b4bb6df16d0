/*
 * Writes the error document from the root inwards, with the fdt prefix declared on the root ahead
 * of the element that uses it.
 */
#include "CommunicationErrorXml.h"

#include "FdtEnumTexts.h"
#include "XmlBuilder.h"

_bstr_t BuildCommunicationErrorXml(int errorKind, const _bstr_t& tag, const _bstr_t& errorCode, const _bstr_t& descriptor,
                                   const _bstr_t& rootNamespace)
{
    const _bstr_t dataTypes(L"x-schema:FDTDataTypesSchema.xml");
    CXmlBuilder builder;
    if (rootNamespace.length())
        builder.StartElementNS(L"FDT", rootNamespace);
    else
        builder.StartElement(L"FDT");
    builder.AddAttribute(L"xmlns:fdt", _variant_t(dataTypes));
    builder.StartElementNS(L"fdt:CommunicationError", dataTypes);
    builder.AddAttribute(L"communicationError", _variant_t(CommunicationErrorToString(errorKind)));
    // The tag attribute is written even when empty, unlike errorCode and descriptor below.
    builder.AddAttribute(L"tag", _variant_t(tag.length() ? tag : _bstr_t(L"")));
    if (errorCode.length())
        builder.AddAttribute(L"errorCode", _variant_t(errorCode));
    if (descriptor.length())
        builder.AddAttribute(L"descriptor", _variant_t(descriptor));
    // Closes the inner error element; the second call closes the root.
    builder.EndElement();
    builder.EndElement();
    return builder.GetXml();
}

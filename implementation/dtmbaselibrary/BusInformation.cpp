/*
 * Joins the bus models to persistence: reading goes to the model's Parse, writing to its BuildXML,
 * and the modified flag follows successful reads. A node for another document is made by parsing
 * the model's own text again. Two helpers serve models with access texts, one binding the prefixes
 * for reading, one writing the element.
 */
#include "BusInformation.h"

#include "BaseException.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"
#include "XmlBuilder.h"

namespace {

// Used for reading and for writing; both sides must name the same namespace or a model would not
// find its own element again.
const wchar_t* const kParameterNamespace = L"x-schema:DTMParameterSchema.xml";
const wchar_t* const kDataTypesNamespace = L"x-schema:FDTDataTypesSchema.xml";

} // namespace

void CBusInformation::ReadFromXML(const _bstr_t& text)
{
    try {
        Parse(text);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
    m_modified = false;
}

// The modified flag stays set; the caller clears it with ResetDirty once the text is stored.
_bstr_t CBusInformation::WriteToXML() { return BuildXML(); }

IXMLDOMNodePtr CBusInformation::CloneBuiltNode(const _bstr_t& location)
{
    try {
        // Parsed without schema validation and with no prefixes bound, so the query below uses the
        // bare element name.
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(BuildXML(), false, CNullNamespaceManager::Instance());
        IXMLDOMNodePtr element = document->selectSingleNode(L"//BusInformation");
        if (!element)
            throw CBaseException(location, 558, L"//BusInformation");
        return element->cloneNode(VARIANT_TRUE);
    } catch (...) {
        throw ConvertCaughtException(location);
    }
}

IXMLDOMDocument2Ptr CBusInformation::LoadWithAccessPrefixes(const _bstr_t& text)
{
    CNamespaceManager namespaces;
    namespaces.AddNamespace(L"dtmPara", kParameterNamespace);
    namespaces.AddNamespace(L"fdt", kDataTypesNamespace);
    return CXMLLoader::GetInstance()->LoadFromString(text, false, namespaces);
}

_bstr_t CBusInformation::BuildElementWithAccess(const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, _bstr_t>> attributes,
                                                const _bstr_t& readAccess, const _bstr_t& writeAccess)
{
    CXmlBuilder builder;
    builder.StartElementNS(L"BusInformation", kParameterNamespace);
    // The prefix is declared on the outer element, and just when at least one access text will use
    // it.
    if (readAccess.length() || writeAccess.length())
        builder.AddAttribute(L"xmlns:fdt", _variant_t(kDataTypesNamespace));
    builder.StartElementNS(name, kParameterNamespace);
    // An unset text becomes an empty one, so the attribute is still written.
    for (const auto& [attribute, value] : attributes)
        builder.AddAttribute(attribute, _variant_t(value.length() ? value : _bstr_t(L"")));
    if (readAccess.length())
        builder.AddAttribute(L"fdt:readAccess", _variant_t(readAccess));
    if (writeAccess.length())
        builder.AddAttribute(L"fdt:writeAccess", _variant_t(writeAccess));
    builder.EndElement();
    builder.EndElement();
    return builder.GetXml();
}

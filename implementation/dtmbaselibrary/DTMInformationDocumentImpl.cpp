/*
 * Builds and reads the XML in which a DTM describes itself, held in one MSXML document. A template
 * load comes first, because the setters write into elements the template brings and GetXML throws
 * while there is no document. Each load ends by translating the key attributes, so values set
 * afterwards are not translated by it. Versions become attributes, while schema folders and device
 * types become child elements. The status pointer decides whether release and build take part, and
 * GetDeviceType hands it on to the device type it binds, so it has to be set before either.
 */
#include "DTMInformationDocumentImpl.h"

#include "BaseException.h"
#include "Conversions.h"
#include "DeviceType.h"
#include "FdtCommonNamespaceManager.h"
#include "IDTMStatus.h"
#include "Translator.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include <list>

namespace {

const WORD kNotInitialized = 528;

const wchar_t kFdtVersion[] = L"//DtmInfo/FDTVersion";
const wchar_t kVersionInformation[] = L"//DtmInfo/fdt:VersionInformation";
const wchar_t kDeviceTypes[] = L"//DtmDeviceTypes";
const wchar_t kAnyDeviceType[] = L"//fdt:DtmDeviceType";


bool SameText(const _bstr_t& a, const _bstr_t& b) { return a.str() == b.str(); }

} // namespace

CDTMInformationDocumentImpl::CDTMInformationDocumentImpl() : m_status(nullptr) {}

CDTMInformationDocumentImpl::~CDTMInformationDocumentImpl() { m_document = nullptr; }

// Without a status object the frame is treated like an FDT 1.2 one. For 1, 2, 1, 0 the document
// then receives only major 1 and minor 2, and GetFdtVersion answers 1, 2, 0, 0.
void CDTMInformationDocumentImpl::SetFdtVersion(ULONG major, ULONG minor, ULONG release, ULONG build)
{
    try {
        CXMLUtilities::SetAttributeValue(m_document, kFdtVersion, L"major", CConversions::from_ulong(major));
        CXMLUtilities::SetAttributeValue(m_document, kFdtVersion, L"minor", CConversions::from_ulong(minor));
        // An FDT 1.2 frame's schema knows only major and minor.
        if (m_status && m_status->GetFdtVersion() >= FDT_VERSION_1_2_1) {
            CXMLUtilities::SetAttributeValue(m_document, kFdtVersion, L"release", CConversions::from_ulong(release));
            CXMLUtilities::SetAttributeValue(m_document, kFdtVersion, L"build", CConversions::from_ulong(build));
        }
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMInformationDocumentImpl::GetFdtVersion(ULONG& major, ULONG& minor, ULONG& release, ULONG& build)
{
    try {
        major = CConversions::to_ulong(CXMLUtilities::GetAttributeValue(m_document, kFdtVersion, L"major", false), 10);
        minor = CConversions::to_ulong(CXMLUtilities::GetAttributeValue(m_document, kFdtVersion, L"minor", false), 10);
        // Must stay the same test as in SetFdtVersion, otherwise a read would look for attributes
        // the write left out.
        if (m_status && m_status->GetFdtVersion() >= FDT_VERSION_1_2_1) {
            release = CConversions::to_ulong(CXMLUtilities::GetAttributeValue(m_document, kFdtVersion, L"release", false), 10);
            build = CConversions::to_ulong(CXMLUtilities::GetAttributeValue(m_document, kFdtVersion, L"build", false), 10);
        } else {
            // The outputs are the caller's variables, so they are set on this branch too and never
            // keep an old value.
            release = 0;
            build = 0;
        }
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMInformationDocumentImpl::SetVersionInformation(const _bstr_t& name, const _bstr_t& vendor, const _bstr_t& version, const _bstr_t& date)
{
    try {
        CXMLUtilities::SetAttributeValue(m_document, kVersionInformation, L"name", name);
        CXMLUtilities::SetAttributeValue(m_document, kVersionInformation, L"vendor", vendor);
        CXMLUtilities::SetAttributeValue(m_document, kVersionInformation, L"version", version);
        CXMLUtilities::SetAttributeValue(m_document, kVersionInformation, L"date", date);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMInformationDocumentImpl::AddSchemaPath(const _bstr_t& protocolId, const _bstr_t& folder)
{
    try {
        IXMLDOMNodePtr paths = m_document->selectSingleNode(L"//DtmSchemaPaths");
        // The new elements take the root's namespace. Created without it, an unprefixed element
        // would be in no namespace and would not be the schema's DtmSchemaPaths or DtmSchemaPath.
        const _bstr_t uri = m_document->GetdocumentElement()->GetnamespaceURI();
        if (!paths) {
            IXMLDOMNodePtr info = m_document->selectSingleNode(L"//DtmInfo");
            IXMLDOMNodePtr created = m_document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), L"DtmSchemaPaths", uri);
            // The list names the siblings that have to stay in front of DtmSchemaPaths.
            CXMLUtilities::InsertChildInOrder(info, created, std::list<_bstr_t>{L"FDTVersion", L"fdt:VersionInformation"});
            // Selecting again proves that the element really arrived in the document. If it did
            // not, 526 is raised here rather than a failure further down on an empty node.
            paths = m_document->selectSingleNode(L"//DtmSchemaPaths");
            if (!paths)
                throw CBaseException(ZEL_LOCATION(), 526, L"");
        }
        IXMLDOMNodePtr path = m_document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), L"DtmSchemaPath", uri);
        CXMLUtilities::SetAttributeValue(path, L"", L"fdt:busCategory", protocolId);
        CXMLUtilities::SetAttributeValue(path, L"", L"fdt:path", folder);
        // The last argument puts the new entry in front: after adding folders A and then B, the
        // document lists B, A.
        CXMLUtilities::AppendChild(paths, path, false, true);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMInformationDocumentImpl::AddDeviceType(CDeviceType* deviceType)
{
    if (!deviceType)
        return;
    try {
        // The device type goes into the DtmDeviceTypes container, the same place GetDeviceType
        // reads from.
        IXMLDOMNodePtr types = m_document->selectSingleNode(kDeviceTypes);
        CXMLUtilities::AppendChild(types, deviceType->GetNode(), false, false);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

_bstr_t CDTMInformationDocumentImpl::GetXML()
{
    if (!m_document)
        throw CBaseException(ZEL_LOCATION(), kNotInitialized, L"");
    return m_document->Getxml();
}

void CDTMInformationDocumentImpl::LoadTemplate(const _bstr_t& text)
{
    try {
        // The old document is dropped before loading, so when the loader throws, nobody goes on
        // working with the previous template.
        m_document = nullptr;
        m_document = CXMLLoader::GetInstance()->LoadFromString(text, false, CFdtCommonNamespaceManager::Instance());
        Translate();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CDTMInformationDocumentImpl::LoadTemplateFromFile(const _bstr_t& path)
{
    try {
        m_document = nullptr;
        m_document = CXMLLoader::GetInstance()->LoadFromFile(path, false, CFdtCommonNamespaceManager::Instance());
        Translate();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Has no handler of its own; both loads call it inside their try block, which adds the location.
void CDTMInformationDocumentImpl::Translate()
{
    CTranslator translator;
    translator.TranslateAttributeValues(m_document);
}

IXMLDOMDocument2Ptr CDTMInformationDocumentImpl::GetDocument() { return m_document; }

LONG CDTMInformationDocumentImpl::GetDeviceTypeCount()
{
    try {
        return m_document->selectNodes(kAnyDeviceType)->Getlength();
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

bool CDTMInformationDocumentImpl::GetDeviceType(LONG index, CDeviceType& deviceType)
{
    try {
        // GetDeviceTypeCount converts its own failures, so one raised there passes through two
        // handlers and collects both locations.
        if (index >= GetDeviceTypeCount())
            return false;
        IXMLDOMNodePtr element =
            m_document->selectSingleNode(_bstr_t(L"//DtmDeviceTypes/fdt:DtmDeviceType[") + CConversions::from_long(index) + L"]");
        if (!element)
            return false;
        // The object is given this document and the element itself, not a text copy, which is why
        // later changes through it show up in GetXML.
        deviceType.Attach(m_document, element, m_status);
        return true;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

// Both values must match in the same entry. With entries (id 1, name A) and (id 2, name B), a
// search for id 1 with name B finds nothing.
bool CDTMInformationDocumentImpl::ContainsDeviceType(CDeviceType& deviceType)
{
    const _bstr_t id = deviceType.GetDtmDevTypeID();
    const _bstr_t name = deviceType.GetVerInfo_Name();
    // The count is taken once, which is sufficient because the loop only reads.
    const LONG count = GetDeviceTypeCount();
    for (LONG index = 0; index < count; ++index) {
        CDeviceType candidate;
        // An entry that cannot be bound is passed over and does not end the search.
        if (!GetDeviceType(index, candidate))
            continue;
        if (SameText(candidate.GetDtmDevTypeID(), id) && SameText(candidate.GetVerInfo_Name(), name))
            return true;
    }
    return false;
}

/*
 * Turns XML text and files into MSXML documents and keeps the schema cache they are validated
 * against. Both load methods take a fresh document from CreateDOMDocument, parse, and then either
 * apply the caller's namespace manager or build a report and raise 526; IsValid and Validate wrap
 * LoadFromString and throw the document away. CreateSchemaCache and LoadSchemas both go through
 * EnsureSchemaCache and AddSchema, and they have to run before a load that is meant to validate.
 * The error text is shared by all callers under m_lock, which is taken again by nested calls on
 * the same thread and so must be re-entrant.
 */
#include "XMLLoaderImpl.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "FileUtilities.h"
#include "Logger.h"

#include "platform/base/files.h"

#include <cwchar>

namespace {

const WORD kInvalidXmlFormat = 526;
const WORD kComObjectFailed = 534;


// Ignores case: "A.XML" has the tail ".xml" and passes, while a name shorter than four characters
// is turned down before substr could go out of range.
bool EndsWithXml(const std::wstring& name)
{
    if (name.size() < 4)
        return false;
    std::wstring tail = name.substr(name.size() - 4);
    for (wchar_t& c : tail)
        c = static_cast<wchar_t>(std::towlower(c));
    return tail == L".xml";
}

// Schema files of the folder in the order the directory lists them; a
// subfolder is entered where it is met.
void ListSchemaFiles(const std::wstring& folder, bool recurse, std::list<_bstr_t>& paths)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(CombinePath(folder.c_str(), L"*").str().c_str(), &data);
    // A folder that cannot be listed adds no paths and raises nothing.
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        // Skips "." and "..", without which the recursion would never end, and with them every
        // other name that starts with a dot.
        if (name.empty() || name[0] == L'.')
            continue;
        std::wstring path = CombinePath(folder.c_str(), name.c_str()).str();
        // Tested before the extension, so a folder named like an .xml file is not taken for a
        // schema.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (recurse)
                ListSchemaFiles(path, recurse, paths);
        } else if (EndsWithXml(name)) {
            paths.emplace_back(path);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// The file name of a path: after its last separator.
_bstr_t FileNameOf(const std::wstring& path)
{
    std::size_t cut = path.find_last_of(L"\\/");
    return _bstr_t(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

// Creates the object through IUnknown, brings it into the running state with OleRun and only then
// asks for the wanted interface. Failure to create or run it gives an empty pointer, which callers
// must test.
template <class Itf>
_com_ptr_t<Itf> CreateRunning(REFCLSID classId)
{
    IUnknown* unknown = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_ALL, __uuidof(IUnknown), reinterpret_cast<void**>(&unknown))) || !unknown)
        return _com_ptr_t<Itf>();
    _com_ptr_t<Itf> result;
    if (SUCCEEDED(OleRun(unknown)))
        result = _com_ptr_t<Itf>(unknown);
    // Gives back the reference from CoCreateInstance; the result holds its own.
    unknown->Release();
    return result;
}

_bstr_t ValidationFailure(const _bstr_t& location, const CBaseException& e)
{
    return _bstr_t(L"XML validation at -->") + location + L"<-- failed!\n" + e.GetMessage();
}

} // namespace

CXMLLoader::~CXMLLoader() = default;

CXMLLoaderImpl::CXMLLoaderImpl() : m_lastErrorText(L""), m_resolveExternals(false) {}

CXMLLoaderImpl::~CXMLLoaderImpl()
{
    // An exception leaving a destructor would end the process.
    try {
        ReleaseSchemaCache();
    } catch (...) {
    }
}

// Sets up the document before anything is parsed, since these options govern the parse itself.
// Raises 534 when the object cannot be created.
IXMLDOMDocument2Ptr CXMLLoaderImpl::CreateDOMDocument(bool validate)
{
    IXMLDOMDocument2Ptr document = CreateRunning<IXMLDOMDocument2>(CLSID_DOMDocument30);
    if (!document)
        throw CBaseException(ZEL_LOCATION(), kComObjectFailed, L"CLSID_DOMDocument30");
    // With synchronous loading, the result of load and the parse error are final when the call
    // returns.
    document->Putasync(VARIANT_FALSE);
    // External resources are never resolved, whatever the flag says: a
    // document must not make us read other files or the network.
    document->PutresolveExternals(VARIANT_FALSE);
    // validateOnParse is on by default in MSXML, so this branch only attaches the schemas while
    // the other two switch it off.
    if (validate && m_schemaCache) {
        document->PutRefschemas(_variant_t(static_cast<IDispatch*>(m_schemaCache.GetInterfacePtr())));
    } else if (validate) {
        CLogger::GetInstance()->Log(2, L"", ZEL_LOCATION(),
                                    L"XML validation not possible. Schema cache is not available yet!", L"");
        document->PutvalidateOnParse(VARIANT_FALSE);
    } else {
        document->PutvalidateOnParse(VARIANT_FALSE);
    }
    return document;
}

// Must run right after the failed parse, on the same document. Both texts are emptied first, so a
// document without a parse error leaves them empty.
void CXMLLoaderImpl::BuildParseErrorReport(IXMLDOMDocument2* document)
{
    CAutoLock lock(m_lock);
    m_lastErrorText = L"";
    m_lastReason = L"";
    IXMLDOMParseErrorPtr error = document->GetparseError();
    if (!error || error->GeterrorCode() == 0)
        return;
    wchar_t number[32];
    std::wstring report = L"Error #: ";
    // The code is printed as unsigned hexadecimal without a prefix: -2147467259 comes out as
    // 80004005. Line and positions below are decimal.
    std::swprintf(number, 32, L"%x", static_cast<unsigned>(error->GeterrorCode()));
    report += number;
    std::swprintf(number, 32, L"%d", static_cast<int>(error->Getline()));
    report += L"\n Line #: ";
    report += number;
    std::swprintf(number, 32, L"%d", static_cast<int>(error->Getlinepos()));
    report += L"\n LinePos #: ";
    report += number;
    std::swprintf(number, 32, L"%d", static_cast<int>(error->Getfilepos()));
    report += L"\n Position in File #: ";
    report += number;
    const std::wstring reason = error->Getreason().str();
    if (!reason.empty())
        report += L"\n Reason in File #: " + reason;
    m_lastReason = reason.c_str();
    const std::wstring source = error->GetsrcText().str();
    if (!source.empty())
        report += L"\n Source Text #: " + source;
    const std::wstring url = error->Geturl().str();
    if (!url.empty())
        report += L"\n Document URL #: " + url;
    m_lastErrorText = report;
}

// The lock is held from the parse to the throw, so the exception carries the report of this parse
// and not one from another thread. A successful load leaves an earlier report in place.
IXMLDOMDocument2Ptr CXMLLoaderImpl::LoadFromString(const _bstr_t& xml, bool validate, INamespaceManager& manager)
{
    CAutoLock lock(m_lock);
    IXMLDOMDocument2Ptr document = CreateDOMDocument(validate);
    if (document->loadXML(xml) != VARIANT_TRUE) {
        BuildParseErrorReport(document);
        throw CBaseException(ZEL_LOCATION(), kInvalidXmlFormat, m_lastErrorText);
    }
    // Comes after the parse has succeeded, so a document that failed never reaches the manager.
    manager.Apply(document);
    return document;
}

IXMLDOMDocument2Ptr CXMLLoaderImpl::LoadFromFile(const _bstr_t& path, bool validate, INamespaceManager& manager)
{
    CAutoLock lock(m_lock);
    IXMLDOMDocument2Ptr document = CreateDOMDocument(validate);
    if (document->load(_variant_t(path)) != VARIANT_TRUE) {
        BuildParseErrorReport(document);
        throw CBaseException(ZEL_LOCATION(), kInvalidXmlFormat, m_lastErrorText);
    }
    manager.Apply(document);
    return document;
}

// Any failure counts as invalid, also a document object that could not be created. The null
// namespace manager is enough because nobody selects from the discarded document.
bool CXMLLoaderImpl::IsValid(const _bstr_t& location, const _bstr_t& xml, bool validate)
{
    CAutoLock lock(m_lock);
    try {
        LoadFromString(xml, validate, CNullNamespaceManager::Instance());
        return true;
    } catch (...) {
        // Has to be called inside the handler, as it works on the exception being handled.
        CBaseException e = ConvertCaughtException(L"");
        CLogger::GetInstance()->Log(2, L"", ZEL_LOCATION(), e.GetDescription(),
                                    ValidationFailure(location, e));
        return false;
    }
}

// Each cause leaves as 526, even the 534 of CreateDOMDocument; the original message follows the
// caller's location in the new one.
void CXMLLoaderImpl::Validate(const _bstr_t& location, const _bstr_t& xml, bool validate)
{
    CAutoLock lock(m_lock);
    CBaseException failure;
    try {
        LoadFromString(xml, validate, CNullNamespaceManager::Instance());
        return;
    } catch (...) {
        failure = ConvertCaughtException(L"");
    }
    throw CBaseException(ZEL_LOCATION(), kInvalidXmlFormat, ValidationFailure(location, failure));
}

_bstr_t CXMLLoaderImpl::GetLastErrorText()
{
    CAutoLock lock(m_lock);
    // Builds a new string while the lock is held, so a later parse cannot change what the caller
    // got.
    return _bstr_t(m_lastErrorText.str());
}

void CXMLLoaderImpl::ClearLastErrorText()
{
    CAutoLock lock(m_lock);
    m_lastErrorText = L"";
}

// Drops only the loader's reference; whoever got the cache from GetSchemaCache keeps it alive.
// Validating loads find no cache until one is set or built again.
void CXMLLoaderImpl::ReleaseSchemaCache()
{
    ClearLastErrorText();
    m_schemaCache = nullptr;
}

IXMLDOMSchemaCollectionPtr CXMLLoaderImpl::GetSchemaCache() { return m_schemaCache; }

void CXMLLoaderImpl::SetSchemaCache(IXMLDOMSchemaCollection* cache) { m_schemaCache = cache; }

// An existing cache is reused, so schemas of several calls add up in one collection.
bool CXMLLoaderImpl::EnsureSchemaCache()
{
    if (!m_schemaCache)
        m_schemaCache = CreateRunning<IXMLDOMSchemaCollection>(CLSID_XMLSchemaCache30);
    return m_schemaCache != nullptr;
}

// Registers one file under its bare name: "sub\A.xml" becomes "x-schema:A.xml", whatever its
// folder. EnsureSchemaCache must have succeeded before. A file that cannot be added is logged with
// its path and costs only itself.
bool CXMLLoaderImpl::AddSchema(const _bstr_t& folder, const _bstr_t& path)
{
    const _bstr_t uri = _bstr_t(L"x-schema:") + FileNameOf(path.str());
    try {
        if (m_schemaCache->get(uri))
            return false;
        m_schemaCache->add(uri, _variant_t(path));
        return true;
    } catch (...) {
        CBaseException e = ConvertCaughtException(ZEL_LOCATION());
        CLogger* logger = CLogger::GetInstance();
        logger->Log(1, L"", e.GetLocation(), e.GetDescription(), e.GetMessage());
        logger->WriteRaw(path);
        return false;
    }
}

bool CXMLLoaderImpl::CreateSchemaCache(const _bstr_t& folder, const std::list<_bstr_t>& names)
{
    ClearLastErrorText();
    if (!EnsureSchemaCache())
        return false;
    bool added = false;
    // AddSchema stands left of the || so that it runs for each name; the other way round, the
    // first success would skip the rest. Names that are all registered already give false.
    for (const _bstr_t& name : names)
        added = AddSchema(folder, CombinePath(folder, name)) || added;
    return added;
}

bool CXMLLoaderImpl::LoadSchemas(const _bstr_t& folder, bool recurse)
{
    ClearLastErrorText();
    std::list<_bstr_t> paths;
    ListSchemaFiles(folder.str(), recurse, paths);
    // The cache is created even when no file was found, so later validating loads attach an empty
    // one instead of logging the warning.
    if (!EnsureSchemaCache())
        return false;
    bool added = false;
    for (const _bstr_t& path : paths)
        added = AddSchema(folder, path) || added;
    return added;
}

void CXMLLoaderImpl::CheckNamespace(IXMLDOMDocument2* document, const _bstr_t& uri)
{
    if (!document)
        _com_issue_error(E_POINTER);
    IXMLDOMSchemaCollectionPtr namespaces = document->Getnamespaces();
    const LONG count = namespaces ? namespaces->Getlength() : 0;
    // A document without any namespace falls through the loop and raises as well.
    for (LONG i = 0; i < count; ++i)
        if (namespaces->GetnamespaceURI(i) == uri)
            return;
    throw CBaseException(ZEL_LOCATION(), kInvalidXmlFormat, uri);
}

void CXMLLoaderImpl::SetResolveExternals(bool resolve) { m_resolveExternals = resolve; }

_bstr_t CXMLLoaderImpl::GetLastReason()
{
    CAutoLock lock(m_lock);
    return m_lastReason;
}

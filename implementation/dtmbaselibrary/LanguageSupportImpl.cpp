/*
 * Fills and reads the key-to-text map m_texts. The XML loads parse with a loader of their own and
 * pass the document to ReadList; the binary load reads the whole file into memory and passes it to
 * ReadBinary; both store through AddText. Each load holds m_lock throughout and notes path and
 * language only after Clear, which empties both.
 */
#include "LanguageSupportImpl.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "FileUtilities.h"
#include "TextEncoding.h"
#include "XMLLoaderImpl.h"

#include "platform/base/files.h"

#include <cstring>
#include <vector>

namespace {

const WORD kOutOfMemory = 515;
const WORD kMissingResource = 519;
const WORD kLanguageNotSupported = 520;


// Put together byte by byte, so p needs no alignment; the bytes 01 02 00 00 give 1 + 2 * 256 =
// 513.
DWORD ReadUInt32(const unsigned char* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// The UTF-16 units at p, cut at the first zero among them.
_bstr_t ReadUtf16(const unsigned char* p, std::size_t units)
{
    std::u16string text = TextEncoding::Utf16FromBytes(p, units);
    std::size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos)
        text.resize(zero);
    return _bstr_t(TextEncoding::FromUtf16(text.data(), text.size()));
}

} // namespace

CLanguageSupportImpl::CLanguageSupportImpl() : m_loadedFile(L""), m_languageCode(L""), m_missingTextPrefix(L"##") {}

CLanguageSupportImpl::~CLanguageSupportImpl() = default;

bool CLanguageSupportImpl::HasText(const _bstr_t& key)
{
    CAutoLock lock(m_lock);
    return m_texts.count(key.str()) != 0;
}

_bstr_t CLanguageSupportImpl::GetText(const _bstr_t& key)
{
    CAutoLock lock(m_lock);
    auto it = m_texts.find(key.str());
    if (it != m_texts.end())
        return it->second;
    return m_missingTextPrefix + key;
}

_bstr_t CLanguageSupportImpl::GetErrorTextKey(WORD code) { return _bstr_t(L"ERROR_TEXT_" + std::to_wstring(code)); }

_bstr_t CLanguageSupportImpl::GetLanguageCode() { return _bstr_t(m_languageCode.str()); }

void CLanguageSupportImpl::Clear()
{
    m_texts.clear();
    // Without this, loading the same file again could be skipped as already done and the table
    // would stay empty.
    m_loadedFile = L"";
    m_languageCode = L"";
    ++m_generation;
}

void CLanguageSupportImpl::SetMissingTextPrefix(const _bstr_t& prefix)
{
    m_missingTextPrefix = prefix;
    ++m_generation;
}

void CLanguageSupportImpl::AddText(const _bstr_t& key, const _bstr_t& text)
{
    m_texts[key.str()] = text;
    ++m_generation;
}

void CLanguageSupportImpl::ReadList(IXMLDOMDocument2* document, const _bstr_t& languageId, bool append, const _bstr_t& location)
{
    // Maps the language number to the list's code, for example 1033 to en-US, which selects the
    // locale elements below. An unknown language throws before Clear, so the old table survives.
    IXMLDOMNodePtr code = document->selectSingleNode(_bstr_t(L"//languages/language[@lcid='") + languageId + L"']/@code");
    if (!code)
        throw CBaseException(location, kLanguageNotSupported, languageId);
    if (!append)
        Clear();
    IXMLDOMNodeListPtr locales = document->selectNodes(_bstr_t(L"//locale[@code='") + code->Gettext() + L"']");
    // The key is the parent's attribute; read directly, as a query per
    // text made every DTM start parse thousands of small queries.
    for (IXMLDOMNodePtr locale = locales->nextNode(); locale; locale = locales->nextNode()) {
        IXMLDOMElementPtr text = locale->GetparentNode();
        if (!text)
            continue;
        _variant_t key = text->getAttribute(L"key");
        // A parent without a key attribute yields no string and is skipped. When a key occurs
        // twice, the later text replaces the earlier one.
        if (key.vt == VT_BSTR)
            AddText(_bstr_t(key), locale->Gettext());
    }
}

void CLanguageSupportImpl::SetLanguageFromFile(const _bstr_t& path, const _bstr_t& languageId, bool append)
{
    CAutoLock lock(m_lock);
    try {
        // The same path with another language is read again; append plays no part in the test.
        if (path == m_loadedFile && languageId == m_languageCode)
            return;
        // A loader of our own; like every loader it never resolves external
        // resources, so a language file cannot pull in other files.
        CXMLLoaderImpl loader;
        IXMLDOMDocument2Ptr document;
        try {
            document = loader.LoadFromFile(path, false, CNullNamespaceManager::Instance());
        } catch (...) {
        }
        // The file and why: what stands there, or what its text breaks.
        if (!document) {
            std::wstring why;
            if (WholeFileRefusal(path, why) == ERROR_SUCCESS)
                why = loader.GetLastReason().str();
            throw CBaseException(ZEL_LOCATION(), kMissingResource, path + L": " + _bstr_t(why.c_str()));
        }
        ReadList(document, languageId, append, ZEL_LOCATION());
        m_loadedFile = path;
        // This is the number passed in, such as 1033, not the list's code.
        m_languageCode = languageId;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CLanguageSupportImpl::SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool append)
{
    CAutoLock lock(m_lock);
    try {
        CXMLLoaderImpl loader;
        IXMLDOMDocument2Ptr document;
        try {
            document = loader.LoadFromString(xml, false, CNullNamespaceManager::Instance());
        } catch (...) {
        }
        if (!document)
            _com_issue_error(E_POINTER);
        ReadList(document, languageId, append, ZEL_LOCATION());
        // The table no longer stands for a file, so a later SetLanguageFromFile with the earlier
        // path reads that file again.
        m_loadedFile = L"";
        m_languageCode = languageId;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CLanguageSupportImpl::SetLanguageFromBinaryFile(const _bstr_t& path, bool append)
{
    CAutoLock lock(m_lock);
    try {
        // The path alone decides, as the language number comes from the file itself.
        if (path == m_loadedFile)
            return;
        HANDLE file = CreateFileW(path.str().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw CBaseException(ZEL_LOCATION(), static_cast<WORD>(GetLastError() & 0xFFFF), L"");
        DWORD high = 0;
        const DWORD size = ::GetFileSize(file, &high);
        // A nonzero high part means 4 GiB or more, which the 32-bit count of ReadFile cannot
        // cover.
        if (high != 0) {
            CloseHandle(file);
            throw CBaseException(ZEL_LOCATION(), kOutOfMemory, L"");
        }
        std::vector<unsigned char> data(size);
        DWORD read = 0;
        const bool ok = size == 0 || (ReadFile(file, data.data(), size, &read, nullptr) && read == size);
        // Fetched before CloseHandle, which may change it. A short read can succeed with no error
        // set, hence ERROR_READ_FAULT as the fallback below.
        const DWORD error = GetLastError();
        CloseHandle(file);
        // A failed read changes nothing and is not remembered: the next
        // attempt reads the file again.
        if (!ok)
            throw CBaseException(ZEL_LOCATION(),
                                 static_cast<WORD>((error ? error : ERROR_READ_FAULT) & 0xFFFF), L"");
        if (!append)
            Clear();
        ReadBinary(data.data(), data.size());
        m_loadedFile = path;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

void CLanguageSupportImpl::ReadBinary(const unsigned char* data, std::size_t size)
{
    if (size <= 4)
        return;
    m_languageCode = std::to_wstring(ReadUInt32(data));
    // 64 bits wide, so 2 * keyUnits cannot wrap for a length up to 0xFFFFFFFF. Example: key AB
    // with text Hi makes a 24-byte file: key length at 4, key at 8, zero unit at 12, text length
    // at 14, text at 18, zero unit at 22; offset ends at 24 and the loop stops.
    unsigned long long offset = 4;
    while (offset < size) {
        if (offset + 4 >= size)
            break;
        const unsigned long long keyUnits = ReadUInt32(data + offset);
        offset += 4;
        // Demands at least one byte behind the key, so a length that is too large ends the load
        // before anything past the data is read.
        if (offset + 2 * keyUnits >= size)
            break;
        const _bstr_t key = ReadUtf16(data + offset, static_cast<std::size_t>(keyUnits));
        offset += 2 * keyUnits + 2;
        if (offset + 4 >= size)
            break;
        const unsigned long long textUnits = ReadUInt32(data + offset);
        offset += 4;
        if (offset + 2 * textUnits >= size)
            break;
        const _bstr_t text = ReadUtf16(data + offset, static_cast<std::size_t>(textUnits));
        offset += 2 * textUnits + 2;
        // Reached only when key and text both lie inside the data: a truncated record adds
        // nothing, while the records before it stay.
        AddText(key, text);
    }
}

/*
 * Loads a file's version record into memory and answers name and version queries from that copy.
 * Opening by class id or by module only finds a path; both end in OpenFile, which fills the
 * buffer, builds the query prefix from the record's first translation and sets the opened flag.
 * The getters go through QueryString, which depends on all three, and the two version getters then
 * turn commas into dots.
 */
#include "FileVersionReaderImpl.h"

#include "platform/base/version.h"
#include "platform/com/guidtext.h"
#include "platform/com/registry.h"

#include <cwchar>
#include <new>

CFileVersionReader::~CFileVersionReader() = default;

CFileVersionReader* CFileVersionReader::Create() { return new (std::nothrow) CFileVersionReaderImpl(); }

CFileVersionReaderImpl::CFileVersionReaderImpl() : m_opened(false) { m_prefix[0] = 0; }

CFileVersionReaderImpl::~CFileVersionReaderImpl() = default;

bool CFileVersionReaderImpl::OpenFile(const _bstr_t& path)
{
    // Reset first, so that a failed open does not leave the previous file's values readable.
    m_opened = false;
    m_data.clear();
    const std::wstring name = path.str();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0)
        return false;
    m_data.resize(size);
    void* translation = nullptr;
    UINT length = 0;
    // A translation entry is two WORDs, language and code page, hence at least 4 bytes. Without
    // one the string table cannot be addressed and the open fails.
    if (!GetFileVersionInfoW(name.c_str(), handle, size, m_data.data()) ||
        !VerQueryValueW(m_data.data(), L"\\VarFileInfo\\Translation", &translation, &length) || length < 4) {
        m_data.clear();
        return false;
    }
    const WORD* pair = static_cast<const WORD*>(translation);
    // Only the first translation is used. The pair 0x0409, 0x04b0 gives
    // "\StringFileInfo\040904b0\"; the four-digit zero padding is part of the block's name.
    std::swprintf(m_prefix, 256, L"\\StringFileInfo\\%04x%04x\\", pair[0], pair[1]);
    m_opened = true;
    return true;
}

bool CFileVersionReaderImpl::OpenModule(HMODULE module)
{
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return false;
    return OpenFile(path);
}

bool CFileVersionReaderImpl::OpenByClsid(REFCLSID classId) { return OpenFile(FindServerPath(classId)); }

_bstr_t CFileVersionReaderImpl::FindServerPath(REFCLSID classId)
{
    LPOLESTR text = nullptr;
    if (FAILED(StringFromCLSID(classId, &text)) || !text)
        return _bstr_t(L"");
    // Copied so that the text StringFromCLSID allocated can be freed at once, whatever return
    // follows.
    const std::wstring id = text;
    CoTaskMemFree(text);
    static const wchar_t* const kFormats[] = {L"CLSID\\%ls\\InprocServer32", L"CLSID\\%ls\\LocalServer32", L"CLSID\\%ls\\InprocServer",
                                              L"CLSID\\%ls\\LocalServer"};
    for (const wchar_t* format : kFormats) {
        wchar_t keyName[MAX_PATH];
        std::swprintf(keyName, MAX_PATH, format, id.c_str());
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            continue;
        wchar_t value[260] = {0};
        // One character is held back from the size, so the zeroed buffer stays terminated even
        // when the registry data carries no terminator.
        DWORD bytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
        RegCloseKey(key);
        // The first key that opens decides: if its default value is missing, too long or no
        // string, the later formats are not tried.
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return _bstr_t(L"");
        return _bstr_t(value);
    }
    return _bstr_t(L"");
}

_bstr_t CFileVersionReaderImpl::QueryString(const wchar_t* name)
{
    if (!m_opened)
        return _bstr_t(L"");
    wchar_t query[1024];
    std::swprintf(query, 1024, L"%ls%ls", m_prefix, name);
    void* value = nullptr;
    UINT length = 0;
    // The value found points into m_data, so it is put into a _bstr_t here rather than handed out
    // as a pointer that the next open would invalidate.
    if (!VerQueryValueW(m_data.data(), query, &value, &length) || !value)
        return _bstr_t(L"");
    return _bstr_t(static_cast<const wchar_t*>(value));
}

_bstr_t CFileVersionReaderImpl::GetProductName() { return QueryString(L"ProductName"); }

namespace {
_bstr_t WithDots(const _bstr_t& version)
{
    std::wstring text = version.str();
    for (wchar_t& c : text)
        if (c == L',')
            c = L'.';
    return _bstr_t(text);
}
} // namespace

_bstr_t CFileVersionReaderImpl::GetFileVersion() { return WithDots(QueryString(L"FileVersion")); }

_bstr_t CFileVersionReaderImpl::GetProductVersion() { return WithDots(QueryString(L"ProductVersion")); }

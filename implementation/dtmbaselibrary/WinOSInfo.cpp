/*
 * Holds one version record and formats it as a name and a version text. The record is either
 * handed to the constructor and taken as valid, or filled by Load from the platform layer; when
 * Load fails, both texts are empty. GetOSName first separates Windows NT records from others, then
 * picks the product by major and minor version and appends edition, architecture and service pack
 * where they apply.
 */
#include "WinOSInfo.h"

#include "platform/base/sysinfo.h"

#include <cwchar>
#include <cwctype>

namespace {

const wchar_t kOtherOs[] = L"Microsoft OS other than Windows 2000, XP, 2003 Server, 2008 Server, Vista, 7";

// The position is the product type, so entries must not be moved or removed and repeated names
// have to stay: 2 and 5 both give Home Basic, 6 and 16 both give Business. EditionName takes its
// upper bound from the array's size, so a new entry at the end is picked up without another
// change.
const wchar_t* const kEditions[] = {
    L"An unknown NAME_PRODUCT",
    L"Ultimate Edition",
    L"Home Basic Edition",
    L"Home Premium Edition",
    L"Enterprise Edition",
    L"Home Basic Edition",
    L"Business Edition",
    L"Server Standard Edition (full installation)",
    L"Server Datacenter Edition (full installation)",
    L"Small Business Server",
    L"Server Enterprise Edition (full installation)",
    L"Starter Edition",
    L"Server Datacenter Edition (core installation)",
    L"Server Standard Edition (core installation)",
    L"Server Enterprise Edition (core installation)",
    L"Server Enterprise Edition for Itanium-based Systems",
    L"Business Edition",
    L"Web Server Edition (full installation)",
    L"Cluster Server Edition",
    L"Home Server Edition",
    L"Storage Server Express Edition",
    L"Storage Server Standard Edition",
    L"Storage Server Workgroup Edition",
    L"Storage Server Enterprise Edition",
    L"Server for Small Business Edition",
    L"Small Business Server Premium Edition",
};

const wchar_t* ArchitectureSuffix(WORD architecture)
{
    switch (architecture) {
    case CWinOSInfo::kArchitectureAmd64:
        return L", 64-bit";
    case CWinOSInfo::kArchitectureIntel:
        return L", 32-bit";
    default:
        return L"";
    }
}

WORD ArchitectureOf(const std::wstring& machine)
{
    if (machine == L"x86_64")
        return CWinOSInfo::kArchitectureAmd64;
    // Accepts i386, i486, i586 and i686 alike: four characters, an "i" in front and "86" from the
    // third on. The second character is not looked at.
    if (machine.size() == 4 && machine[0] == L'i' && machine.substr(2) == L"86")
        return CWinOSInfo::kArchitectureIntel;
    return CWinOSInfo::kArchitectureUnknown;
}

// The leading numbers of a release text such as "6.1.0-13-amd64".
void ReadNumbers(const std::wstring& release, DWORD* numbers, int count)
{
    // "6.1.0-13-amd64" gives 6, 1 and 0: each number ends at a dot, and the "-" after the third
    // ends the reading. A text with fewer parts, such as "6.1", returns early and leaves the
    // remaining elements as the caller set them, which is why Load passes an array of zeros.
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        DWORD value = 0;
        bool any = false;
        while (at < release.size() && std::iswdigit(release[at])) {
            value = value * 10 + static_cast<DWORD>(release[at] - L'0');
            ++at;
            any = true;
        }
        numbers[i] = any ? value : 0;
        if (at >= release.size() || release[at] != L'.')
            return;
        ++at;
    }
}

} // namespace

CWinOSInfo::CWinOSInfo() : m_valid(false) { Load(); }

CWinOSInfo::CWinOSInfo(const VersionRecord& record) : m_valid(true), m_record(record) {}

CWinOSInfo::~CWinOSInfo() = default;

void CWinOSInfo::Load()
{
    try {
        platform::OsRelease release;
        if (!platform::QueryOsRelease(release))
            return;
        // The fresh record keeps platformId at kPlatformOther. Load does not set it afterwards,
        // and this is what makes GetOSName use systemName instead of the Windows rules.
        m_record = VersionRecord();
        m_record.systemName = release.systemName + L" " + release.release;
        m_record.processorArchitecture = ArchitectureOf(release.machine);
        DWORD numbers[3] = {0, 0, 0};
        ReadNumbers(release.release, numbers, 3);
        m_record.majorVersion = numbers[0];
        m_record.minorVersion = numbers[1];
        m_record.buildNumber = numbers[2];
        // Set last, so that a failed query or an exception on the way leaves the object marked as
        // unreadable.
        m_valid = true;
    } catch (...) {
        m_valid = false;
    }
}

const wchar_t* CWinOSInfo::EditionName(DWORD productType)
{
    // The bound also covers kProductInfoUnavailable, the record's default: it lies far above the
    // last index and yields null, so GetOSName adds no edition.
    return productType < sizeof(kEditions) / sizeof(kEditions[0]) ? kEditions[productType] : nullptr;
}

_bstr_t CWinOSInfo::GetOSVersion() const
{
    if (!m_valid)
        return _bstr_t(L"");
    wchar_t text[96];
    // The build number is passed twice on purpose of the format: 6, 1 and 7601 give "6.1.7601
    // build 7601".
    std::swprintf(text, 96, L"%d.%d.%d build %d", static_cast<int>(m_record.majorVersion), static_cast<int>(m_record.minorVersion),
                  static_cast<int>(m_record.buildNumber), static_cast<int>(m_record.buildNumber));
    return _bstr_t(text);
}

_bstr_t CWinOSInfo::GetOSName() const
{
    if (!m_valid)
        return _bstr_t(L"");
    const VersionRecord& r = m_record;
    if (r.platformId != kPlatformWin32NT) {
        if (!r.systemName.empty())
            return _bstr_t(r.systemName + ArchitectureSuffix(r.processorArchitecture));
        return _bstr_t(kOtherOs);
    }
    if (r.majorVersion <= 4)
        return _bstr_t(kOtherOs);
    std::wstring name = L"Microsoft ";
    const bool workstation = r.productType == kProductWorkstation;
    if (r.majorVersion == 6) {
        if (r.minorVersion == 0)
            name += workstation ? L"Windows Vista" : L"Windows Server 2008";
        else if (r.minorVersion == 1)
            name += L"Windows 7";
        else
            name = kOtherOs;
        // A 6.0 workstation with product type 1 on AMD64 becomes "Microsoft Windows Vista Ultimate
        // Edition, 64-bit". The suffix brings its own comma and is empty for an unknown
        // architecture.
        if (const wchar_t* edition = EditionName(r.productInfo))
            name += std::wstring(L" ") + edition;
        name += ArchitectureSuffix(r.processorArchitecture);
    } else if (r.majorVersion == 5 && r.minorVersion == 2) {
        name += workstation ? L"Windows XP Professional" : r.serverR2 ? L"Windows Server 2003 R2" : L"Windows Server 2003";
        name += ArchitectureSuffix(r.processorArchitecture);
    } else if (r.majorVersion == 5 && r.minorVersion == 1) {
        // suiteMask is a set of bits, so the Home Edition is recognised by its one bit whatever
        // other bits are set.
        name += (r.suiteMask & kSuitePersonal) ? L"Windows XP Home Edition" : L"Windows XP Professional";
        name += ArchitectureSuffix(r.processorArchitecture);
    } else if (r.majorVersion == 5 && r.minorVersion == 0) {
        name += workstation ? L"Windows 2000 Professional" : L"Windows 2000 Server";
    }
    if (!r.servicePack.empty())
        name += L"," + r.servicePack;
    return _bstr_t(name);
}

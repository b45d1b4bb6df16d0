// Readable name and version numbers of the running operating system, for
// the two header lines of every log file.
//
// The names are formatted from a version record. The Windows rules
// (versions 5.0 to 6.1, the editions by product type, the architecture and
// the service pack) apply to a record of a Windows NT system; such records
// come from whoever constructs the object with one. The default
// constructor reads the running system through the platform layer: here
// that is not Windows, and the name is the system's own ("Linux 6.1.0-13,
// 64-bit"), the version its release numbers.
#pragma once

#include "platform/com/bstr.h"

#include <string>

class CWinOSInfo {
public:
    enum : DWORD { kPlatformWin32Windows = 1, kPlatformWin32NT = 2, kPlatformOther = 0xFFFFFFFF };
    enum : BYTE { kProductWorkstation = 1 };
    enum : WORD { kSuitePersonal = 0x0200 };
    enum : WORD { kArchitectureIntel = 0, kArchitectureAmd64 = 9, kArchitectureUnknown = 0xFFFF };
    static constexpr DWORD kProductInfoUnavailable = 0xFFFFFFFF;

    struct VersionRecord {
        DWORD platformId = kPlatformOther;
        DWORD majorVersion = 0;
        DWORD minorVersion = 0;
        DWORD buildNumber = 0;
        std::wstring servicePack;          // "Service Pack 1", or empty
        BYTE productType = 0;              // 1 workstation, 2 domain controller, 3 server
        WORD suiteMask = 0;
        DWORD productInfo = kProductInfoUnavailable; // the product type of version 6.0, service pack 0.0
        WORD processorArchitecture = kArchitectureUnknown;
        bool serverR2 = false;             // the system metric of Windows Server 2003 R2
        std::wstring systemName;           // another system: its name and release ("Linux 6.1.0-13-amd64")
    };

    // The running system.
    CWinOSInfo();
    explicit CWinOSInfo(const VersionRecord& record);
    virtual ~CWinOSInfo();

    // Empty when the system could not be read.
    _bstr_t GetOSName() const;
    // "major.minor.build build build"; empty when the system could not be read.
    _bstr_t GetOSVersion() const;

    // The edition names of the product types 0 to 25; null above.
    static const wchar_t* EditionName(DWORD productType);

private:
    void Load();

    bool m_valid;
    VersionRecord m_record;
};

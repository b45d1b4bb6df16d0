// The registry scripts of a control module, from its names and identities:
// script 101 the application id, script 103 the class (ProgIDs, class key
// with its control, toolbox, OLE status, type library and version
// entries). %MODULE%, %APPID% and %OLEMISC% are replaced at registration.
#pragma once

#include <string>

namespace controlregistration {

inline std::wstring AppIdScript(const std::wstring& module)
{
    return L"HKCR\n{\n    NoRemove AppID\n    {\n        '%APPID%' = s '" + module + L"'\n        '" + module +
           L".DLL'\n        {\n            val AppID = s '%APPID%'\n        }\n    }\n}\n";
}

// clsid and libid: "{...}" texts.
inline std::wstring ClassScript(const std::wstring& module, const std::wstring& coclass, const std::wstring& clsid, const std::wstring& libid)
{
    const std::wstring progId = module + L"." + coclass;
    const std::wstring description = coclass + L" Class";
    return L"HKCR\n{\n"
           L"    " + progId + L".1 = s '" + description + L"'\n    {\n        CLSID = s '" + clsid + L"'\n    }\n"
           L"    " + progId + L" = s '" + description + L"'\n    {\n        CLSID = s '" + clsid + L"'\n        CurVer = s '" + progId + L".1'\n    }\n"
           L"    NoRemove CLSID\n    {\n"
           L"        ForceRemove " + clsid + L" = s '" + description + L"'\n        {\n"
           L"            ProgID = s '" + progId + L".1'\n"
           L"            VersionIndependentProgID = s '" + progId + L"'\n"
           L"            ForceRemove 'Programmable'\n"
           L"            InprocServer32 = s '%MODULE%'\n            {\n                val ThreadingModel = s 'Apartment'\n            }\n"
           L"            val AppID = s '%APPID%'\n"
           L"            ForceRemove 'Control'\n"
           L"            ForceRemove 'ToolboxBitmap32' = s '%MODULE%, 102'\n"
           L"            'MiscStatus' = s '0'\n            {\n                '1' = s '%OLEMISC%'\n            }\n"
           L"            'TypeLib' = s '" + libid + L"'\n"
           L"            'Version' = s '1.0'\n"
           L"        }\n    }\n}\n";
}

} // namespace controlregistration

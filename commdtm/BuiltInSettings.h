// The values the communication DTM is shipped with (passwords in their
// stored form, the scramble key, device codes), read from
// "Resources\CommDTMSettings.xml" beside the module. A missing file or entry
// reads as empty.
#pragma once

#include "BinaryData.h"

#include "platform/msxml/msxml.h"

#include <map>
#include <string>

class BuiltInSettings {
public:
    BuiltInSettings() = default;
    // False (nothing kept) when the file is missing or malformed.
    bool Load(const _bstr_t& path);
    bool LoadFromString(const _bstr_t& xml);

    _bstr_t Get(const std::wstring& name) const;
    // The scramble key byte; 0 when missing or not a number of 0 to 255.
    BYTE ScrambleKey() const;
    // A hexadecimal value as bytes; empty when missing or malformed.
    CBinaryData GetBytes(const std::wstring& name) const;

    static const wchar_t* const kFileName; // "Resources\\CommDTMSettings.xml"

private:
    bool Read(IXMLDOMDocument2Ptr document);

    std::map<std::wstring, std::wstring> m_values;
};

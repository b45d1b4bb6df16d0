// The codes the device DTM sends that unlock or trigger functions in the
// sensor (the factory command codes of register 8192), read from
// "Resources\SensorDTMSettings.xml" beside the module rather than built
// into the code: a site can change them without a new build, and no code
// holds them. A missing file or entry gives no code, and the function that
// needs it is not offered.
#pragma once

#include "platform/com/bstr.h"

#include <map>
#include <optional>
#include <string>

class BuiltInCodes {
public:
    static const wchar_t* const kFileName; // "Resources\\SensorDTMSettings.xml"

    // Names of the codes.
    static const wchar_t* const kFactoryRecall;        // recall the factory settings
    static const wchar_t* const kFactoryRecallClassic; // the same, classic-generation oxygen sensor
    static const wchar_t* const kFactoryStore;         // store the settings as factory settings
    static const wchar_t* const kFactoryDeleteFactory; // delete the factory data
    static const wchar_t* const kFactoryDeleteUser;    // delete the user data
    static const wchar_t* const kFactoryDeleteHours;   // delete the operating hours

    // The file beside the module whose folder is given (ending in a
    // backslash); false, with no codes, when it is missing or malformed.
    bool Load(const _bstr_t& moduleFolder);
    bool LoadFromString(const _bstr_t& xml);

    // A 32-bit code written "0x" and up to eight hexadecimal digits; none
    // when missing or malformed.
    std::optional<ULONG> Code(const wchar_t* name) const;

private:
    bool Read(const _bstr_t& text, bool isPath);

    std::map<std::wstring, std::wstring> m_values;
};

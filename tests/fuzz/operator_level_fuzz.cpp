// The operator-level file both DTMs read: loaded from its file, then asked
// for the password of each level.
#include "tests/fuzz/FuzzSupport.h"

#include "OperatorLevelFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzz::WriteScratch("talvoren.xml", fuzz::Bytes(data, size));
    COperatorLevelFile levels;
    if (levels.LoadTemplateFromFile(_bstr_t(file.c_str()))) {
        _bstr_t password;
        for (const wchar_t* level : {L"U", L"S", L"s", L"D", L"H", L""})
            levels.GetPassword(level, password);
    }
    return 0;
}

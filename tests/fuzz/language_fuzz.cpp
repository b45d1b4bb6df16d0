// Language files: the XML language list and the binary form (language
// number, then counted UTF-16 key and text records), each loaded and then
// asked for texts. The first byte picks the form.
#include "tests/fuzz/FuzzSupport.h"

#include "BaseException.h"
#include "LanguageSupportImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool binary = data[0] & 1;
    const auto file = fuzz::WriteScratch(binary ? "Language.bin" : "LanguageList.xml", fuzz::Bytes(data + 1, size - 1));
    CLanguageSupportImpl language;
    try {
        if (binary)
            language.SetLanguageFromBinaryFile(_bstr_t(file.c_str()), false);
        else
            language.SetLanguageFromFile(_bstr_t(file.c_str()), L"1033", false);
        language.GetLanguageCode();
        for (const wchar_t* key : {L"A", L"IDS_TITLE", L""})
            if (language.HasText(key))
                language.GetText(key);
        language.GetErrorTextKey(522);
    } catch (const CBaseException&) {
        // a refused file is reported with an error
    }
    return 0;
}

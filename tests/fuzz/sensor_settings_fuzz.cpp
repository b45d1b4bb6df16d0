// The sensor DTM's settings document as read from its file: its settings
// and file paths, read and changed.
#include "tests/fuzz/FuzzSupport.h"

#include "FileHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzz::WriteScratch("TalvorenSettings.xml", fuzz::Bytes(data, size));
    FileHandler settings;
    if (!settings.LoadTemplateFromFile(_bstr_t(file.c_str())))
        return 0;
    settings.Translate();
    _bstr_t value;
    for (const wchar_t* name : {L"traceInterval", L"TRACEINTERVAL", L"timebase"}) {
        settings.GetSettings(name, value);
        settings.SetSettings(name, L"1");
    }
    for (const wchar_t* type : {L"traceSensor", L"docuSensor"}) {
        settings.GetFilePath(type, value);
        settings.SetFilePath(type, L"C:\\Talvoren\\x");
    }
    return 0;
}

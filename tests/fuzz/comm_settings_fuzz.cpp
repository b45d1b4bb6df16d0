// The communication DTM's settings files: the settings document (passwords,
// firmware paths, the sensor DTM's entries) as read from its file and
// rebuilt from the template, and the shipped values file.
#include "tests/fuzz/FuzzSupport.h"

#include "BuiltInSettings.h"
#include "FileHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzz::WriteScratch("TalvorenSettings.xml", fuzz::Bytes(data, size));
    const _bstr_t path(file.c_str());
    {
        FileHandler settings;
        if (settings.LoadTemplateFromFile(path)) {
            settings.Translate();
            _bstr_t value;
            for (const wchar_t* level : {L"S", L"U", L"s"}) {
                settings.CommDTMGetPassword(level, value);
                settings.CommDTMSetPassword(level, L"x");
            }
            for (const auto& [key, defaultPath] : FileHandler::FirmwareDefaults()) {
                settings.CommDTMGetFwFile(key.c_str(), value);
                settings.CommDTMSetFwFile(key.c_str(), defaultPath.c_str());
            }
            settings.SensorDTMGetSettings(L"traceInterval", value);
            settings.SensorDTMSetSettings(L"timebase", L"date");
            settings.SensorDTMGetFilePath(L"docuSensor", value);
            settings.SensorDTMSetFilePath(L"traceSensor", L"C:\\x");
        }
    }
    BuiltInSettings shipped;
    if (shipped.Load(path)) {
        shipped.ScrambleKey();
        shipped.GetBytes(L"DongleUpdateCode");
        shipped.Get(L"DefaultPassword");
    }
    return 0;
}

// The core as the link and the jobs see it: settings, bus-address map,
// operator level, and records of what they reported (errors, notifications,
// dialogs, child addresses).
#pragma once

#include "ICommCore.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Reports go into plain lists under one lock, and answers come from public fields that a test sets
// before it starts the work. Nothing here waits or asks a user.
class FakeCore : public ICommCore {
public:
    // Both initialisers read the parameter, which hides the member of the same name; so it does no
    // harm that settings is declared, and thus built, first.
    explicit FakeCore(LONG connectionType = 10) : settings(connectionType), connectionType(connectionType) {}

    ComSettingsRecord& GetComSettings() override { return settings; }
    LONG GetConnectionType() override { return connectionType; }
    std::vector<DeviceTableEntry> GetBusAddressMap() override { return busMap; }
    _bstr_t GetOperatorLevel() override { return operatorLevel; }
    void SignalError(const _bstr_t& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        signalled.push_back(text.str());
    }
    void NotifyAll(LONG kind, const _bstr_t& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // Kind and text share one string, as in "60:true", so a test can compare order and kind in
        // one list.
        notifications.push_back(std::to_wstring(kind) + L":" + text.str());
    }
    // Returns at once with the answer set beforehand. Only title and text are recorded, not the
    // type or the buttons.
    LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton) override
    {
        std::lock_guard<std::mutex> guard(lock);
        dialogs.push_back(title.str() + L"|" + text.str());
        return dialogAnswer;
    }
    // Replaces the first entry with this radio address; the new one moves to the end of the map.
    // An unknown address changes nothing.
    void UpdateBusAddressEntry(const _bstr_t& radioAddress, const DeviceTableEntry& entry) override
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = busMap.begin(); it != busMap.end(); ++it)
            if (it->radioAddress.str() == radioAddress.str()) {
                busMap.erase(it);
                busMap.push_back(entry);
                // Needed after the erase, which makes the iterator invalid.
                break;
            }
    }
    void SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The address is written as a number: tag "A" with address 5 gives "A=5".
        childAddresses.push_back(systemTag.str() + L"=" + std::to_wstring(address));
    }
    CBinaryData GetDeviceCode(const _bstr_t& name) override
    {
        // The update code has a field of its own; other names are looked up in codes. An unknown
        // name and an empty entry both give empty data.
        if (name == L"DongleUpdateCode")
            return CBinaryData(dongleCode.data(), static_cast<DWORD>(dongleCode.size()));
        auto it = codes.find(name.str());
        return it == codes.end() || it->second.empty() ? CBinaryData() : CBinaryData(it->second.data(), static_cast<DWORD>(it->second.size()));
    }
    _bstr_t GetDeviceCodeText(const _bstr_t& name) override
    {
        auto it = codeTexts.find(name.str());
        return _bstr_t(it == codeTexts.end() ? L"" : it->second.c_str());
    }

    // The entries recorded so far, taken out of the record.
    std::vector<std::wstring> Take(std::vector<std::wstring>& list)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(list, {});
    }
    // The progress texts (notifications of kind 60) recorded so far; every
    // notification is taken out of the record.
    std::vector<std::wstring> TakeProgress()
    {
        std::vector<std::wstring> out;
        // Take empties the whole list, so notifications of other kinds are dropped here and cannot
        // be read afterwards.
        for (const auto& n : Take(notifications))
            if (n.rfind(L"60:", 0) == 0)
                out.push_back(n.substr(3));
        return out;
    }

    // A port of the simulator with short time-outs, so silent waits stay short.
    void UsePort(unsigned comPort, const wchar_t* readTimeout = L"100")
    {
        settings.Port = L"COM" + std::to_wstring(comPort);
        // The settings hold time-outs as text. Call this after replacing the settings, not before.
        settings.ReadTimeout = readTimeout;
        settings.WriteTimeout = readTimeout;
    }

    ComSettingsRecord settings;
    LONG connectionType;
    std::vector<DeviceTableEntry> busMap;
    _bstr_t operatorLevel{L"U"};
    // The answer with which a firmware update goes ahead; a test of a refusal sets another one.
    LONG dialogAnswer = 4;
    std::vector<BYTE> dongleCode;
    std::map<std::wstring, std::vector<BYTE>> codes;
    std::map<std::wstring, std::wstring> codeTexts;

    // Guards the four record lists below, and busMap while an entry is replaced.
    std::mutex lock;
    std::vector<std::wstring> signalled;
    std::vector<std::wstring> notifications;
    std::vector<std::wstring> dialogs;
    std::vector<std::wstring> childAddresses;
};

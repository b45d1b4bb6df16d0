// A device core in place of the real one, over a simulated sensor: the
// Modbus client reads and writes a register map (filled from the
// simulator's sensor fixtures) and records what it was asked; the core
// records its notifications, dialogs and error messages, and counts the
// data logger's timer ticks.
#pragma once

#include "AutoLock.h"
#include "BaseException.h"
#include "DataLogger.h"
#include "IDeviceCore.h"

#include "sim/SensorFixture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace devicefakes {

class RegisterMapAccess : public ITalModbusAccessSynchron {
public:
    bool IsConnected() override { return connected; }
    void Connect(const _bstr_t&, int, const _bstr_t&, USHORT, BYTE) override
    {
        calls.push_back(L"Connect");
        if (onConnect)
            onConnect();
        connected = true;
    }
    void Disconnect() override
    {
        calls.push_back(L"Disconnect");
        connected = false;
    }
    _bstr_t ReadHoldingRegisters(int startAddress, int quantity) override
    {
        calls.push_back(L"Read " + std::to_wstring(startAddress + 1) + L" " + std::to_wstring(quantity));
        if (onRead)
            onRead(startAddress + 1, quantity);
        std::wstring hex;
        for (std::uint16_t word : store.Words(static_cast<std::uint32_t>(startAddress + 1), static_cast<std::uint32_t>(quantity))) {
            wchar_t digits[8];
            std::swprintf(digits, 8, L"%04X", word);
            hex += digits;
        }
        return _bstr_t(hex);
    }
    void WriteMultipleRegisters(int outputAddress, const _bstr_t& registerValues) override
    {
        const std::wstring hex = registerValues.str();
        calls.push_back(L"Write " + std::to_wstring(outputAddress + 1) + L" " + hex);
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i + 4 <= hex.size(); i += 4)
            words.push_back(static_cast<std::uint16_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
        if (onWrite && onWrite(outputAddress + 1, words))
            return;
        store.SetWords(static_cast<std::uint32_t>(outputAddress + 1), words);
    }

    // Reads of the registers of the ones listed (1-based).
    bool Reads(int firstRegister) const
    {
        const std::wstring prefix = L"Read " + std::to_wstring(firstRegister) + L" ";
        for (const auto& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    sim::RegisterStore store;
    bool connected = false;
    std::vector<std::wstring> calls;
    std::function<void()> onConnect;                  // may throw
    std::function<void(int first, int count)> onRead; // may throw
    // May throw; true when it took the write itself (nothing stored).
    std::function<bool(int first, const std::vector<std::uint16_t>& words)> onWrite;
};

// The channel's communication-error document, as a register access failure
// carries it.
inline CBaseException CommunicationFailure(const wchar_t* descriptor = L"Timeout", const wchar_t* errorCode = L"5")
{
    return CBaseException(L"RegisterMapAccess", 563,
                          std::wstring(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:CommunicationError "
                                       L"communicationError='timeout' descriptor='") +
                              descriptor + L"' errorCode='" + errorCode + L"'/></FDT>");
}

class FakeDeviceCore : public IDeviceCore {
public:
    // A core with the fixture's sensor on the line (none: an empty map).
    explicit FakeDeviceCore(const char* fixture = nullptr)
    {
        if (fixture)
            sim::FillSensorRegisters(*sim::FindSensorProfile(fixture), access.store);
    }

    ITalModbusAccessSynchron& GetModbusAccess() override { return access; }
    LONG GetDeviceTypeIndex() override { return deviceType; }
    BYTE GetSlaveAddress() override { return 1; }
    _bstr_t GetTcpAddress() override { return _bstr_t(L""); }
    USHORT GetTcpPort() override { return 0; }
    _bstr_t GetDtmSystemTag() override { return _bstr_t(L"sensor-1"); }
    _bstr_t GetUnitName(int index) override
    {
        CAutoLock guard(identityLock);
        return identity.unitNames[static_cast<std::size_t>(index)];
    }
    void NotifyUserInterfaces(LONG kind, const _bstr_t& text) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        notifications.emplace_back(kind, text.str());
    }
    SensorIdentity& GetSensorIdentity() override { return identity; }
    Threading::CCriticalSection& GetSensorIdentityLock() override { return identityLock; }
    DataLogger& GetDataLogger() override { return logger; }
    void ShowUserMessage(LONG messageType, const _bstr_t& title, const _bstr_t& text) override
    {
        dialogs.push_back(std::to_wstring(messageType) + L"|" + title.str() + L"|" + text.str());
    }
    void SignalError(const _bstr_t& message) override { errors.push_back(message.str()); }
    void OnDataLoggerTimer() override { ++ticks; }
    _bstr_t GetModuleFolder() override
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        return _bstr_t((std::string(bin ? bin : ".") + "/").c_str());
    }

    // The notifications so far, without the progress ones (50); cleared.
    std::vector<std::pair<LONG, std::wstring>> Take(bool withProgress = false)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::pair<LONG, std::wstring>> taken;
        for (auto& n : notifications)
            if (withProgress || n.first != 50)
                taken.push_back(n);
        notifications.clear();
        return taken;
    }
    std::vector<LONG> TakeKinds()
    {
        std::vector<LONG> kinds;
        for (const auto& n : Take())
            kinds.push_back(n.first);
        return kinds;
    }

    RegisterMapAccess access;
    LONG deviceType = 0;
    SensorIdentity identity;
    Threading::CCriticalSection identityLock;
    std::vector<std::pair<LONG, std::wstring>> notifications;
    std::vector<std::wstring> dialogs;
    std::vector<std::wstring> errors;
    std::atomic<int> ticks{0};
    std::mutex m_mutex;
    // Last: it takes the core's members at construction.
    DataLogger logger{this};
};

} // namespace devicefakes

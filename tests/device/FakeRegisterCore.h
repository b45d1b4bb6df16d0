// A device core and Modbus client in place of the real ones: the client
// records every call and answers reads with the hexadecimal text set for
// them, or throws what it is told to; the core records its notifications.
#pragma once

#include "IRegisterAccessCore.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class FakeModbusAccess : public ITalModbusAccessSynchron {
public:
    struct Call {
        std::wstring what; // "Connect", "Disconnect", "Read", "Write"
        int address = 0;
        int quantity = 0;
        std::wstring values;
        // Connect's arguments.
        std::wstring systemTag;
        int deviceTypeIndex = -1;
        std::wstring tcpAddress;
        USHORT tcpPort = 0;
        BYTE slaveAddress = 0;
    };

    bool IsConnected() override { return connected; }
    void Connect(const _bstr_t& systemTag, int deviceTypeIndex, const _bstr_t& tcpAddress, USHORT tcpPort, BYTE slaveAddress) override
    {
        Call c;
        c.what = L"Connect";
        c.systemTag = systemTag.str();
        c.deviceTypeIndex = deviceTypeIndex;
        c.tcpAddress = tcpAddress.str();
        c.tcpPort = tcpPort;
        c.slaveAddress = slaveAddress;
        calls.push_back(c);
        Fail();
    }
    void Disconnect() override
    {
        calls.push_back({L"Disconnect"});
        Fail();
    }
    _bstr_t ReadHoldingRegisters(int startAddress, int quantity) override
    {
        calls.push_back({L"Read", startAddress, quantity});
        Fail();
        return _bstr_t(reply);
    }
    void WriteMultipleRegisters(int outputAddress, const _bstr_t& registerValues) override
    {
        calls.push_back({L"Write", outputAddress, 0, registerValues.str()});
        Fail();
    }

    bool connected = false;
    std::wstring reply;              // the registers a read answers
    std::function<void()> failure;   // throws, when set

private:
    void Fail()
    {
        if (failure)
            failure();
    }

public:
    std::vector<Call> calls;
};

class FakeRegisterCore : public IRegisterAccessCore {
public:
    ITalModbusAccessSynchron& GetModbusAccess() override { return access; }
    LONG GetDeviceTypeIndex() override { return deviceTypeIndex; }
    BYTE GetSlaveAddress() override { return 7; }
    _bstr_t GetTcpAddress() override { return _bstr_t(L"10.0.0.9"); }
    USHORT GetTcpPort() override { return 502; }
    _bstr_t GetDtmSystemTag() override { return _bstr_t(L"sensor-tag"); }
    _bstr_t GetUnitName(int index) override { return _bstr_t(L"unit" + std::to_wstring(index)); }
    void NotifyUserInterfaces(LONG kind, const _bstr_t& text) override { notifications.emplace_back(kind, text.str()); }

    FakeModbusAccess access;
    LONG deviceTypeIndex = 0;
    std::vector<std::pair<LONG, std::wstring>> notifications;
};

// The communication DTM's core as the link alone needs it for a benchmark:
// serial settings for one port, a Modbus serial line, and nowhere to report
// to (errors are counted).
#pragma once

#include "ICommCore.h"

class BenchCore : public ICommCore {
public:
    // "COM<comPort>" at `baudRate`, with a read time-out of `readTimeoutMs`.
    BenchCore(unsigned comPort, DWORD baudRate, DWORD readTimeoutMs);

    ComSettingsRecord& GetComSettings() override;
    LONG GetConnectionType() override;
    std::vector<DeviceTableEntry> GetBusAddressMap() override;
    _bstr_t GetOperatorLevel() override;
    void SignalError(const _bstr_t& text) override;
    void NotifyAll(LONG kind, const _bstr_t& text) override;
    LONG ShowDialog(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttonSet, LONG defaultButton) override;
    void UpdateBusAddressEntry(const _bstr_t& radioAddress, const DeviceTableEntry& entry) override;
    void SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) override;
    CBinaryData GetDeviceCode(const _bstr_t& name) override;
    _bstr_t GetDeviceCodeText(const _bstr_t& name) override;

    int Errors() const { return m_errors; }

private:
    ComSettingsRecord m_settings;
    int m_errors = 0;
};

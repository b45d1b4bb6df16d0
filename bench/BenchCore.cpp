/*
 * Answers the link's calls with fixed replies: the constructor fills one settings record, later
 * handed out by reference, so a caller's changes to it last as long as the object.
 */
#include "BenchCore.h"

#include <string>

namespace {
constexpr LONG kModbusSerialLine = 10;
}

BenchCore::BenchCore(unsigned comPort, DWORD baudRate, DWORD readTimeoutMs) : m_settings(kModbusSerialLine)
{
    m_settings.Port = L"COM" + std::to_wstring(comPort);
    m_settings.BaudRate = std::to_wstring(baudRate);
    m_settings.ReadTimeout = std::to_wstring(readTimeoutMs);
    // One value serves both time-outs, held as text: 100 becomes L"100" in each.
    m_settings.WriteTimeout = std::to_wstring(readTimeoutMs);
}

ComSettingsRecord& BenchCore::GetComSettings() { return m_settings; }

LONG BenchCore::GetConnectionType() { return kModbusSerialLine; }

std::vector<DeviceTableEntry> BenchCore::GetBusAddressMap() { return {}; }

_bstr_t BenchCore::GetOperatorLevel() { return L"U"; }

void BenchCore::SignalError(const _bstr_t&) { ++m_errors; }

void BenchCore::NotifyAll(LONG, const _bstr_t&) {}

// Takes the default button at once, so a run doesn't stop to wait for an answer.
LONG BenchCore::ShowDialog(LONG, const _bstr_t&, const _bstr_t&, LONG, LONG defaultButton) { return defaultButton; }

void BenchCore::UpdateBusAddressEntry(const _bstr_t&, const DeviceTableEntry&) {}

void BenchCore::SetDeviceAddressForSysTag(const _bstr_t&, BYTE) {}


CBinaryData BenchCore::GetDeviceCode(const _bstr_t&) { return CBinaryData(); }

_bstr_t BenchCore::GetDeviceCodeText(const _bstr_t&) { return _bstr_t(L""); }

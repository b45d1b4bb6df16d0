#include "ModbusHandler.h"

ModbusHandler::ModbusHandler(IRegisterAccessCore* core)
    : m_core(core), m_access(&core->GetModbusAccess()), m_systemTag(core->GetDtmSystemTag())
{
}

ModbusHandler::~ModbusHandler() = default;

void ModbusHandler::Connect()
{
    if (m_core->GetDeviceTypeIndex() == IRegisterAccessCore::kBluetoothSensor)
        return;
    if (m_access->IsConnected())
        return;
    m_access->Connect(m_systemTag, m_core->GetDeviceTypeIndex(), m_core->GetTcpAddress(), m_core->GetTcpPort(), m_core->GetSlaveAddress());
}

void ModbusHandler::Disconnect()
{
    if (m_core->GetDeviceTypeIndex() == IRegisterAccessCore::kBluetoothSensor)
        return;
    if (m_access->IsConnected())
        m_access->Disconnect();
}

ModbusData ModbusHandler::ReadRegisters(int registerNumber, int count)
{
    _bstr_t values = m_access->ReadHoldingRegisters(registerNumber - 1, count);
    ModbusData data;
    data.m_data.FromHexString(values, false);
    return data;
}

void ModbusHandler::WriteRegisters(int registerNumber, ModbusData data)
{
    m_access->WriteMultipleRegisters(registerNumber - 1, data.m_data.ToHexString());
}

_bstr_t ModbusHandler::GetUnitText(ULONG unitMask)
{
    for (int bit = 0; bit < 32; ++bit)
        if (unitMask & (1ul << bit))
            return m_core->GetUnitName(bit);
    return _bstr_t(L"");
}

_bstr_t ModbusHandler::OperatorMaskToLevel(ULONG accessMask)
{
    switch (accessMask) {
    case 0xC:
        return _bstr_t(L"A");
    case 0x30:
        return _bstr_t(L"S");
    case 0xC0:
        return _bstr_t(L"D");
    case 0x300:
        return _bstr_t(L"H");
    default:
        return _bstr_t(L"U");
    }
}

/*
 * Works in two steps: Initialize takes the communication reference from the request, and DoExecute
 * later closes the link and answers with that same reference, so Initialize has to run first. The
 * disconnect response is set whatever the closing command returned.
 */
#include "DisconnectJob.h"

#include "ConnectJob.h"
#include "Conversions.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"
#include "ProtocolIds.h"

CDisconnectJob::CDisconnectJob(IJobEnvironment* environment)
    : CJobDisconnectBase(environment), m_link(nullptr), m_busAddress(0), m_protocolId(L""), m_communicationReference(L"")
{
}

CDisconnectJob::~CDisconnectJob() = default;

void CDisconnectJob::Initialize(const _bstr_t& invokeId, const _bstr_t& request, ProtocolFunction* link)
{
    m_link = link;
    CModbusXMLExtractor extractor;
    extractor.LoadXML(request);
    m_communicationReference = extractor.GetCommunicationReference();
    InitializeBase(invokeId, m_communicationReference);
}

void CDisconnectJob::DoExecute(IConnection* connection)
{
    // The link this connection's connect opened, whichever device was
    // connected last.
    m_protocolId = connection->GetProperty(CConnectJob::kProtocolId);
    _bstr_t linkAddress = connection->GetProperty(CConnectJob::kLinkAddress);
    // A connection that stored no link address gives 0 here instead of an empty text being
    // converted.
    m_busAddress = linkAddress.length() ? CConversions::to_byte(linkAddress) : 0;
    if (m_link) {
        // Any other protocol id sends no closing command, yet the current device address is still
        // reset to 0.
        if (m_protocolId.str() == kProtocolIdBluetooth)
            m_link->SendBLECommand(m_busAddress, ProtocolFunction::BleDisconnect);
        else if (m_protocolId.str() == kProtocolIdZigbee)
            m_link->SendCommand68(m_busAddress, ProtocolFunction::LinkClose);
        m_link->SetCurrentDeviceAddress(0);
    }
    CModbusXMLBuilder builder;
    SetResponse(true, builder.BuildDisconnectResponse(m_communicationReference));
}

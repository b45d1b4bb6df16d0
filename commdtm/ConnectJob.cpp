#include "ConnectJob.h"

#include "CommunicationErrorXml.h"
#include "Conversions.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"
#include "ProtocolIds.h"
#include "SignalsHeld.h"

namespace {
const int kDtmSpecific = 9;
} // namespace

CConnectJob::CConnectJob(IJobEnvironment* environment, ICommCore& core)
    : CJobConnectBase(environment), m_core(core), m_link(nullptr), m_busAddress(0), m_protocolId(L""), m_busAddressInRange(false)
{
}

CConnectJob::~CConnectJob() = default;

void CConnectJob::Initialize(const _bstr_t& invokeId, const _bstr_t& request, IFdtCommunicationEvents* sink, ProtocolFunction* link,
                             BYTE& lastBusAddress, const _bstr_t& protocolId)
{
    InitializeBase(invokeId, sink);
    m_link = link;
    CModbusXMLExtractor extractor;
    extractor.LoadXML(request);
    _bstr_t text = extractor.GetBusAddress();
    ULONG address = CConversions::to_ulong(text);
    // An address that does not fit a Modbus frame must not reach another
    // device through its low 8 bits.
    m_busAddressInRange = address <= 0xFF;
    if (m_busAddressInRange) {
        m_busAddress = static_cast<BYTE>(address);
        lastBusAddress = m_busAddress;
    }
    m_protocolId = protocolId;
    GetConnection()->SetProperty(kBusAddress, text);
}

void CConnectJob::DoExecute(SchemaVersion&)
{
    CModbusXMLBuilder builder;
    if (!m_busAddressInRange) {
        SetResponse(false, builder.BuildCommunicationError(kDtmSpecific, CommandResult::Translate(L"ConnectJobDoExecute03")));
        return;
    }

    CommandResult result;
    if (m_protocolId.str() == kProtocolIdModbusSerial) {
        result = CommandResult(0, L"OK");
    } else {
        result = CheckRfLinkID();
        if (result.code == 0)
            result = ActivateLink();
    }

    _bstr_t response = builder.BuildConnectResponse(GetConnection()->GetCommunicationReference());
    if (response.length() == 0)
        response = builder.BuildCommunicationError(kDtmSpecific, L"");
    bool success = result.code == 0;
    if (!success) {
        _bstr_t tag = result.code == 35   ? CommandResult::Translate(L"ConnectJobDoExecute01")
                      : result.code == 34 ? CommandResult::Translate(L"ConnectJobDoExecute02")
                                          : _bstr_t(L"");
        // The cause and its code, as a transaction's failure names them:
        // the requester shows them.
        response = BuildCommunicationErrorXml(kDtmSpecific, tag, CConversions::from_long(result.code), result.text,
                                              L"x-schema:FDTModbusCommunicationSchema.xml");
    } else {
        GetConnection()->SetProperty(kProtocolId, m_protocolId);
        GetConnection()->SetProperty(kLinkAddress, CConversions::from_byte(m_busAddress));
    }
    SetResponse(success, response);
}

CommandResult CConnectJob::ActivateLink()
{
    CommandResult result;
    if (m_protocolId.str() == kProtocolIdZigbee)
        result = m_link->SendCommand68(m_busAddress, ProtocolFunction::LinkOpen);
    else if (m_protocolId.str() == kProtocolIdBluetooth) {
        result = m_link->SendBLECommand(m_busAddress, ProtocolFunction::BleConnect);
        // The adapter may have connected though it confirmed nothing: no
        // disconnect follows a connection that failed, so it is sent here
        // (once, as a scan sends it), and the adapter is left as found.
        // The connection's failure stays the one said.
        if (ProtocolFunction::LinkCommandUnanswered(result)) {
            SignalsHeld held;
            m_link->SendBLECommand(m_busAddress, ProtocolFunction::BleDisconnect);
        }
    }
    return result;
}

CommandResult CConnectJob::CheckRfLinkID()
{
    CBinaryData list;
    CommandResult result = m_link->SendCommand40(list);
    if (result.code != 0) {
        result = CommandResult::Failure(34, L"ConnectJobCheckRfLinkID01");
        m_core.SignalError(result.text);
        return result;
    }

    DeviceTableEntry entry;
    for (const DeviceTableEntry& known : m_core.GetBusAddressMap())
        if (known.deviceByte == m_busAddress) {
            entry = known;
            break;
        }

    for (DWORD i = 0; i < list.GetLength(); ++i)
        if (list[i] == m_busAddress)
            return CommandResult(0, L"OK");

    // The adapter may list the device under another byte: look for its
    // radio address.
    _bstr_t text(L"");
    bool found = false;
    BYTE device = 0;
    for (DWORD i = 0; i < list.GetLength() && !found; ++i) {
        if (list[i] == 0)
            continue;
        text = L"";
        result = m_link->GetRfAddress(list[i], text);
        // Only an address the adapter gave can name the device: the empty
        // text of a failed query would match every entry without one and
        // re-point the link at whichever device came first.
        if (result.Succeeded() && text.length() > 0 && text.str() == entry.radioAddress.str()) {
            found = true;
            device = list[i];
        }
    }
    if (!found) {
        result = CommandResult::Failure(34, L"ConnectJobCheckRfLinkID02");
        m_core.SignalError(result.text);
        return result;
    }

    entry.deviceByte = device;
    m_busAddress = device;
    m_link->SetCurrentDeviceAddress(device);
    m_core.UpdateBusAddressEntry(text, entry);
    m_core.SetDeviceAddressForSysTag(entry.systemTag, device);
    return result;
}

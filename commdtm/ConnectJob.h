// The connect request: a new connection with a fresh communication
// reference. On the Modbus serial line nothing is sent (the port is open
// while the DTM is online); on the wireless links the job checks that the
// adapter still lists the device, follows it to another device byte when
// the adapter gave it one, and opens the radio or Bluetooth link.
//
// The connection keeps the request's bus address text ("busAddress", read by
// every transaction), the protocol identifier ("protocolId") and the device
// byte whose link this connect opened ("linkAddress"), so that its
// disconnect closes its own link.
#pragma once

#include "CommandResult.h"
#include "ICommCore.h"
#include "JobConnectBase.h"
#include "ProtocolFunction.h"

class CConnectJob : public CJobConnectBase {
public:
    CConnectJob(IJobEnvironment* environment, ICommCore& core);

    // Refuses a malformed request by throwing (551, 545, the conversion's
    // exceptions). A bus address beyond 8 bits is answered with a
    // communication error when the job runs; otherwise it becomes
    // lastBusAddress.
    void Initialize(const _bstr_t& invokeId, const _bstr_t& request, IFdtCommunicationEvents* sink, ProtocolFunction* link,
                    BYTE& lastBusAddress, const _bstr_t& protocolId);

    // Connection properties.
    static constexpr const wchar_t* kBusAddress = L"busAddress";
    static constexpr const wchar_t* kProtocolId = L"protocolId";
    static constexpr const wchar_t* kLinkAddress = L"linkAddress";

protected:
    ~CConnectJob() override;

    void DoExecute(SchemaVersion& parentVersion) override;
    CommandResult CheckRfLinkID();
    CommandResult ActivateLink();

private:
    ICommCore& m_core;
    ProtocolFunction* m_link;
    BYTE m_busAddress;
    _bstr_t m_protocolId;
    bool m_busAddressInRange;
};

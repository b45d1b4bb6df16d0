// The disconnect request: closes the radio or Bluetooth link that the
// connection's own connect opened (protocol and device byte as the
// connection keeps them) and answers with the disconnect response; the base
// then takes the connection out of the list.
#pragma once

#include "JobDisconnectBase.h"
#include "ProtocolFunction.h"

class CDisconnectJob : public CJobDisconnectBase {
public:
    explicit CDisconnectJob(IJobEnvironment* environment);

    // Refuses a malformed request or an unknown reference by throwing (545,
    // 551, 546).
    void Initialize(const _bstr_t& invokeId, const _bstr_t& request, ProtocolFunction* link);

protected:
    ~CDisconnectJob() override;

    void DoExecute(IConnection* connection) override;

private:
    ProtocolFunction* m_link;
    BYTE m_busAddress;
    _bstr_t m_protocolId;
    _bstr_t m_communicationReference;
};

// The frame as a client of a communication DTM's channel, as a device DTM
// is: it connects to one bus address (ConnectRequest), reads and writes
// holding registers (TransactionRequest with ReadHoldingRegistersReq or
// WriteMultipleRegistersReq) and disconnects again (DisconnectRequest). Every
// request waits, pumping the frame's thread, for its response; a refusal,
// a communication error or a Modbus exception is a FrameError.
//
// Register numbers are the system's 1-based numbers; the requests carry the
// protocol address, the number minus one.
#pragma once

#include "frame/CommunicationSink.h"
#include "frame/Frame.h"
#include "frame/LinkBounds.h"
#include "frame/ModbusDocuments.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace frame {

class ChannelClient {
public:
    // The channel "Address" of the communication DTM with that system tag;
    // the DTM must be online.
    ChannelClient(Frame& frame, const std::wstring& commTag);
    // Any channel's communication; `name` names it in errors.
    ChannelClient(Frame& frame, IFdtCommunication* channel, const std::wstring& name);
    // Disconnects when still connected (failures become warnings).
    ~ChannelClient();
    ChannelClient(const ChannelClient&) = delete;
    ChannelClient& operator=(const ChannelClient&) = delete;

    // The settings of the link behind the channel: a request is waited for
    // as long as they let it take (without, the frame's wait bound).
    void UseLink(const LinkBounds& bounds)
    {
        m_boundMs = bounds.Request();
        m_tooSlow = bounds.TooSlow();
    }

    // The protocol id the channel names first.
    const std::wstring& ProtocolId() const { return m_protocol; }

    void Connect(unsigned slaveAddress);
    std::vector<std::uint16_t> Read(unsigned registerNumber, unsigned count);
    void Write(unsigned registerNumber, const std::vector<std::uint16_t>& values);
    void Disconnect();
    bool Connected() const { return !m_reference.empty(); }

private:
    void Start();
    // Sends a request and returns its response; `what` names it in errors
    // ("reading registers 1 to 2").
    ModbusDocuments::Response Exchange(const std::wstring& what, const std::function<HRESULT(BSTR invokeId, VARIANT_BOOL*)>& send);

    Frame& m_frame;
    std::wstring m_commTag;
    CComPtr<IFdtCommunication> m_channel;
    CommunicationSink* m_sinkObject = nullptr;
    CComPtr<IFdtCommunicationEvents> m_sink;
    std::wstring m_protocol;
    std::wstring m_reference;
    unsigned m_address = 0;
    DWORD m_boundMs = 0; // 0: the frame's wait bound
    std::wstring m_tooSlow; // what a wait that ran out adds, naming the cause
};

} // namespace frame

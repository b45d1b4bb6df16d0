// The communication DTM's side of a channel, built from its parts on the
// simulator's line: the link to the port, the job handler and a channel in
// communication mode that offers Modbus over the serial line under the id
// "Address".
#pragma once

#include "ChannelFakes.h"

#include "Channel.h"
#include "JobHandler.h"
#include "ProtocolFunction.h"
#include "ProtocolIds.h"

#include "tests/link/FakeCore.h"

#include <gtest/gtest.h>

struct ChannelOnLine {
    explicit ChannelOnLine(unsigned port) { core.UsePort(port); }

    // Opens the port and starts the handler; use with ASSERT_NO_FATAL_FAILURE.
    void Open()
    {
        ASSERT_EQ(link.OpenAndConfigCommPort().code, 0);
        handler.Start();
        ASSERT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
        channel = static_cast<IChannelConfiguration*>(object);
        object->InitializeChannel(FdtChannelModeCommunication, &comm, &handler, nullptr, 0);
        channel->AddSupportedProtocol(_bstr_t(kProtocolIdModbusSerial), _bstr_t(L"Modbus over Serial Line"));
        channel->SetChannelId(_bstr_t(L"Address"));
        ASSERT_EQ(channel->QueryInterface(uuidof<IFdtCommunication>(), reinterpret_cast<void**>(&communication)), S_OK);
    }

    // Shuts the side down as the communication DTM does.
    void Close()
    {
        handler.Stop();
        object->DetachFromDTM();
        communication.Release();
        channel.Release();
        link.ClosePort();
    }

    FakeCore core;
    ProtocolFunction link{core};
    chantest::ChannelDtm comm;
    CJobHandler handler{&comm, &comm, core, link};
    CComObject<CChannel>* object = nullptr;
    CComPtr<IChannelConfiguration> channel;
    CComPtr<IFdtCommunication> communication;
};

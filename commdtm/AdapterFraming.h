// Adapter frames on the link's port: a request payload sent as one frame,
// and a reply frame read up to its closing flag and checked against the
// request. Used for the adapter commands and, wrapped, for the Modbus frames
// of the wireless connection types.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"
#include "FrameTrace.h"
#include "ILinkPort.h"

#include <vector>

class ICommCore;

class AdapterFraming {
public:
    // `core` hears the signalled failures; `port` names the port in the
    // frame trace.
    AdapterFraming(ILinkPort& link, ICommCore& core, FrameTrace& trace, const _bstr_t& port);

    // `concealed`: the payload is a secret (the trace shows none of it).
    CommandResult Request(const BYTE* payload, DWORD length, bool concealed = false);
    // Appends the reply's data to `out`.
    CommandResult Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal);
    // Appends the short reply's one value byte to `out`.
    CommandResult ResponseShort(CBinaryData& out, BYTE command, DWORD timeout, bool signal);
    // The request, and when it was written its reply.
    CommandResult Exchange(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal);
    // Reads one frame as it came, up to its closing flag, within `timeout`;
    // false when the port is closed or a read failed.
    bool ReadFrame(std::vector<BYTE>& raw, DWORD timeout);

private:
    // Reads one reply frame; a failure unless at least the four bytes of the
    // shortest frame came and no read failed.
    CommandResult ReadReply(std::vector<BYTE>& raw, DWORD timeout, bool signal);

    ILinkPort& m_link;
    ICommCore& m_core;
    FrameTrace& m_trace;
    const _bstr_t& m_port;
};

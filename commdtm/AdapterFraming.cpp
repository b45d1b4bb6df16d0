#include "AdapterFraming.h"

#include "AdapterFrame.h"
#include "ICommCore.h"
#include "LinkReader.h"

namespace {
// The frame is read in chunks of what has arrived, up to its closing flag.
constexpr DWORD kChunk = 64;
} // namespace

AdapterFraming::AdapterFraming(ILinkPort& link, ICommCore& core, FrameTrace& trace, const _bstr_t& port)
    : m_link(link), m_core(core), m_trace(trace), m_port(port)
{
}

CommandResult AdapterFraming::Request(const BYTE* payload, DWORD length, bool concealed)
{
    if (!m_link.IsOpen())
        return m_core.Report(CommandResult::Failure(11, L"ProtocolFunctionRequest7E01"), true);
    std::vector<BYTE> frame = AdapterFrame::Build(payload, length);
    if (!m_link.PurgeAndWrite(frame.data(), static_cast<DWORD>(frame.size())))
        return m_core.Report(CommandResult::Failure(12, L"ProtocolFunctionRequest7E02"), true);
    m_trace.Sent(FrameTrace::Kind::Adapter, m_port.str(), frame.data(), frame.size(), concealed);
    return CommandResult::Ok();
}

CommandResult AdapterFraming::Exchange(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub, DWORD timeout,
                                       bool signal)
{
    CommandResult result = Request(payload.data(), static_cast<DWORD>(payload.size()));
    return result.Succeeded() ? Response(out, command, sub, timeout, signal) : result;
}

bool AdapterFraming::ReadFrame(std::vector<BYTE>& raw, DWORD timeout)
{
    // Bytes behind the closing flag belong to no request: they are dropped,
    // and the next request clears the line anyway.
    auto need = [](std::vector<BYTE>& frame) -> DWORD {
        int flags = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            if (frame[i] == AdapterFrame::Flag && ++flags == 2) {
                frame.resize(i + 1);
                return 0;
            }
        return kChunk;
    };
    const bool ok = m_link.IsOpen() && LinkReader::Read(m_link, raw, timeout, need, false);
    m_trace.Received(FrameTrace::Kind::Adapter, m_port.str(), raw.data(), raw.size());
    return ok;
}

CommandResult AdapterFraming::ReadReply(std::vector<BYTE>& raw, DWORD timeout, bool signal)
{
    const bool ok = ReadFrame(raw, timeout);
    if (raw.size() < 4)
        return m_core.Report(CommandResult::Failure(13, L"ProtocolFunctionResponse7E02"), signal);
    if (!ok)
        return m_core.Report(CommandResult::Failure(13, L"ProtocolFunctionResponse7E01"), signal);
    return CommandResult::Ok();
}

CommandResult AdapterFraming::Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal)
{
    std::vector<BYTE> raw;
    CommandResult result = ReadReply(raw, timeout, signal);
    if (!result.Succeeded())
        return result;
    std::vector<BYTE> data;
    if (const wchar_t* key = AdapterFrame::ParseReply(raw, command, sub, data))
        return m_core.Report(CommandResult::Failure(13, key), signal);
    if (!data.empty())
        out.AppendBytes(data.data(), static_cast<DWORD>(data.size()));
    return result;
}

CommandResult AdapterFraming::ResponseShort(CBinaryData& out, BYTE command, DWORD timeout, bool signal)
{
    std::vector<BYTE> raw;
    CommandResult result = ReadReply(raw, timeout, signal);
    if (!result.Succeeded())
        return result;
    BYTE value = 0;
    if (const wchar_t* key = AdapterFrame::ParseShortReply(raw, command, value))
        return m_core.Report(CommandResult::Failure(13, key), signal);
    out.AppendByte(value);
    return result;
}

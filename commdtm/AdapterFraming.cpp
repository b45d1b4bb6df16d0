#include "AdapterFraming.h"

#include "AdapterFrame.h"
#include "ICommCore.h"
#include "LinkReader.h"

#include <algorithm>
#include <string>

namespace {
// The frame is read in chunks of what has arrived, up to its closing flag.
constexpr DWORD kChunk = 64;
} // namespace

AdapterFraming::AdapterFraming(ILinkPort& link, LateAnswers& late, ICommCore& core, FrameTrace& trace, const _bstr_t& port)
    : m_link(link), m_late(late), m_core(core), m_trace(trace), m_port(port)
{
    m_peer.framed = true;
}

CommandResult AdapterFraming::Request(const BYTE* payload, DWORD length, bool concealed, bool shortReply)
{
    m_beganLate = false;
    if (!m_link.IsOpen())
        return m_core.Report(CommandResult::Failure(11, L"ProtocolFunctionRequest7E01"), true);
    // A command told to stop sends nothing more.
    if (m_link.Interrupted())
        return CommandResult::Failure(CommandResult::Stopped, L"ProtocolFunctionRequest7E02");
    // Its reply names the command and, unless short, the first parameter.
    m_peer.head.clear();
    if (length > 0)
        m_peer.head.push_back(static_cast<BYTE>(payload[0] + 0x80));
    if (length > 1 && !shortReply)
        m_peer.head.push_back(payload[1]);
    // The same request again (a retry) keeps what it owes: a late answer
    // to it answers it too.
    std::vector<BYTE> request(payload, payload + length);
    m_lateBefore = Settle(&request) > 0;
    m_unread = false;
    std::vector<BYTE> frame = AdapterFrame::Build(payload, length);
    if (m_link.Interrupted())
        return CommandResult::Failure(CommandResult::Stopped, L"ProtocolFunctionRequest7E02");
    if (!m_link.PurgeAndWrite(frame.data(), static_cast<DWORD>(frame.size())))
        return m_core.Report(CommandResult::Failure(12, L"ProtocolFunctionRequest7E02"), true);
    m_trace.Sent(FrameTrace::Kind::Adapter, m_port.str(), frame.data(), frame.size(), concealed);
    // It owes its answer once its reply is read (ReadReply): the payload
    // that puts the dongle into its update mode is answered by no frame.
    m_request = std::move(request);
    m_unread = true;
    m_lineMs = static_cast<DWORD>((static_cast<ULONGLONG>(m_link.SendingMicros()) + m_link.WireMicros(static_cast<DWORD>(frame.size())) + 999) / 1000);
    return CommandResult::Ok();
}

DWORD AdapterFraming::Settle(const std::vector<BYTE>* request, LateAnswers::Wait wait)
{
    // What came of a frame cut off at the time-out begins what is dropped
    // now, so that its rest makes it whole.
    std::vector<BYTE> dropped;
    dropped.swap(m_torn);
    const std::size_t torn = dropped.size();
    const DWORD late = m_late.Settle(m_link, m_peer, &dropped, request, wait);
    m_trace.Dropped(FrameTrace::Kind::Adapter, m_port.str(), static_cast<DWORD>(dropped.size() - torn));
    return late;
}

bool AdapterFraming::WaitOwed()
{
    // Also of a device never heard: a device slower than all its attempts
    // answers only now, and is slow, not silent.
    if (!m_listened && m_late.Owes(m_peer))
        Settle(nullptr, LateAnswers::Wait::Listen);
    return CameLate();
}

bool AdapterFraming::CameLate() const
{
    // A frame that began only once the time-out had passed came late: still
    // open, it is that slowness, not a broken link.
    return m_late.CameLate(m_peer) || m_beganLate;
}

CommandResult AdapterFraming::Exchange(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub, DWORD timeout,
                                       bool signal, bool last)
{
    CommandResult result = Request(payload.data(), static_cast<DWORD>(payload.size()));
    return result.Succeeded() ? Response(out, command, sub, timeout, signal, last) : result;
}

bool AdapterFraming::ReadFrame(std::vector<BYTE>& raw, DWORD timeout, bool last, bool& behind)
{
    // Bytes read behind the closing flag are cut off; the caller hears of
    // them. The late answer to another request is skipped whole, and the
    // reply still awaited within the time-out.
    DWORD skipped = 0;
    auto need = [&](std::vector<BYTE>& frame) -> DWORD {
        for (;;) {
            std::size_t end = 0;
            for (std::size_t i = 0, flags = 0; i < frame.size() && !end; ++i)
                if (frame[i] == AdapterFrame::Flag && ++flags == 2)
                    end = i + 1;
            if (!end)
                return kChunk;
            std::vector<BYTE> inner;
            DWORD unused = 0;
            if (AdapterFrame::Unstuff(std::vector<BYTE>(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(end)), inner) &&
                m_late.Awaited(m_peer, inner.data(), inner.size(), unused, &m_request)) {
                m_late.Skipped(m_peer, inner.data(), inner.size(), static_cast<DWORD>(end), &m_request);
                skipped += static_cast<DWORD>(end);
                frame.erase(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(end));
                continue;
            }
            behind = behind || end < frame.size();
            frame.resize(end);
            return 0;
        }
    };
    bool ok = m_link.IsOpen() && LinkReader::Read(m_link, raw, timeout, need, false, AdapterFrame::LongestFrame);
    // Nothing came: where the peer showed itself slower than the time-out,
    // or on the last attempt, it is listened to as long as its answer is
    // awaited: an answer to the same request answers this one.
    m_listened = false;
    if (ok && raw.empty())
        if (const DWORD more = m_late.Awaits(m_peer, m_request, last)) {
            m_listened = true;
            ok = m_link.IsOpen() && LinkReader::Read(m_link, raw, more, need, false, AdapterFrame::LongestFrame);
        }
    m_beganLate = m_listened && !raw.empty();
    m_trace.Dropped(FrameTrace::Kind::Adapter, m_port.str(), skipped);
    m_trace.Received(FrameTrace::Kind::Adapter, m_port.str(), raw.data(), raw.size());
    return ok;
}

void AdapterFraming::GiveUp(DWORD window, bool refused) { m_late.Expect(m_peer, 0, window, refused); }

CommandResult AdapterFraming::ReadReply(std::vector<BYTE>& raw, DWORD timeout, bool signal, bool last)
{
    // Every request sent owes one answer, whatever attempt's answer this
    // reply turns out to be.
    if (m_unread)
        m_late.Sent(m_peer, m_request, 0, timeout, m_lineMs);
    m_unread = false;
    m_torn.clear();
    m_tookLate = false;
    bool behind = false;
    const bool ok = ReadFrame(raw, timeout, signal || last, behind);
    const bool whole = std::count(raw.begin(), raw.end(), AdapterFrame::Flag) >= 2;
    // A whole frame pays an answer its peer owes, whether it is taken as
    // the reply or refused.
    std::vector<BYTE> inner;
    if (whole && AdapterFrame::Unstuff(raw, inner) && inner.size() >= 2)
        m_tookLate = m_late.CameFrame(m_peer, inner.data(), inner.size(), ok);
    if (ok && whole) {
        // A second frame right behind: either may be the answer to another
        // request.
        if (behind || LinkReader::Behind(m_link)) {
            m_trace.Dropped(FrameTrace::Kind::Adapter, m_port.str(), 1);
            GiveUp(timeout, true);
            return m_core.Report(CommandResult::Failure(13, L"ProtocolFunctionResponse7E08"), signal);
        }
        return CommandResult::Ok();
    }
    if (ok || !m_link.Interrupted()) {
        // Nothing, or a frame still open at the time-out: the answer, or its
        // rest, may still come; it answers no later request. What came of
        // it begins what the next request drops.
        if (!whole) {
            m_torn = raw;
            // A frame begun as the peer's answers begin: the peer is there.
            std::vector<BYTE> begun(raw.begin(), raw.end() - (!raw.empty() && raw.back() == AdapterFrame::Escape ? 1 : 0));
            begun.push_back(AdapterFrame::Flag);
            if (AdapterFrame::Unstuff(begun, inner) && inner.size() >= m_peer.head.size() && !m_peer.head.empty() &&
                std::equal(m_peer.head.begin(), m_peer.head.end(), inner.begin()))
                m_late.Heard(m_peer);
        }
        GiveUp(timeout);
        // The last attempt (`signal`) first waits out what the peer owes:
        // an answer that comes then shows it slow.
        if (m_lateBefore || (signal && WaitOwed()))
            return m_core.Report(CommandResult::Failure(CommandResult::Late, L"ProtocolFunctionResponse7E07"), signal);
    }
    if (raw.size() < 4)
        return m_core.Report(CommandResult::Failure(13, L"ProtocolFunctionResponse7E02"), signal);
    if (!ok)
        return m_core.Report(CommandResult::Failure(13, L"ProtocolFunctionResponse7E01"), signal);
    return m_core.Report(CommandResult::Failure(13, L"ProtocolFunctionResponse7E09"), signal);
}

CommandResult AdapterFraming::Refused(const wchar_t* key, DWORD timeout, bool signal)
{
    // Another request's answer: this one's may still come.
    if (std::wstring(key) == L"ProtocolFunctionResponse7E06")
        GiveUp(timeout, true);
    return m_core.Report(CommandResult::Failure(13, key), signal);
}

CommandResult AdapterFraming::Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal, bool last)
{
    std::vector<BYTE> raw;
    CommandResult result = ReadReply(raw, timeout, signal, last);
    if (!result.Succeeded())
        return result;
    std::vector<BYTE> data;
    if (const wchar_t* key = AdapterFrame::ParseReply(raw, command, sub, data))
        return Refused(key, timeout, signal);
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
        return Refused(key, timeout, signal);
    out.AppendByte(value);
    return result;
}

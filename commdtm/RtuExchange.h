// The direct transport: a Modbus RTU request frame on the line, and the
// device's RTU reply read back, its header first and then as much as the
// header says, within the port's read time-out (the device's time to begin
// it) and the time the request and the reply take on the wire at the
// line's pace. An answer given up on
// (nothing came, a reply still short at the time-out, or one the transfer
// refused) may still come; the next request to the same address waits it
// out first, and one to another address skips it (LateAnswers).
#pragma once

#include "FrameTrace.h"
#include "IModbusExchange.h"
#include "ILinkPort.h"
#include "LateAnswers.h"

#include <set>

class RtuExchange : public IModbusExchange {
public:
    // `port` names the port in the frame trace.
    RtuExchange(ILinkPort& link, LateAnswers& late, FrameTrace& trace, const _bstr_t& port);

    // The bus address is the RTU address.
    bool RouteTo(BYTE busAddress, bool write, DWORD replyTimeout, bool signal, Route& route, CommandResult& failure) override;
    Outcome Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength, DWORD replyTimeout, bool signal,
                     std::vector<BYTE>& reply, CommandResult& failure) override;
    bool Behind() override;
    void GiveUp(const Route& route, DWORD normalLength, DWORD window) override;
    bool WaitOwed(const Route& route) override;
    bool CameLate(const Route& route) const override;
    bool OwesRestOfLate(const Route& route) const override;
    bool OwesOnlyFor(const Route& route, const std::vector<BYTE>& request) const override;
    bool TookLate() const override { return m_tookLate; }

    // The RTU addresses from which a frame came since the last call: a
    // sound frame (a late answer skipped or dropped included), a damaged
    // answer that begins with the address asked (not an echo), or bytes,
    // sound or not, beginning with an address given up on: its answer,
    // late or damaged.
    std::set<BYTE> TakeHeard();

private:
    // Whom the answers along the route come from: the RTU address (any for
    // 0, which any address answers).
    static LateAnswers::Peer PeerOf(const Route& route);
    // Notes the addresses of the sound frames among bytes dropped.
    void HeardIn(const std::vector<BYTE>& bytes);
    // Notes the address of a reply to `request` along the route.
    void Heard(const Route& route, const std::vector<BYTE>& request, const std::vector<BYTE>& reply);
    // An address heard from.
    void Note(BYTE address);
    // The answer of the route's address was given up on: bytes that begin
    // with its address, late or damaged, are its.
    void Owe(const Route& route);

    ILinkPort& m_link;
    LateAnswers& m_late;
    FrameTrace& m_trace;
    const _bstr_t& m_port;
    std::set<BYTE> m_heard;
    // The addresses whose answers were given up on: bytes that begin with
    // one of them are its answer, however late or damaged.
    std::set<BYTE> m_owed;
    // The part of a reply read when its time ran out: the rest comes with
    // what the next request drops.
    std::vector<BYTE> m_torn;
    // The last exchange took an answer that came after its time-out.
    bool m_tookLate = false;
    // Its reader listened beyond the time-out, as long as an answer is
    // awaited.
    bool m_listened = false;
    // And the reply began only then, after the time-out: the sensor answered
    // late, whether or not the reply came whole.
    bool m_beganLate = false;
};

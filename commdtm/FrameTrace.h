// Every Modbus RTU and adapter frame the communication DTM sends or
// receives, in hexadecimal with its direction and time: written to the
// module's log on the communication channel at the most detailed level
// (library trace) only, and to standard error while the process's
// environment has ZELDTM_TRACE_FRAMES set (fdtframe -vv sets it).
//
// Whether anything is traced is decided once, at a trace's first frame:
// when neither the log takes the entries nor the environment asks for them,
// a frame costs no formatting, clock read or environment lookup.
//
// Secrets never show; each of their bytes reads "**": the values of the
// login registers (4288-4295: access mask and password, password change)
// and of the update guard (8480-8481, ahead of the update command) in a
// write to them and in the reply to a read of them, and the whole payload
// of a frame its sender marks as concealed (the dongle's update code); the
// CRC of a frame with a secret hides with it, as it would give it back. The
// boot loader's protect key and the adapters' update command go to the
// port without a trace.
#pragma once

#include "platform/base/wintypes.h"

#include <string>
#include <vector>

class FrameTrace {
public:
    enum class Kind { Modbus, Adapter };

    void Sent(Kind kind, const std::wstring& port, const BYTE* bytes, std::size_t length, bool concealed = false);
    void Received(Kind kind, const std::wstring& port, const BYTE* bytes, std::size_t length);
    // Bytes received and dropped unread: what came after a time-out, right
    // behind a whole reply, or as the late answer to another request. Only their count shows; they may answer a
    // read of secrets that another line would mask.
    void Dropped(Kind kind, const std::wstring& port, std::size_t count);

    // "01 10 10 C0 ** ** 12 34": the frame's bytes, the secret ones masked.
    // A read of secret registers is remembered for the reply that follows.
    std::wstring Text(Kind kind, bool sent, const std::vector<BYTE>& frame, bool concealed = false);

    // ZELDTM_TRACE_FRAMES as the process had it when this was first asked.
    static bool ToStandardError();

private:
    enum class Wanted { Undecided, No, Yes };
    void Trace(Kind kind, bool sent, const std::wstring& port, const BYTE* bytes, std::size_t length, bool concealed);
    bool Enabled();
    // One line of the trace: its time, the port, the kind, the direction
    // and `text`.
    void Write(Kind kind, bool sent, const std::wstring& port, const std::wstring& text);
    // Marks the secret bytes of the Modbus frame at `at` of `payload`.
    void MaskModbus(bool sent, const std::vector<BYTE>& payload, std::size_t at, std::vector<bool>& secret);

    // The registers of the last read request sent that touched the login
    // registers; its reply's values at those registers are masked.
    bool m_secretRead = false;
    WORD m_readStart = 0;
    Wanted m_wanted = Wanted::Undecided;
};

// The FDT Modbus communication documents the frame exchanges with a
// communication DTM's channel when it is a client of that channel itself
// (fdtframe read and write): the four requests it sends and what it reads
// from the responses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frame {

class ModbusDocuments {
public:
    // Requests. Addresses are Modbus protocol addresses (register number
    // minus one).
    static std::wstring ConnectRequest(const std::wstring& systemTag, unsigned slaveAddress);
    static std::wstring DisconnectRequest(const std::wstring& reference);
    static std::wstring ReadRequest(const std::wstring& reference, unsigned startAddress, unsigned quantity);
    static std::wstring WriteRequest(const std::wstring& reference, unsigned outputAddress, const std::vector<std::uint16_t>& values);

    // A response, as far as the frame reads it.
    struct Response {
        std::wstring service;   // the element below FDT: "ConnectResponse", "ReadHoldingRegistersRsp", ...
        std::wstring reference; // communicationReference
        std::wstring registerValues;
        // A communication error ("fdt:CommunicationError") or a Modbus
        // exception response ("ModbusExceptionRsp"): one line saying so,
        // the communication DTM's reason in its words (without the
        // registers it names, which it counts from 0) and its code.
        std::wstring failure;
    };
    // FrameError for a text that is no XML or has no element below its root.
    static Response Read(const std::wstring& document);

    // A communication DTM's reason for a failed transfer without what the
    // frame says itself ("Reading registers failed: " in front, the
    // registers an exception answer names, counted from 0, at its end).
    static std::wstring Reason(std::wstring text);
    // The reason with its code as the status lines show it, "... (E13)"; an
    // answer that came only after the read time-out also says how to give
    // the sensor more time.
    static std::wstring Coded(const std::wstring& reason, const std::wstring& code);
    // What the person can do about a fault of that code, to follow it
    // (": give it more time with --read-timeout"); empty for most.
    static std::wstring Advice(const std::wstring& code);
    // Whether a link's words (without their code) say that an answer came
    // only after the time-out: a sensor slower than the read time-out.
    static bool SaysLate(const std::wstring& text);
    // Whether a message of the communication DTM is a notice, not a
    // failure: the values came, from a sensor slower than the read time-out
    // (the advice then follows in `advice`), or what an earlier command left
    // owed on the port cannot be read.
    static bool IsNotice(const std::wstring& text, std::wstring* advice = nullptr);

    // Register values as hexadecimal text, four digits per register.
    static std::wstring ToHex(const std::vector<std::uint16_t>& values);
    // The registers of a hexadecimal text; FrameError for an odd number of
    // bytes or a character that is no hexadecimal digit.
    static std::vector<std::uint16_t> FromHex(const std::wstring& text);
};

} // namespace frame

// The simulator: one or more sensors on a pseudo-terminal, answering Modbus
// RTU directly or through a wireless adapter, with fault injection and a log
// of the writes the sensors accepted.
//
// The program `zelsim` runs Step() in a loop; tests run it on a background
// thread with Start() and use the other calls from their own thread.
#pragma once

#include "sim/Adapter.h"
#include "sim/AdapterFraming.h"
#include "sim/BluetoothSensorUpdate.h"
#include "sim/Fault.h"
#include "sim/ModbusSensor.h"
#include "sim/RtuFramer.h"
#include "sim/SensorBootLoader.h"
#include "sim/WriteLog.h"
#include "sim/XModemReceiver.h"

#include "platform/serial/backgroundloop.h"
#include "platform/serial/pseudoterminal.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

struct SensorSpec {
    std::string fixture = "YVK-M";
    std::uint8_t address = 1;
};

struct SimulatorOptions {
    std::vector<SensorSpec> sensors; // none: one sensor of the first fixture at address 1
    AdapterKind adapter = AdapterKind::None;
    std::vector<Fault> faults;
    bool verbose = false; // every frame in and out on standard error
    // The adapter frame payload that switches the radio dongle into its
    // update mode (it then sends 'C' and receives by XModem-CRC); by default
    // the code the communication DTM's settings ship with, so its dongle
    // page updates a plain simulator; empty: no update mode.
    Bytes dongleUpdateCode{0x5A, 0x4C, 0x55, 0x50, 0x44};
    // Both directions as a real line would carry them, one byte per
    // character time (the far end's character frame at its baud rate: start,
    // data, parity and stop bits): a request is taken byte by byte from 3.5
    // characters of silence after our last byte on, however fast it came;
    // a reply goes out not before 3.5 characters of silence after the last
    // byte received. Off: bytes are taken as they come and every reply is
    // written at once.
    bool lineTiming = false;
    // A sensor whose baud rate was written (register 4102, an index of the
    // baud table) hears only a line at that rate from then on, as a real
    // one would; the reply to that write still goes out at the old rate.
    // Off: the register is stored and every rate reaches the sensor.
    bool lineSpeed = false;
    // The 32-bit guard that a sensor's update command (register 8480) must
    // carry, and the key of the step boot loader's last protect packet.
    std::uint32_t sensorUpdateGuard = 0x5E4B3C2D;
    std::uint32_t protectKey = 0xC3E1D2F0;
    // The guard of the update command that the Bluetooth adapter on the port
    // takes (the first-generation radio adapter takes the sensors' guard).
    std::uint32_t btAdapterUpdateGuard = 0x6B7A8998;
    // The operator passwords of every sensor.
    LevelPasswords passwords;
    // Wireless adapters with no sensor behind them, listed after the
    // sensors' devices (their device bytes count on from the sensors'):
    // the adapter answers for them as for any, but its answer to their
    // Modbus address query (0x62) carries no address, and a Modbus request
    // for them gets its error reply 4.
    std::size_t emptyAdapters = 0;
    // Adapter commands (first payload byte) the adapter leaves unanswered,
    // as an adapter that fails a query does.
    std::vector<std::uint8_t> silentAdapterCommands;
    // The firmware identification (data entry 15) of the dongle and of the
    // wireless adapters in its slots; empty: the default of the link's kind.
    std::string dongleFirmware;
    std::string adapterFirmware;
};

class Simulator {
public:
    // Throws std::invalid_argument for an unknown fixture, an address outside
    // 1-247 or two sensors at one address.
    explicit Simulator(const SimulatorOptions& options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the pseudo-terminal; false when that fails.
    bool Open();
    const std::string& Path() const { return m_pty.Path(); }

    // Waits up to timeoutMs for bytes and answers every complete request.
    // False once the pseudo-terminal has failed.
    bool Step(int timeoutMs);

    // Runs Step on a background thread until Stop().
    void Start();
    void Stop();

    void InjectFault(const Fault& fault);
    void ClearFaults();

    std::vector<WriteLogEntry> WriteLog() const;
    void ClearWriteLog();

    // Register access by a sensor's current bus address; std::out_of_range
    // when no sensor has it.
    void SetRegisters(std::uint8_t address, std::uint32_t reg, const std::vector<std::uint16_t>& words);
    std::vector<std::uint16_t> Registers(std::uint8_t address, std::uint32_t reg, std::uint32_t count) const;
    void WithStore(std::uint8_t address, const std::function<void(RegisterStore&)>& change);

    std::vector<std::uint8_t> SensorAddresses() const;

    // The update mode: XModem-CRC reception in place of adapter frames until
    // an acknowledged EOT. EnterUpdateMode starts it as the update code does
    // (for devices that enter it by other commands), sending 'C' when asked.
    void EnterUpdateMode(bool sendC);
    bool InUpdateMode() const;
    void SetXModemFaults(const XModemFaults& faults);
    // The images received so far, in order (the last block's padding kept).
    std::vector<Bytes> ReceivedImages() const;
    // The twelve texts of the last configuration table the dongle received
    // (it answers its entries 1 to 12 with them from then on).
    std::vector<std::string> DongleTexts() const;
    std::vector<std::uint8_t> XModemBlockNumbers() const;

    // The boot loader a sensor runs after its update command (command 7 with
    // the guard): the step family for the YVK sensors, the XModem family for
    // the others. Its images join ReceivedImages(); SetXModemFaults applies
    // to its XModem download too.
    bool InBootLoader() const;
    void SetBootLoaderFaults(const BootLoaderFaults& faults);
    // The packet commands the step boot loader received ("EWW...VV...P...R").
    std::string BootLoaderCommands() const;
    // The XModem blocks the boot loader received, repeats included.
    std::vector<std::uint8_t> BootLoaderBlockNumbers() const;

    // The wireless adapters behind the link, by device byte: the images and
    // the configuration texts they received, the block indexes they saw.
    std::vector<Bytes> AdapterImages(std::uint8_t device) const;
    std::vector<std::string> AdapterTexts(std::uint8_t device) const;
    std::vector<std::uint8_t> AdapterBlockIndexes(std::uint8_t device) const;
    void SetAdapterTransferFaults(const AdapterTransferFaults& faults);
    // A Bluetooth sensor's update exchange after its update command (command
    // 0 with the guard); its image joins ReceivedImages().
    bool InBluetoothUpdate() const;
    void SetBluetoothUpdateFaults(const BluetoothUpdateFaults& faults);
    std::vector<std::uint8_t> BluetoothBlockIndexes() const;
    int XModemEotsSeen() const;
    // Requests with a valid frame seen so far, and bytes dropped as noise.
    std::uint64_t RequestsSeen() const;
    // The adapter requests of that command (their first payload byte) seen
    // so far, answered or not.
    std::uint64_t AdapterRequestsSeen(std::uint8_t command) const;
    // The device bytes the Bluetooth adapter holds a link to now.
    std::vector<std::uint8_t> BluetoothLinksOpen() const;
    std::size_t BytesDiscarded() const;

    // What the line carried so far, for setting a run against the time a
    // real line needs: bytes received, and the replies sent with their bytes
    // (as they were queued: a reply still on its way out counts whole).
    struct LineTraffic {
        std::uint64_t requests = 0; // valid frames, as RequestsSeen
        std::uint64_t bytesIn = 0;
        std::uint64_t replies = 0;
        std::uint64_t bytesOut = 0;
    };
    LineTraffic Traffic() const;
    // The line as the far end set it last: its baud rate and the bits of
    // one character (start, data, parity and stop bits); 0 when unknown.
    struct LineSettings {
        unsigned baud = 0;
        unsigned characterBits = 0;
    };
    LineSettings Line() const;
    // The line as the last bytes that crossed it went (in either direction):
    // the far end may have set it otherwise since, as a port that puts back
    // at its close the settings it found.
    LineSettings TrafficLine() const;

private:
    using Clock = std::chrono::steady_clock;

    ModbusSensor& SensorAt(std::uint8_t address);
    const ModbusSensor& SensorAt(std::uint8_t address) const;
    std::chrono::milliseconds Silence() const;
    // One character of the line's frame at its rate; zero when either is
    // unknown.
    Clock::duration CharacterTime() const;
    // When our last byte on the line (a reply still going out included) is
    // through.
    Clock::time_point LineFreeAt() const;
    // Bytes read from the pseudo-terminal: handed on at once, or with line
    // timing queued to arrive as the line carries them.
    void Arrive(const std::uint8_t* data, std::size_t size, Clock::time_point now);
    // Hands on the queued bytes whose time has come.
    void TakeArrived(Clock::time_point now);
    // Bytes off the line to whoever listens now (XModem, boot loader,
    // adapter framing or RTU framing).
    void Feed(const std::uint8_t* data, std::size_t size);
    void Process(Clock::time_point now);
    void HandleRtu(const Bytes& request);
    void HandleAdapter(const Bytes& payload);
    std::optional<Bytes> AnswerModbus(ModbusSensor& sensor, const Bytes& request, FaultEffect& effect);
    void Send(Bytes bytes, const FaultEffect& effect);
    // An adapter reply payload as its frame (without the closing flag when
    // the effect says so).
    void SendFrame(const Bytes& payload, const FaultEffect& effect);
    // Passes a wrapped Modbus request to sensor `index`; the effect of its
    // faults goes to `effect`.
    std::optional<Bytes> RouteModbus(std::size_t index, const Bytes& request, FaultEffect& effect);
    void Trace(const char* direction, const Bytes& bytes) const;
    void Receive(const std::uint8_t* data, std::size_t size);
    // The boot loader's side (SimulatorBootLoader.cpp).
    void BootLoaderReceive(const std::uint8_t* data, std::size_t size);
    // At the line's silence; true when the boot loader ended and left a
    // request for the application.
    void BootLoaderIdle();
    void OnWrite(ModbusSensor& sensor, const WriteLogEntry& written);
    void SendDeviceAnswer(std::uint8_t address, Bytes answer, std::uint8_t refusal, int lateMs = 0);
    // The adapter's own answers (SimulatorAdapterUpdate.cpp): the Bluetooth
    // sensor's blocks, the faults of the adapters' transfers, and the update
    // command of an adapter on the port (raw, outside the framing).
    bool HandleBluetoothBlock(const Bytes& payload);
    FaultEffect AdapterAnswerFaults(std::uint8_t command, Bytes& reply);
    void WatchAdapterUpdateCommand(const std::uint8_t* data, std::size_t size);

    SimulatorOptions m_options;
    mutable std::mutex m_lock;
    platform::PseudoTerminal m_pty;
    std::unique_ptr<platform::BackgroundLoop> m_loop;
    std::vector<ModbusSensor> m_sensors;
    std::unique_ptr<Adapter> m_adapter;
    RtuFramer m_rtu;
    AdapterFramer m_frames;
    std::deque<Bytes> m_requests;
    FaultInjector m_faults;
    std::vector<WriteLogEntry> m_log;
    // The reply on its way out: the next byte (all of them when perByte is
    // zero) goes out at `due`.
    struct Pending {
        Bytes bytes;
        Clock::time_point due;
        Clock::duration perByte{};
        bool traced = false;
        // Where a doubled reply's copy begins that follows it without a
        // pause (0: none).
        std::size_t joinAt = 0;
    };
    std::optional<Pending> m_pending;
    // The second copy of a doubled reply, due at `due` or in front of the
    // next reply, whichever comes first.
    std::optional<Pending> m_heldCopy;
    // The bytes of the last reply sent, which a stale fault sends again.
    Bytes m_lastSent;
    // With line timing, the bytes received that the line is still carrying;
    // the first arrives at m_arrivingDue, the others a character apart.
    std::deque<std::uint8_t> m_arriving;
    Clock::time_point m_arrivingDue;
    // When the last byte received arrived (as the line carried it) and when
    // our last byte sent was through.
    Clock::time_point m_lastByte;
    Clock::time_point m_lastOut;
    std::uint64_t m_bytesIn = 0;
    std::uint64_t m_replies = 0;
    std::uint64_t m_bytesOut = 0;
    LineSettings m_trafficLine;
    std::uint64_t m_requestsSeen = 0;
    std::map<std::uint8_t, std::uint64_t> m_adapterRequests;
    XModemReceiver m_xmodem;
    std::vector<Bytes> m_images;
    SensorBootLoader m_bootLoader;
    BluetoothSensorUpdate m_btUpdate;
    Bytes m_rawTail; // the last bytes from the line, for the adapter's update command
};

} // namespace sim

/*
 * Simulates the sensors, and an adapter if one is chosen, at the far end of a pseudo-terminal.
 * Step waits for bytes or for the next due moment; Arrive and Feed bring the bytes to the receiver
 * in charge, and Process sends what is due and turns whole frames into queued requests. HandleRtu
 * or HandleAdapter answers a request, and Send applies the faults and leaves delayed or paced
 * bytes in m_pending and m_heldCopy. Step may run on a background thread, so it and the public
 * accessors share m_lock, which is free while Step blocks in its read.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace sim {

// Without sensors in the options, the first profile is simulated at address 1. Bad options throw
// std::invalid_argument before any line is opened.
Simulator::Simulator(const SimulatorOptions& options) : m_options(options)
{
    if (m_options.sensors.empty())
        m_options.sensors.push_back(SensorSpec{SensorProfiles().front().name, 1});
    for (const auto& sensor : m_options.sensors) {
        const SensorProfile* profile = FindSensorProfile(sensor.fixture);
        if (!profile)
            throw std::invalid_argument("unknown sensor fixture: " + sensor.fixture);
        if (sensor.address < 1 || sensor.address > 247)
            throw std::invalid_argument("sensor address outside 1-247: " + std::to_string(sensor.address));
        // Addresses must be unique, since sensors are looked up by address alone.
        for (const auto& s : m_sensors)
            if (s.Address() == sensor.address)
                throw std::invalid_argument("two sensors at address " + std::to_string(sensor.address));
        m_sensors.emplace_back(*profile, sensor.address, m_options.passwords);
    }
    if (m_options.adapter != AdapterKind::None) {
        // Sensors and empty devices share the adapter's slots, so their sum is what counts.
        if (m_sensors.size() + m_options.emptyAdapters > Adapter::kSlots)
            throw std::invalid_argument("an adapter has " + std::to_string(Adapter::kSlots) + " device slots");
        m_adapter = std::make_unique<Adapter>(m_options.adapter);
        m_adapter->SetEmptyDevices(m_options.emptyAdapters);
        m_adapter->SetDongleFirmware(m_options.dongleFirmware);
        m_adapter->Slots().SetFirmware(m_options.adapterFirmware);
    }
    for (const auto& f : m_options.faults)
        m_faults.Add(f);
}

Simulator::~Simulator()
{
    Stop();
}

bool Simulator::Open()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pty.Open();
}

void Simulator::Start()
{
    // Ends a loop that is already running, so that two loops never step the same simulator.
    Stop();
    m_loop = std::make_unique<platform::BackgroundLoop>([this] { return Step(20); });
}

void Simulator::Stop()
{
    m_loop.reset();
}

std::chrono::milliseconds Simulator::Silence() const
{
    // 3.5 characters of 11 bits at the line's rate; a pseudo-terminal hands
    // bytes over in bursts, so never less than a scheduler's slice.
    unsigned baud = m_pty.BaudRate();
    // At 1200 baud this gives 385000 / 12000 + 1 = 33 ms; at 9600 baud it gives 5 ms, which the
    // minimum below raises to 20.
    long long ms = baud ? (35LL * 11 * 1000) / (10LL * baud) + 1 : 2;
    return std::chrono::milliseconds(std::max(ms, 20LL));
}

Simulator::Clock::duration Simulator::CharacterTime() const
{
    const unsigned baud = m_pty.BaudRate();
    const unsigned bits = m_pty.CharacterBits();
    if (!baud || !bits)
        return Clock::duration::zero();
    // At 9600 baud and 11 bits a character takes about 1.146 ms. Zero, for a rate or format not
    // known, turns the pacing off in the callers.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000LL * bits / baud));
}

Simulator::Clock::time_point Simulator::LineFreeAt() const
{
    // The last of the waiting bytes leaves size - 1 characters after the first: three bytes due
    // from t at 1 ms each free the line at t + 2 ms.
    if (m_pending && !m_pending->bytes.empty())
        return m_pending->due + m_pending->perByte * static_cast<long long>(m_pending->bytes.size() - 1);
    return m_lastOut;
}

// Takes the bytes just read. Without line timing they are fed on at once; otherwise they queue in
// m_arriving until TakeArrived finds their time has come. Bytes that join a waiting queue leave
// its due time alone.
void Simulator::Arrive(const std::uint8_t* data, std::size_t size, Clock::time_point now)
{
    const Clock::duration character = m_options.lineTiming ? CharacterTime() : Clock::duration::zero();
    if (character <= Clock::duration::zero()) {
        Feed(data, size);
        m_lastByte = now;
        return;
    }
    // A frame starts on the line once the line has been silent for 3.5
    // characters after our last byte; its bytes then follow one character
    // apart, however fast the pseudo-terminal handed them over.
    if (m_arriving.empty())
        m_arrivingDue = std::max(std::max(now, m_lastByte), LineFreeAt() + character * 7 / 2) + character;
    m_arriving.insert(m_arriving.end(), data, data + size);
}

void Simulator::TakeArrived(Clock::time_point now)
{
    if (m_arriving.empty() || now < m_arrivingDue)
        return;
    const Clock::duration character = CharacterTime();
    std::size_t n = m_arriving.size();
    // The first byte is due at m_arrivingDue and one more after each character time: 2.5
    // characters later, three bytes are taken.
    if (character > Clock::duration::zero())
        n = std::min<std::size_t>(n, 1 + static_cast<std::size_t>((now - m_arrivingDue) / character));
    const Bytes bytes(m_arriving.begin(), m_arriving.begin() + static_cast<std::ptrdiff_t>(n));
    m_arriving.erase(m_arriving.begin(), m_arriving.begin() + static_cast<std::ptrdiff_t>(n));
    // Silence is measured from when the byte was on the line, not from when this step got round to
    // it.
    m_lastByte = m_arrivingDue + character * static_cast<long long>(n - 1);
    m_arrivingDue += character * static_cast<long long>(n);
    Feed(bytes.data(), bytes.size());
}

// Chooses the receiver anew at each call. A running adapter download comes first, then a sensor's
// boot loader, so their data is not taken for requests; only then do the adapter's or the sensors'
// framers get the bytes.
void Simulator::Feed(const std::uint8_t* data, std::size_t size)
{
    if (m_xmodem.Active())
        Receive(data, size);
    else if (m_bootLoader.Active())
        BootLoaderReceive(data, size);
    else if (m_adapter) {
        m_frames.Add(data, size);
        WatchAdapterUpdateCommand(data, size);
    }
    else
        m_rtu.Add(data, size);
}

bool Simulator::Step(int timeoutMs)
{
    using std::chrono::microseconds;
    // The wait is cut to the earliest due moment below, rounded up so that the step does not wake
    // just short of it.
    microseconds wait{1000LL * timeoutMs};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto now = Clock::now();
        // To the microsecond: a paced byte leaves when the line carries it,
        // not up to a millisecond later.
        auto until = [&](Clock::time_point t) { return std::max(microseconds(0), std::chrono::ceil<microseconds>(t - now)); };
        if (!m_arriving.empty())
            wait = std::min(wait, until(m_arrivingDue));
        if (m_heldCopy)
            wait = std::min(wait, until(m_heldCopy->due));
        // A silence matters only while some receiver holds an unfinished frame, and a waiting
        // reply is served first. The extra millisecond lets the silence be over when the step
        // wakes.
        if (m_pending)
            wait = std::min(wait, until(m_pending->due));
        else if (m_rtu.Pending() || m_frames.InFrame() || m_xmodem.InBlock() || m_bootLoader.HasInput())
            wait = std::min(wait, until(m_lastByte + Silence()) + std::chrono::milliseconds(1));
    }
    std::uint8_t buffer[512];
    // The read blocks without the lock, so other threads can inject faults or look at registers
    // meanwhile.
    int n = m_pty.Read(buffer, sizeof buffer, wait);
    if (n < 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    // Time has passed in the read, so the earlier `now` no longer holds.
    auto now = Clock::now();
    if (n > 0) {
        Bytes in(buffer, buffer + n);
        Trace("<-", in);
        m_bytesIn += static_cast<std::uint64_t>(n);
        // Remembers the settings under which bytes last moved, as the other side may change the
        // line afterwards.
        m_trafficLine = {m_pty.BaudRate(), m_pty.CharacterBits()};
        Arrive(buffer, static_cast<std::size_t>(n), now);
    }
    // Runs without new bytes too, because due replies and silences depend on time alone.
    Process(now);
    return true;
}

// Moves the simulation on to `now`: arrived bytes first, then output that is due, then silences,
// and requests last. The order lets a finished reply clear m_pending in time for the next request
// to be answered in the same step.
void Simulator::Process(Clock::time_point now)
{
    TakeArrived(now);
    if (m_pending && now >= m_pending->due) {
        Pending& p = *m_pending;
        if (!p.traced)
            Trace("->", p.bytes);
        p.traced = true;
        // Every byte whose time has come; a late step catches up at once.
        std::size_t n = p.bytes.size();
        // A step that is 3.4 character times late sends four bytes: the due one and three that
        // fell due since.
        if (p.perByte > Clock::duration::zero())
            n = std::min<std::size_t>(n, 1 + static_cast<std::size_t>((now - p.due) / p.perByte));
        // A joined copy's first byte goes out with the reply's last.
        if (n == p.joinAt && n < p.bytes.size())
            ++n;
        m_pty.Write(p.bytes.data(), n);
        p.bytes.erase(p.bytes.begin(), p.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // joinAt counts from the front of what is left: 5 becomes 2 after three bytes, and 0 once
        // the join has gone out.
        p.joinAt = p.joinAt > n ? p.joinAt - n : 0;
        m_lastOut = p.due + p.perByte * static_cast<long long>(n - 1);
        // The next due time follows from the schedule, not from `now`, so late steps do not
        // stretch the reply.
        p.due += p.perByte * static_cast<long long>(n);
        if (p.bytes.empty())
            m_pending.reset();
    }
    // A held copy waits for the line to be clear. It is taken out of m_heldCopy before Send, which
    // would otherwise put it in front of itself.
    if (m_heldCopy && !m_pending && now >= m_heldCopy->due) {
        Bytes copy = std::move(m_heldCopy->bytes);
        m_heldCopy.reset();
        Send(std::move(copy), FaultEffect{});
    }
    const bool silent = now - m_lastByte >= Silence();
    if (m_xmodem.Active()) {
        if (silent && m_xmodem.InBlock())
            Send(m_xmodem.Timeout(), FaultEffect{});
        return;
    }
    if (m_bootLoader.Active()) {
        // The silence may end the boot loader, hence the second check: then this step goes on to
        // the requests below.
        if (silent && m_bootLoader.HasInput())
            BootLoaderIdle();
        if (m_bootLoader.Active())
            return;
    }
    if (m_adapter) {
        Bytes payload;
        while (m_frames.Next(payload))
            m_requests.push_back(std::move(payload));
        if (silent && m_frames.InFrame())
            m_frames.DropPartial();
    } else {
        while (auto frame = m_rtu.Next())
            m_requests.push_back(std::move(*frame));
        // Unlike a partial adapter frame, which is dropped whole, the bytes held here are searched
        // for requests once more.
        if (silent && m_rtu.Pending())
            for (auto& frame : m_rtu.EndOfFrame())
                m_requests.push_back(std::move(frame));
    }
    // One reply at a time: a delayed reply holds back the requests after it.
    while (!m_pending && !m_requests.empty()) {
        // A reply that goes out at once leaves m_pending empty and the loop takes the next
        // request; a delayed or paced one ends the loop.
        Bytes request = std::move(m_requests.front());
        m_requests.pop_front();
        if (m_adapter)
            HandleAdapter(request);
        else
            HandleRtu(request);
    }
}

// Lets the sensor answer and then bends the outcome by the faults. An empty result means silence;
// otherwise the caller sends the bytes with `effect`, which carries what Send has to do to them.
std::optional<Bytes> Simulator::AnswerModbus(ModbusSensor& sensor, const Bytes& request, FaultEffect& effect)
{
    const std::uint8_t address = sensor.Address();
    // The wire address is high byte first and counts from 0: bytes 20 27 are 8231, so register
    // 8232. A request too short for an address gives 0.
    const std::uint32_t first = request.size() >= 4 ? ((request[2] << 8) | request[3]) + 1u : 0u;
    // A write the sensor answers as taken but does not keep, or keeps
    // otherwise (clamped).
    std::vector<Fault> keeping;
    if (request.size() >= 2 && request[1] == 16)
        keeping = m_faults.TakeKept(address, first);
    const bool unkept = std::any_of(keeping.begin(), keeping.end(), [](const Fault& f) { return f.kind == FaultKind::Unkept; });
    std::optional<RegisterStore> held;
    // The sensor carries out the write and answers as usual, then its store is put back from this
    // copy. Such a write reaches neither OnWrite nor the log.
    if (unkept)
        held = sensor.Store();
    std::optional<WriteLogEntry> written;
    Bytes reply = sensor.Answer(request, written);
    if (held)
        sensor.Store() = *held;
    else if (written) {
        // Changed values go in after the write and before OnWrite, so that it finds them in the
        // store. A fault without a register of its own applies to the first one written.
        for (const Fault& f : keeping)
            sensor.Keep(f.at ? f.at : first, f.kept);
        OnWrite(sensor, *written);
        m_log.push_back(std::move(*written));
    }
    // Another sensor's answer to the same read, from its own address.
    auto other = [&](std::uint8_t wanted) -> std::optional<Bytes> {
        // Only a plain read, always 8 bytes long, can be put to another sensor.
        if (request.size() != 8 || (request[1] != 3 && request[1] != 4))
            return std::nullopt;
        for (auto& s : m_sensors) {
            if (&s == &sensor || (wanted != 0 && s.Address() != wanted))
                continue;
            // The CRC covers the address, so it is cut off and computed again once the address is
            // changed.
            Bytes asked(request.begin(), request.end() - 2);
            asked[0] = m_adapter ? m_adapter->LinkAddress(s) : s.Address();
            rtu::AppendCrc(asked);
            std::optional<WriteLogEntry> none;
            return s.Answer(asked, none);
        }
        return std::nullopt;
    };
    // `other` is handed over as a function so that another sensor is asked only if a fault calls
    // for it.
    effect = m_faults.Apply(address, reply, first, other);
    if (effect.suppress)
        return std::nullopt;
    if (effect.echo)
        return request;
    return reply;
}

void Simulator::HandleRtu(const Bytes& request)
{
    // Counted before the sensor is looked up, so requests to an address without a sensor count as
    // well.
    ++m_requestsSeen;
    // The addressed sensor; a request to address 0 is answered by the first.
    ModbusSensor* target = nullptr;
    // request[0] exists, since the framer returns no frame shorter than four bytes.
    for (auto& s : m_sensors)
        if (s.Address() == request[0])
            target = &s;
    if (!target && request[0] == 0)
        target = &m_sensors.front();
    // A sensor set to another baud rate than the line's hears only noise.
    if (!target || (m_options.lineSpeed && !target->Hears(m_pty.BaudRate())))
        return;
    FaultEffect effect;
    if (auto reply = AnswerModbus(*target, request, effect))
        Send(std::move(*reply), effect);
}

// Answers one unframed adapter payload. The update code, commands set to be silent and Bluetooth
// blocks are dealt with first; the rest goes to the adapter, which reaches the sensors through
// `route`. Faults of the sensor's reply and of the adapter's own answer are then merged for one
// send.
void Simulator::HandleAdapter(const Bytes& payload)
{
    ++m_requestsSeen;
    if (!payload.empty())
        ++m_adapterRequests[payload[0]];
    // An empty code switches this off, so an empty payload cannot start a download.
    if (!m_options.dongleUpdateCode.empty() && payload == m_options.dongleUpdateCode) {
        // From here on Feed gives the line's bytes to the XModem receiver.
        m_xmodem.Begin();
        SendDeviceAnswer(0, Bytes{'C'}, XModemReceiver::NAK);
        return;
    }
    const auto& silent = m_options.silentAdapterCommands;
    if (!payload.empty() && std::find(silent.begin(), silent.end(), payload[0]) != silent.end())
        return;
    if (HandleBluetoothBlock(payload))
        return;
    FaultEffect effect;
    // The faults of the sensor's reply come back through `effect`, because the adapter's answer
    // has no place for them.
    auto route = [&](std::size_t index, const Bytes& request) { return RouteModbus(index, request, effect); };
    auto reply = m_adapter->Answer(payload, m_sensors, route);
    if (!reply || m_adapter->Slots().TakeLost())
        return;
    effect.suppress = false; // a silent sensor already left the adapter silent
    // For commands other than 0x01 the effect collected on the way is replaced by the faults for
    // that command's answer.
    if (payload[0] != 0x01)
        effect = AdapterAnswerFaults(payload[0], *reply);
    // The faults of the adapter command itself; another device's answer is
    // the adapter's answer for that device's byte.
    auto other = [&](std::uint8_t wanted) -> std::optional<Bytes> {
        // The second payload byte names the device. The device asked for is skipped, and `wanted`
        // 0 takes the first other one.
        for (std::size_t i = 0; payload.size() >= 2 && i < m_sensors.size() && i < Adapter::kSlots; ++i) {
            if (Adapter::DeviceByte(i) == payload[1] || (wanted != 0 && m_sensors[i].Address() != wanted))
                continue;
            Bytes asked = payload;
            asked[1] = Adapter::DeviceByte(i);
            // Kept apart, so that faults on the other sensor's reply do not spill into this
            // answer.
            FaultEffect theirs;
            return m_adapter->Answer(asked, m_sensors, [&](std::size_t index, const Bytes& request) { return RouteModbus(index, request, theirs); });
        }
        return std::nullopt;
    };
    // The sensor whose device the request names, for the faults of its replies.
    std::uint8_t sensor = 0;
    for (std::size_t i = 0; payload.size() >= 2 && i < m_sensors.size() && i < Adapter::kSlots; ++i)
        if (Adapter::DeviceByte(i) == payload[1])
            sensor = m_sensors[i].Address();
    // A payload without a third byte passes -1, which no byte value can equal; `sensor` is 0 when
    // no sensor's device is named.
    const FaultEffect own = m_faults.ApplyToAdapter(payload[0], *reply, other, payload.size() >= 3 ? payload[2] : -1, sensor);
    effect.Add(own);
    SendFrame(own.echo ? payload : *reply, effect);
}

// `index` must be below the number of sensors. A request that is too short, has a bad CRC or
// carries another link's address gets no answer, as on a real link.
std::optional<Bytes> Simulator::RouteModbus(std::size_t index, const Bytes& request, FaultEffect& effect)
{
    ModbusSensor& sensor = m_sensors[index];
    // Its own link's address, or 0, which every sensor answers.
    if (request.size() < 4 || !rtu::CrcValid(request.data(), request.size()) ||
        (request[0] != 0 && request[0] != m_adapter->LinkAddress(sensor)))
        return std::nullopt;
    return AnswerModbus(sensor, request, effect);
}

void Simulator::SendFrame(const Bytes& payload, const FaultEffect& effect)
{
    Bytes frame = FrameAdapterPayload(payload);
    if (effect.unclosed)
        frame.pop_back();
    Send(std::move(frame), effect);
}

// Changes the bytes as the faults ask, then writes, delays or paces them. The content is settled
// first, so stale and doubled replies also carry garbage or a cut; a copy still held from before
// is put in front last.
void Simulator::Send(Bytes bytes, const FaultEffect& effect)
{
    if (effect.suppress)
        return;
    if (effect.garbage >= 0)
        bytes = GarbageBytes(effect.garbage);
    if (effect.truncateTo != -1 && !bytes.empty()) {
        // -2 keeps half, another number that many bytes, but at least one byte is lost: of 8
        // bytes, -2 keeps 4 and 20 keeps 7.
        std::size_t keep = effect.truncateTo == -2 ? bytes.size() / 2 : static_cast<std::size_t>(effect.truncateTo);
        bytes.resize(std::min(keep, bytes.size() - 1));
    }
    // A stale copy of the reply before in its place: its own is held back.
    std::optional<Bytes> own;
    if (effect.staleAfterMs >= 0 && !m_lastSent.empty()) {
        own = bytes;
        // Sends the reply before this one and leaves the present one in m_lastSent. The very first
        // reply has no predecessor and goes out as it is.
        std::swap(bytes, m_lastSent);
    } else {
        m_lastSent = bytes;
    }
    const auto staleAfter = std::chrono::milliseconds(std::max(effect.staleAfterMs, 0));
    const auto copyAfter = std::chrono::milliseconds(std::max(effect.copyAfterMs, 0));
    const Clock::duration character = m_options.lineTiming ? CharacterTime() : Clock::duration::zero();
    // A doubled reply: its copy right behind it, or held back. A copy due
    // within the gap between frames follows the reply with no pause: a
    // pseudo-terminal keeps no pause that short, and a loaded machine that
    // held the simulator back between the two would make the copy a frame
    // of its own.
    Bytes copy;
    std::size_t joinAt = 0;
    if (effect.copyAfterMs >= 0)
        copy = bytes;
    // At 9600 baud and 11 bits the gap is about 4 ms: a copy after 3 ms is joined to the reply,
    // one after 5 ms is held back.
    if (effect.copyAfterMs == 0 || (!copy.empty() && copyAfter < character * 7 / 2)) {
        joinAt = bytes.size();
        bytes.insert(bytes.end(), copy.begin(), copy.end());
        copy.clear();
    }
    // A copy held back goes out in front of the next reply.
    if (m_heldCopy) {
        bytes.insert(bytes.begin(), m_heldCopy->bytes.begin(), m_heldCopy->bytes.end());
        // The copy in front moves the join: 8 reply bytes behind a 5-byte copy put it at 13.
        if (joinAt)
            joinAt += m_heldCopy->bytes.size();
        m_heldCopy.reset();
    }
    // Counts sends, not frames: a joined copy adds to the bytes but not to the replies, and a
    // delayed reply counts now, before it is written.
    ++m_replies;
    m_bytesOut += bytes.size();
    m_trafficLine = {m_pty.BaudRate(), m_pty.CharacterBits()};
    auto now = Clock::now();
    if (character > Clock::duration::zero()) {
        if (m_pending && m_pending->perByte > Clock::duration::zero()) {
            // Bytes sent while a reply is still going out follow it on the line.
            if (joinAt)
                m_pending->joinAt = m_pending->bytes.size() + joinAt;
            // Appending keeps the pace and due time of the reply on its way; the join is counted
            // from the bytes it still has to send.
            m_pending->bytes.insert(m_pending->bytes.end(), bytes.begin(), bytes.end());
        } else {
            // The reply starts after the 3.5-character gap (or the injected
            // delay, when longer); its first byte is there one character later.
            auto start = std::max(now + std::chrono::milliseconds(std::max(effect.delayMs, 0)), m_lastByte + character * 7 / 2);
            m_pending = Pending{std::move(bytes), start + character, character, false, joinAt};
        }
        // A copy held back starts that long after the reply's last byte.
        if (!copy.empty())
            m_heldCopy = Pending{std::move(copy), LineFreeAt() + copyAfter};
        // One frame can be held at a time: when both faults apply, the reply's own bytes take the
        // copy's place.
        if (own)
            m_heldCopy = Pending{std::move(*own), LineFreeAt() + staleAfter};
        return;
    }
    if (!copy.empty())
        m_heldCopy = Pending{std::move(copy), now + std::chrono::milliseconds(std::max(effect.delayMs, 0)) + copyAfter};
    if (own)
        m_heldCopy = Pending{std::move(*own), now + std::chrono::milliseconds(std::max(effect.delayMs, 0)) + staleAfter};
    if (effect.delayMs > 0) {
        // With no time per byte given, Process writes the whole reply at once when it falls due.
        m_pending = Pending{std::move(bytes), now + std::chrono::milliseconds(effect.delayMs)};
        return;
    }
    Trace("->", bytes);
    m_pty.Write(bytes.data(), bytes.size());
    // LineFreeAt takes this as the end of the last output while nothing is pending.
    m_lastOut = now;
}

void Simulator::Trace(const char* direction, const Bytes& bytes) const
{
    if (!m_options.verbose)
        return;
    std::string line = std::string("zelsim ") + direction;
    // Room for a blank, two digits and the closing zero.
    char hex[4];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Simulator::InjectFault(const Fault& fault)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.Add(fault);
}

void Simulator::ClearFaults()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.Clear();
}

std::vector<WriteLogEntry> Simulator::WriteLog() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy, which stays valid while the loop goes on logging.
    return m_log;
}

void Simulator::ClearWriteLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

// Takes no lock: SetRegisters, Registers and WithStore call it with m_lock held, and a std::mutex
// must not be locked twice by one thread.
ModbusSensor& Simulator::SensorAt(std::uint8_t address)
{
    for (auto& s : m_sensors)
        if (s.Address() == address)
            return s;
    throw std::out_of_range("no simulated sensor at address " + std::to_string(address));
}

const ModbusSensor& Simulator::SensorAt(std::uint8_t address) const
{
    // Borrows the search of the other overload, which changes nothing, and hands the result back
    // as const.
    return const_cast<Simulator*>(this)->SensorAt(address);
}

void Simulator::SetRegisters(std::uint8_t address, std::uint32_t reg, const std::vector<std::uint16_t>& words)
{
    std::lock_guard<std::mutex> guard(m_lock);
    SensorAt(address).Store().SetWords(reg, words);
}

std::vector<std::uint16_t> Simulator::Registers(std::uint8_t address, std::uint32_t reg, std::uint32_t count) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return SensorAt(address).Store().Words(reg, count);
}

void Simulator::WithStore(std::uint8_t address, const std::function<void(RegisterStore&)>& change)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The whole change is one step to the simulator. As the lock is held, `change` must not call
    // locking methods such as Registers, or it would wait for itself.
    change(SensorAt(address).Store());
}

std::vector<std::uint8_t> Simulator::SensorAddresses() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::uint8_t> addresses;
    for (const auto& s : m_sensors)
        addresses.push_back(s.Address());
    return addresses;
}

std::uint64_t Simulator::RequestsSeen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requestsSeen;
}

std::uint64_t Simulator::AdapterRequestsSeen(std::uint8_t command) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto seen = m_adapterRequests.find(command);
    // A command never seen has no entry and counts as 0.
    return seen == m_adapterRequests.end() ? 0 : seen->second;
}

std::vector<std::uint8_t> Simulator::BluetoothLinksOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::uint8_t> open;
    // Without an adapter the loop does not run and the list is empty.
    for (std::size_t slot = 0; m_adapter && slot < Adapter::kSlots; ++slot)
        if (m_adapter->LinkOpen(slot))
            open.push_back(Adapter::DeviceByte(slot));
    return open;
}

Simulator::LineTraffic Simulator::Traffic() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Read under one lock, so the four counts belong to the same moment.
    return {m_requestsSeen, m_bytesIn, m_replies, m_bytesOut};
}

Simulator::LineSettings Simulator::Line() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The settings in force now, whereas TrafficLine gives those at the last bytes received or
    // reply sent.
    return {m_pty.BaudRate(), m_pty.CharacterBits()};
}

Simulator::LineSettings Simulator::TrafficLine() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_trafficLine;
}

std::size_t Simulator::BytesDiscarded() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Feed uses one of these two framers, depending on whether there is an adapter, so the other
    // adds 0.
    return m_rtu.Discarded() + m_frames.Discarded();
}

} // namespace sim

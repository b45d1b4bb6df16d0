#include "sim/Fault.h"

#include "sim/RtuFrame.h"

#include <algorithm>

namespace sim {
namespace {

struct Name {
    const char* text;
    FaultKind kind;
};

constexpr Name kNames[] = {
    {"crc", FaultKind::WrongCrc},        {"no-answer", FaultKind::NoAnswer},
    {"wrong-address", FaultKind::WrongAddress}, {"exception", FaultKind::Exception},
    {"garbage", FaultKind::Garbage},     {"short", FaultKind::ShortReply},
    {"delay", FaultKind::Delay},         {"echo", FaultKind::Echo},
};

bool ParseInt(const std::string& s, int& value)
{
    if (s.empty() || s.size() > 7 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(s);
    return true;
}

} // namespace

std::string FaultName(FaultKind kind)
{
    for (const auto& n : kNames)
        if (n.kind == kind)
            return n.text;
    return "?";
}

std::optional<Fault> ParseFault(const std::string& text)
{
    Fault f;
    std::string rest = text;
    if (auto comma = rest.find(','); comma != std::string::npos) {
        if (rest.substr(comma + 1) != "once")
            return std::nullopt;
        f.once = true;
        rest.erase(comma);
    }
    if (auto at = rest.find('@'); at != std::string::npos) {
        int address = 0;
        if (!ParseInt(rest.substr(at + 1), address) || address < 1 || address > 247)
            return std::nullopt;
        f.address = static_cast<std::uint8_t>(address);
        rest.erase(at);
    }
    std::string value;
    if (auto colon = rest.find(':'); colon != std::string::npos) {
        value = rest.substr(colon + 1);
        rest.erase(colon);
    }
    const Name* name = nullptr;
    for (const auto& n : kNames)
        if (rest == n.text)
            name = &n;
    if (!name)
        return std::nullopt;
    f.kind = name->kind;
    bool needsValue = f.kind == FaultKind::Exception || f.kind == FaultKind::Delay;
    bool takesValue = needsValue || f.kind == FaultKind::WrongAddress || f.kind == FaultKind::Garbage ||
                      f.kind == FaultKind::ShortReply;
    if (value.empty()) {
        if (needsValue)
            return std::nullopt;
    } else if (!takesValue || !ParseInt(value, f.value)) {
        return std::nullopt;
    }
    if (f.kind == FaultKind::Exception && (f.value < 1 || f.value > 255))
        return std::nullopt;
    if (f.kind == FaultKind::WrongAddress && f.value > 255)
        return std::nullopt;
    return f;
}

std::vector<Fault> FaultInjector::TakeActive(std::uint8_t sensorAddress, std::uint32_t requestRegister, std::uint8_t function)
{
    std::vector<Fault> active;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        if ((it->address == 0 || it->address == sensorAddress) && (it->reg == 0 || it->reg == requestRegister) &&
            (it->function == 0 || it->function == function)) {
            active.push_back(*it);
            if (it->once) {
                it = m_faults.erase(it);
                continue;
            }
        }
        ++it;
    }
    return active;
}

namespace {

std::vector<Fault>::const_iterator Find(const std::vector<Fault>& active, FaultKind kind)
{
    return std::find_if(active.begin(), active.end(), [kind](const Fault& f) { return f.kind == kind; });
}

// What the faults do to the bytes on the line, whatever the reply is.
FaultEffect LineEffect(const std::vector<Fault>& active)
{
    FaultEffect effect;
    if (auto f = Find(active, FaultKind::ShortReply); f != active.end())
        effect.truncateTo = f->value > 0 ? f->value : -2; // -2: half of what goes out
    if (auto f = Find(active, FaultKind::Garbage); f != active.end())
        effect.garbage = f->value > 0 ? f->value : 7;
    if (Find(active, FaultKind::NoAnswer) != active.end())
        effect.suppress = true;
    if (Find(active, FaultKind::Echo) != active.end())
        effect.echo = true;
    for (const auto& f : active)
        if (f.kind == FaultKind::Delay)
            effect.delayMs += f.value;
    return effect;
}

} // namespace

FaultEffect FaultInjector::Apply(std::uint8_t sensorAddress, std::vector<std::uint8_t>& reply, std::uint32_t requestRegister)
{
    // The reply's function code is the request's (an exception reply's
    // with its high bit set).
    std::vector<Fault> active = TakeActive(sensorAddress, requestRegister, reply.size() >= 2 ? static_cast<std::uint8_t>(reply[1] & 0x7F) : 0);
    if (reply.size() < 4)
        return FaultEffect{};
    // In a fixed order, so that a combination means the same every time.
    if (auto f = Find(active, FaultKind::Exception); f != active.end())
        reply = rtu::ExceptionReply(reply[0], static_cast<std::uint8_t>(reply[1] & 0x7F), static_cast<std::uint8_t>(f->value));
    if (auto f = Find(active, FaultKind::WrongAddress); f != active.end()) {
        reply.resize(reply.size() - 2);
        reply[0] = static_cast<std::uint8_t>(f->value ? f->value : reply[0] + 1);
        rtu::AppendCrc(reply);
    }
    if (Find(active, FaultKind::WrongCrc) != active.end())
        reply.back() ^= 0x5A;
    return LineEffect(active);
}

FaultEffect FaultInjector::ApplyToDevice(std::uint8_t sensorAddress, std::vector<std::uint8_t>& reply, std::uint8_t refusal)
{
    std::vector<Fault> active = TakeActive(sensorAddress);
    // A damaged frame (crc) or a refusal (exception) turns every answer into
    // the device's refusal.
    if (Find(active, FaultKind::WrongCrc) != active.end() || Find(active, FaultKind::Exception) != active.end())
        std::fill(reply.begin(), reply.end(), refusal);
    return LineEffect(active);
}

std::vector<std::uint8_t> GarbageBytes(int count)
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t x = 0x2545F491u;
    for (int i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.push_back(static_cast<std::uint8_t>(x));
    }
    return bytes;
}

} // namespace sim

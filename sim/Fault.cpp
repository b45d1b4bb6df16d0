/*
 * Turns the text of a fault option into a Fault and later lets matching faults strike the replies.
 * ParseFault checks ranges and combinations, and the striking code relies on that. The injector's
 * Apply methods and TakeKept all go through TakeActive, which matches faults, counts them down and
 * removes spent ones, so a call can use up state and belongs to one reply or one write. Changes to
 * bytes are made in the reply itself; what concerns the line, such as delay, echo or silence, goes
 * back to the caller as a FaultEffect.
 */
#include "sim/Fault.h"

#include "sim/RtuFrame.h"

#include <algorithm>
#include <cctype>

namespace sim {
namespace {

struct Name {
    const char* text;
    FaultKind kind;
};

// Read in both directions, by ParseFault and FaultName, so a text and a kind may each appear once
// only. A kind without a row here cannot be asked for and is named "?".
constexpr Name kNames[] = {
    {"crc", FaultKind::WrongCrc},        {"no-answer", FaultKind::NoAnswer},
    {"wrong-address", FaultKind::WrongAddress}, {"exception", FaultKind::Exception},
    {"garbage", FaultKind::Garbage},     {"short", FaultKind::ShortReply},
    {"delay", FaultKind::Delay},         {"echo", FaultKind::Echo},
    {"double", FaultKind::Doubled},      {"unclosed", FaultKind::Unclosed},
    {"control-char", FaultKind::ControlChar}, {"other-device", FaultKind::OtherDevice},
    {"stale", FaultKind::Stale},         {"damage", FaultKind::Damaged},
    {"cut", FaultKind::Cut},             {"unkept", FaultKind::Unkept},
    {"late-sometimes", FaultKind::LateSometimes},
    {"clamp", FaultKind::Clamp},
};

constexpr std::uint8_t kDefaultControlChar = 0x01;
constexpr int kDefaultDamage = 0x5A;
constexpr int kDefaultStaleMs = 20;

bool ParseInt(const std::string& s, int& value)
{
    // Seven digits at most, so std::stoi cannot overflow; signs and spaces are refused, and
    // `value` is left alone on failure.
    if (s.empty() || s.size() > 7 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(s);
    return true;
}

// Words "hhhh/hhhh/...", one to 64.
bool ParseWords(const std::string& s, std::vector<std::uint16_t>& words)
{
    std::size_t from = 0;
    while (from <= s.size() && words.size() < 64) {
        // The last word has no slash behind it, so the missing position is clipped to the end. In
        // "12/ff" the words start at 0 and 3, and `from` ends at 6, past the size 5.
        const std::size_t slash = std::min(s.find('/', from), s.size());
        const std::string word = s.substr(from, slash - from);
        // An empty word fails, which covers empty text, "12//ff" and a trailing slash.
        if (word.empty() || word.size() > 4 ||
            !std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            return false;
        words.push_back(static_cast<std::uint16_t>(std::stoul(word, nullptr, 16)));
        from = slash + 1;
    }
    // Only a text read to its end leaves `from` past the size; with a 65th word the loop stops
    // early and this is false.
    return from > s.size();
}

bool ParseHexByte(const std::string& s, int& value)
{
    if (s.empty() || s.size() > 2 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return false;
    value = std::stoi(s, nullptr, 16);
    return true;
}

// The qualifiers after the first comma: once, after=N, register=N,
// command=HH, entry=N, byte=N.
bool ParseQualifiers(std::string rest, Fault& f)
{
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        // A comma with nothing behind it is refused here, since the loop would otherwise just end.
        if (comma != std::string::npos && rest.empty())
            return false;
        int number = 0;
        if (item == "once") {
            f.once = true;
        } else if (item.rfind("register=", 0) == 0) {
            // 0 is not accepted because a register of 0 in the fault means that any register
            // matches.
            if (!ParseInt(item.substr(9), number) || number < 1 || number > 0x10000)
                return false;
            f.reg = static_cast<std::uint32_t>(number);
        } else if (item.rfind("command=", 0) == 0) {
            if (!ParseHexByte(item.substr(8), number))
                return false;
            f.command = number;
        } else if (item.rfind("entry=", 0) == 0) {
            if (!ParseInt(item.substr(6), number) || number > 0xFF)
                return false;
            f.entry = number;
        } else if (item.rfind("after=", 0) == 0) {
            if (!ParseInt(item.substr(6), number) || number < 1)
                return false;
            f.after = number;
        } else if (item.rfind("byte=", 0) == 0) {
            if (!ParseInt(item.substr(5), number) || number < 1 || number > 0xFF)
                return false;
            f.byte = number;
        } else if (item.rfind("from=", 0) == 0) {
            if (!ParseInt(item.substr(5), f.from))
                return false;
        } else if (item.rfind("to=", 0) == 0) {
            if (!ParseInt(item.substr(3), f.to))
                return false;
        } else if (item.rfind("seed=", 0) == 0) {
            // The seed must not be 0: the shift-and-XOR generator in TakeActive would then give 0
            // forever.
            if (!ParseInt(item.substr(5), number) || number < 1)
                return false;
            f.draws = static_cast<std::uint32_t>(number);
        } else if (item.rfind("at=", 0) == 0) {
            if (!ParseInt(item.substr(3), number) || number < 1 || number > 0x10000)
                return false;
            f.at = static_cast<std::uint32_t>(number);
        } else {
            return false;
        }
    }
    // An adapter command's reply carries no register of its own; an entry
    // is one an adapter command asks for, and so is a data byte.
    return (f.command < 0 || f.reg == 0) && (f.entry < 0 || f.command >= 0) && (f.byte == 0 || f.command >= 0);
}

} // namespace

std::string FaultName(FaultKind kind)
{
    for (const auto& n : kNames)
        if (n.kind == kind)
            return n.text;
    return "?";
}

// Takes the text apart from the right: qualifiers, then address, then value, so that the bare name
// remains. "delay:600@3,once" gives once, address 3, value 600 and "delay". An address must stand
// before the first comma; "crc,once@3" fails as an unknown qualifier.
std::optional<Fault> ParseFault(const std::string& text)
{
    Fault f;
    std::string rest = text;
    if (auto comma = rest.find(','); comma != std::string::npos) {
        // The second test catches "crc,", whose empty rest ParseQualifiers accepts.
        if (!ParseQualifiers(rest.substr(comma + 1), f) || comma + 1 == rest.size())
            return std::nullopt;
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
    bool needsValue = f.kind == FaultKind::Exception || f.kind == FaultKind::Delay || f.kind == FaultKind::LateSometimes;
    bool takesValue = needsValue || f.kind == FaultKind::WrongAddress || f.kind == FaultKind::Garbage ||
                      f.kind == FaultKind::ShortReply || f.kind == FaultKind::Doubled || f.kind == FaultKind::ControlChar ||
                      f.kind == FaultKind::OtherDevice || f.kind == FaultKind::Damaged || f.kind == FaultKind::Stale ||
                      f.kind == FaultKind::Cut;
    // Clamp is handled apart because its value is a list of words, not a number; ParseWords
    // refuses an empty one, so the words are required.
    if (f.kind == FaultKind::Clamp) {
        if (!ParseWords(value, f.kept))
            return std::nullopt;
    } else if (value.empty()) {
        if (needsValue)
            return std::nullopt;
    } else if (!takesValue || !ParseInt(value, f.value)) {
        return std::nullopt;
    }
    if (f.kind == FaultKind::Exception && (f.value < 1 || f.value > 255))
        return std::nullopt;
    // A value of 0, also the result of giving none, stays allowed: Apply then uses the address
    // after the sensor's own.
    if (f.kind == FaultKind::WrongAddress && f.value > 255)
        return std::nullopt;
    // The default is filled in before the range check, so that an explicit 0 is refused while a
    // missing value is not. Garbage, short and stale keep their 0 instead, and LineEffect replaces
    // it.
    if (f.kind == FaultKind::ControlChar) {
        if (value.empty())
            f.value = kDefaultControlChar;
        if (f.value < 1 || f.value > 0x1F)
            return std::nullopt;
    }
    if (f.kind == FaultKind::OtherDevice && f.value > 247)
        return std::nullopt;
    if (f.kind == FaultKind::Damaged) {
        if (value.empty())
            f.value = kDefaultDamage;
        if (f.value > 0xFF)
            return std::nullopt;
    }
    if (f.kind == FaultKind::Cut) {
        if (value.empty())
            f.value = 1;
        if (f.value < 1)
            return std::nullopt;
    }
    // Only damage strikes one byte; a write the sensor does not keep is no
    // adapter's reply; only a reply late sometimes has a span of lateness,
    // and it has one.
    const bool kept = f.kind == FaultKind::Unkept || f.kind == FaultKind::Clamp;
    if ((f.byte != 0 && f.kind != FaultKind::Damaged) || (kept && f.command >= 0) || (f.at != 0 && f.kind != FaultKind::Clamp))
        return std::nullopt;
    const bool spanned = f.kind == FaultKind::LateSometimes;
    // The span must end above 0 for a reply late sometimes and be absent for the others:
    // "late-sometimes:30,from=100,to=400" passes, "delay:5,to=9" does not. With from <= to, the
    // divisor to - from + 1 in TakeActive is at least 1.
    if (spanned != (f.to > 0) || (!spanned && (f.from != 0 || f.draws != 1)) || f.from > f.to || (spanned && f.value > 100))
        return std::nullopt;
    return f;
}

// Merges two effects on one reply: delays add up, 100 and 50 ms giving 150, while for the other
// times and the garbage count the larger wins. A truncation of -1 means none, so it does not undo
// one already set; otherwise the later one replaces it.
void FaultEffect::Add(const FaultEffect& other)
{
    suppress = suppress || other.suppress;
    delayMs += other.delayMs;
    garbage = std::max(garbage, other.garbage);
    if (other.truncateTo != -1)
        truncateTo = other.truncateTo;
    echo = echo || other.echo;
    copyAfterMs = std::max(copyAfterMs, other.copyAfterMs);
    staleAfterMs = std::max(staleAfterMs, other.staleAfterMs);
    unclosed = unclosed || other.unclosed;
}

// Returns copies of the faults that strike now and advances the stored ones. `kept` separates
// faults on what a write leaves in the registers from faults on replies, so that neither pass uses
// up the other's counts. The command must match exactly: a fault without one does not strike an
// adapter command's reply.
std::vector<Fault> FaultInjector::TakeActive(std::uint8_t sensorAddress, std::uint32_t requestRegister, std::uint8_t function, int command,
                                             int entry, bool kept)
{
    std::vector<Fault> active;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        if ((it->kind == FaultKind::Unkept || it->kind == FaultKind::Clamp) == kept && (it->address == 0 || it->address == sensorAddress) &&
            (it->reg == 0 || it->reg == requestRegister) &&
            (it->function == 0 || it->function == function) && it->command == command && (it->entry < 0 || it->entry == entry)) {
            // Counts only requests the fault matches: with after=2 two replies go out sound and
            // the third is struck. Together with once, the fault is removed after that third one.
            if (it->after > 0) {
                --it->after;
                ++it;
                continue;
            }
            active.push_back(*it);
            if (it->kind == FaultKind::LateSometimes) {
                // The next two draws of its own: whether this reply is late,
                // and by how much.
                auto draw = [&] {
                    // Advances the stored fault, not the copy in `active`, so the series goes on
                    // from reply to reply and a seed repeats the same run.
                    std::uint32_t& x = it->draws;
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    return x;
                };
                // With P = 30, remainders 0 to 29 are late.
                const bool late = static_cast<int>(draw() % 100) < it->value;
                // Drawn even when the reply is on time, so each struck reply takes exactly two
                // draws. For from=100 and to=400 the remainder is 0 to 300, which gives 100 to 400
                // ms.
                const std::uint32_t by = draw() % static_cast<std::uint32_t>(it->to - it->from + 1);
                active.back().value = late ? it->from + static_cast<int>(by) : 0;
            }
            if (it->once) {
                // erase gives the next element, so the increment below must be skipped or a fault
                // would be passed over.
                it = m_faults.erase(it);
                continue;
            }
        }
        ++it;
    }
    return active;
}

namespace {

// The first fault of a kind in the list wins; later ones of that kind have no effect, apart from
// the delays, which LineEffect adds up.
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
    // 0 is kept as it is, since it means a copy right behind the reply.
    if (auto f = Find(active, FaultKind::Doubled); f != active.end())
        effect.copyAfterMs = f->value;
    if (auto f = Find(active, FaultKind::Stale); f != active.end())
        effect.staleAfterMs = f->value > 0 ? f->value : kDefaultStaleMs;
    if (Find(active, FaultKind::NoAnswer) != active.end())
        effect.suppress = true;
    if (Find(active, FaultKind::Echo) != active.end())
        effect.echo = true;
    if (Find(active, FaultKind::Unclosed) != active.end())
        effect.unclosed = true;
    for (const auto& f : active)
        if (f.kind == FaultKind::Delay || f.kind == FaultKind::LateSometimes)
            effect.delayMs += f.value;
    return effect;
}

// The first text character of `bytes` from `from` to `to` becomes the
// control character of the fault.
void PutControlChar(const std::vector<Fault>& active, Bytes& bytes, std::size_t from, std::size_t to)
{
    auto f = Find(active, FaultKind::ControlChar);
    if (f == active.end())
        return;
    // Only visible ASCII counts, so spaces and binary bytes are passed over: 00 20 41 becomes 00
    // 20 01 with the default. Data without such a character stay unchanged.
    for (std::size_t i = from; i < std::min(to, bytes.size()); ++i)
        if (bytes[i] >= 0x21 && bytes[i] <= 0x7E) {
            bytes[i] = static_cast<std::uint8_t>(f->value);
            return;
        }
}

} // namespace

std::vector<Fault> FaultInjector::TakeKept(std::uint8_t sensorAddress, std::uint32_t requestRegister)
{
    // 16 is the Modbus function that writes multiple registers; the two -1 stand for no adapter
    // command and no entry.
    return TakeActive(sensorAddress, requestRegister, 16, -1, -1, true);
}

FaultEffect FaultInjector::Apply(std::uint8_t sensorAddress, Bytes& reply, std::uint32_t requestRegister, const OtherReply& other)
{
    // The reply's function code is the request's (an exception reply's
    // with its high bit set).
    std::vector<Fault> active = TakeActive(sensorAddress, requestRegister, reply.size() >= 2 ? static_cast<std::uint8_t>(reply[1] & 0x7F) : 0);
    // Address, function and two CRC bytes are the least a frame can hold; the steps below index
    // and shorten the reply on that basis.
    if (reply.size() < 4)
        return FaultEffect{};
    // In a fixed order, so that a combination means the same every time.
    auto wrongAddress = Find(active, FaultKind::WrongAddress);
    if (auto f = Find(active, FaultKind::OtherDevice); f != active.end()) {
        std::optional<Bytes> theirs = other ? other(static_cast<std::uint8_t>(f->value)) : std::nullopt;
        if (theirs && theirs->size() >= 4)
            reply = *theirs;
        else if (wrongAddress == active.end())
            wrongAddress = f;
    }
    // Comes after the swap, so the exception carries the address of the sensor that seems to
    // answer.
    if (auto f = Find(active, FaultKind::Exception); f != active.end())
        reply = rtu::ExceptionReply(reply[0], static_cast<std::uint8_t>(reply[1] & 0x7F), static_cast<std::uint8_t>(f->value));
    if (wrongAddress != active.end()) {
        // The CRC is removed and made anew, so the frame is sound and only its address is false: a
        // reply from sensor 1 becomes one from 2 by default.
        reply.resize(reply.size() - 2);
        reply[0] = static_cast<std::uint8_t>(wrongAddress->value ? wrongAddress->value : reply[0] + 1);
        rtu::AppendCrc(reply);
    }
    // A read's data: address, function, byte count, the registers, CRC.
    if (Find(active, FaultKind::ControlChar) != active.end() && (reply[1] == 3 || reply[1] == 4)) {
        reply.resize(reply.size() - 2);
        PutControlChar(active, reply, 3, 3u + reply[2]);
        rtu::AppendCrc(reply);
    }
    // Must stay last of the byte changes, since a CRC appended later would mend the frame again.
    if (Find(active, FaultKind::WrongCrc) != active.end())
        reply.back() ^= 0x5A;
    return LineEffect(active);
}

FaultEffect FaultInjector::ApplyToDevice(std::uint8_t sensorAddress, Bytes& reply, std::uint8_t refusal)
{
    std::vector<Fault> active = TakeActive(sensorAddress);
    // A damaged frame (crc) or a refusal (exception) turns every answer into
    // the device's refusal.
    if (Find(active, FaultKind::WrongCrc) != active.end() || Find(active, FaultKind::Exception) != active.end())
        std::fill(reply.begin(), reply.end(), refusal);
    return LineEffect(active);
}

FaultEffect FaultInjector::ApplyToAdapter(std::uint8_t command, Bytes& reply, const OtherReply& other, int entry, std::uint8_t sensorAddress)
{
    std::vector<Fault> active = TakeActive(sensorAddress, 0, 0, command, entry);
    if (active.empty())
        return FaultEffect{};
    if (auto f = Find(active, FaultKind::OtherDevice); f != active.end() && other) {
        if (std::optional<Bytes> theirs = other(static_cast<std::uint8_t>(f->value)))
            reply = *theirs;
    }
    if (auto f = Find(active, FaultKind::Exception); f != active.end())
        reply = {static_cast<std::uint8_t>((command + 0x80) | 0x0F), static_cast<std::uint8_t>(f->value)};
    // The data follow the reply's command and sub byte.
    PutControlChar(active, reply, 2, reply.size());
    if (auto f = Find(active, FaultKind::Damaged); f != active.end() && reply.size() > 2) {
        // Data bytes count from 1 and start at index 2, so byte=2 strikes index 3. A position past
        // the end changes nothing.
        const std::size_t at = f->byte ? 1 + static_cast<std::size_t>(f->byte) : reply.size() - 1;
        if (at < reply.size())
            reply[at] = static_cast<std::uint8_t>(f->value);
    }
    if (auto f = Find(active, FaultKind::Cut); f != active.end())
        reply.resize(std::max<std::size_t>(2, reply.size() - std::min<std::size_t>(reply.size(), static_cast<std::size_t>(f->value))));
    return LineEffect(active);
}

Bytes GarbageBytes(int count)
{
    Bytes bytes;
    // A fixed start makes the garbage the same in each run, and a longer piece begins with the
    // bytes of a shorter one.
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

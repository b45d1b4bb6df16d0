/*
 * Turns the arguments into SimulatorOptions in two passes. First the option parser runs a handler
 * per option, which checks one value and stores it through a reference. Then ParseCommandLine does
 * what needs the whole line: it checks options against each other and gives the sensors their
 * addresses. The sensors wait in a side list until then, so --address and --sensor may come in
 * either order. Usage builds the same parser on throwaway targets, so the help text follows the
 * accepted options.
 */
#include "sim/CommandLine.h"

#include "cmdline/OptionParser.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

// Leaves `address` untouched on failure, so a default set by the caller survives a bad value.
bool ParseAddress(const std::string& s, std::uint8_t& address)
{
    // At most three digits, all decimal, keeps std::stoi from throwing; "007" is taken as 7, while
    // "0" and "248" fail the range below.
    if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int n = std::stoi(s);
    if (n < 1 || n > 247)
        return false;
    address = static_cast<std::uint8_t>(n);
    return true;
}

// Two hexadecimal digits per byte, at least one byte.
bool ParseHexBytes(const std::string& s, Bytes& bytes)
{
    // The cast to unsigned char is needed because std::isxdigit is undefined for a negative char.
    if (s.empty() || s.size() % 2 != 0 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    // The bytes are appended, so callers pass an empty vector: "5A4C" gives 0x5A, then 0x4C.
    for (std::size_t i = 0; i < s.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return true;
}

} // namespace

namespace {

// The options and where they go; `sensors` collects --sensor in order.
cmdline::OptionParser Parser(CommandLine& out, std::vector<std::pair<std::string, int>>& sensors, std::uint8_t& firstAddress)
{
    using cmdline::kOptional;
    using cmdline::kRepeatable;
    cmdline::OptionParser p("zelsim");
    p.Add({"sensor", 0, "NAME[@ADDRESS]", "a sensor of fixture NAME (default YVK-M@1)", kRepeatable, [&](const std::string& value) {
               std::string v = value;
               // -1 marks a sensor given without an address; ParseCommandLine numbers it once the
               // whole line is read.
               int address = -1;
               // The address is cut off before the fixture is looked up: "YVK-M@5" becomes the
               // name "YVK-M" and the address 5.
               if (auto at = v.find('@'); at != std::string::npos) {
                   std::uint8_t parsed = 0;
                   if (!ParseAddress(v.substr(at + 1), parsed))
                       return "bad sensor address in " + v;
                   address = parsed;
                   v.erase(at);
               }
               if (!FindSensorProfile(v))
                   return "unknown sensor fixture " + v + " (--list shows them)";
               sensors.emplace_back(v, address);
               return std::string();
           }});
    p.Add({"address", 0, "N", "bus address of the sensors given without @ADDRESS (the first; the next ones count up from it)",
           kOptional, [&](const std::string& v) { return ParseAddress(v, firstAddress) ? std::string() : "bad address " + v + " (1-247)"; }});
    p.Add({"adapter", 0, "KIND", "answer through an adapter (adapter framing): zigbee or bluetooth", kOptional,
           [&](const std::string& v) {
               if (v == "zigbee")
                   out.options.adapter = AdapterKind::Zigbee;
               else if (v == "bluetooth")
                   out.options.adapter = AdapterKind::Bluetooth;
               else
                   return "unknown adapter " + v + " (zigbee or bluetooth)";
               return std::string();
           }});
    p.Add({"empty-adapters", 0, "N",
           "with --adapter: N wireless adapters with no sensor behind them, listed after the sensors (their device bytes count on "
           "from the sensors'); the adapter's answer to their Modbus address query (0x62) carries no address",
           kOptional, [&](const std::string& v) {
               // One character from '1' to '7' is all that passes, so subtracting '0' gives the
               // number. Whether an adapter was chosen is checked after parsing, since --adapter
               // may still follow.
               if (v.size() != 1 || v[0] < '1' || v[0] > '7')
                   return "bad number of empty adapters " + v + " (1-7)";
               out.options.emptyAdapters = static_cast<std::size_t>(v[0] - '0');
               return std::string();
           }});
    p.Add({"fault", 0, "FAULT",
           "a fault in the replies: crc, no-answer, wrong-address[:A], exception:CODE, garbage[:N], short[:N], delay:MS (the reply "
           "MS ms late), echo, double[:MS] (the reply twice, the copy after MS ms of silence behind it (with --line-timing; else MS ms "
           "later) or in front of the next reply; right behind without MS), unclosed (an adapter frame without its closing flag), control-char[:C] (the first text character of "
           "the reply's data becomes control character C, 1-31, default 1), other-device[:A] (the sensor at address A, by "
           "default another one, answers in place of the one asked; an adapter command is answered for another device), "
           "damage[:V] (the last data byte of an adapter's reply becomes V, 0-255, default 90), stale[:MS] (the reply "
           "before comes again in place of the reply, which comes MS ms later, default 20), cut[:N] (the last N data bytes of an "
           "adapter's reply are lost, its frame closed as sound, default 1), unkept (the sensor answers a write as taken but keeps "
            "what its registers held), clamp:W/W/... (it keeps those words, hexadecimal, in register order, from register N with ,at=N, "
            "else from the write's first, in place of those written), late-sometimes:P (P percent of the replies late, by a time drawn "
            "from ,from=MS to ,to=MS ms, the draws from ,seed=N); "
           "optionally followed by @ADDRESS (only that sensor's replies; with ,command=HH the adapter's replies for its device), ,once (one reply only), ,after=N (the first N replies "
           "it would strike go out sound), ,register=N (only the replies "
           "to requests that start at register N) and ,command=HH (only the adapter's replies to adapter command HH, "
           "hexadecimal; 01 carries the Modbus replies) with ,entry=N (only its replies to the requests for data entry N) "
           "and, for damage, ,byte=N (the Nth data byte in place of the last), "
           "e.g. delay:600,register=2504, unclosed,command=4A, cut,command=4A,entry=10 or damage:90,command=40,byte=2",
           kRepeatable, [&](const std::string& v) {
               auto fault = ParseFault(v);
               if (!fault)
                   return "bad fault " + v;
               // Repeated options add up, and their order is kept: where two faults of one kind
               // strike a reply, mostly the first one counts.
               out.options.faults.push_back(*fault);
               return std::string();
           }});
    p.Add({"password", 0, "LEVEL=N", "the sensors' password (a decimal number below 2^32) of level A, S, D or H (A and S are 0 unless given)",
           kRepeatable, [&](const std::string& v) {
               const auto eq = v.find('=');
               // Without '=' the mask is 0 and the number empty, so the test below refuses both
               // that and a level MaskOf gives no mask for.
               const std::uint32_t mask = eq == std::string::npos ? 0 : LevelPasswords::MaskOf(v.substr(0, eq));
               const std::string number = eq == std::string::npos ? std::string() : v.substr(eq + 1);
               // The order of these tests matters: std::stoull runs only on one to ten digits,
               // which fit 64 bits, so it cannot throw. 4294967295 is the largest number taken.
               if (mask == 0 || number.empty() || number.size() > 10 ||
                   !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                   std::stoull(number) > 0xFFFFFFFFull)
                   return "bad password " + v + " (LEVEL=NUMBER, level A, S, D or H)";
               out.options.passwords.byMask[mask] = static_cast<std::uint32_t>(std::stoull(number));
               return std::string();
           }});
    p.Add({"dongle-code", 0, "HEX", "the adapter frame payload (hexadecimal) that puts the dongle into its XModem update mode (default 5A4C555044, the "
           "code the communication DTM's settings ship with)", kOptional,
           [&](const std::string& v) {
               // Decoded into a local first, so that a bad value leaves the default code in place.
               Bytes code;
               if (!ParseHexBytes(v, code))
                   return "bad dongle code " + v + " (hexadecimal bytes)";
               out.options.dongleUpdateCode = code;
               return std::string();
           }});
    p.Add({"dongle-firmware", 0, "TEXT", "the dongle's firmware identification (its data entry 15; default TNVMS002, on bluetooth TNVMB003 TNVGB)",
           kOptional, [&](const std::string& v) {
               out.options.dongleFirmware = v;
               return std::string();
           }});
    p.Add({"adapter-firmware", 0, "TEXT", "the wireless adapters' firmware identification (their data entry 15; default KD2MS002, on bluetooth KD0MB002)", kOptional,
           [&](const std::string& v) {
               out.options.adapterFirmware = v;
               return std::string();
           }});
    // Four bytes as eight hexadecimal digits, for the update guards and the protect key.
    const auto guard = [&](const char* name, std::uint32_t& to) {
        return [name, &to](const std::string& v) {
            Bytes code;
            if (!ParseHexBytes(v, code) || code.size() != 4)
                return std::string("bad ") + name + " " + v + " (8 hexadecimal digits)";
            // The first byte is the highest: "12345678" gives 0x12345678.
            to = std::uint32_t(code[0]) << 24 | std::uint32_t(code[1]) << 16 | std::uint32_t(code[2]) << 8 | code[3];
            return std::string();
        };
    };
    p.Add({"update-guard", 0, "HEX",
           "the sensors' update guard (8 hexadecimal digits) that their update command must carry; a sensor then runs "
           "its boot loader or update exchange",
           kOptional, guard("update-guard", out.options.sensorUpdateGuard)});
    p.Add({"adapter-guard", 0, "HEX", "the same for the Bluetooth adapter on the port", kOptional,
           guard("adapter-guard", out.options.btAdapterUpdateGuard)});
    p.Add({"protect-key", 0, "HEX", "the key of the step boot loader's last protect packet", kOptional,
           guard("protect-key", out.options.protectKey)});
    p.Add({"line-timing", 0, "", "carry requests and replies at the line's baud rate and character frame (start, data, parity and stop bits), "
           "each frame after a 3.5-character gap", kOptional,
           cmdline::Flag(out.options.lineTiming)});
    p.Add({"line-speed", 0, "", "a sensor whose baud rate register (4102) was written hears only a line at that rate from then on",
           kOptional, cmdline::Flag(out.options.lineSpeed)});
    p.Add({"verbose", 'v', "", "every frame in and out on standard error", kOptional, cmdline::Flag(out.options.verbose)});
    p.Add({"list", 0, "", "list the sensor fixtures", kOptional, cmdline::Flag(out.list)});
    p.Add({"version", 0, "", "the version", kOptional, cmdline::Flag(out.version)});
    p.Add({"help", 'h', "", "this text", kOptional, cmdline::Flag(out.help)});
    return p;
}

} // namespace

std::string Usage()
{
    // Nothing is parsed here; these only give the handlers something to refer to while the help
    // text is made.
    CommandLine unused;
    std::vector<std::pair<std::string, int>> sensors;
    std::uint8_t first = 1;
    return "usage: zelsim [options]\n"
           "Opens a pseudo-terminal, prints its path on the first line and answers on it\n"
           "as Modbus RTU sensors, or as a wireless adapter in front of them.\n"
           "Exit status: 0 done, 1 failed, 2 the command line is wrong.\n\n"
           "options:\n" +
           Parser(unused, sensors, first).OptionHelp();
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error)
{
    // Reset before parsing, so nothing from an earlier call remains, such as faults or sensors
    // that would otherwise add up.
    out = CommandLine{};
    std::vector<std::pair<std::string, int>> sensors; // fixture, address or -1
    std::uint8_t firstAddress = 1;
    // The parser lives only for this statement; its results stay behind in `out`, `sensors` and
    // `firstAddress`.
    std::vector<std::string> problems = Parser(out, sensors, firstAddress).Parse(args);
    // Help and version win over problems elsewhere on the line. The return comes before sensors
    // are numbered, so options.sensors is still empty then.
    if (out.help || out.version)
        return true;
    if (!problems.empty()) {
        error.clear();
        for (const auto& p : problems)
            error += (error.empty() ? "" : "\n") + p;
        return false;
    }
    if (out.options.emptyAdapters > 0 && out.options.adapter == AdapterKind::None) {
        error = "--empty-adapters needs --adapter";
        return false;
    }
    // With no --sensor, the first known profile is used and gets the first address, 1 unless
    // --address says otherwise.
    if (sensors.empty())
        sensors.emplace_back(SensorProfiles().front().name, -1);
    // Held as an int so that it can pass 247 and be noticed. Only sensors without an address of
    // their own advance it: with --address 10, the sensors A, B@5, C get 10, 5 and 11.
    int next = firstAddress;
    for (const auto& [fixture, address] : sensors) {
        int use = address;
        if (use < 0) {
            use = next++;
            // From address 247 one unnumbered sensor fits; a second would get 248.
            if (use > 247) {
                error = "too many sensors for the addresses from " + std::to_string(firstAddress);
                return false;
            }
        }
        // Compares with the sensors placed so far. Counting does not step over an address given by
        // hand: A, B@2, C from 1 gives 1, 2, 2 and ends here. On failure `out` keeps the sensors
        // already placed.
        for (const auto& s : out.options.sensors)
            if (s.address == use) {
                error = "two sensors at address " + std::to_string(use);
                return false;
            }
        out.options.sensors.push_back(SensorSpec{fixture, static_cast<std::uint8_t>(use)});
    }
    return true;
}

} // namespace sim

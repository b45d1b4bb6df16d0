#include "sim/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace sim {

const char* const kUsage =
    "usage: zelsim [options]\n"
    "Opens a pseudo-terminal, prints its path on the first line and answers on it\n"
    "as Modbus RTU sensors, or as a wireless adapter in front of them.\n"
    "  --sensor NAME[@ADDRESS]  a sensor of fixture NAME (repeatable; default YVK-M@1)\n"
    "  --address N              bus address of the sensors given without @ADDRESS\n"
    "                           (the first; the next ones count up from it)\n"
    "  --adapter zigbee|bluetooth  answer through an adapter (adapter framing)\n"
    "  --fault FAULT            crc, no-answer, wrong-address[:A], exception:CODE,\n"
    "                           garbage[:N], short[:N], delay:MS; optionally\n"
    "                           followed by @ADDRESS and ,once (repeatable)\n"
    "  --dongle-code HEX        the adapter frame payload (hexadecimal) that puts\n"
    "                           the dongle into its XModem update mode\n"
    "  --password LEVEL=N       the sensors' password (a decimal number below\n"
    "                           2^32) of level A, S, D or H (repeatable;\n"
    "                           A and S are 0 unless given)\n"
    "  --line-timing            send replies at the line's baud rate (11 bits a\n"
    "                           character) after a 3.5-character gap\n"
    "  --verbose                every frame in and out on standard error\n"
    "  --list                   list the sensor fixtures\n"
    "  --help                   this text\n";

namespace {

bool ParseAddress(const std::string& s, std::uint8_t& address)
{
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
    if (s.empty() || s.size() % 2 != 0 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    for (std::size_t i = 0; i < s.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error)
{
    out = CommandLine{};
    std::vector<std::pair<std::string, int>> sensors; // fixture, address or -1
    std::uint8_t firstAddress = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--list") {
            out.list = true;
        } else if (a == "--verbose") {
            out.options.verbose = true;
        } else if (a == "--line-timing") {
            out.options.lineTiming = true;
        } else if (a == "--sensor") {
            if (!value(v))
                return false;
            int address = -1;
            if (auto at = v.find('@'); at != std::string::npos) {
                std::uint8_t parsed = 0;
                if (!ParseAddress(v.substr(at + 1), parsed)) {
                    error = "bad sensor address in " + v;
                    return false;
                }
                address = parsed;
                v.erase(at);
            }
            if (!FindSensorProfile(v)) {
                error = "unknown sensor fixture " + v + " (--list shows them)";
                return false;
            }
            sensors.emplace_back(v, address);
        } else if (a == "--address") {
            if (!value(v))
                return false;
            if (!ParseAddress(v, firstAddress)) {
                error = "bad address " + v + " (1-247)";
                return false;
            }
        } else if (a == "--adapter") {
            if (!value(v))
                return false;
            if (v == "zigbee")
                out.options.adapter = AdapterKind::Zigbee;
            else if (v == "bluetooth")
                out.options.adapter = AdapterKind::Bluetooth;
            else {
                error = "unknown adapter " + v + " (zigbee or bluetooth)";
                return false;
            }
        } else if (a == "--fault") {
            if (!value(v))
                return false;
            auto fault = ParseFault(v);
            if (!fault) {
                error = "bad fault " + v;
                return false;
            }
            out.options.faults.push_back(*fault);
        } else if (a == "--password") {
            if (!value(v))
                return false;
            const auto eq = v.find('=');
            const std::uint32_t mask = eq == std::string::npos ? 0 : LevelPasswords::MaskOf(v.substr(0, eq));
            const std::string number = eq == std::string::npos ? std::string() : v.substr(eq + 1);
            if (mask == 0 || number.empty() || number.size() > 10 ||
                !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) || std::stoull(number) > 0xFFFFFFFFull) {
                error = "bad password " + v + " (LEVEL=NUMBER, level A, S, D or H)";
                return false;
            }
            out.options.passwords.byMask[mask] = static_cast<std::uint32_t>(std::stoull(number));
        } else if (a == "--dongle-code") {
            if (!value(v))
                return false;
            Bytes code;
            if (!ParseHexBytes(v, code)) {
                error = "bad dongle code " + v + " (hexadecimal bytes)";
                return false;
            }
            out.options.dongleUpdateCode = code;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (sensors.empty())
        sensors.emplace_back(SensorProfiles().front().name, -1);
    int next = firstAddress;
    for (const auto& [fixture, address] : sensors) {
        int use = address;
        if (use < 0) {
            use = next++;
            if (use > 247) {
                error = "too many sensors for the addresses from " + std::to_string(firstAddress);
                return false;
            }
        }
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

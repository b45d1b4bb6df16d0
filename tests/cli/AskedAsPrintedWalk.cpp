// A measurement, run by hand (it takes many minutes): every edit page of
// four sensors, each float the sensor holds a hair beside a round value
// (one step of its last bit), each field that takes an edit asked for the
// value the page prints. Each set runs once with the programs in
// $WALK_OLD_BIN (an earlier build) and once with this build's, each on a
// simulator of its own; this build's set of the same value then tells
// whether the sensor holds what was asked (it changes no word the sensor
// holds). Counts per build: written, said held already, refused,
// failed, and wrong (exit 0 where the sensor does not hold the value asked,
// or 1 where it does).
//
//   WALK_OLD_BIN=/path/to/bin cli_set_read_back_e2e_test \
//       --gtest_also_run_disabled_tests --gtest_filter='*Walk*'
#include "tests/cli/BusCommands.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

namespace {

using zeltest::BusCommands;

struct Outcome {
    int exit = 0;
    bool written = false; // a register the set wrote holds other words after it
    bool already = false;
    bool refused = false;
};

// The words of each float a hair beside a round value, nudged.
void Nudge(sim::SimHarness& sim, std::uint8_t address)
{
    constexpr std::uint32_t kFirst = 1000, kLast = 40000;
    std::vector<std::uint16_t> words = sim.Sim().Registers(address, kFirst, kLast - kFirst);
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(words[i + 1]) << 16 | words[i]);
        if (!std::isfinite(f) || std::fabs(f) < 1e-3f || std::fabs(f) > 1e7f)
            continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", f);
        if (std::strtof(text, nullptr) != f)
            continue;
        sim.Sim().SetRegisters(address, kFirst + static_cast<std::uint32_t>(i), {static_cast<std::uint16_t>(words[i] + 1)});
        ++i;
    }
}

// The editable fields of a page as show --tags prints them: tag and value.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& shown)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::istringstream lines(shown);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("    ", 0) != 0 || line.find("(read-only") != std::string::npos || line.find("****") != std::string::npos)
            continue;
        std::vector<std::string> parts;
        std::size_t at = line.find_first_not_of(' ');
        while (at != std::string::npos && at < line.size()) {
            std::size_t end = line.find("  ", at);
            parts.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
        }
        if (parts.size() >= 3 && parts[0].find(' ') == std::string::npos)
            fields.emplace_back(parts[0], parts[2]);
    }
    return fields;
}

class Walk : public BusCommands {
protected:
    Outcome Ask(sim::SimHarness& sim, const std::string& bin, const std::string& address, const std::string& page, const std::string& tag,
                const std::string& value)
    {
        sim.Sim().ClearWriteLog();
        const std::vector<std::uint16_t> before = sim.Sim().Registers(static_cast<std::uint8_t>(std::stoi(address)), 1, 40000);
        std::vector<std::string> arguments = On(sim, {"set", "--address", address, "--page", page, "--tag", tag, "--value", value});
        if (!bin.empty())
            arguments.insert(arguments.begin(), {"/usr/bin/env", "ZELDTM_ROOT=" + (root.Path() / "old").string(), bin + "/fdtframe"});
        else
            arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        output.clear();
        Outcome outcome;
        outcome.exit = platform::RunProcess(arguments, zeltest::kHangMs, &output);
        // A page's read may write a selection and put it back: only words
        // that differ after the set count.
        const std::vector<std::uint16_t> after = sim.Sim().Registers(static_cast<std::uint8_t>(std::stoi(address)), 1, 40000);
        for (const sim::WriteLogEntry& w : sim.Sim().WriteLog())
            for (std::uint32_t r = w.reg; r < w.reg + w.count && r <= 40000; ++r)
                outcome.written = outcome.written || before[r - 1] != after[r - 1];
        outcome.already = Says("\" already");
        outcome.refused = Says("did not take") || Says("nothing was applied");
        return outcome;
    }
};

TEST_F(Walk, DISABLED_EveryFieldAskedAsPrinted)
{
    const char* old = std::getenv("WALK_OLD_BIN");
    if (!old)
        GTEST_SKIP() << "WALK_OLD_BIN names the earlier build's programs";
    WriteOperatorLevelFile();
    std::string registered;
    ASSERT_EQ(platform::RunProcess({"/usr/bin/env", "ZELDTM_ROOT=" + (root.Path() / "old").string(), std::string(old) + "/fdtframe", "register"},
                                   zeltest::kHangMs, &registered),
              0)
        << registered;
    std::filesystem::create_directories(root.Path() / "old" / "drive_c" / "Talvoren");
    zeltest::WriteFile(root.Path() / "old" / "drive_c" / "Talvoren" / "talvoren.xml", "<Levels/>");
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", 1}, {"JKV-M", 2}, {"YVK-M", 3}, {"YVK-H", 4}};
    const auto fresh = [&](std::uint8_t address) {
        auto sim = std::make_unique<sim::SimHarness>(options, 0);
        sim->Sim().SetRegisters(address, 4288, {0x0300, 0x0000});
        Nudge(*sim, address);
        return sim;
    };
    std::map<std::string, std::map<std::string, int>> counts;
    const auto count = [&](const char* build, const Outcome& o, bool holds) {
        auto& c = counts[build];
        ++c["sets"];
        if (o.refused) {
            ++c["refused"];
            return;
        }
        if (o.exit != 0)
            ++c["failed"];
        if (o.written)
            ++c["written"];
        if (o.already)
            ++c["said held already"];
        if ((o.exit == 0) != holds) {
            ++c["wrong"];
            std::cout << "  wrong (" << build << ", exit " << o.exit << "): " << output.substr(0, 400) << "\n";
        }
    };
    for (std::uint8_t address = 1; address <= 4; ++address) {
        const std::string a = std::to_string(address);
        // One simulator per sensor (each new line takes a COM number): its
        // registers are put back as they were nudged before each set.
        auto sim = fresh(address);
        const std::vector<std::uint16_t> nudged = sim->Sim().Registers(address, 1, 40000);
        const auto restore = [&] {
            const std::vector<std::uint16_t> now = sim->Sim().Registers(address, 1, 40000);
            for (std::size_t r = 0; r < now.size(); ++r)
                if (now[r] != nudged[r])
                    sim->Sim().SetRegisters(address, static_cast<std::uint32_t>(r + 1), {nudged[r]});
        };
        ASSERT_EQ(RunOn(*sim, {"show", "--address", a}), 0) << output;
        std::vector<std::string> pages;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id;
            if (words >> id && id.find_first_not_of("0123456789") == std::string::npos && id.size() == 4)
                pages.push_back(id);
        }
        for (const std::string& page : pages) {
            // Pages whose apply is work or moves the sensor on the line.
            if (page == "2100" || page == "1030" || page == "6400" || page == "6500" || page == "6600" || page[0] == '7')
                continue;
            restore();
            if (RunOn(*sim, {"show", "--address", a, "--page", page, "--tags"}) != 0)
                continue;
            for (const auto& [tag, value] : Fields(output)) {
                std::cout << "sensor " << a << " page " << page << " " << tag << " \"" << value << "\"\n";
                for (const char* build : {"previous", "this"}) {
                    restore();
                    const Outcome o = Ask(*sim, build == std::string("previous") ? old : "", a, page, tag, value);
                    const std::string said = output;
                    const Outcome check = Ask(*sim, "", a, page, tag, value);
                    output = said;
                    count(build, o, check.exit == 0 && (check.already || !check.written));
                }
            }
        }
    }
    for (const auto& [build, c] : counts) {
        std::cout << build << ":";
        for (const auto& [what, n] : c)
            std::cout << " " << what << " " << n << ";";
        std::cout << "\n";
    }
}

} // namespace

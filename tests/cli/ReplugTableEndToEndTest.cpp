// Converters plugged in again, end to end: two and three lines, each named
// first by its kernel name and its by-id link, and the first line by a
// ZELDTM_COMn port too, in one of every order, then plugged in again
// several times (the kernel names
// rotate, the by-id links follow their converters). Simulators on
// pseudo-terminals stand for the converters' lines, links in a scratch
// folder for the kernel names and the by-id links. After each re-plug:
// the COM number of every by-id link, the simulator each command reached
// (by the frames it saw) and each project entry's sensors and settings.
#include "tests/cli/BusCommands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Name { Kernel, ById, Environment };

struct Row {
    int lines;
    std::array<Name, 3> order;
};

std::string NameOf(Name name) { return name == Name::Kernel ? "Kernel" : name == Name::ById ? "ById" : "Env"; }

class ReplugTable : public zeltest::BusCommands, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override
    {
        for (const std::string& variable : variables)
            ::unsetenv(variable.c_str());
    }

    std::vector<std::string> variables; // ZELDTM_COMn set by the row
};

// The number in "COMn (" after `said` in the output; 0 where there is none.
unsigned NumberAfter(const std::string& output, const std::string& said)
{
    const std::size_t at = output.find(said);
    if (at == std::string::npos)
        return 0;
    return static_cast<unsigned>(std::strtoul(output.c_str() + at + said.size(), nullptr, 10));
}

TEST_P(ReplugTable, AByIdLinkReachesItsOwnConverterAndWritesOnlyItsOwnLinesEntry)
{
    const Row row = GetParam();
    const int lines = row.lines;
    std::vector<std::unique_ptr<sim::SimHarness>> sims;
    for (int k = 0; k < lines; ++k) {
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", static_cast<std::uint8_t>(k + 1)}}; // line k's sensor at address k + 1
        sims.push_back(std::make_unique<sim::SimHarness>(options, 0));
    }
    const fs::path dev = root.Path() / "dev";
    const fs::path byIdFolder = dev / "serial" / "by-id";
    fs::create_directories(byIdFolder);
    std::vector<fs::path> kernel, byId;
    for (int k = 0; k < lines; ++k) {
        kernel.push_back(dev / ("ttyUSB" + std::to_string(k)));
        byId.push_back(byIdFolder / ("usb-Zel_Converter_" + std::string(1, static_cast<char>('A' + k)) + "-if00-port0"));
    }
    std::vector<int> plugged(lines); // kernel name j -> line
    for (int j = 0; j < lines; ++j)
        plugged[j] = j;
    const auto plug = [&] {
        for (int j = 0; j < lines; ++j) {
            fs::remove(kernel[j]);
            fs::create_symlink(sims[plugged[j]]->Sim().Path(), kernel[j]);
            fs::remove(byId[plugged[j]]);
            fs::create_symlink("../../ttyUSB" + std::to_string(j), byId[plugged[j]]);
        }
    };
    plug();
    const std::string project = (root.Path() / "plant").string();

    // Runs a command that reaches line k and checks that it reached that
    // line's simulator alone, as COM<number> (0: the number it says is
    // kept as the line's).
    std::vector<unsigned> number(lines, 0);
    const auto reach = [&](int k, std::vector<std::string> arguments, const std::string& said) {
        std::vector<std::uint64_t> before;
        for (const auto& sim : sims)
            before.push_back(sim->Sim().RequestsSeen());
        arguments.insert(arguments.end(), {"--read-timeout", zeltest::kSimReadTimeout});
        ASSERT_EQ(RunApart(arguments), 0) << output << errors;
        EXPECT_EQ(errors.find("ZELDTM_COM"), std::string::npos) << errors;
        const unsigned n = NumberAfter(output + errors, said + " COM");
        ASSERT_NE(n, 0u) << said << "\n" << output << errors;
        if (!number[k])
            number[k] = n;
        EXPECT_EQ(n, number[k]) << "line " << k << "'s number\n" << output << errors;
        for (int other = 0; other < lines; ++other) {
            if (other == k) {
                EXPECT_GT(sims[other]->Sim().RequestsSeen(), before[other]) << "line " << k << " not reached";
            } else {
                EXPECT_EQ(sims[other]->Sim().RequestsSeen(), before[other]) << "line " << other << " reached for line " << k;
            }
        }
    };
    const auto read = [&](int k, const std::string& port) {
        SCOPED_TRACE("read line " + std::to_string(k) + " by " + port);
        reach(k, {"read", "--port", port, "--address", std::to_string(k + 1), "--register", "2048", "--count", "1"}, "on");
    };
    const auto scan = [&](int k, const std::string& port) {
        SCOPED_TRACE("scan line " + std::to_string(k) + " by " + port);
        reach(k, {"scan", "--port", port, "--project", project}, "scan of");
        const std::string said = output + errors;
        EXPECT_NE(said.find("): 1 sensor\n"), std::string::npos) << said;
        EXPECT_NE(said.find("  address " + std::to_string(k + 1) + "  \""), std::string::npos) << said;
        EXPECT_EQ(said.find("not found"), std::string::npos) << said;
    };

    // Each line named by each kind of name in the row's order, the first
    // line by ZELDTM_COMn too (the others keep their numbers in the
    // registry alone): the first name scans the line into the project, the
    // others read its sensor.
    std::vector<bool> named(lines, false);
    for (const Name name : row.order) {
        for (int k = 0; k < lines; ++k) {
            if (name == Name::Environment && k > 0)
                continue;
            std::string port = name == Name::Kernel ? kernel[k].string() : byId[k].string();
            if (name == Name::Environment) {
                // The line's number, where it has one; else one above those
                // the registry gives.
                const std::string variable = "ZELDTM_COM" + std::to_string(number[k] ? number[k] : 10);
                ASSERT_EQ(::setenv(variable.c_str(), byId[k].c_str(), 1), 0);
                variables.push_back(variable);
                port = variable.substr(std::string("ZELDTM_").size());
            }
            if (!named[k])
                scan(k, port);
            else
                read(k, port);
            named[k] = true;
        }
    }

    // Plugged in again: the kernel names rotate, the by-id links follow.
    for (int replug = 1; replug <= 3; ++replug) {
        SCOPED_TRACE("re-plug " + std::to_string(replug));
        std::rotate(plugged.begin(), plugged.begin() + 1, plugged.end());
        plug();
        for (int j = 0; j < lines; ++j) {
            const int k = plugged[j];
            read(k, byId[k].string());
            read(k, kernel[j].string());
            // The line's settings, by its by-id link, saved in its entry.
            const std::string value = std::to_string(1000 + 100 * k + 10 * replug);
            ASSERT_EQ(RunApart({"set", "--comm", "--page", "100", "--tag", "TimeOutRead", "--value", value, "--port", byId[k].string(), "--project",
                                project}),
                      0)
                << output << errors;
            EXPECT_NE(errors.find("saved COM" + std::to_string(number[k]) + " in the project"), std::string::npos) << errors;
        }
    }
    // Each entry holds its line's last settings; each line's scan by its
    // by-id link finds its sensor where its entry keeps it, and no other.
    for (int k = 0; k < lines; ++k) {
        const std::string com = "COM" + std::to_string(number[k]);
        ASSERT_EQ(Run({"show", "--comm", "--page", "100", "--port", com, "--project", project}), 0) << output;
        EXPECT_NE(output.find(std::to_string(1000 + 100 * k + 30)), std::string::npos) << com << "\n" << output;
    }
    for (int k = 0; k < lines; ++k)
        scan(k, byId[k].string());
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_NE(output.find(": " + std::to_string(2 * lines) + " DTMs\n"), std::string::npos) << output;
    for (int k = 0; k < lines; ++k) {
        const std::string com = "COM" + std::to_string(number[k]);
        EXPECT_NE(output.find("\n  " + com + "  ZelCommDTM_Device.DTMCore.1\n    DTM"), std::string::npos) << com << "\n" << output;
        const std::size_t sensor = output.find("  on " + com + "/");
        EXPECT_NE(sensor, std::string::npos) << com << "\n" << output;
        EXPECT_EQ(output.find("  on " + com + "/", sensor + 1), std::string::npos) << "one sensor on " << com << "\n" << output;
    }
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (int lines : {2, 3}) {
        std::array<Name, 3> order = {Name::Kernel, Name::ById, Name::Environment};
        do
            rows.push_back({lines, order});
        while (std::next_permutation(order.begin(), order.end()));
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Named, ReplugTable, ::testing::ValuesIn(Rows()), [](const ::testing::TestParamInfo<Row>& info) {
    std::string name = std::to_string(info.param.lines) + "Lines";
    for (const Name n : info.param.order)
        name += NameOf(n);
    return name;
});

} // namespace

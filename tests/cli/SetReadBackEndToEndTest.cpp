// What set says after its apply, end to end: fdtframe with the real DTMs
// against the simulator. A sensor that answers a write as taken but keeps
// what it held (as a real one clamps or refuses a value without a word)
// fails the set, which names the field, the value asked and the value the
// sensor holds; a value held as the page formats it (another spelling of
// the same number, a choice by its text) passes. A read-back that did not
// come whole says no value for the field, which the sensor may hold anew.
#include "tests/cli/BusCommands.h"

#include "sim/Fault.h"

#include <bit>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kZub = 1, kJkv = 2, kYvk = 3;

sim::SimulatorOptions Sensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", kZub}, {"JKV-M", kJkv}, {"YVK-M", kYvk}};
    return options;
}

// Operator level S through the access mask of register 4288.
void SetLevelS(sim::SimHarness& sim, std::uint8_t address) { sim.Sim().SetRegisters(address, 4288, {0x0030, 0x0000}); }

std::vector<std::uint16_t> FloatWords(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)};
}

TEST_F(BusCommands, ASetFailsWhereTheSensorDoesNotHoldTheValueAsked)
{
    sim::SimHarness sim(Sensors(), 0);
    for (std::uint8_t address : {kZub, kJkv})
        SetLevelS(sim, address);
    const struct {
        const char* what;
        std::uint8_t address;
        const char* page;
        const char* tag;
        const char* value;
        std::uint32_t reg; // the block the value goes into
        // The last line where the sensor keeps what it held; empty: it
        // takes the value, and the set passes.
        const char* failure;
        const char* now; // what the set says the field is now
    } cases[] = {
        {"a standard's value", kZub, "4600", "caliStdNom", "5.5", 9536, "\"caliStdNom\" holds \"4.01\", not \"5.5\" as asked", "4.01"},
        {"a switching value", kJkv, "2400", "doValMin", "100", 4458, "\"doValMin\" holds \"5000\", not \"100\" as asked", "5000"},
        {"a choice, by its text", kJkv, "2400", "doIFInvert", "inverted", 4464, "\"doIFInvert\" holds 0 (Normal), not 1 (Inverted) as asked",
         "Normal"},
        {"the same number spelt otherwise", kZub, "4600", "caliStdNom", "5,50", 9536, "", "5.5"},
        {"a choice by its text, kept", kJkv, "2400", "doIFInvert", "INVERTED", 4464, "", "Inverted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = sim.Sim().Registers(c.address, c.reg, 8);
        const bool kept = *c.failure == 0;
        if (!kept) {
            sim::Fault unkept;
            unkept.kind = sim::FaultKind::Unkept;
            unkept.address = c.address;
            unkept.reg = c.reg;
            sim.Sim().InjectFault(unkept);
        }
        const int code = RunOn(sim, {"set", "--address", std::to_string(c.address), "--page", c.page, "--tag", c.tag, "--value", c.value});
        sim.Sim().ClearFaults();
        EXPECT_NE(Line(std::string("\"") + c.tag + "\" is now").find(std::string("is now \"") + c.now), std::string::npos) << output;
        if (kept) {
            EXPECT_EQ(code, 0) << output;
            continue;
        }
        EXPECT_EQ(code, 1) << output;
        EXPECT_EQ(Failure().rfind(std::string("fdtframe: applying page ") + c.page + " of ", 0), 0u) << output;
        EXPECT_NE(Failure().find(std::string(" failed: the device did not keep what was asked: ") + c.failure), std::string::npos) << output;
        EXPECT_EQ(sim.Sim().Registers(c.address, c.reg, 8), before);
    }
}

// The sensor takes the new time, but the read of its block after the
// apply stays unanswered: the page may still show the time it held.
TEST_F(BusCommands, AFieldThatWasNotReadBackShowsNoValue)
{
    sim::SimulatorOptions options = Sensors();
    sim::Fault slow;
    slow.kind = sim::FaultKind::Delay;
    slow.value = 5000;
    slow.address = kYvk;
    slow.reg = 4996;
    slow.function = 3;
    // The page's two reads when it is shown go through.
    slow.after = 2;
    options.faults = {slow};
    sim::SimHarness sim(options, 0);
    SetLevelS(sim, kYvk);
    const auto before = sim.Sim().Registers(kYvk, 5000, 2);
    EXPECT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "3800", "--tag", "defCIPtime", "--value", "35"}), 1) << output;
    EXPECT_NE(before, FloatWords(35.0f));
    EXPECT_EQ(sim.Sim().Registers(kYvk, 5000, 2), FloatWords(35.0f));
    EXPECT_TRUE(Says("\"defCIPtime\" was not read back\n")) << output;
    EXPECT_FALSE(Says("\"defCIPtime\" is now")) << output;
    EXPECT_NE(Failure().find("(E13)"), std::string::npos) << output;
}

} // namespace

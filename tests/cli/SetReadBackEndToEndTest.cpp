// What set says after its apply, end to end: fdtframe with the real DTMs
// against the simulator. A sensor that answers a write as taken but keeps
// what it held, or keeps another value (as a real one clamps, rounds or
// refuses a value without a word), fails the set, which names the field,
// the value asked and the value the sensor holds; a value it keeps passes,
// however the page shows it. A read-back that did not come whole says no
// value for the field, which the sensor may hold anew.
#include "tests/cli/BusCommands.h"

#include "sim/Fault.h"

#include <algorithm>
#include <bit>
#include <ostream>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kZub = 1, kJkv = 2, kYvk = 3, kNewYvk = 4;

sim::SimulatorOptions Sensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", kZub}, {"JKV-M", kJkv}, {"YVK-M", kYvk}, {"YVK-H", kNewYvk}};
    return options;
}

// Operator level S through the access mask of register 4288.
void SetLevelS(sim::SimHarness& sim, std::uint8_t address) { sim.Sim().SetRegisters(address, 4288, {0x0030, 0x0000}); }

std::vector<std::uint16_t> FloatWords(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)};
}

// The verdict over the kinds of field: a set the sensor kept exits 0, one
// it did not keep (left, clamped or rounded) fails naming the value held,
// judged by what the page wrote against what it read back, never by the
// digits the page shows; a value the field cannot hold is refused before
// anything is written. The faults keep the sensor's registers otherwise
// than written ("clamp:WORDS" from register `at`), as a sensor does.
struct VerdictRow {
    const char* name;
    std::uint8_t address;
    const char* page;
    const char* tag;
    const char* value;
    const char* fault; // zelsim's form, "" for none
    int exit;
    // The line that says it: "is now ..." where the set passes, else the
    // failure's; a refusal writes nothing.
    const char* said;
    bool refused = false;
};

void PrintTo(const VerdictRow& row, std::ostream* os) { *os << row.name; }

class Verdict : public BusCommands, public ::testing::WithParamInterface<VerdictRow> {};

TEST_P(Verdict, ASetSaysWhatTheSensorKeeps)
{
    const VerdictRow& row = GetParam();
    sim::SimHarness sim(Sensors(), 0);
    SetLevelS(sim, row.address);
    const std::string address = std::to_string(row.address);
    // The clock is set as a counter in that time base only.
    if (std::string(row.tag) == "timeCounter") {
        ASSERT_EQ(RunOn(sim, {"set", "--address", address, "--page", "6300", "--tag", "timebase", "--value", "count"}), 0) << output;
    }
    sim.Sim().ClearWriteLog();
    if (*row.fault)
        sim.Sim().InjectFault(*sim::ParseFault(row.fault));
    EXPECT_EQ(RunOn(sim, {"set", "--address", address, "--page", row.page, "--tag", row.tag, "--value", row.value}), row.exit) << output;
    EXPECT_NE((row.exit ? Failure() : Line(std::string("\"") + row.tag + "\" is now")).find(row.said), std::string::npos) << output;
    if (row.refused) {
        EXPECT_TRUE(sim.Sim().WriteLog().empty()) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Verdict,
    ::testing::Values(
        // A float (the page shows three decimals, or seven digits).
        VerdictRow{"FloatKeptSpeltOtherwise", kZub, "4600", "caliStdNom", "5,50", "", 0, "is now \"5.5\""},
        VerdictRow{"FloatKeptBeyondTheDecimalsShown", kZub, "4600", "caliStdNom", "4.0004", "", 0, "is now \"4\""},
        VerdictRow{"FloatNotKeptByAHair", kYvk, "1020", "param1Value", "1000.54", "clamp:2000/447A,register=3114,at=3116", 1,
                   "\"param1Value\" holds \"1000.5\", not \"1000.54\" as asked"},
        VerdictRow{"FloatNotKeptByFar", kJkv, "2400", "doValMin", "100", "unkept,register=4458", 1, "\"doValMin\" holds \"5000\""},
        VerdictRow{"FloatClampedToALimit", kZub, "2200", "aoOutWarn", "3.55", "clamp:6666/4066,register=4386,at=4388", 1,
                   "\"aoOutWarn\" holds \"3.6\", not \"3.55\" as asked"},
        // An integer.
        VerdictRow{"IntegerKeptSpeltWithZeros", kJkv, "2400", "doIFStabi", "007", "", 0, "is now \"7\""},
        VerdictRow{"IntegerWithABlankBeforeItsSignRefused", kJkv, "2400", "doIFStabi", " -1", "", 1, "Stabilisation \" -1\"", true},
        // A text.
        VerdictRow{"TextKeptWithItsBlanks", kYvk, "5300", "userspaceInfo0", "lot 7 ", "", 0, "is now \"lot 7\""},
        VerdictRow{"TextOfDigitsNotKeptByOne", kYvk, "5300", "userspaceInfo0", "10023457", "clamp:3031/3230/3433/3635,register=1536", 1,
                   "\"userspaceInfo0\" holds \"10023456\", not \"10023457\" as asked"},
        VerdictRow{"TextTooLongRefused", kYvk, "5300", "userspaceInfo0", "seventeen letters", "", 1, "holds at most 16 characters", true},
        VerdictRow{"TextTheSensorCannotCarryRefused", kYvk, "5300", "userspaceInfo0", "\u65E5\u672C\u8A9E", "", 1,
                   "only characters of the device's text", true},
        VerdictRow{"TextWithATabRefused", kYvk, "5300", "userspaceInfo0", "lot\t7", "", 1, "only characters of the device's text", true},
        // A hexadecimal word, a choice, a parameter shown less its "auto"
        // offset (the register holds 105, the page shows 5), a clock set to 0
        // that has run on to 1.
        VerdictRow{"HexWordKeptSpeltShort", kYvk, "1020", "param16Value", "0x3", "", 0, "is now \"0x00000003\""},
        VerdictRow{"ChoiceKeptByItsText", kJkv, "2400", "doIFInvert", "INVERTED", "", 0, "is now \"Inverted\""},
        VerdictRow{"ChoiceNotKept", kJkv, "2400", "doIFInvert", "inverted", "clamp:0000/0000,register=4464,at=4466", 1,
                   "\"doIFInvert\" holds 0 (Normal), not 1 (Inverted) as asked"},
        // The sensor kept no set selected: the uses of none show empty.
        VerdictRow{"ChoiceReadBackEmpty", kNewYvk, "4500", "stdUse0", "0", "clamp:0000/0000,register=38664,at=10270", 1,
                   "\"stdUse0\" holds \"\", not 0 (Not used) as asked"},
        VerdictRow{"OffsetParameterKept", kYvk, "1020", "param9Value", "105", "", 0, "is now \"5\""},
        VerdictRow{"RunningClockReadsBackWhereItCanHaveRunTo", kYvk, "6300", "timeCounter", "0", "clamp:0001/0000,register=8232", 0,
                   "is now \"1\""}),
    [](const ::testing::TestParamInfo<VerdictRow>& info) { return std::string(info.param.name); });

// A value asked is weighed in the sensor's words, not in the digits the
// page prints of the value it holds: asked as printed where the sensor
// holds more, it is written; asked as the sensor holds it, it is said held
// already and nothing is written. A value the sensor keeps otherwise is
// named with the digits that tell it from the one asked; the free Modbus
// command reads its write back; a clock is judged by where it can have
// run to since it was set.
struct AskedRow {
    const char* name;
    std::uint8_t address;
    const char* page;
    std::vector<std::pair<std::string, std::string>> values; // tag, value
    // The field's first register, and what the sensor holds there before
    // the set (none: as it was).
    std::uint32_t reg;
    std::vector<std::uint16_t> held;
    const char* fault; // zelsim's form, "" for none
    int exit;
    const char* said;
    // Whether the set wrote the field's register.
    bool written;
};

void PrintTo(const AskedRow& row, std::ostream* os) { *os << row.name; }

class AskedAsHeld : public BusCommands, public ::testing::WithParamInterface<AskedRow> {};

std::vector<std::uint16_t> TextWords(const std::string& text)
{
    std::string padded = text;
    padded.resize(16, ' ');
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < padded.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(padded[i + 1]) << 8 | static_cast<unsigned char>(padded[i])));
    return words;
}

TEST_P(AskedAsHeld, AValueAskedIsWeighedInTheSensorsWords)
{
    const AskedRow& row = GetParam();
    WriteOperatorLevelFile();
    sim::SimHarness sim(Sensors(), 0);
    SetLevelS(sim, row.address);
    const std::string address = std::to_string(row.address);
    if (std::string(row.page) == "6300") {
        ASSERT_EQ(RunOn(sim, {"set", "--address", address, "--page", "6300", "--tag", "timebase", "--value", "count"}), 0) << output;
    }
    if (!row.held.empty())
        sim.Sim().SetRegisters(row.address, row.reg, row.held);
    sim.Sim().ClearWriteLog();
    if (*row.fault)
        sim.Sim().InjectFault(*sim::ParseFault(row.fault));
    std::vector<std::string> arguments = {"set", "--address", address, "--page", row.page};
    for (const auto& [tag, value] : row.values)
        arguments.insert(arguments.end(), {"--tag", tag, "--value", value});
    EXPECT_EQ(RunOn(sim, arguments), row.exit) << output;
    EXPECT_TRUE(Says(row.said)) << output;
    // A page's read may write a selection (and put it back); the field's
    // register is written only where the set wrote the field.
    const std::vector<sim::WriteLogEntry> log = sim.Sim().WriteLog();
    EXPECT_EQ(std::any_of(log.begin(), log.end(), [&](const sim::WriteLogEntry& w) { return w.reg <= row.reg && row.reg < w.reg + w.count; }),
              row.written)
        << output;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AskedAsHeld,
    ::testing::Values(
        // The page prints three decimals, or seven digits, or a text without
        // the blank before it.
        AskedRow{"FloatAskedAsPrinted", kZub, "4600", {{"caliStdTol", "0.05"}}, 9538, FloatWords(0.0504f), "", 0,
                 "\"caliStdTol\" is now \"0.05\"", true},
        AskedRow{"FloatOfSevenDigitsAskedAsPrinted", kZub, "2200", {{"aoOutWarn", "3.6"}}, 4388, FloatWords(3.6000001f), "", 0,
                 "\"aoOutWarn\" is now \"3.6\"", true},
        AskedRow{"TextAskedWithoutTheBlankHeld", kYvk, "5300", {{"userspaceInfo1", "lot 9"}}, 1544, TextWords(" lot 9"), "", 0,
                 "\"userspaceInfo1\" is now \"lot 9\"", true},
        // Asked as the sensor holds it, however it is spelt: nothing written.
        AskedRow{"FloatAskedAsHeld", kZub, "4600", {{"caliStdTol", "0.0504"}}, 9538, FloatWords(0.0504f), "", 0,
                 ")) holds \"0.0504\" already", false},
        AskedRow{"CountAskedAsHeld", kJkv, "2400", {{"doIFStabi", "007"}}, 4350, {7, 0}, "", 0,
                 ")) holds \"007\" already", false},
        AskedRow{"TextWithItsBlankAskedAsHeld", kYvk, "5300", {{"userspaceInfo1", " lot 9"}}, 1544, TextWords(" lot 9"), "", 0,
                 ")) holds \" lot 9\" already", false},
        AskedRow{"ChoiceAskedAsHeld", kJkv, "2400", {{"doIFInvert", "Inverted"}}, 4466, {1, 0}, "", 0,
                 ")) holds \"Inverted\" already", false},
        // Kept otherwise below the digits printed: named in full.
        AskedRow{"ClampedBelowThePrintedDigits", kZub, "2200", {{"aoOutWarn", "3.6"}}, 4388, FloatWords(3.5f), "clamp:6667/4066,register=4386,at=4388", 1,
                 "\"aoOutWarn\" holds \"3.6000001\", not \"3.6\" as asked", true},
        // The free Modbus command's write, answered but not kept (the
        // simulator logs no write it did not keep).
        AskedRow{"FreeCommandWriteUnkept",
                 kYvk,
                 "6600",
                 {{"commandCode", "16"}, {"registerAddress", "3498"}, {"registerLength", "2"}, {"registerFormat0", "d"}, {"registerValue0", "45"}},
                 3498,
                 {1, 0},
                 "unkept,register=3498",
                 1,
                 "\"registerValue0\" holds \"1\", not \"45\" as asked",
                 false},
        // A clock set far from where it reads back.
        AskedRow{"ClockClamped", kYvk, "6300", {{"timeCounter", "100000"}}, 8232, {}, "clamp:0001/0000,register=8232", 1,
                 "\"timeCounter\" holds \"1\", not \"100000\" as asked", true}),
    [](const ::testing::TestParamInfo<AskedRow>& info) { return std::string(info.param.name); });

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
    // The page's two reads when it is shown, and the set's read of it in
    // full before the write, go through.
    slow.after = 3;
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

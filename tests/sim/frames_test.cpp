// The simulator's pieces without a line: checksums, frames, framers, the
// register layout of the fixtures and the sensor's answers.
#include "sim/AdapterFraming.h"
#include "sim/CommandLine.h"
#include "sim/Crc16.h"
#include "sim/Fault.h"
#include "sim/ModbusSensor.h"
#include "sim/RtuFramer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using sim::Bytes;

TEST(Crc16Modbus, CheckValues)
{
    const char* text = "123456789";
    // 0x4B37 is the published check value of CRC-16/MODBUS for the digits 1 to 9.
    EXPECT_EQ(sim::Crc16Modbus(reinterpret_cast<const std::uint8_t*>(text), 9), 0x4B37);
    // With no input the result is the start value of the register, so a null pointer has to be
    // accepted when the length is 0.
    EXPECT_EQ(sim::Crc16Modbus(nullptr, 0), 0xFFFF);
    const std::uint8_t read[] = {0x01, 0x03, 0x10, 0x05, 0x00, 0x02};
    // The CRC is returned as a plain number here. On the wire its low byte goes first, so the same
    // request ends in D0 CA in the worked frame of the next test.
    EXPECT_EQ(sim::Crc16Modbus(read, sizeof read), 0xCAD0);
}

TEST(RtuFrame, WorkedFrames)
{
    // The frame builders take the register address as it goes over the wire (0x1005), not the
    // register number used with the store, which is one higher.
    EXPECT_EQ(sim::rtu::ReadRequest(1, 3, 0x1005, 2), (Bytes{0x01, 0x03, 0x10, 0x05, 0x00, 0x02, 0xD0, 0xCA}));
    // After the address and function 0x10 come the register, the register count 1, the byte count
    // 2 and the word 0003, then the CRC with its low byte first.
    EXPECT_EQ(sim::rtu::WriteRequest(1, 0x1005, {0x0003}),
              (Bytes{0x01, 0x10, 0x10, 0x05, 0x00, 0x01, 0x02, 0x00, 0x03, 0xF7, 0xC5}));
    // An exception reply is address, function with the top bit set, code and two CRC bytes.
    // Function 3 therefore comes back as 0x83 and the length is 5.
    auto e = sim::rtu::ExceptionReply(1, 3, 2);
    EXPECT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1], 0x83);
    EXPECT_TRUE(sim::rtu::CrcValid(e.data(), e.size()));
}

TEST(RtuFramer, FindsRequestsInNoiseAndPieces)
{
    const Bytes read = sim::rtu::ReadRequest(1, 3, 0x1005, 2);
    const Bytes write = sim::rtu::WriteRequest(7, 4095, {1, 2, 3});
    // Function 0x2B is one the framer has no length rule for as far as this test cares: the frame
    // may come out of Next or out of EndOfFrame, as both are collected.
    Bytes unknown{0x01, 0x2B, 0x0E, 0x01};
    sim::rtu::AppendCrc(unknown);
    Bytes badCrc = read;
    // Flipping one bit of the last CRC byte leaves the length and the fields intact, so the
    // checksum is the sole reason to drop the frame.
    badCrc.back() ^= 1;
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* what;
        Bytes stream;
        // The frames that must come out, in order. In the long write case the noise claims 0x7B =
        // 123 registers and 0xF6 = 246 bytes, which agree with each other and announce a frame of
        // 7 + 246 + 2 = 255 bytes. The stream holds 15 bytes, so the real request behind the noise
        // must be found although the announced frame never completes.
        std::vector<Bytes> expected;
    } cases[] = {
        {"two back to back", cat({read, write}), {read, write}},
        {"noise before", cat({Bytes{0xFF, 0x03, 0x00}, read}), {read}},
        {"noise that looks like a long write", cat({Bytes{0x05, 0x10, 0, 0, 0, 0x7B, 0xF6}, read}), {read}},
        {"a bad CRC is dropped", cat({badCrc, write}), {write}},
        {"unknown function", unknown, {unknown}},
        {"only noise", Bytes{0x01, 0x03, 0x02}, {}},
    };
    for (const auto& c : cases) {
        // Byte by byte, as a slow line would hand them over.
        sim::RtuFramer framer;
        std::vector<Bytes> got;
        for (auto b : c.stream) {
            framer.Add(&b, 1);
            // Next is drained after each byte, since one byte can complete a frame and the framer
            // may hold more than one.
            while (auto f = framer.Next())
                got.push_back(*f);
        }
        // EndOfFrame stands for the silence on the line that ends a frame. It can return several
        // frames, because bytes held back behind a false start may contain real ones.
        for (auto& f : framer.EndOfFrame())
            got.push_back(f);
        EXPECT_EQ(got, c.expected) << c.what;
        // Nothing may stay behind after the silence, not even the three bytes of the noise case,
        // or they would be glued to the front of the next request.
        EXPECT_EQ(framer.Pending(), 0u) << c.what;
    }
}

TEST(AdapterFraming, StuffsAndUnstuffs)
{
    // 0x7E marks both ends of a frame, so inside the payload it is sent as 0x7D followed by the
    // byte XOR 0x20: 7E becomes 7D 5E, and 7D itself becomes 7D 5D.
    EXPECT_EQ(sim::FrameAdapterPayload({0x40, 0x7E, 0x7D}), (Bytes{0x7E, 0x40, 0x7D, 0x5E, 0x7D, 0x5D, 0x7E}));
    EXPECT_EQ(sim::FrameAdapterPayload({}), (Bytes{0x7E, 0x7E}));

    sim::AdapterFramer framer;
    Bytes stream{0x11, 0x22};                             // noise outside a frame
    auto a = sim::FrameAdapterPayload({0x40, 0x7E, 0x7D});
    auto b = sim::FrameAdapterPayload({0x62, 0x11});
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), {0x7E, 0x7E});            // empty frame
    stream.insert(stream.end(), b.begin(), b.end());
    // The whole stream is added at once, so the framer has to keep the second frame until the next
    // call of Next.
    framer.Add(stream.data(), stream.size());
    Bytes payload;
    ASSERT_TRUE(framer.Next(payload));
    EXPECT_EQ(payload, (Bytes{0x40, 0x7E, 0x7D}));
    ASSERT_TRUE(framer.Next(payload));
    EXPECT_EQ(payload, (Bytes{0x62, 0x11}));
    EXPECT_FALSE(framer.Next(payload));
    // Just the two noise bytes count as discarded. The flags of the empty frame are neither
    // counted nor delivered as an empty payload.
    EXPECT_EQ(framer.Discarded(), 2u);

    // A frame cut off by silence does not swallow the next one.
    const Bytes partial{0x7E, 0x40, 0x00};
    // This frame has an opening flag but no closing one. Unless it is dropped, the flag that opens
    // the next frame could pass for its end.
    framer.Add(partial.data(), partial.size());
    framer.DropPartial();
    framer.Add(b.data(), b.size());
    ASSERT_TRUE(framer.Next(payload));
    EXPECT_EQ(payload, (Bytes{0x62, 0x11}));
}

TEST(SensorFixtures, RegisterLayout)
{
    sim::RegisterStore s;
    s.SetLong(100, 115200);
    // A 32-bit value takes two registers with the low word first: 115200 is 0x0001C200, hence C200
    // and then 0001.
    EXPECT_EQ(s.Words(100, 2), (std::vector<std::uint16_t>{0xC200, 0x0001}));
    s.SetFloat(102, 20.95f);
    // Floats follow the same word order: 20.95 has the bit pattern 0x41A7999A.
    EXPECT_EQ(s.Words(102, 2), (std::vector<std::uint16_t>{0x999A, 0x41A7}));
    s.SetText(104, 4, "mV");
    // The first character of each pair sits in the low byte: 'm' is 6D and 'V' is 56, which gives
    // 566D. The rest of the field is filled with spaces, and GetText takes them off again.
    EXPECT_EQ(s.Words(104, 4), (std::vector<std::uint16_t>{0x566D, 0x2020, 0x2020, 0x2020}));
    EXPECT_EQ(s.GetText(104, 4), "mV");
}

// What sensor verification needs of a fixture: a supported type code, the
// generation letter in place and an identification number that is not
// below the type's limit.
TEST(SensorFixtures, EveryFixtureIsASensorThatVerificationAccepts)
{
    // Type and generation together select the row: YVK is listed twice, with a minimum of 38 for
    // generation M and of 1 for H.
    struct Limit {
        const char* type;
        char generation;
        unsigned minimum;
    } limits[] = {{"YVK", 'M', 38}, {"QJT", 'M', 12}, {"ZUB", 'M', 10}, {"WFQ", 'M', 13},
                  {"JKV", 'M', 10}, {"XUJ", 'M', 13}, {"YVK", 'H', 1},  {"VQY", 'H', 1}};
    bool classic = false, newGeneration = false;
    for (const auto& p : sim::SensorProfiles()) {
        sim::ModbusSensor sensor(p, 1);
        const auto& s = sensor.Store();
        // Eight registers hold 16 characters. The type is in characters 0 to 2, the generation
        // letter at 4 and the number in the last two.
        std::string id = s.GetText(1032, 8);
        ASSERT_EQ(id.size(), 16u) << p.name;
        // This guards the stoi below, which throws when there are no digits to convert. A failed
        // ASSERT leaves the whole test, so the profiles after it are not looked at.
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(id[14])) && std::isdigit(static_cast<unsigned char>(id[15])));
        unsigned number = static_cast<unsigned>(std::stoi(id.substr(14)));
        bool supported = false;
        // No type and generation pair is repeated in the table, so at most one row sets the
        // result. An identification that matches no row stays unsupported.
        for (const auto& l : limits)
            if (id.substr(0, 3) == l.type && id[4] == l.generation)
                supported = number >= l.minimum;
        EXPECT_TRUE(supported) << p.name << ": " << id;
        classic |= id[4] == 'M';
        newGeneration |= id[4] == 'H';

        EXPECT_EQ(s.GetText(1360, 8), p.partNumber);
        EXPECT_FALSE(s.GetText(1280, 8).empty());
        EXPECT_FALSE(s.GetText(1600, 8).empty());
        EXPECT_EQ(s.GetLong(4288), 0x3u) << "operator level U";
        EXPECT_TRUE(s.Defined(1920, 128)) << "unit names";
        EXPECT_TRUE(s.Defined(2090, 10)) << "status block";
        // The two generations keep their calibration point mask in different places: H at 10256, M
        // at 5120.
        EXPECT_TRUE(s.Defined(id[4] == 'H' ? 10256 : 5120, 2)) << "calibration point mask";
        EXPECT_TRUE(s.Defined(4320, 2) && s.Defined(4414, 4) && s.Defined(4542, 4) && s.Defined(4736, 8) &&
                    s.Defined(4800, 8));
        // Channel mask and the blocks of the channels it names.
        std::uint32_t mask = s.GetLong(2048);
        // Primary channel blocks lie 64 registers apart. For index 1 the name is at 2144, the unit
        // choices at 2152 and the value at 2156, which are the addresses the unit test further
        // down relies on.
        for (const auto& c : p.primary) {
            EXPECT_TRUE(mask & (1u << c.index));
            EXPECT_EQ(s.GetText(2080 + 64 * c.index, 8), c.name);
            // Exact comparison is right here, as a float only passes through two registers and
            // back without any arithmetic.
            EXPECT_EQ(s.GetFloat(2092 + 64 * c.index), c.value);
            EXPECT_TRUE(s.GetLong(2088 + 64 * c.index) & c.unit) << "the unit is one of the choices";
        }
        // Secondary channels have a shorter block, 32 registers apart from 2272, and are not
        // looked up in the mask.
        for (const auto& c : p.secondary)
            EXPECT_EQ(s.GetText(2272 + 32 * c.index, 8), c.name);
    }
    // Both generations must have been seen. This also fails when the profile list is empty, in
    // which case the loop above would have checked nothing.
    EXPECT_TRUE(classic);
    EXPECT_TRUE(newGeneration);
}

// A profile tells one story on all its pages: the measuring temperature
// limits are those of its temperature channel, within the operating
// limits; the cleanings it counted spent their time above the limits they
// lie above; the zero of the sensor current is the same wherever it shows;
// it declares measurement parameters, fills every information text and
// gives no calibration limit in the unit "none".
TEST(SensorFixtures, EveryProfileAgreesWithItselfAcrossItsPages)
{
    for (const auto& p : sim::SensorProfiles()) {
        SCOPED_TRACE(p.name);
        sim::ModbusSensor sensor(p, 1);
        const auto& s = sensor.Store();
        const sim::PrimaryChannel& temperature = p.Temperature();
        // The operating limits enclose the measuring limits, which the next lines demand to be the
        // exact floats of the temperature channel.
        const float operatingMin = s.GetFloat(4608), operatingMax = s.GetFloat(4610);
        EXPECT_EQ(s.GetFloat(4612), temperature.min);
        EXPECT_EQ(s.GetFloat(4614), temperature.max);
        EXPECT_LE(operatingMin, temperature.min);
        EXPECT_GE(operatingMax, temperature.max);
        EXPECT_GE(s.GetFloat(4616), temperature.min) << "calibrated where it measures";
        EXPECT_LE(s.GetFloat(4618), temperature.max);

        const float hours = s.GetFloat(4676), aboveMeasuring = s.GetFloat(4678), aboveOperating = s.GetFloat(4680);
        // The three hour counters are nested: time above the operating limit is also time above
        // the measuring limit, and both are part of the total operating hours.
        EXPECT_LE(aboveOperating, aboveMeasuring);
        EXPECT_LE(aboveMeasuring, hours);
        for (const std::uint32_t counter : {4688u, 4690u}) { // SIP, CIP
            // Each cleaning counter has its own settings block: lowest temperature, highest
            // temperature and the minutes one cycle takes, two registers each.
            const std::uint32_t settings = counter == 4688 ? 4988 : 4996;
            const float lowest = s.GetFloat(settings), highest = s.GetFloat(settings + 2);
            // Number of cycles times minutes, in hours to match the counters above: 10 cycles of
            // 30 minutes make 5 hours.
            const float spent = static_cast<float>(s.GetLong(counter)) * s.GetFloat(settings + 4) / 60.0f;
            EXPECT_LE(highest, operatingMax) << counter;
            // If even the lowest cleaning temperature is above the measuring limit, the full
            // cleaning time must be contained in that counter. Below that nothing certain can be
            // said, so nothing is compared.
            if (lowest > temperature.max) {
                EXPECT_GE(aboveMeasuring, spent) << counter;
            }
            if (lowest > operatingMax) {
                EXPECT_GE(aboveOperating, spent) << counter;
            }
        }
        // Only this type has its zero current compared. The same float must be in three places, so
        // a change to one of them in the profile has to be made to the others.
        if (p.TypeCode() == "QJT") {
            EXPECT_EQ(s.GetFloat(4868), s.GetFloat(4398)) << "zero current: quality figure and output characteristic";
            EXPECT_EQ(s.GetFloat(4868), s.GetFloat(5522)) << "zero current: quality figure and zero-point calibration";
        }

        EXPECT_NE(s.GetLong(3072), 0u) << "measurement parameters";
        // Both text areas hold 16 texts of 8 registers. Text 1 of the first is the identification
        // at 1032, and text 10 of the second is the part number at 1360, both read in the test
        // before.
        for (std::uint32_t i = 0; i < 16; ++i) {
            EXPECT_NE(s.GetText(1024 + 8 * i, 8), "") << "firmware text " << i;
            EXPECT_NE(s.GetText(1280 + 8 * i, 8), "") << "sensor text " << i;
        }
        if (p.Generation() == 'M') {
            // A unit value of 1 is the unit "none", which a limit must not have.
            for (const std::uint32_t point : {5152u, 5184u, 5312u})
                EXPECT_NE(s.GetLong(point), 1u) << "limit unit of the point at " << point;
        }
    }
}

TEST(ModbusSensor, AnswersAndExceptions)
{
    sim::ModbusSensor sensor(*sim::FindSensorProfile("yvk-m"), 5);
    std::optional<sim::WriteLogEntry> written;
    // The request is taken by value and gets its CRC here, so the byte lists below are written
    // without one.
    auto ask = [&](Bytes request) {
        sim::rtu::AppendCrc(request);
        return sensor.Answer(request, written);
    };
    // The top bit of the function byte marks an exception, and the byte after it is the code. 0
    // means a normal reply.
    auto exceptionOf = [](const Bytes& reply) { return (reply[1] & 0x80) ? reply[2] : 0; };

    // The wire address is one below the register number: 0x0407 is 1031 and reads register 1032.
    // Eight registers give 16 data bytes, and with three bytes in front and the CRC behind the
    // reply has 21.
    Bytes reply = ask({5, 3, 0x04, 0x07, 0, 8}); // identification text
    ASSERT_EQ(reply.size(), 21u);
    EXPECT_EQ(reply[2], 16);
    EXPECT_EQ(reply[3], 'V') << "the second character is the register's high byte";
    EXPECT_EQ(reply[4], 'Y');
    EXPECT_TRUE(sim::rtu::CrcValid(reply.data(), reply.size()));
    EXPECT_EQ(ask({5, 4, 0x04, 0x07, 0, 8}).size(), 21u) << "function 4 reads the same registers";
    EXPECT_EQ(ask({0, 3, 0x04, 0x07, 0, 8})[0], 0) << "address 0 is answered";

    // Code 1 is for a function the sensor does not offer, 2 for registers outside its map and 3
    // for bad counts or values. A read may ask for 125 registers at most, so 126 is the first
    // count refused. In the byte count row one register is announced with 4 bytes instead of 2.
    struct Case {
        const char* what;
        Bytes request;
        int exception;
    } cases[] = {
        {"function 5", {5, 5, 0, 0, 0xFF, 0}, 1},
        {"function 6", {5, 6, 0x10, 0xBF, 0, 12}, 1},
        {"register outside the map", {5, 3, 0xEA, 0x5F, 0, 1}, 2},
        {"block running past the map", {5, 3, 0x04, 0x7F, 0, 2}, 2},
        {"no register", {5, 3, 0x04, 0x07, 0, 0}, 3},
        {"126 registers", {5, 3, 0x04, 0x07, 0, 126}, 3},
        {"byte count", {5, 16, 0x10, 0xBF, 0, 1, 4, 0, 0, 0, 0}, 3},
        {"address 0 for the sensor", {5, 16, 0x0F, 0xFF, 0, 1, 2, 0, 0}, 3},
        {"address 248 for the sensor", {5, 16, 0x0F, 0xFF, 0, 1, 2, 0, 248}, 3},
    };
    for (const auto& c : cases) {
        Bytes r = ask(c.request);
        EXPECT_EQ(exceptionOf(r), c.exception) << c.what;
        EXPECT_EQ(r.size(), 5u) << c.what;
        // A refused request must not be logged as a write. The loop runs before the first accepted
        // write, so the entry is still empty unless one of these requests fills it.
        EXPECT_FALSE(written) << c.what;
    }

    // A write of register 4096 moves the sensor; the reply still comes from
    // the old address.
    reply = ask({5, 16, 0x0F, 0xFF, 0, 2, 4, 0, 17, 0, 0});
    EXPECT_EQ(reply[0], 5);
    EXPECT_EQ(reply[1], 16);
    ASSERT_TRUE(written);
    // The log entry carries the register number 4096, not the wire address 4095 from the request.
    EXPECT_EQ(written->reg, 4096u);
    EXPECT_EQ(written->words, (std::vector<std::uint16_t>{17, 0}));
    EXPECT_EQ(sensor.Address(), 17);
}

TEST(CommandLine, Options)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // The sensors expected, as fixture and address. Without options there is one YVK-M at
        // address 1. Sensors given without an address are numbered upwards from --address, so 4
        // leads to 4 and 5. Two sensors at one address are refused, as are addresses outside 1 to
        // 247.
        std::vector<std::pair<std::string, int>> sensors;
    } cases[] = {
        {{}, true, {{"YVK-M", 1}}},
        {{"--address", "12"}, true, {{"YVK-M", 12}}},
        {{"--sensor", "QJT-M@3", "--sensor", "VQY-H@9"}, true, {{"QJT-M", 3}, {"VQY-H", 9}}},
        {{"--sensor", "QJT-M", "--sensor", "VQY-H", "--address", "4"}, true, {{"QJT-M", 4}, {"VQY-H", 5}}},
        {{"--sensor", "QJT-M@3", "--sensor", "VQY-H@3"}, false, {}},
        {{"--sensor", "ABC-X"}, false, {}},
        {{"--address", "0"}, false, {}},
        {{"--address", "248"}, false, {}},
        {{"--adapter", "radio"}, false, {}},
        {{"--adapter", "zigbee", "--empty-adapters", "1"}, true, {{"YVK-M", 1}}},
        {{"--empty-adapters", "1"}, false, {}},
        {{"--adapter", "zigbee", "--empty-adapters", "8"}, false, {}},
        {{"--fault", "crc,twice"}, false, {}},
        {{"--fault", "delay"}, false, {}},
        {{"--sensor"}, false, {}},
        {{"--frobnicate"}, false, {}},
    };
    for (const auto& c : cases) {
        sim::CommandLine cl;
        std::string error;
        EXPECT_EQ(sim::ParseCommandLine(c.args, cl, error), c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (!c.ok) {
            // Each refusal has to come with a message. The sensors are not compared then.
            EXPECT_FALSE(error.empty());
            continue;
        }
        std::vector<std::pair<std::string, int>> got;
        for (const auto& s : cl.options.sensors)
            got.emplace_back(s.fixture, s.address);
        EXPECT_EQ(got, c.sensors);
    }

    sim::CommandLine cl;
    std::string error;
    // After the kind come its value, the sensor after the @ and the modifiers, so 6@2 is exception
    // code 6 from the sensor at address 2.
    ASSERT_TRUE(sim::ParseCommandLine({"--adapter", "bluetooth", "--fault", "exception:6@2,once", "--fault", "delay:300"}, cl, error));
    EXPECT_EQ(cl.options.adapter, sim::AdapterKind::Bluetooth);
    ASSERT_EQ(cl.options.faults.size(), 2u);
    EXPECT_EQ(cl.options.faults[0].kind, sim::FaultKind::Exception);
    EXPECT_EQ(cl.options.faults[0].value, 6);
    EXPECT_EQ(cl.options.faults[0].address, 2);
    EXPECT_TRUE(cl.options.faults[0].once);
    EXPECT_EQ(cl.options.faults[1].kind, sim::FaultKind::Delay);
    EXPECT_FALSE(cl.options.faults[1].once);
    EXPECT_FALSE(cl.options.lineTiming);
    ASSERT_TRUE(sim::ParseCommandLine({"--line-timing"}, cl, error));
    EXPECT_TRUE(cl.options.lineTiming);

    // 4294967295 is the largest value of 32 bits and must be kept in full. The list below tries
    // 4294967296, one more, which has to be refused rather than wrap to 0.
    ASSERT_TRUE(sim::ParseCommandLine({"--password", "S=4294967295", "--password", "H=7"}, cl, error));
    EXPECT_EQ(cl.options.passwords.byMask[sim::kMaskS], 4294967295u);
    EXPECT_EQ(cl.options.passwords.byMask[sim::kMaskH], 7u);
    // Also refused are a missing equals sign or value, level U, a small letter, a sign and
    // trailing characters.
    for (const char* bad : {"S", "U=1", "s=1", "S=", "S=4294967296", "S=-1", "S=1a"})
        EXPECT_FALSE(sim::ParseCommandLine({"--password", bad}, cl, error)) << bad;
}

} // namespace

// The clock (8232/8233, low word first) runs on from what was written.
// The fault selection a test or a person writes: the kind with its value,
// the sensor, once, and the register or adapter command whose replies it
// strikes.
TEST(CommandLine, FaultSelection)
{
    struct Case {
        const char* text;
        bool ok;
        sim::FaultKind kind;
        // When the text gives no value, the kind supplies one: 1 for control-char and cut, 0x5A
        // for damage, 0 for double.
        int value;
        // 0 means that no register was selected, which is unambiguous because register=0 is
        // refused.
        std::uint32_t reg;
        // The command is written as hexadecimal digits in either case, so 4A is 0x4A. -1 stands
        // for none, as 0 would be an ordinary byte value.
        int command;
        bool once;
        // This and the two fields below have defaults, so rows that do not use them can leave them
        // out. The defaults are also what the parsed fault must hold when the text does not name
        // them.
        int entry = -1;
        int after = 0;
        // 0 means not given, and byte=0 is refused. In the rows below a byte position is accepted
        // for damage together with a command, but not for cut and not without a command.
        int byte = 0;
    } cases[] = {
        {"delay:600,register=2504", true, sim::FaultKind::Delay, 600, 2504, -1, false},
        {"double,register=4096,once", true, sim::FaultKind::Doubled, 0, 4096, -1, true},
        {"double:50", true, sim::FaultKind::Doubled, 50, 0, -1, false},
        {"unclosed,command=4A", true, sim::FaultKind::Unclosed, 0, 0, 0x4A, false},
        {"control-char,command=6a", true, sim::FaultKind::ControlChar, 1, 0, 0x6A, false},
        {"control-char:31,register=1032", true, sim::FaultKind::ControlChar, 31, 1032, -1, false},
        {"other-device:2,register=2048", true, sim::FaultKind::OtherDevice, 2, 2048, -1, false},
        {"exception:3,command=01", true, sim::FaultKind::Exception, 3, 0, 0x01, false},
        {"damage,command=40", true, sim::FaultKind::Damaged, 0x5A, 0, 0x40, false},
        {"stale:30,register=1600,once", true, sim::FaultKind::Stale, 30, 1600, -1, true},
        {"cut,command=4A,entry=10,once", true, sim::FaultKind::Cut, 1, 0, 0x4A, true, 10},
        {"cut:3,command=6A", true, sim::FaultKind::Cut, 3, 0, 0x6A, false},
        {"no-answer,command=4A,entry=12,after=1", true, sim::FaultKind::NoAnswer, 0, 0, 0x4A, false, 12, 1},
        {"damage:90,command=40,byte=2,once", true, sim::FaultKind::Damaged, 90, 0, 0x40, true, -1, 0, 2},
        {"cut,command=40,byte=2", false, {}, 0, 0, -1, false},
        {"damage,byte=2", false, {}, 0, 0, -1, false},
        {"damage,command=40,byte=0", false, {}, 0, 0, -1, false},
        {"delay:5,after=0", false, {}, 0, 0, -1, false},
        {"unkept,register=10270,once", true, sim::FaultKind::Unkept, 0, 10270, -1, true},
        {"unkept,command=40", false, {}, 0, 0, -1, false},
        {"unkept:3", false, {}, 0, 0, -1, false},
        {"cut:0,command=6A", false, {}, 0, 0, -1, false},
        {"damage,entry=10", false, {}, 0, 0, -1, false},
        {"damage,command=4A,entry=256", false, {}, 0, 0, -1, false},
        {"damage:256,command=40", false, {}, 0, 0, -1, false},
        {"control-char:0", false, {}, 0, 0, -1, false},
        {"control-char:32", false, {}, 0, 0, -1, false},
        {"unclosed:3", false, {}, 0, 0, -1, false},
        {"other-device:248", false, {}, 0, 0, -1, false},
        {"delay:600,register=0", false, {}, 0, 0, -1, false},
        {"delay:600,register=65537", false, {}, 0, 0, -1, false},
        {"delay:600,register=", false, {}, 0, 0, -1, false},
        {"delay:600,command=4A4", false, {}, 0, 0, -1, false},
        {"delay:600,command=XY", false, {}, 0, 0, -1, false},
        {"delay:600,command=4A,register=5", false, {}, 0, 0, -1, false},
        {"delay:600,once,", false, {}, 0, 0, -1, false},
        {"delay:600,", false, {}, 0, 0, -1, false},
        {"late-sometimes:30,from=350,to=3000,seed=7", true, sim::FaultKind::LateSometimes, 30, 0, -1, false},
        {"late-sometimes:30", false, {}, 0, 0, -1, false},
        {"late-sometimes:101,from=1,to=2", false, {}, 0, 0, -1, false},
        {"late-sometimes:30,from=500,to=400", false, {}, 0, 0, -1, false},
        {"late-sometimes:30,to=400,seed=0", false, {}, 0, 0, -1, false},
        {"delay:600,from=1,to=2", false, {}, 0, 0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto fault = sim::ParseFault(c.text);
        // Refused rows end here, so the remaining values in them are mere fillers. The from, to
        // and seed of late-sometimes are not compared in this table; the next test checks them by
        // their effect.
        ASSERT_EQ(fault.has_value(), c.ok);
        if (!fault)
            continue;
        EXPECT_EQ(fault->kind, c.kind);
        EXPECT_EQ(fault->value, c.value);
        EXPECT_EQ(fault->reg, c.reg);
        EXPECT_EQ(fault->command, c.command);
        EXPECT_EQ(fault->once, c.once);
        EXPECT_EQ(fault->entry, c.entry);
        EXPECT_EQ(fault->after, c.after);
        EXPECT_EQ(fault->byte, c.byte);
    }
}

// A sensor late only sometimes: about the share of its replies asked for
// comes late, each by a time in the span, and the same seed strikes the
// same replies by the same times.
TEST(CommandLine, ALateSometimesFaultStrikesTheRepliesItsSeedDraws)
{
    auto delays = [](const char* text) {
        // Each call starts with a new injector, so the draws begin again at the seed. That is what
        // makes two runs with one seed comparable.
        sim::FaultInjector faults;
        faults.Add(*sim::ParseFault(text));
        std::vector<int> delays;
        for (int i = 0; i < 200; ++i) {
            Bytes reply{0x01, 0x03, 0x02, 0x00, 0x00};
            delays.push_back(faults.Apply(1, reply, 1032).delayMs);
        }
        return delays;
    };
    const std::vector<int> drawn = delays("late-sometimes:30,from=350,to=3000,seed=7");
    // The span starts at 350, so a delay of 0 can only mean a reply that was not struck.
    const auto late = std::count_if(drawn.begin(), drawn.end(), [](int d) { return d != 0; });
    // 30 percent of 200 replies is 60, and 41 to 79 are accepted. The seed is fixed, so the count
    // does not vary from run to run.
    EXPECT_GT(late, 40);
    EXPECT_LT(late, 80);
    for (int d : drawn)
        EXPECT_TRUE(d == 0 || (d >= 350 && d <= 3000)) << d;
    EXPECT_EQ(delays("late-sometimes:30,from=350,to=3000,seed=7"), drawn);
    EXPECT_NE(delays("late-sometimes:30,from=350,to=3000,seed=8"), drawn);
}

TEST(ModbusSensor, ClockRunsOnFromTheTimeWritten)
{
    sim::ModbusSensor sensor(*sim::FindSensorProfile("YVK-H"), 1);
    std::optional<sim::WriteLogEntry> written;
    auto ask = [&](Bytes request) {
        sim::rtu::AppendCrc(request);
        return sensor.Answer(request, written);
    };
    auto clock = [&] {
        // Wire address 0x2027 is 8231, which is register 8232.
        const Bytes reply = ask({1, 3, 0x20, 0x27, 0, 2});
        // EXPECT is used because the lambda returns a value; gtest's ASSERT macros return without
        // one and would not compile here.
        EXPECT_EQ(reply.size(), 9u);
        // The bytes of each word come high first but the low word comes before the high one: 00 00
        // 10 00 gives 0x10000000.
        return static_cast<std::uint32_t>((reply[3] << 8 | reply[4]) | (reply[5] << 24 | reply[6] << 16));
    };
    ask({1, 16, 0x20, 0x27, 0, 2, 4, 0x00, 0x00, 0x10, 0x00}); // 0x10000000
    ASSERT_TRUE(written);
    const std::uint32_t start = clock();
    EXPECT_GE(start, 0x10000000u);
    // The clock counts seconds. The margin of 30 leaves room for a slow machine between the write
    // and the read.
    EXPECT_LT(start, 0x10000000u + 30);
    // A little more than one second, so that a clock in whole seconds must have moved on by at
    // least one from the time written.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_GE(clock(), 0x10000001u);
}

// A channel's unit written converts its value and limits, as a sensor
// gives its measurement in the unit asked for; a unit of another quantity
// only changes the unit.
TEST(ModbusSensor, AChannelWrittenInAnotherUnitShowsItsValuesInIt)
{
    sim::ModbusSensor sensor(*sim::FindSensorProfile("yvk-m"), 1);
    std::optional<sim::WriteLogEntry> written;
    // Writes the 32-bit unit mask as two words, low word first: 1 << 25 goes out as 0000 0200.
    auto unit = [&](std::uint16_t reg, std::uint32_t mask) {
        const std::uint16_t at = static_cast<std::uint16_t>(reg - 1);
        Bytes request{1, 16, static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at & 0xFF), 0, 2, 4};
        for (std::uint16_t w : {static_cast<std::uint16_t>(mask & 0xFFFF), static_cast<std::uint16_t>(mask >> 16)})
            request.insert(request.end(), {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)});
        sim::rtu::AppendCrc(request);
        const Bytes reply = sensor.Answer(request, written);
        ASSERT_EQ(reply[1], 16);
    };
    const sim::RegisterStore& store = sensor.Store();
    // The reference values are taken before the first unit is written, while the oxygen channel is
    // still in %-sat. All later oxygen checks go back to them, so errors that add up over the
    // chain of conversions would show.
    const float oxygen = store.GetFloat(2092), top = store.GetFloat(2098), temperature = store.GetFloat(2156);
    unit(2090, 1u << 25); // %-vol
    // 100 %-sat corresponds to 20.95 %-vol.
    EXPECT_NEAR(store.GetFloat(2092), oxygen * 0.2095f, 1e-3);
    EXPECT_NEAR(store.GetFloat(2098), top * 0.2095f, 1e-3);
    // Oxygen units differ by a factor alone, so a lower limit of 0 stays exactly 0.
    EXPECT_EQ(store.GetFloat(2096), 0.0f);
    unit(2090, 1u << 3); // mg/l ppm
    EXPECT_NEAR(store.GetFloat(2092), oxygen * 0.0826f, 1e-3);
    unit(2090, 1u << 2); // ug/l ppb
    // The tolerance is wider because the numbers are larger: 100 %-sat is 8260 here, where
    // neighbouring floats are already about 0.001 apart.
    EXPECT_NEAR(store.GetFloat(2092), oxygen * 82.6f, 1e-1);
    unit(2090, 1u << 15); // %-sat again
    EXPECT_NEAR(store.GetFloat(2092), oxygen, 1e-3);
    // 2154 is the unit register of channel 1, 64 above that of channel 0. Fahrenheit needs an
    // offset as well as a factor: 25 becomes 77.
    unit(2154, 1u << 5); // °F
    EXPECT_NEAR(store.GetFloat(2156), temperature * 1.8f + 32.0f, 1e-3);
    unit(2154, 1u << 7); // mbar is no temperature: the numbers stay
    EXPECT_NEAR(store.GetFloat(2156), temperature * 1.8f + 32.0f, 1e-3);
    EXPECT_EQ(store.GetLong(2154), 1u << 7);
}

// The operator login (4288) and the password change (4292): the level asked
// for only with its password, never a password read back, a change only at
// or below the level logged in at.
TEST(ModbusSensor, OperatorLoginAndPasswordChange)
{
    sim::LevelPasswords passwords;
    passwords.byMask[sim::kMaskS] = 4711;
    sim::ModbusSensor sensor(*sim::FindSensorProfile("yvk-m"), 1, passwords);
    std::optional<sim::WriteLogEntry> written;
    // Writes mask and password (low words first) to the register; the
    // exception code of the reply, 0 for none.
    auto write = [&](std::uint16_t reg, std::uint32_t mask, std::uint32_t password) {
        const std::uint16_t at = static_cast<std::uint16_t>(reg - 1);
        Bytes request{1, 16, static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at & 0xFF), 0, 4, 8};
        // Room for the whole request first: without it gcc 12 at -O3 reports
        // a false -Warray-bounds in the inlined growth of the vector (see GCC
        // meta-bug 56456, its false -Warray-bounds reports).
        request.reserve(7 + 8 + 2);
        // Four registers in all. Mask 0x30 with password 4711 (0x1267) gives the words 0030 0000
        // 1267 0000.
        for (std::uint32_t v : {mask, password})
            for (std::uint16_t w : {static_cast<std::uint16_t>(v & 0xFFFF), static_cast<std::uint16_t>(v >> 16)})
                request.insert(request.end(), {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)});
        sim::rtu::AppendCrc(request);
        const Bytes reply = sensor.Answer(request, written);
        return (reply[1] & 0x80) ? reply[2] : 0;
    };
    const auto level = [&] { return sensor.Store().GetLong(sim::kLoginRegister); };

    // The rows build on each other, since login level and passwords carry over from one to the
    // next; they cannot be reordered. A wrong password at login is no exception: the write is
    // accepted, but the level drops to 0x3, which is U. A refused password change leaves the level
    // as it was.
    struct Case {
        const char* what;
        std::uint16_t reg;
        std::uint32_t mask, password;
        int exception;
        std::uint32_t levelAfter;
    } cases[] = {
        {"S with a wrong password", 4288, 0x30, 4712, 0, 0x3},
        {"S with its password", 4288, 0x30, 4711, 0, 0x30},
        {"D is above the level logged in at", 4292, 0xC0, 1, 3, 0x30},
        {"a mask of no level", 4292, 0x3, 1, 3, 0x30},
        {"S changes its own password", 4292, 0x30, 1234, 0, 0x30},
        {"the old S password no longer", 4288, 0x30, 4711, 0, 0x3},
        {"the new one does", 4288, 0x30, 1234, 0, 0x30},
        {"logout needs no password", 4288, 0x3, 99, 0, 0x3},
        {"A with the default password 0", 4288, 0xC, 0, 0, 0xC},
        {"H with a wrong password", 4288, 0x300, 0, 0, 0x3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.reg, c.mask, c.password), c.exception) << c.what;
        EXPECT_EQ(level(), c.levelAfter) << c.what;
        // 4290 and 4291 are the password half of the login block, and 4292 to 4295 are the whole
        // change block, whose mask does not read back either.
        EXPECT_EQ(sensor.Store().Words(4290, 6), (std::vector<std::uint16_t>(6, 0))) << c.what << ": no password reads back";
    }

    // Only the whole block of four at 4288 or 4292.
    Bytes partial{1, 16, 0x10, 0xC0, 0, 2, 4, 0, 0x30, 0, 0};
    sim::rtu::AppendCrc(partial);
    const Bytes reply = sensor.Answer(partial, written);
    EXPECT_EQ(reply[1], 0x90);
    EXPECT_EQ(reply[2], 3);
}

// How the pages' register access drives the Modbus client: connecting per
// device type, failures passed through, the unit table and operator levels.
#include "BaseException.h"
#include "FakeRegisterCore.h"
#include "ModBusException.h"
#include "ModbusHandler.h"
#include "RegisterAccess.h"

#include <gtest/gtest.h>

namespace {

TEST(ModbusHandlerConnection, ConnectsAndDisconnectsOnlyWhenNeededAndNeverForBluetooth)
{
    // Each device type appears once connected and once not. Serial and wireless send Connect only
    // when not connected and Disconnect only when connected; Bluetooth sends neither in either
    // state.
    const struct {
        LONG deviceType;
        bool connected;
        const wchar_t* connectSends;    // nullptr: nothing
        const wchar_t* disconnectSends; // nullptr: nothing
    } cases[] = {
        {IRegisterAccessCore::kSerialSensor, false, L"Connect", nullptr},
        {IRegisterAccessCore::kSerialSensor, true, nullptr, L"Disconnect"},
        {IRegisterAccessCore::kWirelessSensor, false, L"Connect", nullptr},
        {IRegisterAccessCore::kWirelessSensor, true, nullptr, L"Disconnect"},
        {IRegisterAccessCore::kBluetoothSensor, false, nullptr, nullptr},
        {IRegisterAccessCore::kBluetoothSensor, true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "device type " << c.deviceType << (c.connected ? ", connected" : ", not connected"));
        FakeRegisterCore core;
        core.deviceTypeIndex = c.deviceType;
        // The flag set here holds for the whole round. In the rows that start unconnected
        // Disconnect is expected to send nothing, even though Connect has just been called.
        core.access.connected = c.connected;
        ModbusHandler handler(&core);

        handler.Connect();
        if (c.connectSends) {
            // Exactly one call, so a repeated connection attempt would fail here; the assertion
            // also guards the index below.
            ASSERT_EQ(core.access.calls.size(), 1u);
            const auto& call = core.access.calls[0];
            EXPECT_EQ(call.what, c.connectSends);
            // The test sets just the device type. Tag, address, port and slave address come from
            // the fake core and show that the handler passes on the core's connection data.
            EXPECT_EQ(call.systemTag, L"sensor-tag");
            EXPECT_EQ(call.deviceTypeIndex, c.deviceType);
            EXPECT_EQ(call.tcpAddress, L"10.0.0.9");
            EXPECT_EQ(call.tcpPort, 502);
            EXPECT_EQ(call.slaveAddress, 7);
        } else {
            EXPECT_TRUE(core.access.calls.empty());
        }

        // Drops the Connect call, so that the count below concerns Disconnect alone.
        core.access.calls.clear();
        handler.Disconnect();
        if (c.disconnectSends) {
            ASSERT_EQ(core.access.calls.size(), 1u);
            EXPECT_EQ(core.access.calls[0].what, c.disconnectSends);
        } else {
            EXPECT_TRUE(core.access.calls.empty());
        }
    }
}

TEST(ModbusHandlerFailures, PassThroughUnchanged)
{
    const struct {
        const char* what;
        // The fake raises this during the register access, so the exception travels through the
        // handler as a real one would.
        std::function<void()> thrown;
        WORD code; // of a CBaseException
        const wchar_t* message;
    } cases[] = {
        {"no provider", [] { throw CBaseException(L"here", 528, L""); }, 528, L""},
        {"communication error", [] { throw CBaseException(L"here", 563, L"<FDT/>"); }, 563, L"<FDT/>"},
        {"aborted wait", [] { throw CBaseException(L"here", 568, L"3"); }, 568, L"3"},
        {"time-out", [] { throw CBaseException(L"here", 568, L"0"); }, 568, L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRegisterCore core;
        core.access.failure = c.thrown;
        ModbusHandler handler(&core);
        try {
            handler.ReadRegisters(10, 1);
            // Reached only if nothing was thrown; without it a swallowed failure would let the
            // test pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const CBaseException& e) {
            // Code, message and location are all compared: a handler that wrapped the exception or
            // put in its own location would be caught here.
            EXPECT_EQ(e.GetErrorCode(), c.code);
            EXPECT_EQ(e.GetMessage(), _bstr_t(c.message));
            EXPECT_EQ(e.GetLocation(), _bstr_t(L"here"));
        }
    }

    FakeRegisterCore core;
    // A Modbus exception has to arrive as its own type, with service and exception code intact,
    // not converted to a CBaseException on the way.
    core.access.failure = [] { throw CModBusException(13, L"02"); };
    try {
        ModbusHandler(&core).WriteRegisters(10, ModbusData());
        ADD_FAILURE() << "no failure";
    } catch (const CModBusException& e) {
        EXPECT_EQ(e.GetModbusService(), 13);
        EXPECT_EQ(e.GetExceptionCode(), _bstr_t(L"02"));
    }
}

TEST(ModbusHandlerUnits, LowestSetBitSelectsTheEntry)
{
    // The index of the lowest set bit is the index into the unit table: 0x6 is binary 110, its
    // lowest set bit is bit 1, hence unit1. Higher bits are ignored, so a full mask gives unit0.
    const struct {
        ULONG mask;
        const wchar_t* unit;
    } cases[] = {
        {0x1, L"unit0"}, {0x6, L"unit1"}, {0x80000000, L"unit31"}, {0xFFFFFFFF, L"unit0"},
        {0x0, L""}, // no bit, no entry
    };
    FakeRegisterCore core;
    ModbusHandler handler(&core);
    for (const auto& c : cases)
        EXPECT_EQ(handler.GetUnitText(c.mask), _bstr_t(c.unit)) << std::hex << c.mask;
}

TEST(OperatorLevels, LettersAndMasksBothWays)
{
    // Each level owns two neighbouring bits, two places further up than the level before: U is
    // 0x3, A is 0x3 shifted by 2, which is 0xC, and H is 0x3 shifted by 8, which is 0x300.
    const struct {
        const wchar_t* level;
        ULONG mask;
    } exact[] = {{L"U", 0x3}, {L"A", 0xC}, {L"S", 0x30}, {L"D", 0xC0}, {L"H", 0x300}};
    for (const auto& c : exact) {
        EXPECT_EQ(OperatorLevelToMask(c.level), c.mask) << _bstr_t(c.level).utf8();
        EXPECT_EQ(ModbusHandler::OperatorMaskToLevel(c.mask), _bstr_t(c.level)) << std::hex << c.mask;
    }
    // Letters are matched exactly, with no change of case and no trimming; whatever is not one of
    // the five gets the mask of U.
    for (const wchar_t* other : {L"s", L"", L"AA", L" A"})
        EXPECT_EQ(OperatorLevelToMask(other), 0x3u) << _bstr_t(other).utf8();
    // A _bstr_t without any string is a null pointer inside, a different case from the empty text
    // above.
    EXPECT_EQ(OperatorLevelToMask(_bstr_t()), 0x3u);
    // A mask must equal one level's pair exactly. 0x3C joins A and S, and 0x4 is half of A, so
    // both fall back to U.
    for (ULONG other : {0x3Cu, 0x0u, 0xFFFFFFFFu, 0x4u})
        EXPECT_EQ(ModbusHandler::OperatorMaskToLevel(other), _bstr_t(L"U")) << std::hex << other;
}

} // namespace

// The device DTM online through a parent channel to the simulated sensor:
// the frame creates the DTM and hands it a communication DTM's channel (the
// channel object with its job handler and link, on the frame's thread); the
// DTM identifies the sensor on its worker and tells its control, and goes
// offline again with its connection closed.
#include "tests/channels/ChannelFakes.h"

#include "Channel.h"
#include "DeviceDtmIds.h"
#include "JobHandler.h"
#include "ProtocolFunction.h"
#include "ProtocolIds.h"

#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "platform/base/text.h"
#include "sim/SensorFixture.h"
#include "sim/SimHarness.h"
#include "tests/link/FakeCore.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPort = 14;

class DeviceDtmEndToEnd : public zeltest::TempRootTest {};

} // namespace

TEST_F(DeviceDtmEndToEnd, IdentifiesTheSimulatedSensorThroughTheChannel)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(bin ? bin : ".")))
        ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
    frame::FrameOptions options;
    options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
    frame::Frame frame(options);

    // The communication DTM's side: link, job handler, channel.
    sim::SimHarness harness({}, kPort);
    FakeCore core;
    core.UsePort(kPort);
    ProtocolFunction link(core);
    ASSERT_EQ(link.OpenAndConfigCommPort().code, 0);
    chantest::ChannelDtm comm;
    CJobHandler handler(&comm, &comm, core, link);
    handler.Start();
    CComObject<CChannel>* object = nullptr;
    ASSERT_EQ(CComObject<CChannel>::CreateInstance(&object), S_OK);
    CComPtr<IChannelConfiguration> channel(static_cast<IChannelConfiguration*>(object));
    object->InitializeChannel(FdtChannelModeCommunication, &comm, &handler, nullptr, 0);
    channel->AddSupportedProtocol(_bstr_t(kProtocolIdModbusSerial), _bstr_t(L"Modbus over Serial Line"));
    channel->SetChannelId(_bstr_t(L"Address"));
    CComPtr<IFdtCommunication> communication;
    ASSERT_EQ(channel->QueryInterface(uuidof<IFdtCommunication>(), reinterpret_cast<void**>(&communication)), S_OK);

    // The device DTM, online through the channel.
    frame.CreateDtm(kDeviceDtmProgId, L"SE1", L"Zel MB Serial Sensor");
    frame::ControlStandIn& control = frame.OpenControlStandIn(L"SE1");
    CComQIPtr<IDtm> dtm(frame.Dtm(L"SE1"));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(dtm->SetCommunication(communication, &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);

    // The identification of the sensor: six fields.
    auto identified = [&] {
        for (const auto& n : control.Notifications())
            if (n.kind == 40 && std::count(n.text.begin(), n.text.end(), L';') == 5)
                return true;
        return false;
    };
    ASSERT_TRUE(frame.RunUntil(identified, 20000));
    // It names the sensor on the line by the values read from it.
    const sim::SensorProfile& sensor = sim::SensorProfiles().front();
    std::wstring identification;
    for (const auto& n : control.Notifications())
        if (n.kind == 40 && !n.text.empty())
            identification = n.text;
    for (const char* value : {sensor.serialNumber, sensor.sensorName, sensor.measuringPoint})
        EXPECT_NE(identification.find(platform::FromUtf8(value)), std::wstring::npos) << value << " in " << platform::ToUtf8(identification);
    // Serial DTMs connect around each pass: the connection is closed again.
    ASSERT_TRUE(frame.RunUntil([&] { return handler.GetConnectionList()->GetCount() == 0; }, 5000));

    // A page asked for by the control is built on the worker: its layout,
    // then the end of the action.
    CComQIPtr<I_DTM_ZEL_OnlineFunctions> functions(dtm);
    const size_t before = control.Notifications().size();
    ASSERT_EQ(functions->ShowView(1000), S_OK);
    auto kinds = [&] {
        std::vector<LONG> seen;
        const auto all = control.Notifications();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].kind != 50)
                seen.push_back(all[i].kind);
        return seen;
    };
    ASSERT_TRUE(frame.RunUntil([&] { auto k = kinds(); return std::find(k.begin(), k.end(), 22) != k.end(); }, 20000));
    const std::vector<LONG> seen = kinds();
    EXPECT_NE(std::find(seen.begin(), seen.end(), 12), seen.end());
    EXPECT_LT(std::find(seen.begin(), seen.end(), 12), std::find(seen.begin(), seen.end(), 22));

    // Offline: the DTM announces it, and the control is told to close.
    frame.Events().Clear();
    ASSERT_EQ(dtm->PrepareToReleaseCommunication(&ok), S_OK);
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.Events().Entries(L"OnPreparedToReleaseCommunication").empty(); }));
    ASSERT_EQ(dtm->ReleaseCommunication(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    frame.CloseControlStandIn(L"SE1");
    dtm.Release();
    frame.ReleaseAll();

    handler.Stop();
    object->DetachFromDTM();
    communication.Release();
    channel.Release();
    link.ClosePort();
}

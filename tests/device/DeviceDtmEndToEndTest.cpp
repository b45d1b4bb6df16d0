// The device DTM online through a parent channel to the simulated sensor:
// the frame creates the DTM and hands it a communication DTM's channel (the
// channel object with its job handler and link, on the frame's thread); the
// DTM identifies the sensor on its worker and tells its control, and goes
// offline again with its connection closed.
#include "tests/channels/ChannelOnLine.h"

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
    ChannelOnLine line(kPort);
    ASSERT_NO_FATAL_FAILURE(line.Open());
    CComPtr<IFdtCommunication>& communication = line.communication;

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
    ASSERT_TRUE(frame.RunUntil([&] { return line.handler.GetConnectionList()->GetCount() == 0; }, 5000));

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

    line.Close();
}

// No sensor answers at the DTM's address: the no-sensor page's address
// choice becomes the DTM's slave address, the frame gets the changed
// parameters, and the sensor found there takes the control to page 1000.
TEST_F(DeviceDtmEndToEnd, TheNoSensorPageMovesTheDtmToTheSensorsAddress)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(bin ? bin : ".")))
        ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
    frame::FrameOptions options;
    options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
    frame::Frame frame(options);

    sim::SimulatorOptions simOptions;
    simOptions.sensors.push_back({"YVK-M", 5});
    sim::SimHarness harness(simOptions, kPort);
    ChannelOnLine line(kPort);
    ASSERT_NO_FATAL_FAILURE(line.Open());
    CComPtr<IFdtCommunication>& communication = line.communication;

    // The control holds the data-set lock, as the DTM's own control does,
    // so that a change can be published.
    frame.CreateDtm(kDeviceDtmProgId, L"SE1", L"Zel MB Serial Sensor");
    frame::ControlStandIn& control = frame.OpenControlStandIn(L"SE1", L"fdtframe.ControlStandIn", true);
    CComQIPtr<IDtm> dtm(frame.Dtm(L"SE1"));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(dtm->SetCommunication(communication, &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE);
    CComQIPtr<I_DTM_ZEL_OnlineFunctions> functions(dtm);
    auto parameters = [&] {
        BSTR text = nullptr;
        EXPECT_EQ(CComQIPtr<IDtmParameter>(dtm)->GetParameters(_bstr_t(L""), &text), S_OK);
        return _bstr_t(text, false).str();
    };
    ASSERT_NE(parameters().find(L"slaveAddress=\"1\""), std::wstring::npos);

    auto seen = [&](size_t from, LONG kind, const std::wstring& text) {
        const auto all = control.Notifications();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].kind == kind && all[i].text == text)
                return true;
        return false;
    };
    auto ends = [&](size_t from) {
        const auto all = control.Notifications();
        return std::count_if(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end(),
                             [](const auto& n) { return n.kind == 22; });
    };
    size_t mark = control.Notifications().size();
    ASSERT_EQ(functions->ShowView(9000), S_OK);
    // The DTM's first page: shown twice over.
    ASSERT_TRUE(frame.RunUntil([&] { return ends(mark) == 2; }, 20000));

    frame.Events().Clear();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(functions->SetValue(_bstr_t(L"divAddr"), _bstr_t(L"5"), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    mark = control.Notifications().size();
    ASSERT_EQ(functions->ProcessAction(10), S_OK);
    ASSERT_TRUE(frame.RunUntil([&] { return seen(mark, 22, L""); }, 20000));
    // The sensor answers at its address: on to the measurement group.
    EXPECT_TRUE(seen(mark, 20, L"1000"));
    EXPECT_TRUE(seen(mark, 10, L""));

    // The DTM uses the address, and the frame was handed it: asked to save,
    // it saved the data set and heard of the changed parameters.
    EXPECT_NE(parameters().find(L"slaveAddress=\"5\""), std::wstring::npos) << platform::ToUtf8(parameters());
    EXPECT_FALSE(frame.Events().Entries(L"SaveRequest").empty());
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.Events().Entries(L"OnParameterChanged").empty(); }, 5000));
    EXPECT_EQ(frame.Events().Entries(L"OnParameterChanged").front().first, L"SE1");

    frame.Events().Clear();
    ASSERT_EQ(dtm->PrepareToReleaseCommunication(&ok), S_OK);
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.Events().Entries(L"OnPreparedToReleaseCommunication").empty(); }));
    ASSERT_EQ(dtm->ReleaseCommunication(&ok), S_OK);
    frame.CloseControlStandIn(L"SE1");
    dtm.Release();
    frame.ReleaseAll();

    line.Close();
}

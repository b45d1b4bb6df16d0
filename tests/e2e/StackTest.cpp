// The whole path as a user meets it: our frame holds a communication DTM
// online on a serial port (a pseudo-terminal with the simulator behind it),
// its bus scan creates a device DTM per answering sensor, and the device
// DTM's pages read and write the sensor through the channel, the job
// handler and Modbus RTU. The frame hands out its schema folder, so every
// document on the way is validated.
#include "CommDtmIds.h"
#include "DeviceDtmIds.h"

#include "BaseException.h"
#include "ProtocolHelper.h"

#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "sim/SensorFixture.h"
#include "sim/SimHarness.h"
#include "tests/support/CommDtmLine.h"
#include "tests/support/temproot.h"

#include "platform/base/text.h"
#include "platform/msxml/msxml.h"
#include "platform/serial/scriptedportenumerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>

namespace {

std::string Utf8(const std::wstring& text) { return platform::ToUtf8(text); }

constexpr unsigned kPort = 23;
constexpr const wchar_t* kCommTag = L"COMM";
// Long enough for the simulator's answers on a loaded machine, which keeps
// a thread from the processor now and then for well over 100 ms (in a scan
// an answer that comes after it is taken for the next address's); a scan
// waits this long at each silent address.
constexpr const wchar_t* kReadTimeout = L"300";
// Far longer than a scan or an action takes at that time-out, even under a
// sanitizer on a loaded machine: one still running then hangs.
constexpr DWORD kHangMs = 60000;

// Notifications the device DTM sends its control.
constexpr LONG kPageRequest = 20;
constexpr LONG kLayout = 12;
constexpr LONG kViewData = 14;
constexpr LONG kActionDone = 22;
constexpr LONG kSensorPicture = 40;
constexpr LONG kStatusText = 60;

using zeltest::Notes;

using zeltest::FrameServices;
using zeltest::HasKind;

struct ControlData {
    std::wstring value, unit;
};

// The view data document's controls by tag.
std::map<std::wstring, ControlData> ViewData(const std::wstring& xml)
{
    std::map<std::wstring, ControlData> entries;
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(__uuidof(DOMDocument30));
    if (!document || document->loadXML(_bstr_t(xml.c_str())) != VARIANT_TRUE)
        return entries;
    IXMLDOMNodeListPtr nodes = document->selectNodes(L"/ViewData/ControlData");
    for (LONG i = 0; i < nodes->Getlength(); ++i) {
        IXMLDOMElementPtr e = nodes->Getitem(i);
        auto text = [&](const wchar_t* name) {
            const _variant_t v = e->getAttribute(name);
            return v.vt == VT_NULL ? std::wstring() : _bstr_t(v).str();
        };
        entries[text(L"tag")] = {text(L"value"), text(L"unit")};
    }
    return entries;
}

// The last text of a kind, or null.
const std::wstring* Last(const Notes& notes, LONG kind)
{
    for (auto n = notes.rbegin(); n != notes.rend(); ++n)
        if (n->kind == kind)
            return &n->text;
    return nullptr;
}

bool IsIdentification(const frame::ControlStandIn::Notification& n)
{
    return n.kind == kSensorPicture && std::count(n.text.begin(), n.text.end(), L';') == 5;
}

class WholeStack : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        // The built modules: both DTMs, the private interfaces' type library
        // and the satellite.
        int registered = 0;
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(DTM_FOLDER)))
            for (const wchar_t* module : {L"ZelCommDTM_Device", L"ZelModbusDTM_Sensor", L"ZelModbusDTM_Interface", L"VantrelSatellite_01"})
                if (outcome.file.find(module) != std::wstring::npos) {
                    ASSERT_EQ(outcome.result, S_OK) << Utf8(outcome.file);
                    ++registered;
                }
        ASSERT_GE(registered, 4);
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        ASSERT_FALSE(options.schemas.Folder().empty()) << "the frame hands out its schema folder";
        ports->SetFriendlyNames({L"Serial Cable (COM" + std::to_wstring(kPort) + L")"});
        platform::SetPortEnumerator(ports);
    }
    void TearDown() override
    {
        if (frame) {
            for (const auto& n : frame->Tree().Children(kCommTag))
                if (frame->StandIn(n->systemTag))
                    frame->CloseControlStandIn(n->systemTag);
            frame->ReleaseAll();
        }
        frame.reset();
        harness.reset();
        platform::SetPortEnumerator(nullptr);
    }

    // The simulator with these sensors, the frame, and the communication
    // DTM configured for the port (short read time-out); it goes online
    // with its first child.
    void StartLine(std::vector<sim::SensorSpec> sensors)
    {
        sim::SimulatorOptions simOptions;
        simOptions.sensors = std::move(sensors);
        harness = std::make_unique<sim::SimHarness>(simOptions, kPort);
        frame = std::make_unique<frame::Frame>(options);
        ASSERT_EQ(zeltest::StartCommDtm(*frame, kCommTag, kReadTimeout, 10000), "");
    }

    // The communication DTM's bus scan (offline: it opens the port itself);
    // the system tags of the children.
    std::vector<std::wstring> Scan()
    {
        frame::ControlStandIn* standIn = frame->StandIn(kCommTag);
        EXPECT_NE(standIn, nullptr);
        const std::size_t before = standIn->Notifications().size();
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const _bstr_t call(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                           L"<FDTFunctionCall func:functionId='1'/></FDT>");
        EXPECT_EQ(CComQIPtr<IDtm>(frame->Dtm(kCommTag))->InvokeFunctionRequest(_bstr_t(L"scan-1"), call, &accepted), S_OK);
        EXPECT_EQ(accepted, VARIANT_TRUE);
        EXPECT_TRUE(frame->RunUntil(
            [&] {
                const Notes n = standIn->Notifications();
                for (std::size_t i = before; i < n.size(); ++i)
                    if (n[i].kind == 32 && n[i].text == L"true")
                        return true;
                return false;
            },
            kHangMs));
        std::vector<std::wstring> tags;
        for (const auto* child : frame->Tree().Children(kCommTag))
            tags.push_back(child->systemTag);
        return tags;
    }

    // The device DTM with a control stand-in, online through its parent's
    // channel; waits for the identification that going online starts.
    frame::ControlStandIn& GoOnline(const std::wstring& tag, bool expectSensor = true)
    {
        frame::ControlStandIn& control = frame->OpenControlStandIn(tag);
        frame->ConnectDtm(tag);
        EXPECT_TRUE(frame->Tree().Find(tag)->online);
        if (expectSensor) {
            EXPECT_TRUE(frame->RunUntil([&] {
                for (const auto& n : control.Notifications())
                    if (IsIdentification(n))
                        return true;
                return false;
            }, kHangMs));
        }
        return control;
    }

    // Runs a request of the control's and returns what the DTM sent until
    // the end of its actions.
    Notes Request(frame::ControlStandIn& control, const std::function<HRESULT(I_DTM_ZEL_OnlineFunctions*)>& call, std::size_t actions = 1)
    {
        const std::size_t before = control.Notifications().size();
        CComQIPtr<I_DTM_ZEL_OnlineFunctions> functions(control.Dtm());
        EXPECT_TRUE(functions);
        EXPECT_EQ(call(functions), S_OK);
        EXPECT_TRUE(frame->RunUntil(
            [&] {
                const Notes all = control.Notifications();
                return static_cast<std::size_t>(std::count_if(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end(),
                                                              [](const auto& n) { return n.kind == kActionDone; })) >= actions;
            },
            kHangMs));
        const Notes all = control.Notifications();
        return Notes(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    }
    // The DTM's first page is shown twice over.
    Notes Show(frame::ControlStandIn& control, LONG viewId)
    {
        const bool first = pagesShown.insert(&control).second;
        return Request(control, [&](I_DTM_ZEL_OnlineFunctions* f) { return f->ShowView(viewId); }, first ? 2 : 1);
    }
    std::set<const frame::ControlStandIn*> pagesShown;
    Notes Act(frame::ControlStandIn& control, LONG actionId)
    {
        return Request(control, [&](I_DTM_ZEL_OnlineFunctions* f) { return f->ProcessAction(actionId); });
    }

    frame::FrameOptions options;
    std::shared_ptr<platform::ScriptedPortEnumerator> ports = std::make_shared<platform::ScriptedPortEnumerator>();
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<frame::Frame> frame;
};

const sim::SensorProfile& Profile(const char* name)
{
    for (const auto& p : sim::SensorProfiles())
        if (std::string(p.name) == name)
            return p;
    throw std::runtime_error("no fixture");
}

// The sensor's unit name for a unit bit, from its unit-text registers.
std::wstring UnitName(sim::Simulator& sim, std::uint8_t address, std::uint32_t unitBit)
{
    int bit = 0;
    while (bit < 32 && !(unitBit & (1u << bit)))
        ++bit;
    // The sensor's texts are single bytes; those of the unit names (the
    // degree sign among them) mean the same in Windows-1252 and Latin-1.
    std::wstring name;
    sim.WithStore(address, [&](sim::RegisterStore& store) {
        for (unsigned char c : store.GetText(1920 + 4 * bit, 4))
            name += static_cast<wchar_t>(c);
    });
    while (!name.empty() && (name.back() == L' ' || name.back() == L'\0'))
        name.pop_back();
    return name;
}

} // namespace

// Going online verifies the sensor on the line; the control is sent the
// identification built from what the sensor's registers say.
TEST_F(WholeStack, ScannedDeviceDtmGoesOnlineAndIdentifiesItsSensor)
{
    StartLine({{"YVK-M", 2}, {"VQY-H", 9}});
    const auto children = Scan();
    ASSERT_EQ(children.size(), 2u);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const sim::SensorProfile& sensor = Profile(i == 0 ? "YVK-M" : "VQY-H");
        SCOPED_TRACE(sensor.name);
        EXPECT_EQ(frame->Tree().Find(children[i])->progId, kDeviceDtmProgId);
        frame::ControlStandIn& control = GoOnline(children[i]);
        std::wstring identification;
        for (const auto& n : control.Notifications())
            if (IsIdentification(n))
                identification = n.text;
        for (const char* value : {sensor.serialNumber, sensor.sensorName, sensor.measuringPoint})
            EXPECT_NE(identification.find(platform::FromUtf8(value)), std::wstring::npos) << value << " in " << Utf8(identification);
        EXPECT_EQ(identification.find(L"##"), std::wstring::npos) << "every text has its wording: " << Utf8(identification);
    }
}

// The measured values page shows what the sensor's registers hold, also a
// value changed in the sensor since it was identified.
TEST_F(WholeStack, MeasuredValuesPageShowsTheSensorsRegisters)
{
    StartLine({{"YVK-M", 2}});
    const auto children = Scan();
    ASSERT_EQ(children.size(), 1u);
    frame::ControlStandIn& control = GoOnline(children[0]);
    harness->Sim().WithStore(2, [](sim::RegisterStore& store) { store.SetFloat(2092, 21.5f); });

    const Notes notes = Show(control, 1010);
    const std::wstring* layout = Last(notes, kLayout);
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(layout->find(L"viewId=\"1010\""), std::wstring::npos);
    const std::wstring* data = Last(notes, kViewData);
    ASSERT_NE(data, nullptr);
    const auto entries = ViewData(*data);
    const sim::SensorProfile& sensor = Profile("YVK-M");
    for (const auto& channel : sensor.primary) {
        const std::wstring prefix = L"channel" + std::to_wstring(channel.index + 1);
        SCOPED_TRACE(Utf8(prefix));
        ASSERT_EQ(entries.count(prefix + L"Value"), 1u) << Utf8(*data);
        const float expected = channel.index == 0 ? 21.5f : channel.value;
        EXPECT_NEAR(std::stod(entries.at(prefix + L"Value").value), expected, 0.005);
        EXPECT_EQ(entries.at(prefix + L"Value").unit, UnitName(harness->Sim(), 2, channel.unit));
        EXPECT_EQ(entries.at(prefix + L"Unit").value, std::to_wstring(channel.unit));
        EXPECT_NEAR(std::stod(entries.at(prefix + L"Min").value), channel.min, 0.005);
        EXPECT_NEAR(std::stod(entries.at(prefix + L"Max").value), channel.max, 0.005);
    }
    for (const auto& channel : sensor.secondary) {
        const std::wstring prefix = L"channel" + std::to_wstring(channel.index + 1);
        SCOPED_TRACE(Utf8(prefix));
        ASSERT_EQ(entries.count(prefix + L"Value"), 1u) << Utf8(*data);
        EXPECT_NEAR(std::stod(entries.at(prefix + L"Value").value), channel.value, 0.005);
    }
    // The pass went well: the status line says so, with its own wording.
    const std::wstring* status = Last(notes, kStatusText);
    if (status) {
        EXPECT_EQ(status->find(L"##"), std::wstring::npos) << Utf8(*status);
    }
}

// An edit is written to the sensor when the control applies it, and the
// page shows what it reads back from the sensor: the new unit, and the
// values in it.
TEST_F(WholeStack, AppliedEditReachesTheSensorAndReadsBack)
{
    StartLine({{"YVK-M", 2}});
    // The specialist level (the sensor's access mask), at which units can
    // be chosen.
    harness->Sim().WithStore(2, [](sim::RegisterStore& store) { store.SetLong(4288, 0x30); });
    const auto children = Scan();
    ASSERT_EQ(children.size(), 1u);
    frame::ControlStandIn& control = GoOnline(children[0]);
    Show(control, 1010);
    harness->Sim().ClearWriteLog();

    constexpr std::uint32_t kMgL = 8; // one of the oxygen channel's unit choices
    CComQIPtr<I_DTM_ZEL_OnlineFunctions> functions(control.Dtm());
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(functions->SetValue(_bstr_t(L"channel1Unit"), _bstr_t(std::to_wstring(kMgL).c_str()), &accepted), S_OK);
    ASSERT_EQ(accepted, VARIANT_TRUE);
    const Notes notes = Act(control, 10);

    sim::RegisterStore words;
    words.SetLong(0, kMgL);
    const std::vector<std::uint16_t> written = words.Words(0, 2);
    const auto log = harness->Sim().WriteLog();
    ASSERT_FALSE(log.empty());
    bool found = false;
    for (const auto& entry : log)
        for (std::size_t i = 0; !found && i + 1 < entry.words.size(); ++i)
            found = entry.address == 2 && entry.words[i] == written[0] && entry.words[i + 1] == written[1];
    EXPECT_TRUE(found) << "the unit among the words written";
    const std::wstring* data = Last(notes, kViewData);
    ASSERT_NE(data, nullptr);
    const auto entries = ViewData(*data);
    ASSERT_EQ(entries.count(L"channel1Unit"), 1u);
    EXPECT_EQ(entries.at(L"channel1Unit").value, std::to_wstring(kMgL));
    EXPECT_EQ(entries.at(L"channel1Value").unit, UnitName(harness->Sim(), 2, kMgL));
    EXPECT_NE(entries.at(L"channel1Value").unit, UnitName(harness->Sim(), 2, Profile("YVK-M").primary[0].unit));
    // Nothing but the edit went out.
    for (const auto& entry : log)
        EXPECT_EQ(entry.address, 2);
}

// A device DTM whose address no sensor answers at is sent to the
// no-sensor page, which offers the addresses to choose from.
TEST_F(WholeStack, NoSensorAtTheAddressLeadsToTheNoSensorPage)
{
    StartLine({{"YVK-M", 2}});
    const auto children = Scan();
    ASSERT_EQ(children.size(), 1u);
    FrameServices services(*frame);
    ProtocolHelper(services).SetDeviceAddressForSysTag(children[0].c_str(), 5);
    frame::ControlStandIn& control = GoOnline(children[0], false);

    // No sensor known: the DTM looks for one, shows no page and sends the
    // control to the no-sensor page, which is then its first, shown twice
    // over.
    const Notes notes = Request(control, [](I_DTM_ZEL_OnlineFunctions* f) { return f->ShowView(1010); }, 1);
    const std::wstring* page = Last(notes, kPageRequest);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, L"9000");
    EXPECT_EQ(Last(notes, kViewData), nullptr) << "no values without a sensor";

    const Notes noSensor = Show(control, 9000);
    const std::wstring* layout = Last(noSensor, kLayout);
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(layout->find(L"viewId=\"9000\""), std::wstring::npos) << Utf8(*layout);
    EXPECT_NE(layout->find(L"divAddr"), std::wstring::npos) << Utf8(*layout);
}

// A sensor that stops answering shows as a communication error on the
// status line; once it answers again the page reads it as before.
TEST_F(WholeStack, SilentSensorIsACommunicationErrorUntilItAnswersAgain)
{
    StartLine({{"YVK-M", 2}});
    const auto children = Scan();
    ASSERT_EQ(children.size(), 1u);
    frame::ControlStandIn& control = GoOnline(children[0]);
    ASSERT_NE(Last(Show(control, 1010), kViewData), nullptr);

    harness->Sim().InjectFault({sim::FaultKind::NoAnswer, 0, false, 2});
    const Notes silent = Act(control, 20);
    const std::wstring* status = Last(silent, kStatusText);
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->find(L"(E"), std::wstring::npos) << Utf8(*status);
    EXPECT_EQ(status->find(L"##"), std::wstring::npos) << "the failure is worded: " << Utf8(*status);
    EXPECT_EQ(Last(silent, kViewData), nullptr);

    harness->Sim().ClearFaults();
    const Notes again = Act(control, 20);
    const std::wstring* data = Last(again, kViewData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ViewData(*data).count(L"channel1Value"), 1u);
    const std::wstring* recovered = Last(again, kStatusText);
    if (recovered) {
        EXPECT_EQ(recovered->find(L"(E"), std::wstring::npos) << Utf8(*recovered);
    }
}

// The project, saved and opened by a second frame: the communication DTM
// with its port settings, the device DTM below it with its address and
// tag; the reopened pair goes online and finds the sensor again.
TEST_F(WholeStack, ProjectReopensWithTheDtmsAndTheirSettings)
{
    StartLine({{"YVK-M", 2}, {"VQY-H", 9}});
    const auto children = Scan();
    ASSERT_EQ(children.size(), 2u);
    FrameServices services(*frame);
    ProtocolHelper(services).SetDeviceCaptionForSysTag(children[1].c_str(), L"Fermenter 2 outlet");
    auto parameters = [](frame::Frame& f, const std::wstring& tag) {
        BSTR text = nullptr;
        EXPECT_EQ(CComQIPtr<IDtmParameter>(f.Dtm(tag))->GetParameters(_bstr_t(L"FDT"), &text), S_OK);
        return _bstr_t(text, false).str();
    };
    // Each device DTM's address and tag, as its parameters say.
    auto settings = [&](const std::wstring& tag) {
        const std::wstring text = parameters(*frame, tag);
        auto attribute = [&](const std::wstring& name) {
            const auto at = text.find(L" " + name + L"=\"");
            return at == std::wstring::npos ? std::wstring() : text.substr(at + 1, text.find(L'"', at + name.size() + 3) - at);
        };
        return attribute(L"slaveAddress") + L" " + attribute(L"fdt:tag");
    };
    std::vector<std::wstring> before;
    for (const auto& tag : children)
        before.push_back(settings(tag));
    EXPECT_EQ(before[0].rfind(L"slaveAddress=\"2\" fdt:tag=\"", 0), 0u) << Utf8(before[0]);
    EXPECT_EQ(before[1], L"slaveAddress=\"9\" fdt:tag=\"Fermenter 2 outlet\"");
    frame->SaveProject();
    frame->ReleaseAll();
    frame.reset();

    frame = std::make_unique<frame::Frame>(options);
    frame->OpenProject();
    ASSERT_TRUE(frame->Dtm(kCommTag));
    const auto reopened = frame->Tree().Children(kCommTag);
    ASSERT_EQ(reopened.size(), 2u);
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(reopened[i]->systemTag, children[i]);
        EXPECT_EQ(reopened[i]->progId, kDeviceDtmProgId);
        EXPECT_EQ(settings(children[i]), before[i]);
    }

    // The communication DTM's settings page shows the read time-out set
    // before the save.
    frame::ControlStandIn& commControl = frame->OpenControlStandIn(kCommTag);
    const std::size_t shown = commControl.Notifications().size();
    ASSERT_EQ(CComQIPtr<I_ZelCommDTM_Interface>(frame->Dtm(kCommTag))->ShowView(100), S_OK);
    ASSERT_TRUE(frame->RunUntil([&] { return HasKind(commControl.Notifications(), shown, kViewData); }, 10000));
    const Notes commNotes = commControl.Notifications();
    const Notes sincePage(commNotes.begin() + static_cast<std::ptrdiff_t>(shown), commNotes.end());
    const auto commData = ViewData(*Last(sincePage, kViewData));
    ASSERT_EQ(commData.count(L"TimeOutRead"), 1u);
    EXPECT_EQ(commData.at(L"TimeOutRead").value, kReadTimeout);

    // The saved port opens with nothing offered to choose from, and the
    // device DTM at address 9 identifies its sensor.
    ports->SetFriendlyNames({});
    frame::ControlStandIn& control = GoOnline(children[1]);
    std::wstring identification;
    for (const auto& n : control.Notifications())
        if (IsIdentification(n))
            identification = n.text;
    EXPECT_NE(identification.find(platform::FromUtf8(Profile("VQY-H").serialNumber)), std::wstring::npos) << Utf8(identification);
}

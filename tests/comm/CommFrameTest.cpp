// The communication DTM (the deliverable) in our frame against the
// simulator: its user interface chooses the port, it goes online, a
// client's Modbus requests run through its channel and job handler, a bus
// scan creates device DTMs as its children, and the communication is
// released again.
#include "CommDtmIds.h"

#include "BaseException.h"
#include "IdGenerator.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"
#include "ProtocolHelper.h"
#include "ProtocolIds.h"

#include "frame/BusLink.h"
#include "frame/DtmCalls.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PageTable.h"
#include "frame/PortChoice.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "sim/SimHarness.h"
#include "tests/support/CommDtmLine.h"
#include "tests/support/temproot.h"

#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/serial/scriptedportenumerator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>


namespace {

std::string Utf8(const std::wstring& text) { return platform::ToUtf8(text); }

using zeltest::ClientSink;
using zeltest::FrameServices;

class CommDtmInTheFrame : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        // The built modules: the communication DTM and the device DTM that
        // its scan creates as children.
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(COMMDTM_FOLDER))) {
            if (outcome.file.find(L"ZelCommDTM_Device") != std::wstring::npos || outcome.file.find(L"ZelModbusDTM_Sensor") != std::wstring::npos) {
                ASSERT_EQ(outcome.result, S_OK) << Utf8(outcome.file);
            }
        }
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        options.warn = [this](const std::wstring& line) { warnings.push_back(line); };
        platform::SetPortEnumerator(ports);
    }
    void TearDown() override { platform::SetPortEnumerator(nullptr); }

    // The communication DTM on the serial port type, with its user interface
    // open: the page chooses the port named "Serial", a short read time-out
    // is applied.
    std::wstring CreateCommDtm(frame::Frame& frame, const wchar_t* readTimeout)
    {
        const std::wstring tag = L"COMM";
        EXPECT_EQ(zeltest::StartCommDtm(frame, tag, readTimeout, options.waitBoundMs), "");
        // A refused value is answered as such, whatever the caller's
        // variable held before.
        CComQIPtr<I_ZelCommDTM_Interface> ui(frame.Dtm(tag));
        EXPECT_TRUE(ui);
        VARIANT_BOOL accepted = VARIANT_TRUE;
        EXPECT_EQ(ui->SetValue(_bstr_t(L"NoSuchControl"), _bstr_t(L"1"), &accepted), S_OK);
        EXPECT_EQ(accepted, VARIANT_FALSE);
        return tag;
    }

    frame::FrameOptions options;
    std::vector<std::wstring> warnings;
    std::shared_ptr<platform::ScriptedPortEnumerator> ports = std::make_shared<platform::ScriptedPortEnumerator>();
};

TEST_F(CommDtmInTheFrame, GoesOnlineAndCarriesAClientsModbusRequests)
{
    sim::SimHarness harness({}, 4);
    harness.Sim().SetRegisters(1, 4102, {0x1234, 0x5678});
    ports->SetFriendlyNames({L"Serial Cable (COM4)"});
    // What the person does while a message is open; it then takes its
    // default.
    std::function<void()> whileAsked = [] {};
    options.askPerson = [&](const frame::DialogScript::Message&) {
        whileAsked();
        return std::wstring();
    };
    frame::Frame frame(options);
    const std::wstring tag = CreateCommDtm(frame, L"150");
    const std::wstring information = frame.Information(tag);
    for (const wchar_t* type : {L"Zel MB Serial Port", L"Zel MB Wireless Port", L"BT Wireless Port"})
        EXPECT_NE(information.find(type), std::wstring::npos) << Utf8(type);

    frame.ConnectDtm(tag);
    // Going online closes the DTM's user interface (90).
    frame::ControlStandIn* standIn = frame.StandIn(tag);
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(frame.RunUntil([&] {
        for (const auto& n : standIn->Notifications())
            if (n.kind == 90)
                return true;
        return false;
    }));
    CComPtr<IChannelCollection> channels;
    ASSERT_EQ(CComQIPtr<IDtmChannel>(frame.Dtm(tag))->GetChannels(&channels), S_OK);
    ASSERT_TRUE(channels);
    CComPtr<IFdtChannel> channel;
    ASSERT_EQ(channels->get_Item(_variant_t(L"Address"), &channel), S_OK);
    CComQIPtr<IFdtCommunication> communication(channel);
    ASSERT_TRUE(communication);

    ClientSink sink;
    CModbusXMLBuilder builder;
    CIdGenerator ids;
    const auto request = [&](const std::function<HRESULT(BSTR, VARIANT_BOOL*)>& send) {
        const _bstr_t id = ids.CreateGuidString();
        VARIANT_BOOL taken = VARIANT_FALSE;
        EXPECT_EQ(send(id, &taken), S_OK);
        EXPECT_EQ(taken, VARIANT_TRUE);
        EXPECT_TRUE(frame.RunUntil([&] { return sink.Has(id.str()); }, 5000));
        return sink.Response(id.str());
    };
    const std::wstring connected = request([&](BSTR id, VARIANT_BOOL* taken) {
        return communication->ConnectRequest(&sink, id, _bstr_t(kProtocolIdModbusSerial),
                                             builder.BuildConnectRequest(L"/frame/sensor", 1, L"", 502, 1), taken);
    });
    CModbusXMLExtractor extractor;
    extractor.LoadXML(connected.c_str());
    ASSERT_FALSE(extractor.IsCommunicationError()) << Utf8(connected);
    const _bstr_t reference = extractor.GetCommunicationReference();

    const auto read = [&] {
        return request([&](BSTR id, VARIANT_BOOL* taken) {
            return communication->TransactionRequest(id, builder.BuildReadRequest(reference, 4101, 2), taken);
        });
    };
    std::wstring answer = read();
    extractor.LoadXML(answer.c_str());
    ASSERT_FALSE(extractor.IsCommunicationError()) << Utf8(answer);
    EXPECT_EQ(extractor.GetRegisterValues(2).str(), L"12345678");

    answer = request([&](BSTR id, VARIANT_BOOL* taken) {
        return communication->TransactionRequest(id, builder.BuildWriteRequest(reference, 4101, L"BEEF0003"), taken);
    });
    extractor.LoadXML(answer.c_str());
    EXPECT_FALSE(extractor.IsCommunicationError()) << Utf8(answer);
    EXPECT_EQ(harness.Sim().Registers(1, 4102, 2), (std::vector<std::uint16_t>{0xBEEF, 0x0003}));

    // An exception reply and a sensor that keeps silent become
    // communication-error documents.
    for (sim::FaultKind kind : {sim::FaultKind::Exception, sim::FaultKind::NoAnswer}) {
        harness.Sim().InjectFault({kind, 2, false, 0});
        answer = read();
        harness.Sim().ClearFaults();
        extractor.LoadXML(answer.c_str());
        EXPECT_TRUE(extractor.IsCommunicationError()) << Utf8(answer);
    }
    answer = read();
    extractor.LoadXML(answer.c_str());
    EXPECT_FALSE(extractor.IsCommunicationError()) << Utf8(answer);

    // The channel's own scan only points the user to the DTM's scan, and
    // answers once the message is closed: a read queued meanwhile waits for
    // it, and a scan the frame cancels meanwhile answers nothing.
    CComQIPtr<IFdtChannelSubTopology> topology(channel);
    CComQIPtr<IFdtChannelScan> scan(channel);
    ASSERT_TRUE(topology && scan);
    const _bstr_t queued = ids.CreateGuidString();
    bool queuedWaited = false;
    VARIANT_BOOL cancelled = VARIANT_FALSE;
    whileAsked = [&] {
        queuedWaited = !sink.Has(queued.str());
        EXPECT_EQ(scan->CancelAction(_bstr_t(L"scan-1"), &cancelled), S_OK);
    };
    VARIANT_BOOL scanning = VARIANT_FALSE;
    EXPECT_EQ(topology->ScanRequest(_bstr_t(L"scan-1"), &scanning), S_OK);
    EXPECT_EQ(scanning, VARIANT_TRUE);
    VARIANT_BOOL taken = VARIANT_FALSE;
    EXPECT_EQ(communication->TransactionRequest(queued, builder.BuildReadRequest(reference, 4101, 2), &taken), S_OK);
    EXPECT_EQ(taken, VARIANT_TRUE);
    ASSERT_TRUE(frame.RunUntil([&] { return sink.Has(queued.str()); }, options.waitBoundMs));
    EXPECT_TRUE(queuedWaited);
    EXPECT_EQ(cancelled, VARIANT_TRUE);
    answer = sink.Response(queued.str());
    extractor.LoadXML(answer.c_str());
    EXPECT_FALSE(extractor.IsCommunicationError()) << Utf8(answer);
    whileAsked = [] {};
    EXPECT_EQ(topology->ScanRequest(_bstr_t(L"scan-2"), &scanning), S_OK);
    EXPECT_TRUE(frame.RunUntil([&] { return !frame.Events().Entries(L"OnFrameScanResponse").empty(); }, options.waitBoundMs));
    std::size_t notices = 0;
    for (const auto& entry : frame.Events().Entries(L"UserDialog"))
        notices += entry.second.find(L"communication DTM") != std::wstring::npos;
    EXPECT_EQ(notices, 2u);
    const auto scans = frame.Events().Entries(L"OnFrameScanResponse");
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].first, L"scan-2");
    EXPECT_EQ(scans[0].second, L" ");

    request([&](BSTR id, VARIANT_BOOL* taken) { return communication->DisconnectRequest(id, builder.BuildDisconnectRequest(reference), taken); });
    communication.Release();
    channel.Release();
    channels.Release();

    // Going offline stops the jobs and closes the port: it can be opened
    // exclusively again.
    frame.DisconnectDtm(tag);
    HANDLE port = CreateFileW(L"\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port, INVALID_HANDLE_VALUE);
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);

    // Online again: the port and the job workers start anew.
    frame.ConnectDtm(tag);
    channels.Release();
    ASSERT_EQ(CComQIPtr<IDtmChannel>(frame.Dtm(tag))->GetChannels(&channels), S_OK);
    ASSERT_EQ(channels->get_Item(_variant_t(L"Address"), &channel), S_OK);
    communication = static_cast<IUnknown*>(channel.p);
    ASSERT_TRUE(communication);
    const std::wstring again = request([&](BSTR id, VARIANT_BOOL* taken) {
        return communication->ConnectRequest(&sink, id, _bstr_t(kProtocolIdModbusSerial),
                                             builder.BuildConnectRequest(L"/frame/sensor", 1, L"", 502, 1), taken);
    });
    extractor.LoadXML(again.c_str());
    EXPECT_FALSE(extractor.IsCommunicationError()) << Utf8(again);
    communication.Release();
    channel.Release();
    channels.Release();
    frame.ReleaseAll();
}

TEST_F(CommDtmInTheFrame, BusScanCreatesAChildDtmPerAnsweringSensor)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 2}, {"YVK-M", 9}};
    sim::SimHarness harness(options, 6);
    ports->SetFriendlyNames({L"Serial Cable (COM6)"});
    frame::Frame frame(this->options);
    const std::wstring tag = CreateCommDtm(frame, L"40");
    frame::ControlStandIn* standIn = frame.StandIn(tag);
    ASSERT_NE(standIn, nullptr);

    // The frame reads the functions (its menu), then calls the scan.
    BSTR functions = nullptr;
    ASSERT_EQ(CComQIPtr<IDtm>(frame.Dtm(tag))->GetFunctions(
                  _bstr_t(L"<FDT xmlns='x-schema:FDTOperationPhaseSchema.xml' operationPhase='engineering'/>"), &functions), S_OK);
    const std::wstring menu = _bstr_t(functions, false).str();
    EXPECT_NE(menu.find(L"functionId=\"2\""), std::wstring::npos) << Utf8(menu);
    VARIANT_BOOL accepted = VARIANT_FALSE;
    const _bstr_t call(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                       L"<FDTFunctionCall func:functionId='1'/></FDT>");
    ASSERT_EQ(CComQIPtr<IDtm>(frame.Dtm(tag))->InvokeFunctionRequest(_bstr_t(L"scan-1"), call, &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_TRUE);
    ASSERT_TRUE(frame.RunUntil(
        [&] {
            for (const auto& n : standIn->Notifications())
                if (n.kind == 32 && n.text == L"true")
                    return true;
            return false;
        },
        10000));

    // Each new child is announced to the user interface (40).
    EXPECT_TRUE(frame.RunUntil([&] {
        int added = 0;
        for (const auto& n : standIn->Notifications())
            added += n.kind == 40;
        return added >= 2;
    }));
    const auto children = frame.Tree().Children(tag);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->progId, L"ZelModbusDTM_Sensor.DTMCore.1");
    std::vector<std::wstring> parameters;
    for (const auto* child : children) {
        BSTR text = nullptr;
        ASSERT_EQ(CComQIPtr<IDtmParameter>(child->dtm)->GetParameters(_bstr_t(L"FDT"), &text), S_OK);
        parameters.push_back(_bstr_t(text, false).str());
    }
    // The bus addresses the sensors answered at, and captions from their
    // identification registers.
    EXPECT_NE(parameters[0].find(L"slaveAddress=\"2\""), std::wstring::npos) << Utf8(parameters[0]);
    EXPECT_NE(parameters[1].find(L"slaveAddress=\"9\""), std::wstring::npos) << Utf8(parameters[1]);
    // The child's address and caption as the device table reads and
    // changes them; an unknown child gives neutral answers.
    FrameServices services(frame);
    ProtocolHelper helper(services);
    const std::wstring first = children[0]->systemTag;
    EXPECT_EQ(helper.GetDeviceAddressForSysTag(first.c_str()), 2);
    const std::wstring caption = helper.GetDeviceCaptionForSysTag(first.c_str()).str();
    EXPECT_FALSE(caption.empty());
    EXPECT_NE(parameters[0].find(L"fdt:tag=\"" + caption + L"\""), std::wstring::npos) << Utf8(parameters[0]);
    helper.SetDeviceAddressForSysTag(first.c_str(), 7);
    EXPECT_EQ(helper.GetDeviceAddressForSysTag(first.c_str()), 7);
    helper.SetDeviceCaptionForSysTag(first.c_str(), L"Tank 3");
    EXPECT_EQ(helper.GetDeviceCaptionForSysTag(first.c_str()).str(), L"Tank 3");
    EXPECT_EQ(helper.GetDeviceAddressForSysTag(L"NoSuchDtm"), 0);
    EXPECT_EQ(helper.GetDeviceCaptionForSysTag(L"NoSuchDtm").str(), L"");
    helper.SetDeviceAddressForSysTag(L"NoSuchDtm", 3);
    // Progress reached the frame.
    bool finished = false;
    for (const auto& entry : frame.Events().Entries(L"OnProgress"))
        finished = finished || entry.second.find(L"Scan finished") != std::wstring::npos;
    EXPECT_TRUE(finished);
    frame.ReleaseAll();
}

TEST_F(CommDtmInTheFrame, BusScanWhileOnlineIsRefusedWithAMessage)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 2}};
    sim::SimHarness harness(options, 7);
    ports->SetFriendlyNames({L"Serial Cable (COM7)"});
    // The messages as the DTM sends them (nobody answers: their defaults).
    std::vector<frame::DialogScript::Message> messages;
    this->options.askPerson = [&](const frame::DialogScript::Message& message) {
        messages.push_back(message);
        return std::wstring();
    };
    frame::Frame frame(this->options);
    const std::wstring tag = CreateCommDtm(frame, L"40");
    frame.ConnectDtm(tag);
    ASSERT_TRUE(frame.Tree().Find(tag)->online);

    const auto scan = [&](const wchar_t* invokeId) {
        VARIANT_BOOL accepted = VARIANT_FALSE;
        const _bstr_t call(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                           L"<FDTFunctionCall func:functionId='1'/></FDT>");
        EXPECT_EQ(CComQIPtr<IDtm>(frame.Dtm(tag))->InvokeFunctionRequest(_bstr_t(invokeId), call, &accepted), S_OK);
        return accepted;
    };
    const auto told = [&] {
        for (const auto& entry : frame.Events().Entries(L"UserDialog"))
            if (entry.first == tag && entry.second.find(L"only be scanned while the DTM is offline") != std::wstring::npos)
                return true;
        return false;
    };
    // The function is accepted, and the scan itself tells the user at once
    // that the bus is scanned offline: its message is the scan's end (no
    // progress, no "Scan finished"), nothing is scanned, no child created.
    ASSERT_EQ(scan(L"scan-online"), VARIANT_TRUE);
    ASSERT_TRUE(frame.RunUntil(told, 3000));
    // A notice: the single OK button, which is its default too.
    ASSERT_FALSE(messages.empty());
    const frame::DialogScript::Message& notice = messages.back();
    EXPECT_EQ(notice.buttons, std::vector<std::wstring>{L"buttonOk"});
    EXPECT_EQ(notice.defaultButton, L"buttonOk");
    EXPECT_NE(notice.request.find(L"buttonsOk"), std::wstring::npos) << Utf8(notice.request);
    EXPECT_NE(frame.Events().Entries(L"UserDialog").back().second.find(L"-> buttonOk"), std::wstring::npos);
    for (const auto& entry : frame.Events().Entries(L"OnProgress"))
        EXPECT_EQ(entry.second.find(L"Scan"), std::wstring::npos) << Utf8(entry.second);
    EXPECT_TRUE(frame.Tree().Children(tag).empty());
    EXPECT_TRUE(frame.Tree().Find(tag)->online);

    // The command worker is free again: offline, the next scan runs and
    // finishes.
    frame.DisconnectDtm(tag);
    ASSERT_EQ(scan(L"scan-offline"), VARIANT_TRUE);
    EXPECT_TRUE(frame.RunUntil(
        [&] {
            for (const auto& entry : frame.Events().Entries(L"OnProgress"))
                if (entry.second.find(L"Scan finished") != std::wstring::npos)
                    return true;
            return false;
        },
        10000));
    EXPECT_EQ(frame.Tree().Children(tag).size(), 1u);
    frame.ReleaseAll();
}

TEST_F(CommDtmInTheFrame, SerialSettingsAndTagAreKeptInTheProject)
{
    sim::SimHarness harness({}, 11);
    ports->SetFriendlyNames({L"Serial Cable (COM11)"});
    {
        frame::Frame frame(options);
        const std::wstring tag = CreateCommDtm(frame, L"150");
        frame.SaveDtm(tag);
        frame.ReleaseAll();
    }
    ports->SetFriendlyNames({}); // nothing to choose from now
    frame::Frame reopened(options);
    reopened.OpenProject();
    ASSERT_TRUE(reopened.Dtm(L"COMM"));
    EXPECT_NE(reopened.Information(L"COMM").find(L"Zel MB Serial Port"), std::wstring::npos);
    BSTR info = nullptr;
    ASSERT_EQ(CComQIPtr<IDTMBaseServices>(reopened.Dtm(L"COMM"))->GetDTMInfo(&info), S_OK);
    const std::wstring dtmInfo = _bstr_t(info, false).str();
    EXPECT_NE(dtmInfo.find(L"tag=\"Zel MB Serial Port\""), std::wstring::npos) << Utf8(dtmInfo);
    reopened.ConnectDtm(L"COMM"); // the saved port COM11 opens
    EXPECT_TRUE(reopened.Tree().Find(L"COMM")->online);
    reopened.ReleaseAll();
}

TEST_F(CommDtmInTheFrame, LoadingADataSetWritesNoFileThatDidNotChange)
{
    frame::Frame frame(options);
    const std::wstring tag = frame.CreateDtm(frame::BusLink::kCommProgId, L"COM5", frame::BusLink::kPortDeviceType);
    const std::string dataSet = frame::DtmCalls(frame.Dtm(tag), tag).Save(false);
    // The DTM brings the settings file up to date whenever it starts.
    const auto settings = root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    ASSERT_TRUE(std::filesystem::exists(settings));
    const std::string current = zeltest::ReadFile(settings);
    auto load = [&] {
        CComPtr<IUnknown> loaded = frame::DtmCalls::Create(frame::BusLink::kCommProgId);
        frame::DtmCalls(loaded, tag).Load(dataSet);
    };

    // Up to date: left alone (a write would renew its time).
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(settings, old);
    load();
    EXPECT_EQ(std::filesystem::last_write_time(settings), old);
    EXPECT_EQ(zeltest::ReadFile(settings), current);

    // Out of date: written again.
    {
        std::ofstream stale(settings, std::ios::binary | std::ios::app);
        stale << "\n";
    }
    std::filesystem::last_write_time(settings, old);
    load();
    EXPECT_NE(std::filesystem::last_write_time(settings), old);
    EXPECT_EQ(zeltest::ReadFile(settings), current);
    frame.ReleaseAll();
}

TEST_F(CommDtmInTheFrame, PortThatCannotBeOpenedKeepsTheDtmOffline)
{
    frame::Frame frame(options);
    const std::wstring tag = frame.CreateDtm(kCommDtmProgId, L"COMM", L"Zel MB Wireless Port"); // port "COM0"
    EXPECT_NE(frame.Information(tag).find(L"Zigbee"), std::wstring::npos);
    // Once configured, a new DTM asks the frame to open its user interface.
    const auto opened = frame.Events().Entries(L"OpenActiveXControlRequest");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].second.find(L"functionId=\"2\""), std::wstring::npos) << Utf8(opened[0].second);
    EXPECT_ANY_THROW(frame.ConnectDtm(tag));
    bool told = false;
    for (const auto& entry : frame.Events().Entries(L"UserDialog"))
        told = told || entry.second.find(L"could not be opened") != std::wstring::npos;
    EXPECT_TRUE(told);
    EXPECT_FALSE(frame.Tree().Find(tag)->online);
    frame.ReleaseAll();
}

TEST_F(CommDtmInTheFrame, ChannelsAndLinkedDtmsAreServedByTheDtm)
{
    frame::Frame frame(options);
    // Before its initialisation a DTM has no channels to hand out.
    CComPtr<IUnknown> fresh;
    ASSERT_EQ(CoCreateInstance(CLSID_ZelCommDTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&fresh)), S_OK);
    CComQIPtr<IDtmChannel> early(fresh);
    ASSERT_TRUE(early);
    CComPtr<IChannelCollection> none;
    EXPECT_EQ(early->GetChannels(&none), S_OK);
    EXPECT_FALSE(none);
    EXPECT_EQ(early->GetChannels(nullptr), E_POINTER);
    early.Release();
    fresh.Release();

    const std::wstring tag = frame.CreateDtm(kCommDtmProgId, L"COMM", L"BT Wireless Port");
    CComQIPtr<IDtmChannel> channels(frame.Dtm(tag));
    CComPtr<IChannelCollection> collection;
    ASSERT_EQ(channels->GetChannels(&collection), S_OK);
    ASSERT_TRUE(collection);
    LONG count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    CComPtr<IFdtChannel> channel;
    ASSERT_EQ(collection->get_Item(_variant_t(L"Address"), &channel), S_OK);
    BSTR protocols = nullptr;
    ASSERT_EQ(CComQIPtr<IFdtCommunication>(channel)->GetSupportedProtocols(&protocols), S_OK);
    const std::wstring supported = _bstr_t(protocols, false).str();
    EXPECT_NE(supported.find(kProtocolIdBluetooth), std::wstring::npos) << Utf8(supported);
    EXPECT_EQ(supported.find(kProtocolIdZigbee), std::wstring::npos) << Utf8(supported);

    BSTR progId = nullptr;
    ASSERT_EQ(CComQIPtr<IDtmActiveXInformation>(frame.Dtm(tag))
                  ->GetActiveXProgId(_bstr_t(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                                             L"<FDTFunctionCall func:functionId='2'/></FDT>"),
                                     &progId),
              S_OK);
    EXPECT_EQ(_bstr_t(progId, false).str(), L"ZelCommDTM_GUI.RfView");

    CComQIPtr<ILinkedDTMList> linked(frame.Dtm(tag));
    ASSERT_TRUE(linked);
    count = -1;
    EXPECT_EQ(linked->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    BSTR text = nullptr;
    EXPECT_EQ(linked->GetTag(0, &text), static_cast<HRESULT>(0x80040201));
    EXPECT_EQ(linked->GetTag(0, nullptr), E_POINTER);
    channel.Release();
    collection.Release();
    frame.ReleaseAll();
}

// Both DTMs' logins through the frame, the DTMs and the line: the
// communication DTM checks its own passwords (the shipped default for "S",
// then a new one stored by its password page); the sensor's login and
// password pages change and use the sensor's password. No password shows in
// view data or the DTMs' logs.
TEST_F(CommDtmInTheFrame, PasswordChangesThenLoginsWithTheNewPasswords)
{
    sim::SimulatorOptions simOptions;
    simOptions.passwords.byMask[sim::kMaskS] = 80417263;
    sim::SimHarness harness(simOptions, 12);
    options.dialogs.SetDefault(L"buttonOk");
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM12"), 50);
    const std::wstring sensor = link.AddSensor(1);
    frame.ConnectDtm(sensor);
    std::wstring seen; // every layout and view data

    const auto level = [&](const frame::PageSession::Page& page, const wchar_t* tag) {
        seen += page.layout + page.viewData;
        for (const auto& row : frame::PageTable::Rows(page.layout, page.viewData))
            if (row.tag == tag)
                return row.raw;
        return std::wstring(L"<none>");
    };
    const auto apply = [&](frame::PageSession& pages, long page, std::vector<std::pair<const wchar_t*, const wchar_t*>> values) {
        pages.Show(page);
        for (const auto& [tag, value] : values)
            pages.SetValue(tag, value);
        return pages.Action(10);
    };

    // The communication DTM: the shipped "S" password, a new one, a login with it.
    {
        frame::PageSession pages(frame, link.Tag());
        EXPECT_EQ(level(apply(pages, 800, {{L"setOperator", L"S"}, {L"enterPass", L"58203174"}}), L"setOperator"), L"S");
        apply(pages, 850, {{L"newPass", L"13572468"}, {L"confirmPass", L"13572468"}});
        EXPECT_EQ(level(apply(pages, 800, {{L"setOperator", L"U"}}), L"setOperator"), L"U");
        EXPECT_EQ(level(apply(pages, 800, {{L"setOperator", L"S"}, {L"enterPass", L"58203174"}}), L"setOperator"), L"U");
        EXPECT_EQ(level(apply(pages, 800, {{L"setOperator", L"S"}, {L"enterPass", L"13572468"}}), L"setOperator"), L"S");
    }
    const std::string settings = zeltest::ReadFile(root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml");
    EXPECT_NE(settings.find("$y$"), std::string::npos);
    EXPECT_EQ(settings.find("13572468"), std::string::npos);

    // The sensor: login at S, a new S password, a login with it.
    {
        frame::PageSession pages(frame, sensor);
        EXPECT_EQ(level(apply(pages, 6100, {{L"syOpLev", L"S"}, {L"syOpPas", L"80417263"}}), L"syOpLev"), L"S");
        apply(pages, 6200, {{L"syOpLev", L"S"}, {L"syOpNewPas", L"24681357"}, {L"syOpConfPas", L"24681357"}});
        EXPECT_EQ(level(apply(pages, 6100, {{L"syOpLev", L"U"}}), L"syOpLev"), L"U");
        EXPECT_EQ(level(apply(pages, 6100, {{L"syOpLev", L"S"}, {L"syOpPas", L"80417263"}}), L"syOpLev"), L"U");
        EXPECT_EQ(level(apply(pages, 6100, {{L"syOpLev", L"S"}, {L"syOpPas", L"24681357"}}), L"syOpLev"), L"S");
    }
    EXPECT_EQ(harness.Sim().Registers(1, 4288, 4), (std::vector<std::uint16_t>{0x0030, 0, 0, 0}));

    for (const wchar_t* password : {L"58203174", L"13572468", L"80417263", L"24681357"}) {
        EXPECT_EQ(seen.find(password), std::wstring::npos) << Utf8(password);
        EXPECT_EQ(zeltest::ReadFile(std::filesystem::path(COMMDTM_FOLDER) / "log.txt").find(Utf8(password)), std::string::npos)
            << "log.txt: " << Utf8(password);
    }
    frame.ReleaseAll();
}

// The device table page over three child DTMs in the frame: one row
// edited, only that child gets the new address.
TEST_F(CommDtmInTheFrame, DeviceTableChangesTheAddressOfTheEditedChildOnly)
{
    sim::SimHarness harness({}, 13);
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM13"), 50);
    const std::vector<std::wstring> children{link.AddSensor(2), link.AddSensor(3), link.AddSensor(4)};
    frame::PageSession pages(frame, link.Tag());
    const auto shown = pages.Show(200);
    std::vector<std::wstring> rows;
    for (const auto& row : frame::PageTable::Rows(shown.layout, shown.viewData))
        rows.push_back(row.caption ? L"caption" : row.tag + L"=" + row.raw);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1], L"DeviceAddress1=2");
    EXPECT_EQ(rows[3], L"DeviceAddress2=3");
    EXPECT_EQ(rows[5], L"DeviceAddress3=4");

    pages.SetValue(L"DeviceAddress2", L"17");
    const auto applied = pages.Action(10);
    EXPECT_EQ(frame::BusLink::BusAddress(frame, children[0]), 2u);
    EXPECT_EQ(frame::BusLink::BusAddress(frame, children[1]), 17u);
    EXPECT_EQ(frame::BusLink::BusAddress(frame, children[2]), 4u);
    for (const auto& row : frame::PageTable::Rows(applied.layout.empty() ? shown.layout : applied.layout, applied.viewData))
        EXPECT_FALSE(row.modified) << Utf8(row.tag);
    frame.ReleaseAll();
}

} // namespace

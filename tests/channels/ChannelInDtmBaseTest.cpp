// The channel as the DTM base makes it: created and initialised through the
// DTM object, its properties in the DTM's own repository, its path from the
// DTM's system tag, and detached when the DTM is terminated while the frame
// still holds it.
#include "ChannelFakes.h"
#include "ChannelTestSupport.h"
#include "ProviderFakes.h"

#include "CommunicationProvider.h"
#include "DTMBase.h"
#include "DTMStateMachine.h"
#include "IStateObserver.h"
#include "StateTracker.h"
#include "IChannelAdministration.h"

#include "FakeFrame.h"
#include "tests/support/temproot.h"

#include "platform/com/com.h"

#include <atomic>
#include <thread>

using namespace chantest;

namespace {

class CommunicationDtm : public CDTMBase {
public:
    _bstr_t CallbackGetTag() override { return L"Comm"; }
    bool CallbackAcceptDeviceType(CDeviceType&) override { return true; }
};

class ChannelInDtmBase : public zeltest::TempRootTest {
protected:
    ChannelInDtmBase()
    {
        CoInitialize(nullptr);
        HMODULE satellite = LoadLibraryW(_bstr_t(SATELLITE_MODULE));
        auto registerServer = satellite ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(satellite, "DllRegisterServer")) : nullptr;
        EXPECT_TRUE(registerServer && registerServer() == S_OK);
        frame = dtmtest::FakeFrame::Create();
        EXPECT_TRUE(dtm.Initialize(nullptr, nullptr));
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(dtm._InitNew(), S_OK);
        EXPECT_EQ(dtm._Environment(_bstr_t(L"Sys1"), frame, &ok), S_OK);
        // Running with its device type, where the frame uses channels.
        EXPECT_EQ(dtm._InitNew(_bstr_t(L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                       L"<fdt:VersionInformation name='Zel Comm Port'/></fdt:DtmDeviceType>"),
                               &ok),
                  S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        EXPECT_EQ(dtm.GetState(), DTM_STATE_RUNNING);
    }
    ~ChannelInDtmBase() override
    {
        dtm.Terminate();
        frame->Release();
        CoUninitialize();
    }

    // Configured, then with a parent channel's communication (one reference
    // for the caller); null when the DTM does not take it.
    FakeChannel* Communicating()
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        dtm._Config(_bstr_t(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation userLevel='maintenance' "
                            L"name='tester'/></FDT>"),
                    &ok);
        FakeChannel* parent = new FakeChannel;
        dtm._SetCommunication(CComPtr<IFdtCommunication>(parent), &ok);
        if (dtm.GetState() != DTM_STATE_COMMUNICATION_SET) {
            parent->Release();
            return nullptr;
        }
        return parent;
    }

    dtmtest::FakeFrame* frame = nullptr;
    CommunicationDtm dtm;
};

TEST_F(ChannelInDtmBase, LivesOnTheDtmAndOutlivesIt)
{
    RecordingSink sink;
    RecordingCallback callback;
    CComPtr<IFdtChannel> channel = dtm.CreateChannel(FdtChannelModeCommunication, &dtm, &sink, &callback, 0);
    ASSERT_TRUE(channel);
    CComPtr<IChannelConfiguration> configuration;
    ASSERT_EQ(channel->QueryInterface(uuidof<IChannelConfiguration>(), reinterpret_cast<void**>(&configuration)), S_OK);
    configuration->AddSupportedProtocol(_bstr_t(L"036D1499-387B-11D4-86E1-00E0987270B9"), _bstr_t(L"Serial"));
    dtm.AddChannel(L"Address", channel);

    BSTR text = nullptr;
    EXPECT_EQ(channel->GetChannelPath(&text), S_OK);
    EXPECT_EQ(Text(text), L"Sys1/Address");
    SysFreeString(text);
    ASSERT_EQ(configuration->GetParameterXML(&text), S_OK);
    EXPECT_EQ(Select(Text(text), L"//@fdt:id"), L"Address");
    SysFreeString(text);
    EXPECT_EQ(_bstr_t(dtm.GetPersistenceManager()->GetRepository()->GetItem(L"ChannelProperty::Address::tag")).str(), L"CHANNEL_TAG");

    // The DTM goes; the frame still holds the channel.
    dtm.Terminate();
    EXPECT_EQ(configuration->GetParameterXML(&text), static_cast<HRESULT>(0x80040210));
    CComPtr<IFdtCommunication> communication;
    ASSERT_EQ(channel->QueryInterface(uuidof<IFdtCommunication>(), reinterpret_cast<void**>(&communication)), S_OK);
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(communication->TransactionRequest(_bstr_t(L"t"), _bstr_t(L"<t/>"), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(ChannelInDtmBase, ARefusedConnectTellsItsReasonOnce)
{
    // The DTM with its communication set; the parent channel refuses the
    // connect. Whoever watches the DTM's state hears the one change back,
    // with the reason.
    struct Watcher : IStateObserver {
        std::vector<std::pair<EDTMState, std::wstring>> heard;
        void OnStateChanged(EDTMState, EDTMState newState, const _bstr_t& reason) override { heard.emplace_back(newState, reason.str()); }
    } watcher;
    FakeChannel* parent = Communicating();
    ASSERT_TRUE(parent);
    parent->answer = [](const std::wstring&) { return FakeChannel::Answer{S_OK, VARIANT_FALSE}; };
    dtm.GetStateMachine()->GetStateTracker()->AddTrigger(DTM_STATE_COMMUNICATION_SET, &watcher);

    CCommunicationProvider provider;
    provider.Initialize(&dtm, &dtm);
    EXPECT_THROW(provider.ConnectRequest(L"c", L"036D1499-387B-11D4-86E1-00E0987270B9", L"<connect/>"), CBaseException);
    ASSERT_EQ(watcher.heard.size(), 1u);
    EXPECT_EQ(watcher.heard[0].first, DTM_STATE_COMMUNICATION_SET);
    EXPECT_EQ(Select(watcher.heard[0].second, L"//@communicationError"), L"noConnection");
    provider.Release();
    parent->DropSink();
    parent->Release();
}

TEST_F(ChannelInDtmBase, WhoHearsAStateChangeMayCallBackFromAnotherThread)
{
    // A frame hearing of the DTM's new state on its own thread asks the
    // provider back while the announcing thread waits for the frame: the
    // provider must not hold its lock over the announcement.
    CCommunicationProvider provider;
    struct Watcher : IStateObserver {
        CCommunicationProvider* provider = nullptr;
        std::atomic<bool> answered{false};
        std::thread frameThread;
        void OnStateChanged(EDTMState, EDTMState newState, const _bstr_t&) override
        {
            if (newState != DTM_STATE_GOING_ONLINE || frameThread.joinable())
                return;
            frameThread = std::thread([this] {
                provider->GetConnectionState();
                answered = true;
            });
            for (int i = 0; i < 5000 && !answered; ++i)
                Sleep(1);
        }
    } watcher;
    watcher.provider = &provider;
    FakeChannel* parent = Communicating();
    ASSERT_TRUE(parent);
    dtm.GetStateMachine()->GetStateTracker()->AddTrigger(DTM_STATE_GOING_ONLINE, &watcher);
    provider.Initialize(&dtm, &dtm);
    provider.ConnectRequest(L"c", L"036D1499-387B-11D4-86E1-00E0987270B9", L"<connect/>");
    EXPECT_TRUE(watcher.answered);
    if (watcher.frameThread.joinable())
        watcher.frameThread.join();
    EXPECT_EQ(dtm.GetState(), DTM_STATE_GOING_ONLINE);
    provider.Release();
    parent->DropSink();
    parent->Release();
}

} // namespace

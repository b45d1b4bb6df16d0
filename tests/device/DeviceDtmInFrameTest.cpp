// The device DTM in our frame: registered with the build's servers, created
// for each of its device types (InitNew and Config), handed a parent
// channel, and taken offline again.
#include "DeviceDtmIds.h"

#include "frame/Frame.h"
#include "frame/FrameDocuments.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "platform/base/text.h"
#include "tests/support/virtualclock.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::wstring kSerial = L"Zel MB Serial Sensor";
const std::wstring kWireless = L"Zel MB Wireless Sensor";
const std::wstring kBluetooth = L"BT Wireless Sensor";

std::wstring Take(BSTR text) { return _bstr_t(text, false).str(); }

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// A parent channel that takes every request and answers none (accepting),
// or refuses every request at once.
class SilentChannel final : public IFdtCommunication {
public:
    explicit SilentChannel(bool accept) : m_accept(accept) {}

    std::atomic<int> requests{0};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IFdtCommunication>())
            return E_NOINTERFACE;
        *ppv = static_cast<IFdtCommunication*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Abort(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ConnectRequest(IFdtCommunicationEvents*, BSTR, BSTR, BSTR, VARIANT_BOOL* result) override { return Answer(result); }
    HRESULT STDMETHODCALLTYPE DisconnectRequest(BSTR, BSTR, VARIANT_BOOL* result) override { return Answer(result); }
    HRESULT STDMETHODCALLTYPE TransactionRequest(BSTR, BSTR, VARIANT_BOOL* result) override { return Answer(result); }
    HRESULT STDMETHODCALLTYPE GetSupportedProtocols(BSTR* protocols) override
    {
        *protocols = SysAllocString(L"<FDT/>");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SequenceBegin(BSTR, VARIANT_BOOL* result) override { return Answer(result); }
    HRESULT STDMETHODCALLTYPE SequenceStart(BSTR, VARIANT_BOOL* result) override { return Answer(result); }
    HRESULT STDMETHODCALLTYPE SequenceEnd(BSTR, VARIANT_BOOL* result) override { return Answer(result); }

private:
    HRESULT Answer(VARIANT_BOOL* result)
    {
        ++requests;
        *result = m_accept ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    const bool m_accept;
    std::atomic<ULONG> m_refs{1};
};

class DeviceDtmInFrame : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(bin ? bin : ".")))
            ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        options.warn = [this](const std::wstring& line) { warnings.push_back(line); };
    }
    void TearDown() override
    {
        frame.reset();
        EXPECT_TRUE(warnings.empty()) << platform::ToUtf8(warnings.front());
    }

    frame::Frame& Frame()
    {
        if (!frame)
            frame = std::make_unique<frame::Frame>(options);
        return *frame;
    }

    std::wstring Parameters(const std::wstring& tag)
    {
        BSTR text = nullptr;
        EXPECT_EQ(CComQIPtr<IDtmParameter>(Frame().Dtm(tag))->GetParameters(_bstr_t(L""), &text), S_OK);
        return Take(text);
    }

    // The DTM's own text for a key.
    std::wstring Text(const std::wstring& tag, const wchar_t* key)
    {
        BSTR text = nullptr;
        CComQIPtr<IDTMBaseServices>(Frame().Dtm(tag))->TranslateText(_bstr_t(key), &text);
        return Take(text);
    }

    bool GoOnline(const std::wstring& tag, IFdtCommunication* channel)
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(CComQIPtr<IDtm>(Frame().Dtm(tag))->SetCommunication(channel, &ok), S_OK);
        return ok == VARIANT_TRUE;
    }

    void GoOffline(const std::wstring& tag)
    {
        auto announced = [&] {
            for (const auto& entry : Frame().Events().Entries(L"OnPreparedToReleaseCommunication"))
                if (entry.first == tag)
                    return true;
            return false;
        };
        Frame().Events().Clear();
        CComQIPtr<IDtm> dtm(Frame().Dtm(tag));
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(dtm->PrepareToReleaseCommunication(&ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
        ASSERT_TRUE(Frame().RunUntil(announced)) << platform::ToUtf8(tag);
        ASSERT_EQ(dtm->ReleaseCommunication(&ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
    }

    // "title: text" of the dialogs the DTM showed.
    std::vector<std::wstring> Dialogs(const std::wstring& tag)
    {
        std::vector<std::wstring> shown;
        for (const auto& entry : Frame().Events().Entries(L"UserDialog"))
            if (entry.first == tag)
                shown.push_back(entry.second.substr(0, entry.second.rfind(L" -> ")));
        return shown;
    }

    frame::FrameOptions options;
    std::vector<std::wstring> warnings;
    std::unique_ptr<frame::Frame> frame;
};

} // namespace

TEST_F(DeviceDtmInFrame, IsCreatedForEachDeviceTypeWithItsAddress)
{
    const struct {
        const std::wstring& deviceType;
        const wchar_t* slaveAddress;
    } cases[] = {{kSerial, L"slaveAddress=\"1\""}, {kWireless, L"slaveAddress=\"0\""}, {kBluetooth, L"slaveAddress=\"0\""}};
    int n = 0;
    for (const auto& c : cases) {
        const std::wstring tag = Frame().CreateDtm(kDeviceDtmProgId, L"S" + std::to_wstring(++n), c.deviceType);
        const std::wstring parameters = Parameters(tag);
        EXPECT_TRUE(Contains(parameters, L"tag=\"" + c.deviceType + L"\"")) << platform::ToUtf8(parameters);
        EXPECT_TRUE(Contains(parameters, c.slaveAddress)) << platform::ToUtf8(parameters);
        EXPECT_TRUE(Contains(parameters, L"ModbusSerial")) << platform::ToUtf8(parameters);
        BSTR info = nullptr;
        CComQIPtr<IDTMBaseServices>(Frame().Dtm(tag))->GetDTMInfo(&info);
        const std::wstring state = Take(info);
        EXPECT_TRUE(Contains(state, L"state=\"Configured\"")) << platform::ToUtf8(state);
    }

    // The information document: the DTM and its three device types, each
    // requiring the protocol it is reached by.
    const std::wstring information = Frame().Information(L"S1");
    for (const wchar_t* part : {L"Zel Sensor DTM - REF 530647", L"Talvoren Brisvik AG", L"Modbus over Serial Line", L"Zigbee",
                                L"Bluetooth", kSensorProtocolModbusSerial, kSensorProtocolZigbee, kSensorProtocolBluetooth,
                                L"IconSensorBT.ico"})
        EXPECT_TRUE(Contains(information, part)) << platform::ToUtf8(part) << platform::ToUtf8(information);

    // The user interface is offered as the standard function while online.
    CComQIPtr<IDtmActiveXInformation> activeX(Frame().Dtm(L"S1"));
    ASSERT_TRUE(activeX);
    Frame().ReleaseAll();
}

TEST_F(DeviceDtmInFrame, AcceptsTheWildcardDeviceTypeAndNoStrangeOne)
{
    auto initialise = [&](const wchar_t* name, CComPtr<IUnknown>& object) {
        EXPECT_EQ(CoCreateInstance(CLSID_DTMCore, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&object.p)),
                  S_OK);
        EXPECT_EQ(CComQIPtr<IPersistStreamInit>(object)->InitNew(), S_OK);
        CComQIPtr<IDtm> dtm(object);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(dtm->Environment(_bstr_t(L"W"), Frame().Container(), &ok), S_OK);
        const std::wstring deviceType = std::wstring(L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType>"
                                                     L"<fdt:VersionInformation name='") +
                                        name + L"' vendor='Talvoren Brisvik AG' version='1.6.1' date='2015-09-24'/></fdt:DtmDeviceType></FDT>";
        EXPECT_EQ(dtm->InitNew(_bstr_t(deviceType.c_str()), &ok), S_OK);
        if (ok != VARIANT_TRUE)
            return false;
        EXPECT_EQ(dtm->Config(_bstr_t(frame::FrameDocuments::UserInformation(L"maintenance").c_str()), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        return true;
    };
    CComPtr<IUnknown> wildcard;
    EXPECT_TRUE(initialise(L"?", wildcard));
    BSTR text = nullptr;
    ASSERT_EQ(CComQIPtr<IDtmParameter>(wildcard)->GetParameters(_bstr_t(L""), &text), S_OK);
    const std::wstring parameters = Take(text);
    // The tag becomes "?"; the address stays as it was.
    ASSERT_TRUE(Contains(parameters, L"tag=\"?\"")) << platform::ToUtf8(parameters);
    EXPECT_TRUE(Contains(parameters, L"slaveAddress=\"255\"")) << platform::ToUtf8(parameters);

    CComPtr<IUnknown> strange;
    EXPECT_FALSE(initialise(L"Other Sensor", strange));
}

TEST_F(DeviceDtmInFrame, OneBluetoothDtmPerChannel)
{
    Frame().CreateDtm(kDeviceDtmProgId, L"BT1", kBluetooth);
    Frame().CreateDtm(kDeviceDtmProgId, L"BT2", kBluetooth);
    Frame().CreateDtm(kDeviceDtmProgId, L"SE1", kSerial);
    CComPtr<IFdtCommunication> channel;
    channel.Attach(new SilentChannel(false));

    // A new wireless DTM with address 0 shows both hints and goes online.
    Frame().Events().Clear();
    ASSERT_TRUE(GoOnline(L"BT1", channel));
    const std::wstring hint = Text(L"BT1", L"DTMCoreImplCallbackPrepareComm01");
    EXPECT_EQ(Dialogs(L"BT1"), (std::vector<std::wstring>{hint + L": " + Text(L"BT1", L"DTMCoreImplCallbackPrepareComm02"),
                                                           hint + L": " + Text(L"BT1", L"DTMCoreImplCallbackPrepareComm03")}));

    // The second one on the same channel is refused with a dialog and an
    // error message to the frame.
    Frame().Events().Clear();
    EXPECT_FALSE(GoOnline(L"BT2", channel));
    const std::wstring refusal = Text(L"BT2", L"DTMCoreImplCallbackPrepareComm04");
    const std::vector<std::wstring> dialogs = Dialogs(L"BT2");
    ASSERT_FALSE(dialogs.empty());
    EXPECT_EQ(dialogs.back(), Text(L"BT2", L"DTMCoreImplCallbackPrepareComm05") + L": " + refusal);
    const auto errors = Frame().Events().Entries(L"OnErrorMessage");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, L"BT2");
    EXPECT_EQ(errors[0].second, refusal);

    // A serial DTM claims nothing and asks nothing.
    Frame().Events().Clear();
    EXPECT_TRUE(GoOnline(L"SE1", channel));
    EXPECT_TRUE(Dialogs(L"SE1").empty());
    GoOffline(L"SE1");

    // Once the first is offline, the second may go online (its refused
    // attempt left nothing behind), and after it the first again.
    GoOffline(L"BT1");
    EXPECT_TRUE(GoOnline(L"BT2", channel));
    EXPECT_FALSE(GoOnline(L"BT1", channel));
    GoOffline(L"BT2");
    EXPECT_TRUE(GoOnline(L"BT1", channel));
    GoOffline(L"BT1");
    Frame().ReleaseAll();
}

// A DTM loaded from its data set is of the device type it was saved with:
// a loaded Bluetooth DTM claims its channel like a new one, but is no new
// wireless DTM any more.
TEST_F(DeviceDtmInFrame, ALoadedDtmKeepsItsDeviceType)
{
    Frame().CreateDtm(kDeviceDtmProgId, L"BT1", kBluetooth);
    Frame().SaveDtm(L"BT1");
    frame.reset();

    Frame().OpenProject();
    EXPECT_TRUE(Contains(Parameters(L"BT1"), L"tag=\"" + kBluetooth + L"\""));
    Frame().CreateDtm(kDeviceDtmProgId, L"BT2", kBluetooth);
    CComPtr<IFdtCommunication> channel;
    channel.Attach(new SilentChannel(false));
    Frame().Events().Clear();
    ASSERT_TRUE(GoOnline(L"BT1", channel));
    const std::wstring hint = Text(L"BT1", L"DTMCoreImplCallbackPrepareComm01");
    EXPECT_EQ(Dialogs(L"BT1"), (std::vector<std::wstring>{hint + L": " + Text(L"BT1", L"DTMCoreImplCallbackPrepareComm03")}));
    EXPECT_FALSE(GoOnline(L"BT2", channel));
    GoOffline(L"BT1");
    Frame().ReleaseAll();
}

// An answer that never comes holds neither the worker nor the DTM's going
// offline for ever: the wait for it is bounded, and the queued commands
// still all run before the DTM announces it may be released.
TEST_F(DeviceDtmInFrame, GoingOfflineDoesNotHangOnALostAnswer)
{
    testsupport::ScopedVirtualClock clock;
    options.waitBoundMs = 3600000;
    Frame().CreateDtm(kDeviceDtmProgId, L"SE1", kSerial);
    auto* silent = new SilentChannel(true);
    CComPtr<IFdtCommunication> channel;
    channel.Attach(silent);
    const ULONGLONG start = clock->Now();
    ASSERT_TRUE(GoOnline(L"SE1", channel));
    // The sensor identification is waiting for its connection.
    ASSERT_TRUE(Frame().RunUntil([&] { return silent->requests.load() > 0; }));
    CComQIPtr<I_DTM_ZEL_OnlineFunctions> functions(Frame().Dtm(L"SE1"));
    EXPECT_EQ(functions->GetSensorIdentification(), S_OK);
    GoOffline(L"SE1");
    // Both identifications ran, each ending at the bound of its wait.
    EXPECT_GE(silent->requests.load(), 2);
    EXPECT_GE(clock->Now() - start, 2 * 120000u);
    Frame().ReleaseAll();
}

// The private interface answers its control at once; what it asks for comes
// later as notifications. Leaving the communication tells the control to
// close.
TEST_F(DeviceDtmInFrame, ServesItsControl)
{
    Frame().CreateDtm(kDeviceDtmProgId, L"SE1", kSerial);
    frame::ControlStandIn& control = Frame().OpenControlStandIn(L"SE1");
    CComQIPtr<I_DTM_ZEL_OnlineFunctions> functions(Frame().Dtm(L"SE1"));
    ASSERT_TRUE(functions);

    BSTR layout = nullptr;
    EXPECT_EQ(functions->GetNavigationLayoutXml(&layout), S_OK);
    EXPECT_TRUE(Contains(Take(layout), L"<")) << "a layout document";
    EXPECT_EQ(functions->GetNavigationLayoutXml(nullptr), E_POINTER);

    // No page takes the value of an unknown control.
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(functions->SetValue(_bstr_t(L"no such control"), _bstr_t(L"1"), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
    // Offline, requests for the worker are dropped without a word.
    EXPECT_EQ(functions->ShowView(1000), S_OK);
    EXPECT_EQ(functions->ProcessAction(10), S_OK);

    // The same methods by dispatch id.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"ShowView");
    ASSERT_EQ(functions->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 3);

    CComPtr<IFdtCommunication> channel;
    channel.Attach(new SilentChannel(false));
    ASSERT_TRUE(GoOnline(L"SE1", channel));
    GoOffline(L"SE1");
    ASSERT_TRUE(Frame().RunUntil([&] {
        for (const auto& n : control.Notifications())
            if (n.kind == 90)
                return true;
        return false;
    }));
    Frame().CloseControlStandIn(L"SE1");
    Frame().ReleaseAll();
}

// Every text the device core shows itself (the going-online dialogs, the
// going-offline progress) is in the DTM's language list.
TEST_F(DeviceDtmInFrame, EveryTextOfTheCoreIsInItsLanguage)
{
    Frame().CreateDtm(kDeviceDtmProgId, L"SE1", kSerial);
    const wchar_t* const keys[] = {
        L"DTMCoreImplCallbackPrepareComm01", L"DTMCoreImplCallbackPrepareComm02", L"DTMCoreImplCallbackPrepareComm03",
        L"DTMCoreImplCallbackPrepareComm04", L"DTMCoreImplCallbackPrepareComm05", L"DTMCoreImplShutdownThread01",
        // The questions the core asks for its pages.
        L"MeasurementValueViewWriteRecord01", L"MeasurementValueViewWriteRecord02", L"NoSensorViewWriteRecord01",
        L"NoSensorViewWriteRecord02", L"NoSensorViewWriteRecord03",
    };
    for (const wchar_t* key : keys) {
        const std::wstring text = Text(L"SE1", key);
        EXPECT_FALSE(text.empty()) << platform::ToUtf8(key);
        EXPECT_FALSE(Contains(text, L"##")) << platform::ToUtf8(key) << ": " << platform::ToUtf8(text);
    }
    Frame().ReleaseAll();
}

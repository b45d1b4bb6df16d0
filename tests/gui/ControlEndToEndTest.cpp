// The DTMs' controls as the frame hosts them, end to end: the control the
// DTM names is created from the built module, hosted in place in a window
// of its extent and bound to the DTM (the device DTM of a sensor found on
// the simulator's line, or the communication DTM); the sensor's
// identification reaches the control's band, its buttons carry the DTM's
// texts; the control closes on the DTM's request and with its window; the
// DTM may go away before the control closes.
#include "HostedControl.h"

#include "frame/ControlHost.h"
#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_ZelCommDTM_Interface.h"
#include "sim/SensorFixture.h"
#include "sim/SimHarness.h"
#include "tests/support/CommDtmLine.h"
#include "tests/support/temproot.h"

#include "platform/base/text.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/fdtdtm.h"
#include "platform/serial/scriptedportenumerator.h"
#include "platform/ui/render.h"

#include <set>

namespace {

constexpr unsigned kPort = 24;
constexpr const wchar_t* kCommTag = L"COMM";

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

struct Collected {
    std::vector<std::wstring> lines;   // the identification band's three lines
    std::vector<std::wstring> buttons; // the action bar's buttons
    std::wstring message;              // the status bar's message pane
};

BOOL CALLBACK Collect(HWND window, LPARAM param)
{
    auto* out = reinterpret_cast<Collected*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (std::wstring(cls) == L"ZelAtlButton")
        out->buttons.push_back(TextOf(window));
    if (std::wstring(cls) == L"msctls_statusbar32") {
        wchar_t text[512] = {};
        SendMessageW(window, WM_USER + 13, 9, reinterpret_cast<LPARAM>(text)); // SB_GETTEXTW
        out->message = text;
    }
    for (int id : {108, 110, 109})
        if (HWND line = GetDlgItem(window, id); line && out->lines.size() < 3)
            out->lines.push_back(TextOf(line));
    return TRUE;
}

Collected Look(HWND window)
{
    Collected out;
    if (window)
        EnumChildWindows(window, &Collect, reinterpret_cast<LPARAM>(&out));
    return out;
}

class ControlEndToEnd : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(GUI_FOLDER)))
            ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
        options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
        ports->SetFriendlyNames({L"Serial Cable (COM" + std::to_wstring(kPort) + L")"});
        platform::SetPortEnumerator(ports);
        sim::SimulatorOptions simOptions;
        simOptions.sensors = {{"YVK-M", 2}};
        harness = std::make_unique<sim::SimHarness>(simOptions, kPort);
        frame = std::make_unique<frame::Frame>(options);
    }
    void TearDown() override
    {
        host.reset();
        if (frame)
            frame->ReleaseAll();
        frame.reset();
        harness.reset();
        platform::SetPortEnumerator(nullptr);
    }

    // The communication DTM (a stand-in control, short read time-out) and a
    // scan; the device DTM it found.
    std::wstring FindSensor()
    {
        const std::string failed = zeltest::StartCommDtm(*frame, kCommTag, L"80", 10000);
        if (!failed.empty()) {
            ADD_FAILURE() << failed;
            return {};
        }
        frame::ControlStandIn& standIn = *frame->StandIn(kCommTag);
        VARIANT_BOOL accepted = VARIANT_FALSE;
        std::size_t before = standIn.Notifications().size();
        const _bstr_t call(L"<FDT xmlns='x-schema:DTMFunctionCallSchema.xml' xmlns:func='x-schema:DTMFunctionsSchema.xml'>"
                           L"<FDTFunctionCall func:functionId='1'/></FDT>");
        EXPECT_EQ(CComQIPtr<IDtm>(frame->Dtm(kCommTag))->InvokeFunctionRequest(_bstr_t(L"scan-1"), call, &accepted), S_OK);
        // The scan is over when the scan button comes back.
        EXPECT_TRUE(frame->RunUntil(
            [&] {
                const auto notes = standIn.Notifications();
                for (std::size_t i = before; i < notes.size(); ++i)
                    if (notes[i].kind == 32 && notes[i].text == L"true")
                        return true;
                return false;
            },
            20000));
        const auto children = frame->Tree().Children(kCommTag);
        return children.empty() ? std::wstring() : children.front()->systemTag;
    }

    // The control of the DTM, hosted by the frame's host outside the
    // frame's own bookkeeping (the frame may release the DTM first).
    void OpenControl(const std::wstring& tag)
    {
        host = std::make_unique<frame::ControlHost>(frame->Dtm(tag), tag, tag);
        EXPECT_EQ(host->Interface().progId, L"ZelModbusDTM_GUI.ZELmodbusView");
        EXPECT_TRUE(host->Bound());
    }

    frame::FrameOptions options;
    std::shared_ptr<platform::ScriptedPortEnumerator> ports = std::make_shared<platform::ScriptedPortEnumerator>();
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<frame::Frame> frame;
    std::unique_ptr<frame::ControlHost> host;
};

TEST_F(ControlEndToEnd, DeviceControlShowsTheIdentifiedSensor)
{
    const std::wstring tag = FindSensor();
    ASSERT_FALSE(tag.empty());
    frame::ControlHost& opened = frame->OpenControl(tag);
    ASSERT_TRUE(opened.Bound());
    // A top-level window of the control's extent (dialog 104: 640 x 480
    // dialog units), the control filling it.
    RECT window{}, control{};
    GetWindowRect(opened.Window(), &window);
    GetWindowRect(opened.ControlWindow(), &control);
    EXPECT_EQ(GetParent(opened.Window()), nullptr);
    EXPECT_EQ(window.right - window.left, 960);
    EXPECT_EQ(window.bottom - window.top, 780);
    EXPECT_TRUE(window.left == control.left && window.top == control.top && window.right == control.right &&
                window.bottom == control.bottom);
    EXPECT_EQ(opened.Site()->Activations(), 1);
    EXPECT_EQ(Look(opened.ControlWindow()).buttons, (std::vector<std::wstring>{L"Apply", L"Read", L"Close"}));

    // A measuring point with a ";" of its own and a character that is no
    // text: the band's lines keep their places, the line shows it as the
    // page does.
    harness->Sim().WithStore(2, [](sim::RegisterStore& store) { store.SetText(1600, 8, "Tank 1; In\x01let"); });
    frame->ConnectDtm(tag);
    const sim::SensorProfile* sensor = nullptr;
    for (const auto& p : sim::SensorProfiles())
        if (std::string(p.name) == "YVK-M")
            sensor = &p;
    ASSERT_NE(sensor, nullptr);
    const std::wstring serial = platform::FromUtf8(sensor->serialNumber);
    EXPECT_TRUE(frame->RunUntil(
        [&] {
            for (const auto& line : Look(opened.ControlWindow()).lines)
                if (line.find(serial) != std::wstring::npos)
                    return true;
            return false;
        },
        20000))
        << "the sensor's serial number shows in the identification band; status line: "
        << platform::ToUtf8(Look(opened.ControlWindow()).message);
    for (const auto& line : Look(opened.ControlWindow()).lines)
        EXPECT_EQ(line.find(L"##"), std::wstring::npos) << platform::ToUtf8(line);
    const std::vector<std::wstring> lines = Look(opened.ControlWindow()).lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], L"Measuring point:  Tank 1; In\uFFFDlet");
    EXPECT_EQ(lines[2], L"Operator level:  U");
    // Drawn: each line has its ink in the picture (a line the band cleared
    // has none), and so has the sensor's picture.
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = platform::ui::RenderWindowPixels(opened.Window(), width, height);
    ASSERT_GT(width, 0);
    const auto inked = [&](HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        RECT top{};
        GetWindowRect(opened.Window(), &top);
        std::set<std::uint32_t> colours;
        for (LONG y = r.top - top.top; y < r.bottom - top.top; ++y)
            for (LONG x = r.left - top.left; x < r.right - top.left; ++x)
                colours.insert(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
        return colours.size();
    };
    HWND band = nullptr;
    EnumChildWindows(
        opened.ControlWindow(),
        [](HWND window, LPARAM param) -> BOOL {
            if (!GetDlgItem(window, 110))
                return TRUE;
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&band));
    ASSERT_TRUE(band);
    for (int id : {108, 110, 109})
        EXPECT_GT(inked(GetDlgItem(band, id)), 2u) << "line " << id << " shows nothing";
}

HWND Button(HWND control, const std::wstring& text)
{
    struct Search {
        std::wstring text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        control,
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t cls[64] = {};
            GetClassNameW(window, cls, 64);
            if (std::wstring(cls) == L"ZelAtlButton" && TextOf(window) == s->text)
                s->found = window;
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Click(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    platform::ui::MouseInput(WM_LBUTTONDOWN, centre);
    platform::ui::MouseInput(WM_LBUTTONUP, centre);
}

// The communication DTM names its own control; it closes when the user
// presses its close button (the DTM asks the frame), when its window is
// closed, and before the frame releases the DTM.
TEST_F(ControlEndToEnd, FrameClosesTheControlOnTheDtmsRequestAndWithItsWindow)
{
    frame->CreateDtm(L"ZelCommDTM_Device.DTMCore.1", kCommTag, L"Zel MB Serial Port");
    frame::ControlHost* host = &frame->OpenControl(kCommTag);
    EXPECT_EQ(host->Interface().progId, L"ZelCommDTM_GUI.RfView");
    EXPECT_TRUE(host->Bound());
    HWND close = Button(host->ControlWindow(), L"Close");
    ASSERT_NE(close, nullptr);
    Click(close);
    ASSERT_TRUE(frame->RunUntil([&] { return !host->IsOpen(); }, 10000)) << "the close button closes the control";
    EXPECT_FALSE(IsWindow(host->Window()));
    EXPECT_EQ(frame->Events().Entries(L"CloseActiveXControlRequest").size(), 1u);

    host = &frame->OpenControl(kCommTag);
    HWND window = host->Window();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(frame->RunUntil([&] { return !host->IsOpen(); }, 10000)) << "closing the window closes the control";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(host->Site(), nullptr);
    // An open control closes before its DTM is released.
    window = frame->OpenControl(kCommTag).Window();
    frame->ReleaseDtm(kCommTag);
    EXPECT_EQ(frame->Control(kCommTag), nullptr);
    EXPECT_FALSE(IsWindow(window));
}

// The frame lets the DTM go while its control is still open: the DTM's
// teardown drops its hold of the control.
TEST_F(ControlEndToEnd, ControlClosesCleanlyWhenTheDtmGoesAwayFirst)
{
    const std::wstring tag = FindSensor();
    ASSERT_FALSE(tag.empty());
    OpenControl(tag);
    frame->ConnectDtm(tag);
    frame->ReleaseDtm(tag);
    frame->Pump();
    CComQIPtr<IDtmActiveXControl> fdt(host->Control());
    VARIANT_BOOL released = VARIANT_FALSE;
    EXPECT_EQ(fdt->PrepareToRelease(&released), S_OK);
    EXPECT_EQ(released, VARIANT_TRUE);
    fdt.Release();
    host->Close();
    EXPECT_EQ(host->Site(), nullptr);
    frame->Pump();
}

// The control's holder lets it go first and the frame then releases the
// DTM, whose teardown drops the last hold of the control.
TEST_F(ControlEndToEnd, ControlReleasedByTheDtmsTeardownDoesNotCallIt)
{
    const std::wstring tag = FindSensor();
    ASSERT_FALSE(tag.empty());
    // Hosted by hand: the holder lets the control go without closing it.
    const frame::ControlHost::UserInterface ui = frame::ControlHost::Find(frame->Dtm(tag), tag);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(ui.progId.c_str(), &clsid), S_OK);
    CComPtr<IUnknown> control;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&control.p)), S_OK);
    HWND container = uitest::Make(nullptr, 0, 0, 900, 600);
    frame::ControlSite* site = guitest::MakeSite(container);
    ASSERT_EQ(guitest::Activate(control, site, 900, 600), S_OK);
    VARIANT_BOOL bound = VARIANT_FALSE;
    ASSERT_EQ(CComQIPtr<IDtmActiveXControl>(control)->Init(_bstr_t(tag.c_str()), _bstr_t(ui.functionCall.c_str()), frame->Dtm(tag), &bound),
              S_OK);
    frame->ConnectDtm(tag);
    CComQIPtr<IOleObject>(control)->SetClientSite(nullptr);
    control.Release(); // the DTM still holds it
    site->Release();
    frame->ReleaseDtm(tag);
    frame->Pump();
    DestroyWindow(container);
}

} // namespace

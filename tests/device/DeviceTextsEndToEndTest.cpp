// The device DTM's pages as each of the simulator's sensors shows them, end
// to end (frame, device DTM, communication DTM's channel, pty, simulator):
// every page its navigation offers at the highest operator level, with the
// operator-level file in place, shows no missing text ("##key") in its
// layout, its view data or the status line, and neither does the
// navigation. Many labels are chosen at run time from tables by sensor
// type, which the source scan of LanguageTextsTest.cpp cannot read.
#include "frame/BusLink.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PortChoice.h"
#include "frame/ServerRegistration.h"
#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "platform/base/text.h"
#include "sim/SensorFixture.h"
#include "sim/SimHarness.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPort = 31;
constexpr std::uint8_t kAddress = 1;

// The missing texts in a document, "##key" each.
std::set<std::string> MissingTexts(const std::wstring& document)
{
    static const std::regex missing(R"re(##\w+)re");
    const std::string text = platform::ToUtf8(document);
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), missing), end; it != end; ++it)
        found.insert(it->str());
    return found;
}

// The pages a navigation layout offers, in its order.
std::vector<long> OfferedPages(const std::wstring& navigation)
{
    static const std::wregex page(LR"re(assignedApplicationViewId="(\d+)")re");
    std::vector<long> pages;
    for (std::wsregex_iterator it(navigation.begin(), navigation.end(), page), end; it != end; ++it)
        pages.push_back(std::stol((*it)[1].str()));
    return pages;
}

class DeviceTextsEndToEnd : public zeltest::TempRootTest, public ::testing::WithParamInterface<std::string> {};

} // namespace

TEST_P(DeviceTextsEndToEnd, NoPageShowsAMissingText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    for (const auto& outcome : frame::ServerRegistration::RegisterAll(platform::FromUtf8(bin ? bin : ".")))
        ASSERT_EQ(outcome.result, S_OK) << platform::ToUtf8(outcome.file);
    // The operator-level file offers the free Modbus command page.
    const auto talvoren = root.Path() / "drive_c" / "Talvoren";
    std::filesystem::create_directories(talvoren);
    std::ofstream(talvoren / "talvoren.xml") << "<?xml version='1.0'?><OperatorLevels/>";

    sim::SimulatorOptions sensors;
    sensors.sensors = {{GetParam(), kAddress}};
    sim::SimHarness sim(sensors, kPort);
    sim.Sim().SetRegisters(kAddress, 4288, {0x0300, 0x0000}); // operator level "H"
    frame::FrameOptions options;
    options.projectFolder = platform::FromUtf8((root.Path() / "project").string());
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), 200);
    const std::wstring sensor = link.AddSensor(kAddress);
    frame.ConnectDtm(sensor);
    {
        frame::PageSession pages(frame, sensor);
        const frame::PageSession::Page first = pages.Show(1010);
        ASSERT_FALSE(first.noSensor) << platform::ToUtf8(first.status);

        CComQIPtr<I_DTM_ZEL_OnlineFunctions> device{frame.Dtm(sensor)};
        ASSERT_TRUE(device);
        _bstr_t navigation;
        ASSERT_EQ(device->GetNavigationLayoutXml(navigation.GetAddress()), S_OK);
        const std::wstring layout = navigation.length() ? static_cast<const wchar_t*>(navigation) : L"";
        for (const std::string& missing : MissingTexts(layout))
            ADD_FAILURE() << "navigation: " << missing;
        const std::vector<long> offered = OfferedPages(layout);
        ASSERT_GT(offered.size(), 10u) << platform::ToUtf8(layout);

        for (long id : offered) {
            const frame::PageSession::Page page = pages.Show(id);
            SCOPED_TRACE("page " + std::to_string(id));
            EXPECT_FALSE(page.layout.empty());
            for (const std::wstring* document : {&page.layout, &page.viewData, &page.status})
                for (const std::string& missing : MissingTexts(*document))
                    ADD_FAILURE() << missing;
        }
    }
    frame.ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DeviceTextsEndToEnd, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const sim::SensorProfile& profile : sim::SensorProfiles())
                                 names.push_back(profile.name);
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// How the frame waits for a DTM's work on the bus, with the real DTMs
// against the simulator in this process: a page is shown with the one read
// its ShowView makes, and a bus scan is over once its end notification came
// (what it says last, before that, is already there). The DTM's own control
// waits for its pages as long as the link needs.
#include "frame/BusLink.h"
#include "frame/ControlPages.h"
#include "frame/Frame.h"
#include "frame/FrameError.h"
#include "frame/Navigation.h"
#include "frame/PageSession.h"
#include "frame/PageTable.h"
#include "frame/PortChoice.h"
#include "sim/Fault.h"
#include "sim/SimHarness.h"

#include "platform/base/text.h"
#include "tests/support/pagesessiononsim.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr unsigned kPort = 17;

class PageWaits : public zeltest::PageSessionOnSim<kPort> {
protected:
    frame::FrameOptions Options(const char* project) const
    {
        frame::FrameOptions options;
        options.projectFolder = platform::FromUtf8((root.Path() / project).string());
        return options;
    }

    // A frame with the communication DTM on the test's port at that read
    // time-out and a sensor DTM at address 1, online.
    struct Online {
        Online(const frame::FrameOptions& options, unsigned readTimeoutMs)
            : frame(options), link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), readTimeoutMs),
              sensor(link.AddSensor(1))
        {
            frame.ConnectDtm(sensor);
        }
        frame::Frame frame;
        frame::BusLink link;
        std::wstring sensor;
    };
};

TEST_F(PageWaits, AShownPageIsReadOnceAsARefreshReadsIt)
{
    sim::SimHarness sim({}, kPort);
    Online online(Options("show"), 200);
    {
        frame::PageSession pages(online.frame, online.sensor);
        // The first page also waits for the sensor's identification, which
        // going online queued before it.
        pages.Show(1000);
        const auto before = sim.Sim().RequestsSeen();
        frame::PageSession::Page shown = pages.Show(1010);
        const auto shownAfter = sim.Sim().RequestsSeen();
        EXPECT_FALSE(shown.noSensor);
        EXPECT_NE(shown.viewData.find(L"87.3"), std::wstring::npos) << platform::ToUtf8(shown.viewData);
        frame::PageSession::Page refreshed = pages.Action(20);
        const auto refreshedAfter = sim.Sim().RequestsSeen();
        EXPECT_GT(shownAfter - before, 0u);
        EXPECT_EQ(shownAfter - before, refreshedAfter - shownAfter) << "the show read the page as often as one refresh";
        EXPECT_EQ(refreshed.viewData, shown.viewData);
    }
    online.frame.ReleaseAll();
}

// A sensor that answers well within the read time-out, but slowly: its
// identification and page take longer than any fixed bound would allow,
// and the wait follows from the link's settings instead.
TEST_F(PageWaits, ASlowSensorWithinItsTimeOutIsShown)
{
    sim::SimulatorOptions slow;
    slow.faults.push_back(*sim::ParseFault("delay:250"));
    sim::SimHarness sim(slow, kPort);
    // Four times the delay: a loaded machine's answer stays within it.
    Online online(Options("slow"), 1000);
    {
        frame::PageSession pages(online.frame, online.sensor);
        pages.UseLink(online.link.Bounds());
        frame::PageSession::Page shown = pages.Show(1010);
        EXPECT_FALSE(shown.noSensor);
        EXPECT_EQ(shown.viewId, 1010);
    }
    online.frame.ReleaseAll();
}

// The control's pages wait for as long as the link's settings make a page
// take, not for the frame's general bound, which a slow sensor's page
// outlasts here.
TEST_F(PageWaits, TheControlWaitsForASlowSensorsPagesAsTheLinkNeeds)
{
    sim::SimulatorOptions slow;
    slow.faults.push_back(*sim::ParseFault("delay:250"));
    sim::SimHarness sim(slow, kPort);
    frame::FrameOptions options = Options("control");
    options.waitBoundMs = 500;
    Online online(options, 1000);
    {
        // As the frame's commands do: the control opens on a known sensor.
        frame::PageSession identified(online.frame, online.sensor);
        identified.UseLink(online.link.Bounds());
        ASSERT_TRUE(identified.WaitForSensor(L"identifying the sensor"));
    }
    {
        frame::ControlPages pages(online.frame, online.sensor, online.link.Bounds());
        pages.Settle();
        const auto before = sim.Sim().RequestsSeen();
        const auto started = std::chrono::steady_clock::now();
        pages.Select(1010);
        EXPECT_GT(sim.Sim().RequestsSeen(), before);
        EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(options.waitBoundMs)) << "the page was not slow";
    }
    online.frame.CloseControl(online.sensor);
    online.frame.ReleaseAll();
}

// The serial settings page's apply is waited for as long as the link's work
// there takes by the read time-out asked, or else by the one the settings
// hold, not by the frame's general bound: applying the port of a wireless
// link asks the adapter its mode, and the adapter answers slower than that
// bound, within the time-out.
TEST_F(PageWaits, TheSettingsPageWaitsAsTheReadTimeOutsLetTheLinkWork)
{
    sim::SimulatorOptions slow;
    slow.adapter = sim::AdapterKind::Zigbee;
    slow.faults.push_back(*sim::ParseFault("delay:700,command=48"));
    sim::SimHarness sim(slow, kPort);
    // A time-out asked, then none: the one the settings hold, 1200 ms on a
    // wireless link.
    for (const unsigned asked : {4000u, 0u}) {
        SCOPED_TRACE(asked);
        frame::FrameOptions options = Options(asked ? "asked" : "held");
        options.waitBoundMs = 500;
        frame::Frame frame(options);
        const auto before = sim.Sim().AdapterRequestsSeen(0x48);
        const auto started = std::chrono::steady_clock::now();
        try {
            frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), asked, L"wireless");
            EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(options.waitBoundMs)) << "the page was not slow";
            EXPECT_EQ(link.Bounds().ReadTimeoutMs(), asked ? asked : 1200u);
        } catch (const frame::FrameError& e) {
            ADD_FAILURE() << platform::ToUtf8(e.Text());
        }
        EXPECT_GT(sim.Sim().AdapterRequestsSeen(0x48), before);
        frame.ReleaseAll();
    }
}

// A page the navigation does not offer fails at once, with the reason, once
// the DTM knows its sensor: one that needs a higher operator level (which
// the DTM names), one this sensor has at no level, and an id no page has.
TEST_F(PageWaits, APageTheNavigationDoesNotOfferFailsAtOnce)
{
    sim::SimHarness sim({}, kPort);
    Online online(Options("offer"), 200);
    {
        frame::PageSession pages(online.frame, online.sensor);
        pages.UseLink(online.link.Bounds());
        const struct {
            long page;
            std::wstring why;
        } cases[] = {
            {6400, L"page 6400 of " + online.sensor + L" needs operator level S (--login S logs in first)"},
            {2600, L"page 2600 of " + online.sensor + L" needs operator level H (--login H logs in first; level H is offered only while the file "
                                                      L"C:\\Talvoren\\talvoren.xml exists)"},
            {1900, frame::Navigation::NotOffered(online.sensor, 1900)},
            {4242, frame::Navigation::NotOffered(online.sensor, 4242)},
        };
        for (const auto& [page, why] : cases) {
            SCOPED_TRACE(page);
            const auto requests = sim.Sim().RequestsSeen();
            try {
                pages.Show(page);
                ADD_FAILURE() << "shown";
            } catch (const frame::FrameError& e) {
                EXPECT_EQ(e.Text(), why);
            }
            // Nothing of the page was read: the refusal was not waited out.
            if (page == 4242) {
                EXPECT_EQ(sim.Sim().RequestsSeen(), requests);
            }
        }
        // The session goes on with a page that is offered.
        EXPECT_EQ(pages.Show(1010).viewId, 1010);
    }
    online.frame.ReleaseAll();
}

// An edit the page took is in what the page shows once SetValue returns
// (the view data the page sends again comes on the DTM's own queue). Of
// several edits, one whose value the change of a later one undid is named
// before anything is applied: on the login page a level fills in its
// password anew.
TEST_F(PageWaits, AnEditIsShownOnceTakenAndOneALaterEditUndidIsNamed)
{
    sim::SimHarness sim({}, kPort);
    Online online(Options("edits"), 200);
    {
        frame::PageSession pages(online.frame, online.sensor);
        pages.UseLink(online.link.Bounds());
        pages.Show(6100);
        const auto field = [&](const wchar_t* tag) { return frame::PageTable::Field(pages.Current().layout, pages.Current().viewData, tag); };
        for (const wchar_t* level : {L"S", L"A", L"D"}) {
            pages.SetValue(L"syOpLev", level);
            EXPECT_EQ(field(L"syOpLev").raw, level);
        }
        pages.SetValue(L"syOpPas", L"0");
        EXPECT_TRUE(field(L"syOpPas").modified);
        pages.SetValue(L"syOpLev", L"U");
        try {
            pages.SetValues({{L"syOpPas", L"0"}, {L"syOpLev", L"S"}}, L"page 6100");
            ADD_FAILURE() << "taken";
        } catch (const frame::FrameError& e) {
            EXPECT_EQ(e.Text(), L"\"syOpPas\" of page 6100 did not keep the value given: the change of \"syOpLev\" after it undid it; nothing "
                                L"was applied");
        }
        // In the page's order both hold.
        sim.Sim().ClearWriteLog();
        pages.SetValues({{L"syOpLev", L"S"}, {L"syOpPas", L"0"}}, L"page 6100");
        EXPECT_EQ(field(L"syOpLev").raw, L"S");
        EXPECT_TRUE(field(L"syOpPas").modified);
        EXPECT_TRUE(sim.Sim().WriteLog().empty());
    }
    online.frame.ReleaseAll();
}

// Through the control, too, a page the navigation does not offer fails at
// once, as the page session says it, not after waiting for the navigation
// to change.
TEST_F(PageWaits, ThroughTheControlAPageTheNavigationDoesNotOfferFailsAtOnce)
{
    sim::SimHarness sim({}, kPort);
    Online online(Options("control-offer"), 200);
    {
        frame::PageSession identified(online.frame, online.sensor);
        identified.UseLink(online.link.Bounds());
        ASSERT_TRUE(identified.WaitForSensor(L"identifying the sensor"));
    }
    {
        frame::ControlPages pages(online.frame, online.sensor, online.link.Bounds());
        pages.Settle();
        const auto started = std::chrono::steady_clock::now();
        try {
            pages.Select(4242);
            ADD_FAILURE() << "shown";
        } catch (const frame::FrameError& e) {
            EXPECT_EQ(e.Text(), frame::Navigation::NotOffered(online.sensor, 4242));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(frame::LinkBounds::kMarginMs / 2));
    }
    online.frame.CloseControl(online.sensor);
    online.frame.ReleaseAll();
}

TEST_F(PageWaits, AScanThatFindsNothingHasSaidSoWhenItReturns)
{
    sim::SimulatorOptions silent;
    silent.faults.push_back(sim::Fault{}); // nobody answers
    sim::SimHarness sim(silent, kPort);
    frame::FrameOptions options = Options("scan");
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), 20);
    const std::size_t from = frame.Events().Entries().size();
    // A scan that found nothing fails the command with the DTM's message.
    EXPECT_THROW(link.Scan(), frame::FrameError);
    EXPECT_TRUE(link.Sensors().empty());
    auto entries = frame.Events().Entries();
    std::size_t finished = 0, message = 0;
    for (std::size_t i = from; i < entries.size(); ++i) {
        if (entries[i].method == L"OnProgress" && entries[i].second == L"Scan finished")
            finished = i;
        if (entries[i].method == L"UserDialog")
            message = i;
    }
    EXPECT_GT(finished, 0u);
    EXPECT_GT(message, finished) << "the nothing-found message comes after \"Scan finished\", before the scan's end";
    frame.ReleaseAll();
}

} // namespace

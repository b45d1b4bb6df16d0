// The navigation tree: which pages the sensor's identity offers, with which
// labels, and how the view manager builds the document from the pages it
// has.
#include "FakeDeviceCore.h"
#include "NavigationFilter.h"
#include "TestPages.h"
#include "ViewManager.h"

#include "tests/support/temproot.h"

#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace devicefakes;

namespace {

// "1000 /1030 /4100(4120 1)": a group, its child, a child labelled with
// another key number and a suffix.
std::wstring Describe(const std::vector<NavigationFilter::Entry>& entries)
{
    // Entries come out in the order the filter gives them, a slash marking one with a parent. The
    // brackets appear only when the label is not simply the entry's own number: id 4100 with key
    // number 4120 and suffix " 1" gives "/4100(4120 1)", the blank coming from the suffix itself.
    const std::wstring prefix = NavigationFilter::kLabelKeyPrefix;
    std::wstring text;
    for (const auto& entry : entries) {
        if (!text.empty())
            text += L" ";
        if (entry.parentViewId != 0)
            text += L"/";
        const std::wstring id = std::to_wstring(entry.viewId);
        text += id;
        // The key must be at least as long as the prefix, since substr throws std::out_of_range
        // when its start lies past the end. The prefix is cut off by length alone, without
        // comparing its text.
        const std::wstring key = entry.labelKey.str().substr(prefix.size());
        if (key != id || *entry.suffix)
            text += L"(" + key + entry.suffix + L")";
    }
    return text;
}

SensorIdentity Identity(const wchar_t* type, const wchar_t* generation, ULONG number, const wchar_t* level, ULONG points,
                        ULONG interfaceWord)
{
    // Fields not set here keep the defaults of SensorIdentity, so a case that depends on another
    // field has to set it on the result.
    SensorIdentity identity;
    identity.typeCode = type;
    identity.generation = generation;
    identity.identificationNumber = number;
    identity.operatorLevel = level;
    identity.calibrationPointMask = points;
    identity.interfaceWord = interfaceWord;
    return identity;
}

} // namespace

TEST(NavigationFilter, OffersThePagesOfTheSensor)
{
    const std::wstring info = L"5000 /5100 /5200 /5300 ";
    // Each row is one identity and the whole tree expected for it. The point mask is read by
    // generation: 0x23 on a classic YVK has bits 0, 1 and 5 set and gives 4100, 4200 and 4300,
    // while 0x46 on a new VQY has bits 1, 2 and 6 set and gives the same three pages. In the
    // interface word of the classic sensors, bits 0 and 1 bring 2200 and 2300, and the top two
    // bits bring 2400 and 2500.
    const struct {
        const char* what;
        SensorIdentity identity;
        LONG deviceType;
        // Whether the marker file exists, passed in as a plain value so that no file is needed
        // here. The first row sets it without a sensor and still expects 9000 alone.
        bool marker;
        std::wstring tree;
    } cases[] = {
        {"no sensor identified", SensorIdentity(), 0, true, L"9000"},
        {"YVK classic, number 41, level D: no sensing pages, settings by level, clock from 41",
         Identity(L"YVK", L"M", 41, L"D", 0x23, 0x3), 0, false,
         L"1000 /1030 /1010 /1020 4000 /4100 /4200 /4300 /4400 3000 /3010 /3020 /3700 /3800 "
         L"2000 /2100 /2200(2200 1) /2300(2200 2) " +
             info + L"6000 /6100 /6200 /6300 /6400 /6500"},
        {"VQY classic: point labels of 4120, no clock, digital outputs, marker file",
         Identity(L"VQY", L"M", 20, L"U", 0x3, 0xC0000000), 0, true,
         L"1000 /1030 /1010 /1020 4000 /4100(4120 1) /4200(4120 2) /4400 /4500 /4600 3000 /3010 /3700 /3800 "
         L"2000 /2100 /2400(2400 1) /2500(2400 2) " +
             info + L"6000 /6100 /6500 /6600"},
        {"VQY new generation at level H", Identity(L"VQY", L"H", 5, L"H", 0x46, 0), 0, false,
         L"1000 /1030 /1010 /1020 /1800 /1850 /1900 4000 /4100 /4200(4220) /4300 /4400 /4500 /4600 3000 /3010 /3700 /3800 "
         L"2000 /2200 /2600 " +
             info + L"6000 /6100 /6200 /6300 /6400 /6500"},
        {"Bluetooth YVK classic at level H: no history, settings need generation H",
         Identity(L"YVK", L"M", 45, L"H", 0x1, 0x1), 2, false,
         L"1000 /1030 /1010 /1020 /1800 /1850 4000 /4100 /4400 3000 /3010 /3700 /3800 2000 /2100 /2200(2200 1) /2600 " + info +
             L"6000 /6100 /6200 /6300 /6400 /6500"},
        {"QJT classic, number 14, level S", Identity(L"QJT", L"M", 14, L"S", 0, 0), 0, false,
         L"1000 /1030 /1010 /1020 4000 /4400 /4500 /4600 3000 /3010 /3700 /3800 2000 /2100 " + info +
             L"6000 /6100 /6200 /6300 /6400 /6500"},
        {"QJT classic, number 13, level A", Identity(L"QJT", L"M", 13, L"A", 0, 0), 0, false,
         L"1000 /1030 /1010 /1020 4000 /4400 /4500 /4600 3000 /3010 /3700 /3800 2000 /2100 " + info + L"6000 /6100 /6500"},
        {"YVK new generation, level U", Identity(L"YVK", L"H", 3, L"U", 0x4, 0), 0, false,
         L"1000 /1030 /1010 /1020 4000 /4200 /4400 /4500 /4600 3000 /3010 /3700 /3800 2000 /2200 " + info +
             L"6000 /6100 /6300 /6500"},
    };
    // The trees are compared as one string, so a changed order, label or suffix fails the row just
    // as a missing page does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Describe(NavigationFilter::Entries(c.identity, c.deviceType, c.marker)), c.tree);
    }
}

// The temporary root lets a test create the marker file on a drive of its own. The tests change
// core.identity and then read the tree again through the same view manager.
class ViewManagerNavigation : public zeltest::TempRootTest {
protected:
    ViewManagerNavigation() : viewManager(&core) {}

    // The tree of the document: "label=id" per entry, children in brackets.
    std::wstring Tree()
    {
        IXMLDOMDocument2Ptr document;
        document.CreateInstance(__uuidof(DOMDocument30));
        // The layout is fetched anew on every call, so two calls in one test show what changed
        // between them. Badly formed XML makes loadXML return VARIANT_FALSE, which is reported
        // here and not as an empty tree.
        EXPECT_EQ(document->loadXML(viewManager.GetNavigationLayout()), VARIANT_TRUE);
        std::wstring text;
        // Two levels are read: the entries directly under NavigationArea, then the entries
        // directly under each of those. Anything nested deeper would not show up in the text.
        IXMLDOMNodeListPtr groups = document->selectNodes(L"/UILayoutDescription/NavigationArea/Entry");
        for (LONG g = 0; g < groups->Getlength(); ++g) {
            IXMLDOMElementPtr group = groups->Getitem(g);
            text += Entry(group);
            IXMLDOMNodeListPtr children = group->selectNodes(L"Entry");
            // A group without children gets no brackets, which is why the tree without a sensor is
            // just the 9000 entry.
            if (children->Getlength() == 0)
                continue;
            text += L"[";
            for (LONG c = 0; c < children->Getlength(); ++c)
                text += (c ? L"," : L"") + Entry(IXMLDOMElementPtr(children->Getitem(c)));
            text += L"]";
        }
        return text;
    }

    // Must stay declared before viewManager: members are built in this order and destroyed in
    // reverse, so the core outlives the manager that holds its address.
    FakeDeviceCore core;
    ViewManager viewManager;

private:
    static std::wstring Entry(const IXMLDOMElementPtr& entry)
    {
        return _bstr_t(entry->getAttribute(L"label")).str() + L"=" + _bstr_t(entry->getAttribute(L"assignedApplicationViewId")).str();
    }
};

TEST_F(ViewManagerNavigation, OffersOnlyThePagesItHasWithTheirLabels)
{
    // Without a sensor only the no-sensor page is offered.
    EXPECT_EQ(Tree(), L"##ViewManagerGetNavigationLayout9000=9000");

    // Mask 0x3 gives two points, labelled "4120 1" and "4120 2". With interface word 0, group 2000
    // keeps only 2100.
    core.identity = Identity(L"VQY", L"M", 20, L"U", 0x3, 0);
    viewManager.RegisterPage(1030, ViewManager::Generation::Any, &MakeRecordingPage<1030>);
    viewManager.RegisterPage(4100, ViewManager::Generation::Classic, &MakeRecordingPage<4100>);
    viewManager.RegisterPage(4200, ViewManager::Generation::New, &MakeRecordingPage<4200>);
    const std::wstring key = L"##ViewManagerGetNavigationLayout";
    // The expected tree follows the identity: 1010 and 4500 are in it although this test registers
    // no page for them.
    EXPECT_EQ(Tree(), key + L"1000=1000[" + key + L"1030=1030," + key + L"1010=1010," + key + L"1020=1020]" + key + L"4000=4000[" + key + L"4120 1=4100," + key + L"4120 2=4200," + key + L"4400=4400," + key + L"4500=4500," + key + L"4600=4600]" + key +
                          L"3000=3000[" + key + L"3010=3010," + key + L"3700=3700," + key + L"3800=3800]" +
                          key + L"2000=2000[" + key + L"2100=2100]" + key + L"5000=5000[" + key + L"5100=5100," + key + L"5200=5200," + key + L"5300=5300]" + key +
                          L"6000=6000[" + key + L"6100=6100," + key + L"6500=6500]");
}

TEST_F(ViewManagerNavigation, MarkerFileIsLookedForOnEveryFetch)
{
    // Identity and page stay the same for both fetches, so the file is the only thing that differs
    // between them.
    core.identity = Identity(L"YVK", L"M", 42, L"U", 0, 0);
    viewManager.RegisterPage(6600, ViewManager::Generation::Any, &MakeRecordingPage<6600>);
    // Searching for "=6600" matches the id of the entry whatever its label. This first fetch has
    // to come before the file is written, to show that a negative answer is not kept.
    EXPECT_EQ(Tree().find(L"=6600"), std::wstring::npos);
    std::filesystem::create_directories(root.Path() / "drive_c" / "Talvoren");
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml", "<talvoren/>");
    EXPECT_NE(Tree().find(L"##ViewManagerGetNavigationLayout6600=6600"), std::wstring::npos);
}

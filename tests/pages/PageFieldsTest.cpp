// Every page the navigation offers, for every simulated sensor type and
// operator level: a field is enabled only where the layout shows it, and an
// edit of a field the layout does not show is refused and writes nothing
// (but for the few values set by their tags only).
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/AbstractView.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace pages;

namespace {

std::set<std::wstring> LayoutTags(const std::wstring& layout)
{
    std::set<std::wstring> tags;
    IXMLDOMNodeListPtr nodes = Load(layout)->selectNodes(L"//*[@controlId and @tag]");
    for (LONG i = 0; i < nodes->Getlength(); ++i)
        tags.insert(Attribute(IXMLDOMElementPtr(nodes->Getitem(i)), L"tag"));
    return tags;
}

// Whether the page takes an edit of the field; a page without edits fails
// every one.
bool Takes(AbstractView& page, const std::wstring& tag)
{
    try {
        return page.OnValueChange(tag.c_str(), L"1");
    } catch (const std::logic_error&) {
        return false;
    }
}

// Values a page lets the editing levels set by their tags though its layout
// has no control for them: the fourth SIP and CIP values, which the sensor
// keeps beside the cleaning settings.
const std::set<std::wstring> kSetByTagOnly{L"defSIPfree", L"defCIPfree"};

} // namespace

TEST(PageFields, OnlyFieldsTheLayoutShowsAreEnabledOrTakeAnEdit)
{
    // The simulator's sensors, and the types it has no fixture of on the
    // register map of a sensor of their kind.
    const struct {
        const char* fixture;
        const wchar_t* type; // null: the fixture's own
    } sensors[] = {
        {"YVK-M", nullptr}, {"QJT-M", nullptr}, {"ZUB-M", nullptr}, {"ZUB-M", L"WFQ"}, {"JKV-M", nullptr},
        {"JKV-M", L"XUJ"},  {"YVK-M", L"VQY"},  {"VQY-H", nullptr}, {"YVK-H", nullptr},
    };
    const ULONG levels[] = {0x3, 0xC, 0x30, 0xC0, 0x300}; // U, A, S, D, H
    zeltest::TempRoot root;
    // Pages offered only with the marker file are offered too.
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml", "<talvoren/>");
    int pagesSeen = 0;
    for (const auto& sensor : sensors) {
        for (ULONG level : levels) {
            PagesCore core(sensor.fixture);
            core.access.store.SetLong(4288, level);
            ModbusHandler(&core).VerifySensor(false);
            if (sensor.type)
                core.identity.typeCode = sensor.type;
            ViewManager viewManager(&core);
            const SensorIdentity identity = viewManager.GetSensorIdentityCopy();
            for (const auto& entry : viewManager.OfferedEntries()) {
                SCOPED_TRACE(identity.typeCode.utf8() + "-" + identity.generation.utf8() + " level " + identity.operatorLevel.utf8() +
                             " page " + std::to_string(entry.viewId));
                std::shared_ptr<AbstractView> page = viewManager.CreatePage(entry.viewId);
                ASSERT_TRUE(page);
                ++pagesSeen;
                page->ReadRecord();
                const std::set<std::wstring> shown = LayoutTags(page->GetAppLayout().str());
                core.Take();
                page->UpdateViewData();
                const std::wstring viewData = PagesCore::Last(core.Take(), 14);
                if (viewData.empty())
                    continue; // a group page: nothing to edit
                for (const auto& [tag, data] : Entries(viewData)) {
                    if (shown.count(tag) || kSetByTagOnly.count(tag))
                        continue;
                    EXPECT_NE(data.enabled, L"1") << "enabled but not shown: " << _bstr_t(tag.c_str()).utf8();
                    core.access.calls.clear();
                    if (Takes(*page, tag)) {
                        ADD_FAILURE() << "an edit of a field not shown was taken: " << _bstr_t(tag.c_str()).utf8();
                        page->WriteRecord();
                    }
                    EXPECT_TRUE(core.Writes().empty()) << _bstr_t(tag.c_str()).utf8();
                }
            }
        }
    }
    EXPECT_GT(pagesSeen, 9 * 5 * 10);
}

// The no-sensor page sends its address entry for every device type; only
// the serial line's layout shows the choice.
TEST(PageFields, TheNoSensorPageTakesAnAddressOnlyWhereItShowsTheChoice)
{
    for (LONG deviceType : {0, 1, 2}) {
        SCOPED_TRACE(deviceType);
        PagesCore core;
        core.deviceType = deviceType;
        ViewManager viewManager(&core);
        std::shared_ptr<AbstractView> page = viewManager.CreatePage(9000);
        ASSERT_TRUE(page);
        page->ReadRecord();
        const bool shown = LayoutTags(page->GetAppLayout().str()).count(L"divAddr") != 0;
        EXPECT_EQ(shown, deviceType == 0);
        core.Take();
        page->UpdateViewData();
        EXPECT_EQ(Entries(PagesCore::Last(core.Take(), 14)).at(L"divAddr").enabled, shown ? L"1" : L"0");
        EXPECT_EQ(page->OnValueChange(L"divAddr", L"5"), shown);
    }
}

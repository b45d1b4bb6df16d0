// What the frame reads to open and work a DTM's own control: the function
// that opens its user interface, and the place of a page's entry in the
// DTM's navigation layout (which the control's tree follows).
#include "frame/ControlPages.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"

#include "platform/base/text.h"
#include "platform/com/comptr.h"

#include <gtest/gtest.h>

namespace {

std::wstring Functions(const std::wstring& entries)
{
    return L"<FDT xmlns='x-schema:DTMFunctionsSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><Functions>" + entries +
           L"</Functions></FDT>";
}

TEST(ControlDocuments, TheUserInterfaceIsTheFirstStandardFunctionElseAFunctionWithOne)
{
    struct Case {
        std::wstring entries;
        int function;
    };
    const Case cases[] = {
        // the communication DTM: a plain function first, then its standard one
        {L"<Function functionId='1' hasGUI='0'/><StandardFunction functionId='2'/>", 2},
        {L"<Function functionId='1' hasGUI='0'/><Function functionId='5' hasGUI='1'/>", 5},
        {L"<Function functionId='5' hasGUI='1'/><StandardFunction functionId='2'/>", 2},
        {L"<StandardFunction functionId=''/><StandardFunction functionId='3'/>", 3},
        {L"<Function functionId='1' hasGUI='0'/>", -1},
        {L"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::FrameDocuments::UserInterfaceFunction(Functions(c.entries)), c.function) << platform::ToUtf8(c.entries);
    EXPECT_THROW(frame::FrameDocuments::UserInterfaceFunction(L"<FDT>"), frame::FrameError);
}

TEST(ControlDocuments, APagesEntryIsFoundByItsPlaceInTheNavigation)
{
    const std::wstring layout = L"<UILayoutDescription><NavigationArea>"
                                L"<Entry label='Measurement' assignedApplicationViewId='1000'>"
                                L"<Entry label='Values' assignedApplicationViewId='1010'/>"
                                L"<Entry label='Trace' assignedApplicationViewId='1020'/></Entry>"
                                L"<Entry label='Status' assignedApplicationViewId='5000'>"
                                L"<Entry label='Errors' assignedApplicationViewId='5020'/>"
                                L"<Entry label='Values again' assignedApplicationViewId='1010'/></Entry>"
                                L"</NavigationArea></UILayoutDescription>";
    const struct {
        long page;
        std::vector<int> path;
        std::wstring label;
    } cases[] = {
        {1000, {0}, L"Measurement"},
        {1020, {0, 1}, L"Trace"},
        {5020, {1, 0}, L"Errors"},
        // The first entry of the page in document order, as the tree's.
        {1010, {0, 0}, L"Values"},
        {4242, {}, L""},
    };
    for (const auto& c : cases) {
        const auto entry = frame::ControlPages::FindEntry(layout, c.page);
        EXPECT_EQ(entry.path, c.path) << c.page;
        EXPECT_EQ(entry.label, c.label) << c.page;
    }
    EXPECT_TRUE(frame::ControlPages::FindEntry(L"<UILayoutDescription/>", 1010).path.empty());
    EXPECT_THROW(frame::ControlPages::FindEntry(L"<UILayout", 1010), frame::FrameError);
}

} // namespace

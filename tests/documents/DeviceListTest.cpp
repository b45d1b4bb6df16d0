/*
 * Checks how a device list is loaded from XML, exposed as device objects and written back. Loading
 * fills m_devices, whose m_node elements belong to the document that GetXML writes, so an edit
 * through a device shows up in the text. The tests compare the system tags in list order, the
 * written text, and the error codes of a list that holds no document. They need the schemas loaded
 * by the fixture, since loading validates against them.
 */
#include "DtmDeviceList.h"
#include "XMLUtilities.h"

#include "DocumentsSupport.h"

#include <gtest/gtest.h>

using namespace documentstest;

namespace {

class DeviceListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadSchemasAndTexts(); }
};

std::vector<std::wstring> Tags(CDtmDeviceList& list)
{
    std::vector<std::wstring> tags;
    // Takes the first attribute whatever its name, so the test texts must put systemTag first in a
    // Device element.
    for (CDtmDevice* device : list.m_devices)
        tags.push_back(device->m_node->selectSingleNode(L"@*")->Gettext().str());
    return tags;
}

} // namespace

// The same three devices whether the elements are in the device-list
// namespace (default or any prefix) or in none. What a device carries
// besides its system tag (here an address of a bus of its own) is the
// channel's, changed in place.
TEST_F(DeviceListTest, DevicesInDocumentOrderWithAndWithoutNamespace)
{
    const std::wstring devices = L"<Device fdt:systemTag='a' a:slave='1'/><Device fdt:systemTag='b'/><Device fdt:systemTag='c'/>";
    // The same content in three spellings: default namespace, prefix d, and no namespace for the
    // list elements. The system tag stays in the fdt namespace in the three of them.
    const std::wstring texts[] = {
        L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:a='urn:documentstest:address'><DeviceList>" + devices +
            L"</DeviceList></FDT>",
        L"<d:FDT xmlns:d='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:a='urn:documentstest:address'><d:DeviceList>"
        L"<d:Device fdt:systemTag='a' a:slave='1'/><d:Device fdt:systemTag='b'/><d:Device fdt:systemTag='c'/></d:DeviceList></d:FDT>",
        L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:a='urn:documentstest:address'><DeviceList>" + devices + L"</DeviceList></FDT>",
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(text);
        CDtmDeviceList list;
        list.LoadFromXML(text.c_str());
        EXPECT_EQ(Tags(list), std::vector<std::wstring>({L"a", L"b", L"c"}));
        // The expected side is parsed and written too, so that differences in mere spelling, such
        // as the quote characters, don't count.
        EXPECT_EQ(list.GetXML().str(), Parse(text.c_str())->Getxml().str());

        // The channel works on the elements in place.
        for (CDtmDevice* device : list.m_devices)
            CXMLUtilities::SetAttributeValue(device->m_node, L"", L"a:slave", L"42");
        IXMLDOMDocument2Ptr changed = Parse(list.GetXML());
        // Just the first device came with a slave address, so a count of 3 shows that setting the
        // value also creates the attribute where it was absent.
        EXPECT_EQ(CountOf(changed, L"//@a:slave"), 3);
        EXPECT_EQ(ValueAt(changed, L"//@a:slave"), L"42");
    }
}

TEST_F(DeviceListTest, EmptyListsReloadsAndFailures)
{
    CDtmDeviceList list;
    // A list that has loaded nothing has no document to write and refuses with 528. This differs
    // from a loaded list without devices, which can be written and validates.
    EXPECT_EQ(CodeOf([&] { list.GetXML(); }), 528);
    EXPECT_EQ(CodeOf([&] { list.AddDtmDevice(nullptr); }), 551);

    const wchar_t empty[] = L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList/></FDT>";
    list.LoadFromXML(empty);
    EXPECT_TRUE(list.m_devices.empty());
    EXPECT_TRUE(Validates(list.GetXML()));

    list.LoadFromXML(L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DeviceList>"
                     L"<Device fdt:systemTag='x'/><Device fdt:systemTag='y'/></DeviceList></FDT>");
    EXPECT_EQ(Tags(list), std::vector<std::wstring>({L"x", L"y"}));
    // A second load into the same object replaces the devices; x and y must not remain in front of
    // z.
    list.LoadFromXML(L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DeviceList>"
                     L"<Device fdt:systemTag='z'/></DeviceList></FDT>");
    EXPECT_EQ(Tags(list), std::vector<std::wstring>({L"z"}));

    // A device without its system tag is refused by the schema.
    EXPECT_EQ(CodeOf([&] { list.LoadFromXML(L"<FDT xmlns='x-schema:DTMDeviceListSchema.xml'><DeviceList><Device/></DeviceList></FDT>"); }),
              526);
    // The failed load has also dropped device z from the load before, and the list refuses to
    // write just as it did before its first load.
    EXPECT_TRUE(list.m_devices.empty());
    EXPECT_EQ(CodeOf([&] { list.GetXML(); }), 528);
}

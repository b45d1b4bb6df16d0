/*
 * Checks the flags, the data-set state and the device type that a persistence adapter holds, in
 * one test on one adapter. The steps build on each other: ResetDirty is called between them so
 * that each check of the dirty flag starts from a known value.
 */
#include "DtmTestSupport.h"

#include "DeviceType.h"
#include "InternalPersistenceAdapter.h"

namespace {

const wchar_t* const kDeviceType =
    L"<FDT xmlns='x-schema:DTMInformationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDeviceTypes>"
    L"<fdt:DtmDeviceType><fdt:VersionInformation name='Sensor' vendor='V' version='1' date='2020-01-01'/></fdt:DtmDeviceType>"
    L"</DtmDeviceTypes></FDT>";

} // namespace

TEST(InternalPersistenceAdapter, FlagsStatusAndDeviceType)
{
    dtmtest::FakeStatus status;
    CDeviceType deviceType;
    CInternalPersistenceAdapter adapter;
    adapter.Connect(&status, &deviceType);

    EXPECT_TRUE(adapter.IsDirty());
    EXPECT_TRUE(adapter.IsDeviceTypeEmpty());
    adapter.ResetDirty();
    EXPECT_FALSE(adapter.IsDirty());
    adapter.SetDirty();
    EXPECT_TRUE(adapter.IsDirty());
    adapter.ResetDirty();

    adapter.SetDataSetState(DATASET_STATE_ALL_DATA_LOADED);
    EXPECT_EQ(adapter.GetDataSetState(), DATASET_STATE_ALL_DATA_LOADED);
    adapter.SetIsModifiedInDevice(true);
    EXPECT_TRUE(adapter.IsModifiedInDevice());

    CDeviceType stored(kDeviceType, &status);
    adapter.SetDeviceType(stored);
    EXPECT_FALSE(adapter.IsDeviceTypeEmpty());
    EXPECT_NE(adapter.GetDeviceTypeXml().str().find(L"VersionInformation"), std::wstring::npos);
    // Taking over a device type also takes over its dirty state, whichever it is, so the adapter
    // is compared with the source and not with a fixed value.
    EXPECT_EQ(adapter.IsDirty(), stored.IsDirty());
    adapter.ResetDirty();
    // deviceType is the object given to Connect; after a reset neither it nor the adapter may
    // still report a change.
    EXPECT_FALSE(deviceType.IsDirty());
    EXPECT_FALSE(adapter.IsDirty());
}

// The frame's registration and class list, with the test server.
#include "frame/ClassList.h"
#include "frame/ServerRegistration.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

namespace {

class Frame : public zeltest::TempRootTest {};

TEST_F(Frame, RegistersTheServersOfAFolderAndListsTheirClasses)
{
    std::vector<frame::ClassList::Entry> entries;
    LONG error = -1;
    ASSERT_TRUE(frame::ClassList::Read(entries, error));
    EXPECT_TRUE(entries.empty());

    std::wstring folder = platform::FromUtf8(zeltest::ProgramFolder().string());
    auto outcomes = frame::ServerRegistration::RegisterAll(folder);
    ASSERT_EQ(outcomes.size(), 1u); // the test server; other libraries have no DllRegisterServer
    EXPECT_EQ(outcomes[0].result, S_OK);
    EXPECT_EQ(outcomes[0].file, folder + L"/zeltestserver.so");

    ASSERT_TRUE(frame::ClassList::Read(entries, error));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].progId, L"ZelTest.Thing.1");
    EXPECT_EQ(entries[0].clsid, L"{8C1A3C52-6D1F-4E0B-9B7A-2F4D5E6A7B02}");
    EXPECT_EQ(entries[0].server, outcomes[0].file);

    // A damaged registry is an error, not an empty list.
    zeltest::WriteFile(root.Path() / "registry" / "registry.txt", "garbage\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(frame::ClassList::Read(entries, error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, ERROR_REGISTRY_CORRUPT);
}

} // namespace

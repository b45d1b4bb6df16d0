// The file that keeps a port's answers still owed between the processes
// that open it: what is saved is loaded as it was, whatever the peer's head
// (none too); a file of an earlier version, of another device, or cut off
// is read for what it surely holds; and a save that cannot keep it says so,
// leaving what was kept before whole.
#include "OwedFile.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Owed = OwedStore::Owed;

// An entry as a line, to compare and to show.
std::string Text(const Owed& owed)
{
    std::string text = owed.framed ? "f [" : "r [";
    for (BYTE b : owed.head)
        text += std::to_string(b) + ' ';
    return text + "] " + std::to_string(owed.count) + ' ' + std::to_string(owed.length) + ' ' + std::to_string(owed.until);
}

std::vector<std::string> Texts(const std::vector<Owed>& owed)
{
    std::vector<std::string> texts;
    for (const Owed& o : owed)
        texts.push_back(Text(o));
    return texts;
}

const std::vector<Owed> kOwed = {
    {false, {0x01}, 2, 9, 123456},
    {false, {}, 3, 8, 123},
    {true, {0x81, 0x7E}, 1, 0, 99999999999ull},
    {true, {}, 1, 0, 5},
};

class OwedFileTest : public zeltest::TempRootTest {
protected:
    // The file's first line, "device PATH", as the port's file has it.
    std::string DeviceLine()
    {
        EXPECT_TRUE(file.Save({kOwed.front()}));
        const std::string text = zeltest::ReadFile(file.Path());
        return text.substr(0, text.find('\n') + 1);
    }

    OwedFile file{L"\\\\.\\COM5"};
};

TEST_F(OwedFileTest, WhatIsSavedIsLoadedAsItWas)
{
    ASSERT_FALSE(file.Path().empty());
    EXPECT_TRUE(file.Save(kOwed));
    EXPECT_EQ(Texts(OwedFile(L"COM5").Load()), Texts(kOwed));
    // Nothing owed: no file.
    EXPECT_TRUE(file.Save({}));
    EXPECT_FALSE(std::filesystem::exists(file.Path()));
    EXPECT_TRUE(file.Save({}));
    EXPECT_TRUE(file.Load().empty());
}

TEST_F(OwedFileTest, AFileIsReadForWhatItSurelyHolds)
{
    const std::string device = DeviceLine();
    const struct {
        const char* what;
        std::string text;
        std::vector<Owed> loaded;
    } rows[] = {
        {"an earlier version's peer without head bytes", device + "r 3 8 123\nr 01 2 9 456\n", {{false, {}, 3, 8, 123}, {false, {0x01}, 2, 9, 456}}},
        {"cut off after a line", device + "r 01 2 9 456\nr 02 1", {{false, {0x01}, 2, 9, 456}}},
        {"cut off in its last number", device + "r 01 2 9 456\nr 02 1 9 12", {{false, {0x01}, 2, 9, 456}}},
        {"cut off in the device line", device.substr(0, device.size() - 1), {}},
        {"of another device", "device /dev/ttyS9\nr 01 2 9 456\n", {}},
        {"lines that are none of its", device + "r 0x 1 9 5\nr 01 -1 9 5\nx 01 1 9 5\nr 01 1 9 5 6\nr 01 1 9 5x\n\nf 8101 1 0 7\n", {{true, {0x81, 0x01}, 1, 0, 7}}},
        {"no answer owed", device + "r 01 0 9 456\n", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        zeltest::WriteFile(file.Path(), row.text);
        EXPECT_EQ(Texts(file.Load()), Texts(row.loaded));
    }
}

// The folder blocked by a file, and a disk that fills up while the file is
// written: the save says it did not keep it, and what was kept before is
// read as it was.
TEST_F(OwedFileTest, ASaveThatCannotKeepItSaysSo)
{
    EXPECT_TRUE(file.Save({kOwed[2]}));
    {
        const zeltest::FileSizeLimit full(std::filesystem::file_size(file.Path()) + 4);
        EXPECT_FALSE(file.Save(kOwed));
    }
    EXPECT_EQ(Texts(file.Load()), Texts({kOwed[2]}));

    std::filesystem::remove_all(root.Path() / "ports");
    zeltest::WriteFile(root.Path() / "ports", "");
    EXPECT_FALSE(file.Save(kOwed));
    EXPECT_TRUE(file.Load().empty());
    // Nothing owed: no file can hold anything there.
    EXPECT_TRUE(file.Save({}));
}

} // namespace

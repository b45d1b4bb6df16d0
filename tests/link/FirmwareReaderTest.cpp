/*
 * Checks how firmware files become the images that are sent to devices. The first tests build
 * binary and hex files in memory with Record and Text16 and hand them to the parsing methods of
 * FileHandler, comparing image bytes, padding and the information texts behind the end record.
 * Broken input must be refused without touching the caller's image. The last tests write real
 * files below a temporary root and go through opening, reading and closing, where an open must
 * succeed before a read can.
 */
#include "FileHandler.h"
#include "HexFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using Bytes = std::vector<BYTE>;

using hexfile::Record;
using hexfile::Text16;

// Consecutive values from first on, so an image shows which record each of its parts came from.
// Data(0x40, 16) holds 0x40 to 0x4F.
Bytes Data(BYTE first, std::size_t count)
{
    Bytes d(count);
    for (std::size_t i = 0; i < count; ++i)
        d[i] = static_cast<BYTE>(first + i);
    return d;
}

Bytes FileOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A record of type 1 without data ends the image. Information records have type 1 too, but carry
// 16 characters and follow behind it.
const std::string kEnd = Record(0, 1, {});

Bytes Image(const CBinaryData& image) { return Bytes(image.GetData(), image.GetData() + image.GetLength()); }

// The image expected from parts: data bytes or a run of 0xFF.
Bytes Expect(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Ff(std::size_t n) { return Bytes(n, 0xFF); }

TEST(FirmwareReader, BinaryImagesArePaddedOnlyForBlockSize64)
{
    Bytes file = Data(0, 100);
    // With block size 64 the 100 bytes are filled to 128; with 128 they stay 100, as the XModem
    // sender pads its last block itself.
    for (auto [block, length] : {std::pair<DWORD, DWORD>{64, 128}, {128, 100}}) {
        FileHandler h;
        CBinaryData image;
        ASSERT_TRUE(h.ParseBinary(file, block, image));
        ASSERT_EQ(image.GetLength(), length);
        EXPECT_EQ(Bytes(image.GetData(), image.GetData() + 100), file);
        for (DWORD i = 100; i < length; ++i)
            EXPECT_EQ(image[i], 0xFF);
    }
    FileHandler h;
    CBinaryData image;
    EXPECT_FALSE(h.ParseBinary({}, 64, image));
}

TEST(FirmwareReader, HexImagesFillGapsAndShortRecords)
{
    // Fill is the distance between two record addresses less the 16 bytes of a record: 0x20 - 16
    // gives 16 bytes of 0xFF. A first record at 0xFFF0 is measured from 0 and gets 0xFFF0 - 16.
    // Across the segment change 0xFFF0 is followed directly by address 0, so nothing is filled in.
    struct Case {
        const char* what;
        std::string file;
        Bytes image;
    } cases[] = {
        {"gap of one record", Record(0x0000, 0, Data(0, 16)) + Record(0x0020, 0, Data(0x40, 16)) + kEnd,
         Expect({Data(0, 16), Ff(16), Data(0x40, 16)})},
        {"short record", Record(0x0000, 0, Data(1, 8)) + kEnd, Expect({Data(1, 8), Ff(8)})},
        {"segment change after 0xFFF0",
         Record(0xFFF0, 0, Data(0, 16)) + Record(0, 4, {0x00, 0x01}) + Record(0x0000, 0, Data(0x10, 16)) + kEnd,
         Expect({Ff(0xFFF0 - 16), Data(0, 16), Data(0x10, 16)})},
        {"address and start records change nothing",
         Record(0, 2, {0x10, 0x00}) + Record(0x0000, 0, Data(0, 16)) + Record(0, 5, {0, 0, 0, 0}) + Record(0x0010, 0, Data(0x10, 16)) + kEnd,
         Expect({Data(0, 32)})},
    };
    for (const auto& c : cases) {
        FileHandler h;
        CBinaryData image;
        ASSERT_TRUE(h.ParseHex(FileOf(c.file), image)) << c.what;
        EXPECT_EQ(Image(image), c.image) << c.what;
    }
}

TEST(FirmwareReader, HexInformationTextsBehindTheEndRecord)
{
    // The text becomes "A34B?": the quote shows as its decimal code 34, 0x7F vanishes, 0x05 turns
    // into a question mark and the trailing blanks are cut.
    Bytes withQuote = Text16("A\"B");
    withQuote[3] = 0x7F; // shows as nothing
    withQuote[4] = 0x05; // shows as "?"
    std::string file = Record(0, 0, Data(0, 16)) + kEnd + Record(0x0100, 1, Text16("  first")) + Record(0x0110, 1, Text16("  YVKUM  ")) +
                       Record(0x0120, 1, withQuote) + Record(0x0130, 1, Text16("fourth")) + Record(0x01A0, 1, Text16("80")) +
                       Record(0x01B0, 1, Text16("1F")) + Record(0x0140, 1, Text16("ignored")) + Record(0x0130, 0, Text16("data"));
    FileHandler h;
    CBinaryData image;
    ASSERT_TRUE(h.ParseHex(FileOf(file), image));
    EXPECT_EQ(image.GetLength(), 16u);
    // The address picks the text: 0x0100 to 0x0130 give texts 1 to 4, 0x01A0 and 0x01B0 give 5 and
    // 6. The record at 0x0140 is passed over, and the data record at 0x0130 does not replace
    // "fourth".
    const wchar_t* expected[] = {L"first", L"YVKUM", L"A34B?", L"fourth", L"80", L"1F"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h.GetText(i + 1).str(), expected[i]) << i + 1;
}

TEST(FirmwareReader, HostileHexFilesAreRefusedAndChangeNothing)
{
    std::string good = Record(0x0000, 0, Data(0, 16));
    std::string badChecksum = good;
    // Length and data add up to 0x88, so the checksum is 78. Flipping the low bit of either digit
    // leaves a hexadecimal digit, so only the sum is wrong.
    badChecksum[good.size() - 3] ^= 1;
    std::string notHex = good;
    // Position 12 is the second digit of the second data byte: nine characters of colon, length,
    // address and type come before the data.
    notHex[12] = 'G';
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"wrong checksum", badChecksum + kEnd},
        {"not hexadecimal", notHex + kEnd},
        {"descending address", Record(0x0100, 0, Data(0, 16)) + Record(0x0080, 0, Data(0, 16)) + kEnd},
        {"record past its segment", Record(0xFFF8, 0, Data(0, 16)) + kEnd},
        {"image beyond the limit", [] {
             std::string f;
             for (int i = 0; i < 20; ++i)
                 f += Record(0xFFF0, 0, Data(0, 16)) + Record(0xFFE0, 0, Data(0, 16));
             return f + kEnd;
         }()},
        {"truncated record", good + kEnd.substr(0, 6)},
        {"record length beyond the file", ":10000000" + std::string(10, '0')},
        {"no end record", good},
        {"bad information record", good + kEnd + ":10011001ZZ"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        FileHandler h;
        CBinaryData image;
        // A marker byte: a refused file must leave the image as the caller had it, even when the
        // error comes only after a complete image, as in the bad information record.
        image.AppendByte(0xAA);
        EXPECT_FALSE(h.ParseHex(FileOf(c.file), image)) << c.what;
        EXPECT_EQ(Image(image), Bytes{0xAA}) << c.what;
        EXPECT_EQ(h.GetText(2).str(), L"") << c.what;
    }
}

// A Bluetooth sensor file: two sections, each behind an address record.
std::string SectionFile()
{
    return Record(0, 4, {0x00, 0x00}) + Record(0x0000, 0, Data(0x00, 16)) + Record(0x0010, 0, Data(0x10, 8)) +
           Record(0, 4, {0x00, 0x01}) + Record(0x0000, 0, Data(0x20, 16)) + Record(0x0010, 0, Data(0x30, 16)) + kEnd +
           Record(0x0100, 1, Text16(" one ")) + Record(0x0110, 1, Text16("BTSEN")) + Record(0x0120, 1, Text16("three")) +
           Record(0x0130, 1, Text16("four")) + Record(0x0140, 1, Text16("five"));
}

TEST(FirmwareReader, HexSectionsStartBehindTheirAddressRecord)
{
    // Section 1 does not end at the next address record but runs to the end record. Its 8-byte
    // record adds nothing, so 16 + 16 + 16 = 48 bytes are filled to 72. A section that does not
    // exist is no error: the call succeeds with an empty image and no texts.
    struct Case {
        int section;
        Bytes image;
        const wchar_t* text2;
    } cases[] = {
        {1, Expect({Data(0x00, 16), Data(0x20, 16), Data(0x30, 16), Ff(72 - 48)}), L"BTSEN"},
        {2, Expect({Data(0x20, 16), Data(0x30, 16), Ff(72 - 32)}), L"BTSEN"},
        {3, {}, L""},
    };
    for (const auto& c : cases) {
        FileHandler h;
        CBinaryData image;
        ASSERT_TRUE(h.ParseHexSection(FileOf(SectionFile()), c.section, image)) << c.section;
        EXPECT_EQ(Image(image), c.image) << c.section;
        EXPECT_EQ(h.GetText(2).str(), c.text2) << c.section;
    }
    FileHandler h;
    CBinaryData image;
    ASSERT_TRUE(h.ParseHexSection(FileOf(SectionFile()), 1, image));
    EXPECT_EQ(h.GetText(1).str(), L"one");
    EXPECT_EQ(h.GetText(4).str(), L"four");
}

TEST(FirmwareReader, HexSectionPadsTo72AndRefusesBrokenRecords)
{
    std::string file = Record(0, 4, {0, 0});
    // Six records make 96 bytes, which the next multiple of 72 takes to 144.
    for (int i = 0; i < 6; ++i)
        file += Record(static_cast<WORD>(16 * i), 0, Data(0, 16));
    FileHandler h;
    CBinaryData image;
    ASSERT_TRUE(h.ParseHexSection(FileOf(file + kEnd), 1, image));
    EXPECT_EQ(image.GetLength(), 144u);

    std::string broken = file + kEnd;
    // Falls into the address field of the first data record, behind the short address record at
    // the start.
    broken[20] = 'x';
    CBinaryData untouched;
    EXPECT_FALSE(h.ParseHexSection(FileOf(broken), 1, untouched));
    EXPECT_EQ(untouched.GetLength(), 0u);
}

TEST(FirmwareReader, CharacterTable)
{
    // Blank and tilde are the ends of the range shown as it is. The quote inside it gives its
    // decimal code, 127 gives nothing, and the codes tested outside the range give a question
    // mark.
    EXPECT_EQ(FileHandler::CharacterToText(' ').str(), L" ");
    EXPECT_EQ(FileHandler::CharacterToText('~').str(), L"~");
    EXPECT_EQ(FileHandler::CharacterToText(34).str(), L"34");
    EXPECT_EQ(FileHandler::CharacterToText(127).str(), L"");
    EXPECT_EQ(FileHandler::CharacterToText(31).str(), L"?");
    EXPECT_EQ(FileHandler::CharacterToText(0xE4).str(), L"?");
}

} // namespace

#include "tests/support/temproot.h"

namespace {

class FirmwareFile : public zeltest::TempRootTest {
protected:
    // Writes below drive_c of the temporary root, where the reader finds the file under
    // "C:\\Talvoren\\Firmware\\".
    std::filesystem::path Put(const std::string& name, const std::string& content)
    {
        std::filesystem::path folder = root.Path() / "drive_c" / "Talvoren" / "Firmware";
        std::filesystem::create_directories(folder);
        zeltest::WriteFile(folder / name, content);
        return folder / name;
    }
};

TEST_F(FirmwareFile, ReadersTakeTheWholeFile)
{
    Put("YVKUM042.hex", Record(0x0000, 0, Data(0, 16)) + kEnd + Record(0x0110, 1, Text16("YVKUM")));
    FileHandler hex;
    ASSERT_TRUE(hex.OpenForReading(L"C:\\Talvoren\\Firmware\\YVKUM042.hex"));
    CBinaryData image;
    EXPECT_TRUE(hex.ReadHexFile(image));
    EXPECT_TRUE(hex.CloseFile());
    EXPECT_EQ(Image(image), Data(0, 16));
    EXPECT_EQ(hex.GetText(2).str(), L"YVKUM");

    Put("TNVMS002.bin", std::string(100, '\x5A'));
    FileHandler bin;
    ASSERT_TRUE(bin.OpenForReading(L"C:\\Talvoren\\Firmware\\TNVMS002.bin"));
    CBinaryData padded;
    EXPECT_TRUE(bin.ReadBinaryFile(64, padded));
    bin.CloseFile();
    EXPECT_EQ(padded.GetLength(), 128u);

    FileHandler missing;
    // After a failed open both reading and closing report failure, as does closing a handler that
    // was never opened.
    EXPECT_FALSE(missing.OpenForReading(L"C:\\Talvoren\\Firmware\\none.bin"));
    EXPECT_FALSE(missing.ReadBinaryFile(128, image));
    EXPECT_FALSE(missing.CloseFile());
    FileHandler unopened;
    EXPECT_FALSE(unopened.CloseFile());
}

TEST_F(FirmwareFile, EmptyAndOversizeFilesAreRefused)
{
    Put("empty.bin", "");
    // One byte above the limit, the smallest size that must be refused.
    Put("huge.hex", std::string(FileHandler::MaxFirmwareFileSize + 1, ':'));
    for (const wchar_t* path : {L"C:\\Talvoren\\Firmware\\empty.bin", L"C:\\Talvoren\\Firmware\\huge.hex"}) {
        FileHandler h;
        // Opening succeeds even for these files; the size is judged on reading. Both readers must
        // refuse and leave the image empty.
        ASSERT_TRUE(h.OpenForReading(path));
        CBinaryData image;
        EXPECT_FALSE(h.ReadBinaryFile(128, image));
        EXPECT_FALSE(h.ReadHexFile(image));
        EXPECT_EQ(image.GetLength(), 0u);
        h.CloseFile();
    }
}

} // namespace

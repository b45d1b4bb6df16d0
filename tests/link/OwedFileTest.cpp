// The file that keeps a port's answers still owed between the processes
// that open it: what is saved (every answer with its request's time and
// bytes, and what is known of its peer) is loaded as it was, whatever the
// peer's head (none too); a file of an earlier version is read as it was
// meant, one of another device is none of the port's, and one cut off or
// garbled is read for what it surely holds and said not whole; and a save
// that cannot keep it says so, leaving what was kept before whole.
#include "LateAnswers.h"
#include "OwedFile.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Peer = OwedStore::Peer;
using Answer = OwedStore::Answer;

// A peer as a line, to compare and to show.
std::string Text(const Peer& peer)
{
    std::string text = peer.framed ? "f [" : "r [";
    for (BYTE b : peer.head)
        text += std::to_string(b) + ' ';
    text += "] known " + std::to_string(peer.heard) + std::to_string(peer.late) + ' ' + std::to_string(peer.slowest) + ' ' +
            std::to_string(peer.paid) + ' ' + std::to_string(peer.base) + ' ' + std::to_string(peer.refused) + ' ' + std::to_string(peer.arrived);
    for (const Answer& a : peer.owed) {
        text += " | " + std::to_string(a.sent) + ' ' + std::to_string(a.length) + ' ' + std::to_string(a.window) + ' ' + std::to_string(a.until) +
                (a.givenUp ? " up [" : " [");
        for (BYTE b : a.request)
            text += std::to_string(b) + ' ';
        text += ']';
    }
    return text;
}

std::vector<std::string> Texts(const std::vector<Peer>& peers)
{
    std::vector<std::string> texts;
    for (const Peer& p : peers)
        texts.push_back(Text(p));
    return texts;
}

Peer Owing(bool framed, std::vector<BYTE> head, std::vector<Answer> owed)
{
    Peer peer;
    peer.framed = framed;
    peer.head = std::move(head);
    peer.owed = std::move(owed);
    return peer;
}

// What an earlier version's line of `count` answers owed until `until` is.
Peer Earlier(std::vector<BYTE> head, DWORD count, DWORD length, ULONGLONG until)
{
    const ULONGLONG sent = until - LateAnswers::kMostOwed;
    return Owing(false, std::move(head), std::vector<Answer>(count, Answer{sent, length, sent, until, true, {}}));
}

std::vector<Peer> Kept()
{
    Peer slow = Owing(false, {0x01}, {Answer{100000, 21, 100300, 102300, true, {0x01, 0x03, 0x04, 0x07, 0x00, 0x08, 0xF4, 0xFD}},
                                      Answer{100450, 21, 100750, 102750, false, {0x01, 0x03, 0x04, 0x07, 0x00, 0x08, 0xF4, 0xFD}}});
    slow.heard = slow.late = true;
    slow.slowest = 1500;
    slow.paid = 99000;
    slow.base = 99100;
    slow.refused = 99200;
    slow.arrived = 5;
    Peer known = Owing(true, {0x81, 0x7E}, {});
    known.heard = known.late = true;
    known.slowest = 6000;
    return {slow, Owing(false, {}, {Answer{5, 8, 6, 7, false, {}}}), known, Owing(true, {}, {Answer{99999999999ull, 0, 1, 2, true, {0x7E}}})};
}

class OwedFileTest : public zeltest::TempRootTest {
protected:
    // The file's first line, "device PATH", as the port's file has it.
    std::string DeviceLine()
    {
        EXPECT_TRUE(file.Save({Kept().front()}));
        const std::string text = zeltest::ReadFile(file.Path());
        return text.substr(0, text.find('\n') + 1);
    }

    OwedFile file{L"\\\\.\\COM5"};
};

TEST_F(OwedFileTest, WhatIsSavedIsLoadedAsItWas)
{
    ASSERT_FALSE(file.Path().empty());
    EXPECT_TRUE(file.Save(Kept()));
    const OwedStore::Kept loaded = OwedFile(L"COM5").Load();
    EXPECT_TRUE(loaded.whole);
    EXPECT_EQ(Texts(loaded.peers), Texts(Kept()));
    // Earlier versions read the count and the bound of the last answer.
    const std::string text = zeltest::ReadFile(file.Path());
    EXPECT_NE(text.find("\nr 01 2 21 130450\n"), std::string::npos) << text;
    // Nothing owed: no file.
    EXPECT_TRUE(file.Save({}));
    EXPECT_FALSE(std::filesystem::exists(file.Path()));
    EXPECT_TRUE(file.Save({}));
    EXPECT_TRUE(file.Load().peers.empty());
    EXPECT_TRUE(file.Load().whole);
}

TEST_F(OwedFileTest, AFileIsReadForWhatItSurelyHolds)
{
    const std::string device = DeviceLine();
    const std::string a = "a r 01 100000 21 100300 102300 1 0103\n";
    const Peer one = Owing(false, {0x01}, {Answer{100000, 21, 100300, 102300, true, {0x01, 0x03}}});
    Peer known = Owing(false, {0x02}, {});
    known.heard = known.late = true;
    known.slowest = 1500;
    const struct {
        const char* what;
        std::string text;
        std::vector<Peer> loaded;
        bool whole;
    } rows[] = {
        {"an earlier version's, a peer without head bytes among them", device + "r 3 8 123456\nr 01 2 9 456789\n",
         {Earlier({}, 3, 8, 123456), Earlier({0x01}, 2, 9, 456789)}, true},
        {"this version's, its summary left to earlier versions", device + "r 01 1 21 130000\n" + a, {one}, true},
        {"cut off after a line", device + a + "a r 01 100450 21 100750 10", {one}, false},
        {"cut off in its last number", device + a + "p r 02 1 1 1500 0 0 0 0\np r 01 1 1 15", {one, known}, false},
        {"cut off in the device line", device.substr(0, device.size() - 1), {}, false},
        {"garbled in the device line", "devize x\n" + a, {}, false},
        {"of another device", "device /dev/ttyS9\n" + a, {}, true},
        {"of a device made anew at the same path", device + "instance 1\n" + a, {}, true},
        {"lines that are none of its",
         device + a + "r 0x 1 9 5\nr 01 -1 9 5\nx 01 1 9 5\nr 01 1 9 5x\na r 01 1 2 3 4 2 -\np r 01 1 1 1x 0 0 0 0\n\n", {one}, false},
        {"no answer owed", device + "r 01 0 9 456\n", {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        zeltest::WriteFile(file.Path(), row.text);
        const OwedStore::Kept loaded = file.Load();
        EXPECT_EQ(Texts(loaded.peers), Texts(row.loaded));
        EXPECT_EQ(loaded.whole, row.whole);
    }
    // A file that cannot be read at all.
    std::filesystem::remove(file.Path());
    std::filesystem::create_directory(file.Path());
    EXPECT_FALSE(file.Load().whole);
}

// The folder blocked by a file, and a disk that fills up while the file is
// written: the save says it did not keep it, and what was kept before is
// read as it was.
TEST_F(OwedFileTest, ASaveThatCannotKeepItSaysSo)
{
    EXPECT_TRUE(file.Save({Kept()[2]}));
    {
        const zeltest::FileSizeLimit full(std::filesystem::file_size(file.Path()) + 4);
        EXPECT_FALSE(file.Save(Kept()));
    }
    EXPECT_EQ(Texts(file.Load().peers), Texts({Kept()[2]}));

    std::filesystem::remove_all(root.Path() / "ports");
    zeltest::WriteFile(root.Path() / "ports", "");
    EXPECT_FALSE(file.Save(Kept()));
    EXPECT_TRUE(file.Load().peers.empty());
    // Nothing owed: no file can hold anything there.
    EXPECT_TRUE(file.Save({}));
}

} // namespace

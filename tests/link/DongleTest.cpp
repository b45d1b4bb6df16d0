// The radio dongle's command set and both XModem-CRC senders, against the
// simulator's dongle and its XModem receiver.
#include "DongleFunction.h"
#include "FakeCore.h"
#include "FileHandler.h"
#include "ProtocolFunction.h"
#include "QuorAdapterBTFunction.h"
#include "StopDuring.h"

#include "tests/support/virtualclock.h"
#include "sim/SimHarness.h"
#include "tests/support/temproot.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// The harness and UsePort must get the same number: the core's settings then name "COM7", the port
// the simulated dongle is behind.
constexpr unsigned kPort = 7;
// Given to both the simulator and the core. The dongle enters its update mode only for its own
// code, so a test provokes a refusal by changing the core's copy alone.
const std::vector<BYTE> kUpdateCode{0xA5, 0x5A, 0x0F, 0xF0, 0xC3};

// Fixture that puts the link and dongle classes between a fake core and a simulated Zigbee dongle.
// A new set is built for each test, so records and open counts start empty.
class Dongle : public testing::Test {
protected:
    Dongle()
    {
        sim::SimulatorOptions options{{{"YVK-M", 1}}, sim::AdapterKind::Zigbee};
        options.dongleUpdateCode = kUpdateCode;
        harness = std::make_unique<sim::SimHarness>(options, kPort);
        // FakeCore starts as connection type 10, so both the type and the settings built from it
        // are replaced. This must come before UsePort, which writes the port and time-outs into
        // the new record; the other way round they would be lost.
        core.connectionType = 20;
        core.settings = ComSettingsRecord(20);
        core.UsePort(kPort);
        core.dongleCode = kUpdateCode;
        link = std::make_unique<ProtocolFunction>(core);
        dongle = std::make_unique<DongleFunction>(core, *link);
    }
    sim::Simulator& Sim() { return harness->Sim(); }
    // Empties the list under the lock the recorders hold, so each check sees just what was
    // reported since the previous one and the cases of a loop do not mix.
    std::vector<std::wstring> Taken(std::vector<std::wstring>& list)
    {
        std::lock_guard<std::mutex> guard(core.lock);
        return std::exchange(list, {});
    }

    // Members are destroyed in reverse order: the dongle before the link it was given, then the
    // harness, and last the core that link and dongle were built on. Keep this order when adding
    // members.
    FakeCore core;
    std::unique_ptr<sim::SimHarness> harness;
    std::unique_ptr<ProtocolFunction> link;
    std::unique_ptr<DongleFunction> dongle;
};

// Byte i is i * 7 modulo 256, so the values repeat only after 256 bytes. The first block of 128
// starts with 0 and the second with 128, so a block swapped with its neighbour or stored twice
// shows up in a comparison.
CBinaryData Counting(DWORD length)
{
    CBinaryData image;
    for (DWORD i = 0; i < length; ++i)
        image.AppendByte(static_cast<BYTE>(i * 7));
    return image;
}

// The image as the receiver holds it: padded with 0x1A to whole blocks.
std::vector<BYTE> Padded(const CBinaryData& image)
{
    std::vector<BYTE> bytes(image.GetData(), image.GetData() + image.GetLength());
    // Rounds up to the next multiple of 128: 300 bytes give 427 / 128 = 3 blocks, so 384 bytes
    // with 84 of padding. A length of 128 or 0 stays as it is.
    bytes.resize((bytes.size() + 127) / 128 * 128, 0x1A);
    return bytes;
}

// FakeCore records a notification as its kind, a colon and the text. Progress has kind 60, so "16"
// is expected as "60:16".
std::vector<std::wstring> Progress(std::initializer_list<const wchar_t*> texts)
{
    std::vector<std::wstring> out;
    for (const wchar_t* t : texts)
        out.push_back(std::wstring(L"60:") + t);
    return out;
}

TEST_F(Dongle, DataEntries)
{
    struct Case {
        BYTE entry;
        const wchar_t* text;
    } cases[] = {{0x0D, L"0x12AB34CD"}, {0x05, L"Control room"}, {0x0F, L"TNVMS002"}};
    for (const auto& c : cases) {
        _bstr_t text;
        ASSERT_EQ(dongle->GetDongleData(c.entry, text).code, 0);
        EXPECT_EQ(text.str(), c.text);
    }
    // A character that is no text in an entry (ESC) shows replaced.
    Sim().InjectFault(*sim::ParseFault("control-char:27,command=4A"));
    // The fault hits the first character only: the read still succeeds, with U+FFFD in place of
    // the "C" and the rest of the text whole.
    _bstr_t tabbed;
    ASSERT_EQ(dongle->GetDongleData(0x05, tabbed).code, 0);
    EXPECT_EQ(tabbed.str(), L"\uFFFDontrol room");
    Sim().ClearFaults();
    // The reads opened the port on their own, so a count of zero shows that they also closed it
    // again.
    EXPECT_EQ(link->GetOpenCount(), 0);

    testsupport::ScopedVirtualClock clock;
    // On the virtual clock the waiting for an entry that gets no answer takes no real time and
    // adds up exactly, so the 450 ms below can be compared for equality.
    DWORD start = GetTickCount();
    // A failed read must leave the caller's text alone; the old value is there to prove it.
    _bstr_t text(L"kept");
    CommandResult r = dongle->GetDongleData(0x13, text);
    EXPECT_EQ(r.code, 36);
    EXPECT_EQ(r.text.str(), L"##DongleFunctionGetDongleData01");
    EXPECT_EQ(text.str(), L"kept");
    EXPECT_EQ(GetTickCount() - start, 3 * 150u);
    // Both layers report the failure, the link first and then the dongle function, whose text is
    // also the one in the result.
    EXPECT_EQ(Taken(core.signalled), (std::vector<std::wstring>{L"##ProtocolFunctionResponse7E04", L"##DongleFunctionGetDongleData01"}));
}

// Text i stands in 16 bytes at offset 256 + 16 * i, so the twelve texts end at 448. Longer texts
// are cut to 16 characters, shorter ones filled with blanks, and bytes outside the header and the
// texts are 0xFF.
TEST(DongleTable, RowsOfTheConfigurationTable)
{
    _bstr_t texts[12];
    for (int i = 0; i < 12; ++i)
        texts[i] = L"";
    texts[0] = L"12345678901234567890";
    texts[1] = L"Mixer";
    CBinaryData table = DongleFunction::BuildConfigurationTable(texts);
    ASSERT_EQ(table.GetLength(), 512u);
    std::vector<BYTE> bytes(table.GetData(), table.GetData() + 512);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 16),
              (std::vector<BYTE>{0x00, 0xF8, 0x00, 0x00, 'Z', 'E', 'L', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::string(bytes.begin() + 256, bytes.begin() + 272), "1234567890123456");
    EXPECT_EQ(std::string(bytes.begin() + 272, bytes.begin() + 288), "Mixer           ");
    EXPECT_EQ(std::string(bytes.begin() + 288, bytes.begin() + 304), std::string(16, ' '));
    // The edges of the two filler areas: 16 and 255 lie between header and first text, 448 and 511
    // between the last text and the end of the table.
    for (std::size_t i : {16u, 255u, 448u, 511u})
        EXPECT_EQ(bytes[i], 0xFF) << i;
}

TEST_F(Dongle, ConfigurationTableByXModem)
{
    _bstr_t texts[12];
    for (int i = 0; i < 12; ++i)
        texts[i] = L"Text " + std::to_wstring(i);
    testsupport::ScopedVirtualClock clock;
    DWORD start = GetTickCount();
    ASSERT_EQ(dongle->SetDongleData(texts).code, 0);
    // The 5000 ms are settling time alone; sending the blocks adds nothing on the virtual clock.
    EXPECT_EQ(GetTickCount() - start, 50 * 100u); // the dongle stores and restarts
    EXPECT_EQ(texts[3].str(), L"Text 3          "); // padded in place
    std::vector<std::string> received = Sim().DongleTexts();
    ASSERT_EQ(received.size(), 12u);
    EXPECT_EQ(received[11], "Text 11         ");
    EXPECT_EQ(Sim().XModemBlockNumbers(), (std::vector<std::uint8_t>{1, 2, 3, 4}));

    std::vector<std::wstring> progress = Taken(core.notifications);
    // The transfer fills the first half of the bar: block n of 4 shows 50 * n / 4 without its
    // fraction, so 12, 25, 37 and 50. Settling then counts from 50 to 99, one step each 100 ms,
    // which is why 50 comes twice.
    std::vector<std::wstring> expected = Progress({L"true", L"12", L"25", L"37", L"50"});
    for (int i = 50; i < 100; ++i)
        expected.push_back(L"60:" + std::to_wstring(i));
    expected.push_back(L"60:false");
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(link->GetOpenCount(), 0);
}

// Pins the sender's limit of eight attempts, which holds for a block and for the EOT alike: seven
// refusals still succeed, eight end with code 43. An unexpected answer byte is not retried but
// ends the transfer at once with a dialog.
TEST_F(Dongle, XModemAnswersOfTheReceiver)
{
    struct Case {
        const char* what;
        // The values in order: NAKs to give, silences to keep, an answer byte to send instead (-1
        // for none) and EOTs to refuse. The last stays 0 in these cases.
        sim::XModemFaults faults;
        LONG code;
        std::vector<std::uint8_t> blocks;
        int eots;
        std::size_t dialogs;
    } cases[] = {
        {"clean", {}, 0, {1, 2, 3}, 1, 0},
        {"two NAKs", {2, 0, -1, 0, 0}, 0, {1, 1, 1, 2, 3}, 1, 0},
        {"ACK on the eighth attempt", {7, 0, -1, 0, 0}, 0, {1, 1, 1, 1, 1, 1, 1, 1, 2, 3}, 1, 0},
        {"no ACK in eight attempts", {8, 0, -1, 0, 0}, 43, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 0},
        // Silence is no answer at all: the block goes again.
        {"silence", {0, 1, -1, 0, 0}, 0, {1, 1, 2, 3}, 1, 0},
        {"unexpected answer", {0, 0, 0x18, 0, 0}, 43, {1}, 0, 1},
        {"EOT refused three times", {0, 0, -1, 3, 0}, 0, {1, 2, 3}, 4, 0},
        {"EOT never acknowledged", {0, 0, -1, 8, 0}, 43, {1, 2, 3}, 8, 0},
    };
    CBinaryData image = Counting(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The simulator is put into its update mode directly, since SendXModem is called here
        // without the update code that would otherwise come before it. Each case needs this again,
        // because the one before may have ended the mode.
        Sim().EnterUpdateMode(false);
        Sim().SetXModemFaults(c.faults);
        CommandResult r = dongle->SendXModem(image, 128);
        EXPECT_EQ(r.code, c.code);
        // Failures on a block and on the EOT share one text, so only the recorded blocks and EOTs
        // below tell them apart.
        EXPECT_EQ(r.text.str(), c.code ? L"##DongleFunctionSendXModem03" : L"##CommonMessageOK");
        EXPECT_EQ(Sim().XModemBlockNumbers(), c.blocks);
        EXPECT_EQ(Sim().XModemEotsSeen(), c.eots);
        EXPECT_EQ(Taken(core.dialogs).size(), c.dialogs);
        std::vector<std::wstring> progress = Progress({L"16", L"33", L"50"});
        // Progress is reported once for a block when its sending begins, not for each attempt and
        // not after the ACK. A transfer that fails on block 1 has therefore already shown "16".
        // Eight recorded blocks occur only in the case without an ACK; the late ACK has ten.
        progress.resize(c.blocks.size() == 8 || c.dialogs ? 1 : 3); // the blocks reached
        EXPECT_EQ(Taken(core.notifications), progress);
        EXPECT_EQ(link->GetOpenCount(), 0);
    }
    // The simulator keeps its images across the cases, so the first one belongs to the "clean"
    // run.
    std::vector<sim::Bytes> images = Sim().ReceivedImages();
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.front(), Padded(image));
}

TEST_F(Dongle, XModemOnAPortHeldOpenAndOnAnEmptyImage)
{
    // With the port already open, SendXModem must leave the count at 1: it may close only what it
    // opened itself.
    ASSERT_EQ(link->OpenAndConfigCommPort().code, 0);
    Sim().EnterUpdateMode(false);
    // An image without bytes has no blocks, yet the transfer is ended properly with one EOT and
    // counts as a success.
    EXPECT_EQ(dongle->SendXModem(CBinaryData(), 128).code, 0);
    EXPECT_TRUE(Sim().XModemBlockNumbers().empty());
    EXPECT_EQ(Sim().XModemEotsSeen(), 1);
    EXPECT_EQ(link->GetOpenCount(), 1);
}

TEST_F(Dongle, UpdateCodeComesFromTheSettings)
{
    core.dongleCode.clear();
    // Without a code in the settings the call must fail before anything goes out, which the
    // unchanged request count shows.
    std::uint64_t before = Sim().RequestsSeen();
    testsupport::ScopedVirtualClock clock;
    CommandResult r = dongle->SendDongleFwUpdateCode();
    EXPECT_EQ(r.code, 56);
    EXPECT_EQ(r.text.str(), L"##DongleFunctionSendDongleFwUpdateCode01");
    EXPECT_EQ(Sim().RequestsSeen(), before);
    EXPECT_FALSE(Sim().InUpdateMode());
}

class DongleFirmware : public Dongle {
protected:
    // Stands for the file system of the code under test: the tests write below drive_c and pass
    // the same file as "C:\\Talvoren\\Firmware\\...". An empty name gives the folder itself.
    zeltest::TempRoot root;
    std::filesystem::path Firmware(const std::string& name) { return root.Path() / "drive_c" / "Talvoren" / "Firmware" / name; }
};

TEST_F(DongleFirmware, FileNameMustFitTheDongle)
{
    // The 300 bytes run through all 256 values and then 0 to 43. So they include zero bytes, line
    // ends and 0x1A, which must reach the dongle unchanged although 0x1A is also the padding.
    std::string content(300, 'x');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i);
    std::filesystem::create_directories(Firmware(""));
    zeltest::WriteFile(Firmware("TNVMS004.bin"), content);
    zeltest::WriteFile(Firmware("TNVMB004.bin"), content);
    zeltest::WriteFile(Firmware("TNVMS000.bin"), "");
    // The dongle reports TNVMS002, so TNVMS004 fits and TNVMB004 does not. Level U is refused a
    // misfit without a question; level H is asked, and answer 4 goes ahead while 5 refuses with
    // the same code 51. A missing file and an empty one have codes of their own.
    struct Case {
        const wchar_t* path;
        const wchar_t* level;
        LONG answer;
        LONG code;
        const wchar_t* text;
        std::size_t dialogs;
    } cases[] = {
        {L"C:\\Talvoren\\Firmware\\TNVMS004.bin", L"U", 4, 0, L"##CommonMessageOK", 0},
        {L"C:\\Talvoren\\Firmware\\TNVMB004.bin", L"U", 4, 51, L"##DongleFunctionMakeDongleFwUpdate01", 0},
        {L"C:\\Talvoren\\Firmware\\TNVMB004.bin", L"H", 5, 51, L"##DongleFunctionMakeDongleFwUpdate01", 1},
        {L"C:\\Talvoren\\Firmware\\TNVMB004.bin", L"H", 4, 0, L"##CommonMessageOK", 1},
        {L"C:\\Talvoren\\Firmware\\TNVMS005.bin", L"U", 4, 1,
         L"##DongleFunctionMakeDongleFwUpdate03: C:\\Talvoren\\Firmware\\TNVMS005.bin: The system cannot find the file specified.", 0},
        {L"C:\\Talvoren\\Firmware\\TNVMS000.bin", L"U", 4, 2, L"##DongleFunctionMakeDongleFwUpdate04", 0},
    };
    testsupport::ScopedVirtualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + wcslen(c.path)) + " level " + char(c.level[0]));
        core.operatorLevel = c.level;
        core.dialogAnswer = c.answer;
        // Images add up over the cases, so a case is judged by the growth of the list: one more
        // after a success, none after a refusal.
        std::size_t imagesBefore = Sim().ReceivedImages().size();
        DWORD start = GetTickCount();
        CommandResult r = dongle->MakeDongleFwUpdate(c.path);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(Taken(core.dialogs).size(), c.dialogs);
        std::vector<std::wstring> progress = Taken(core.notifications);
        // Guards front() and back(), which need at least one entry. Refused updates must also open
        // and close the progress display, or it would stay on the screen.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), L"60:true");
        EXPECT_EQ(progress.back(), L"60:false");
        std::vector<sim::Bytes> images = Sim().ReceivedImages();
        if (c.code == 0) {
            ASSERT_EQ(images.size(), imagesBefore + 1);
            EXPECT_EQ(images.back(), Padded(CBinaryData(reinterpret_cast<const BYTE*>(content.data()), 300)));
            EXPECT_EQ(GetTickCount() - start, 50 * 200u); // settling on a Zigbee-radio port
        } else {
            EXPECT_EQ(images.size(), imagesBefore);
        }
    }
    EXPECT_EQ(link->GetOpenCount(), 0);
}

// A stop wherever the dongle's update or table write is: it ends within a
// second and says, once and alone (behind a "slow" a loaded machine may
// truly cause), whether the dongle took all of it; a
// dongle that waits for blocks is told that none follow, so it answers as
// before and the work can run again.
TEST_F(DongleFirmware, AStopEndsTheWorkAtEveryPointAndTheDongleAnswersAgain)
{
    std::filesystem::create_directories(Firmware(""));
    // 2000 bytes make 16 blocks, so a stop during the first block comes long before the end of the
    // transfer.
    zeltest::WriteFile(Firmware("TNVMS004.bin"), std::string(2000, 'f'));
    const std::vector<BYTE> otherCode{0x01, 0x02, 0x03, 0x04, 0x05};
    // Eight silences keep the sender repeating one block, which leaves the stop time to arrive in
    // the middle of a transfer.
    const sim::XModemFaults silent{0, 8, -1, 0, 0};
    const struct {
        const char* what;
        bool table;
        // A reference, so the vector must outlive the table; both codes used here are declared
        // outside it.
        const std::vector<BYTE>& code; // the one the settings hold
        sim::XModemFaults faults;
        // Tells from the simulator's state that the work has reached the point named in the case;
        // StopDuring uses it to time the stop.
        std::function<bool(sim::Simulator&)> ready;
        const wchar_t* text;
        // The empty defaults let most cases leave out this field and the next.
        std::vector<std::uint8_t> silent{}; // adapter commands the dongle leaves unanswered
        std::vector<sim::Fault> late{};     // the dongle's answers come late
    } cases[] = {
        {"reading the dongle's identification", false, kUpdateCode, {}, [](sim::Simulator& s) { return s.RequestsSeen() >= 1; },
         L"##CommandSetUpdateInterrupted", {DongleFunction::DataRequest}},
        // A code the dongle does not take: no 'C' comes.
        {"waiting for the dongle's answer", false, otherCode, {}, [](sim::Simulator& s) { return s.RequestsSeen() >= 2; },
         L"##CommandSetUpdateInterrupted"},
        // It took the code: its 'C' is on the way.
        {"waiting for the answer of a dongle in its update mode", false, kUpdateCode, {}, [](sim::Simulator& s) { return s.InUpdateMode(); },
         L"##CommandSetUpdateInterrupted", {}, {{sim::FaultKind::Delay, 3000}}},
        {"between two blocks", false, kUpdateCode, silent, [](sim::Simulator& s) { return !s.XModemBlockNumbers().empty(); },
         L"##CommandSetUpdateInterrupted"},
        {"while the dongle stores the image", false, kUpdateCode, {}, [](sim::Simulator& s) { return !s.ReceivedImages().empty(); },
         L"##CommandSetUpdateSettleInterrupted"},
        {"between two blocks of the table", true, kUpdateCode, silent, [](sim::Simulator& s) { return !s.XModemBlockNumbers().empty(); },
         L"##CommandSetTableInterrupted"},
        {"while the dongle stores the table", true, kUpdateCode, {}, [](sim::Simulator& s) { return !s.DongleTexts().empty(); },
         L"##CommandSetTableSettleInterrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old simulator must be gone before a new one takes the same port. Assigning alone
        // would build the new harness first and destroy the old one afterwards. Link and dongle
        // stay, as they are tied to the core and not to the harness.
        harness.reset();
        sim::SimulatorOptions options{{{"YVK-M", 1}}, sim::AdapterKind::Zigbee};
        options.dongleUpdateCode = kUpdateCode;
        options.silentAdapterCommands = c.silent;
        harness = std::make_unique<sim::SimHarness>(options, kPort);
        Sim().SetXModemFaults(c.faults);
        for (const sim::Fault& fault : c.late)
            Sim().InjectFault(fault);
        core.dongleCode = c.code;
        _bstr_t texts[12];
        for (_bstr_t& text : texts)
            text = L"Entry";
        CommandResult r;
        // No virtual clock runs here: the limit of a second is real time, so the stop has to break
        // off waits that are truly under way, such as the settling of 10 seconds.
        const long long ms = linktest::StopDuring(
            [&] { r = c.table ? dongle->SetDongleData(texts) : dongle->MakeDongleFwUpdate(L"C:\\Talvoren\\Firmware\\TNVMS004.bin"); },
            [&] { return c.ready(Sim()); });
        EXPECT_LT(ms, 1000);
        EXPECT_EQ(r.code, 32);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(linktest::SaidOfTheStop(Taken(core.signalled)), std::vector<std::wstring>{c.text});
        EXPECT_EQ(Taken(core.notifications).back(), L"60:false");
        EXPECT_EQ(link->GetOpenCount(), 0);
        // Polled rather than checked once, since the simulator may take in the end of the transfer
        // a moment after the call has returned.
        EXPECT_TRUE(linktest::Soon([&] { return !Sim().InUpdateMode(); }));
        // In these cases the simulator would still leave the request unanswered or answer it late,
        // so the read below would prove nothing about the stop.
        if (!c.silent.empty() || !c.late.empty())
            continue;
        _bstr_t firmware;
        EXPECT_EQ(dongle->GetDongleData(0x0F, firmware).code, 0);
        EXPECT_EQ(firmware.str(), L"TNVMS002");
    }
}

// The settings' default firmware file of each link's dongle is one for the
// dongle of that link: its update runs without a question.
TEST(DongleOfTheLink, TakesTheDefaultFileOfItsLink)
{
    zeltest::TempRoot root;
    const struct {
        sim::AdapterKind kind;
        LONG connectionType;
        const wchar_t* key;
    } cases[] = {{sim::AdapterKind::Zigbee, 20, L"fwDongleKVR"}, {sim::AdapterKind::Bluetooth, 30, L"fwDongleBT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionType);
        sim::SimulatorOptions options{{{"YVK-M", 1}}, c.kind};
        options.dongleUpdateCode = kUpdateCode;
        sim::SimHarness harness(options, kPort);
        // The constructor takes the connection type for the settings as well, so nothing needs
        // replacing as in the fixture above.
        FakeCore core(c.connectionType);
        core.UsePort(kPort);
        core.dongleCode = kUpdateCode;
        ProtocolFunction link(core);
        DongleFunction dongle(core, link);
        std::wstring path;
        // If the key is not among the defaults, path stays empty and the prefix check below ends
        // the test.
        for (const auto& [key, file] : FileHandler::FirmwareDefaults())
            if (key == c.key)
                path = file;
        ASSERT_EQ(path.rfind(L"C:\\Talvoren\\Firmware\\", 0), 0u) << platform::ToUtf8(path);
        // The prefix "C:\\Talvoren\\Firmware\\" has 21 characters, so the rest is the bare file
        // name to create below the temporary root.
        const std::filesystem::path file = root.Path() / "drive_c" / "Talvoren" / "Firmware" / platform::ToUtf8(path.substr(21));
        std::filesystem::create_directories(file.parent_path());
        zeltest::WriteFile(file, std::string(200, 'z'));
        testsupport::ScopedVirtualClock clock; // the settling passes at once
        const CommandResult r = dongle.MakeDongleFwUpdate(path.c_str());
        // The core has its default level U, at which a misfitting file is refused without a
        // dialog. So the code has to be checked too; the empty dialog list alone would not show
        // that the file fits.
        EXPECT_EQ(r.code, 0) << platform::ToUtf8(r.text.str());
        EXPECT_TRUE(core.dialogs.empty());
        EXPECT_EQ(harness.Sim().ReceivedImages().size(), 1u);
    }
}

// Unlike the dongle's sender, this one also repeats a block after an unexpected answer and shows
// no dialog. The limit of eight attempts is the same, and its failures on a block and on the EOT
// share one text.
TEST_F(Dongle, AdapterSenderRetriesEverythingButAnAck)
{
    QuorAdapterBTFunction adapter(core, *link);
    struct Case {
        const char* what;
        sim::XModemFaults faults;
        LONG code;
        const wchar_t* text;
        std::vector<std::uint8_t> blocks;
    } cases[] = {
        {"clean", {}, 0, L"##CommonMessageOK", {1, 2, 3, 4}},
        {"NAKs", {3, 0, -1, 0, 0}, 0, L"##CommonMessageOK", {1, 1, 1, 1, 2, 3, 4}},
        {"unexpected answer", {0, 0, 0x18, 0, 0}, 0, L"##CommonMessageOK", {1, 1, 2, 3, 4}},
        {"no ACK in eight attempts", {8, 0, -1, 0, 0}, 43, L"##QuorAdapterBTFunctionSendXModem02", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"EOT never acknowledged", {0, 0, -1, 8, 0}, 43, L"##QuorAdapterBTFunctionSendXModem02", {1, 2, 3, 4}},
    };
    CBinaryData image = Counting(512);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sim().EnterUpdateMode(false);
        Sim().SetXModemFaults(c.faults);
        CommandResult r = adapter.SendXModem(image, 128);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.str(), c.text);
        EXPECT_EQ(Sim().XModemBlockNumbers(), c.blocks);
        // Four blocks are spread over five steps: block n shows 100 * n / 5, so the last one stops
        // at 80 and not at 50 as with the dongle's sender.
        std::vector<std::wstring> progress = Progress({L"20", L"40", L"60", L"80"});
        // Eight recorded blocks mean that block 1 never got its ACK, so only its own progress was
        // shown.
        progress.resize(c.blocks.size() == 8 ? 1 : 4); // the blocks reached
        EXPECT_EQ(Taken(core.notifications), progress);
        EXPECT_TRUE(Taken(core.dialogs).empty());
        EXPECT_EQ(link->GetOpenCount(), 0);
    }
}

} // namespace

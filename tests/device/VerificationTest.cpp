// Sensor verification against the simulator's sensor fixtures: the
// identity it keeps, the identification it sends, its three results and
// how it treats the connection; and the records it fills.
#include "FakeDeviceCore.h"
#include "FileUtilities.h"
#include "InterfaceDigitalCommunicationRecord.h"
#include "ModbusHandler.h"
#include "SystemOperatorRecord.h"
#include "SystemPasswordRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace devicefakes;

namespace {

// Runs ModbusHandler against a FakeDeviceCore that starts from a sensor fixture, and compares the
// result, the identity kept in the core, and the notifications, dialogs and errors that were sent.
// Tests alter registers in core.access.store or let reads throw through onRead, and verify again
// with the same core where the earlier identity matters. core.Take hands over the notifications
// gathered so far; TextsOf picks one kind from them and Split cuts an identification into fields.
// The last test leaves the handler out and looks at start values of records and at
// TextListsDiffer.
std::wstring Resource(FakeDeviceCore& core, const wchar_t* file)
{
    return CombinePath(CombinePath(core.GetModuleFolder(), L"Resources"), file).str();
}

// Cuts at each semicolon and keeps empty fields, so "a;;b" gives three. The rest after the last
// semicolon is added after the loop, which means that even an empty text gives one field and index
// 0 exists; higher indexes depend on the text.
std::vector<std::wstring> Split(const std::wstring& text)
{
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(L';', start)) != std::wstring::npos; start = at + 1)
        fields.push_back(text.substr(start, at - start));
    fields.push_back(text.substr(start));
    return fields;
}

// Keeps the order of sending, so back() is the latest text of that kind. If the kind does not
// occur the result is empty, and back() needs at least one entry.
std::vector<std::wstring> TextsOf(const std::vector<std::pair<LONG, std::wstring>>& notifications, LONG kind)
{
    std::vector<std::wstring> texts;
    for (const auto& n : notifications)
        if (n.first == kind)
            texts.push_back(n.second);
    return texts;
}

// Common start of the message texts expected here; a two-digit number completes it.
const wchar_t* const kKey = L"##ModbusHandlerVerifySensor";

} // namespace

TEST(SensorVerification, IdentifiesTheFixtureSensors)
{
    const struct {
        const char* fixture;
        const wchar_t* type;
        const wchar_t* generation;
        ULONG number;
        ULONG calibrationPoints;
        const wchar_t* picture;
        const wchar_t* hyperlink;
        const wchar_t* sensor;
        const wchar_t* serial;
        const wchar_t* point;
    } cases[] = {
        {"YVK-M", L"YVK", L"M", 42, 0x7, L"SensorYVK.bmp", L"https://sensors.talvoren.example/yvk-4410", L"YVK Oxygen", L"24061187",
         L"Tank 1 Inlet"},
        // "QJT-2210-01-07" is not listed under "QJT-2210": looked up under "QJT".
        {"QJT-M", L"QJT", L"M", 14, 0x3, L"SensorQJT.bmp", L"https://sensors.talvoren.example/qjt", L"QJT Oxygen", L"23110452",
         L"Basin 3"},
        {"VQY-H", L"VQY", L"H", 5, 0xF, L"SensorVQY.bmp", L"https://sensors.talvoren.example/vqy-5120", L"VQY Oxygen", L"25020319",
         L"Fermenter 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new core has identified no sensor yet, so the first recognised one counts as changed.
        FakeDeviceCore core(c.fixture);

        EXPECT_EQ(ModbusHandler(&core).VerifySensor(false), ModbusHandler::kSensorChanged);

        const SensorIdentity& id = core.identity;
        EXPECT_EQ(id.typeCode, _bstr_t(c.type));
        EXPECT_EQ(id.generation, _bstr_t(c.generation));
        EXPECT_EQ(id.identificationNumber, c.number);
        EXPECT_EQ(id.calibrationPointMask, c.calibrationPoints);
        EXPECT_EQ(id.operatorLevel, _bstr_t(L"U"));
        EXPECT_EQ(id.sensorInfo1, _bstr_t(c.sensor));
        EXPECT_EQ(id.unitNames[15], _bstr_t(L"%-sat"));
        // Kind 40 carries the identification: picture, link, sensor with serial number, measuring
        // point, operator level and status picture, separated by semicolons.
        const auto identification = TextsOf(core.Take(), 40);
        ASSERT_EQ(identification.size(), 2u);
        EXPECT_EQ(identification[0], L""); // the part number changed
        const auto fields = Split(identification[1]);
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[0], Resource(core, c.picture));
        // Goes beyond the name in the text: the picture file itself has to be there.
        EXPECT_TRUE(FileExists(_bstr_t(fields[0]))) << "picture shipped in Resources";
        EXPECT_EQ(fields[1], c.hyperlink);
        EXPECT_EQ(fields[2], std::wstring(kKey) + L"07:  " + c.sensor + L"    " + kKey + L"08:  " + c.serial);
        EXPECT_EQ(fields[3], std::wstring(kKey) + L"10:  " + c.point);
        EXPECT_EQ(fields[4], std::wstring(kKey) + L"09:  U");
        EXPECT_EQ(fields[5], Resource(core, L"TalvorenGreen.bmp"));
        EXPECT_TRUE(core.dialogs.empty());
        EXPECT_TRUE(core.errors.empty());

        // The same sensor again: four reads, one identification.
        core.access.calls.clear();
        EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kSameSensor);
        EXPECT_EQ(TextsOf(core.Take(), 40), (std::vector<std::wstring>{identification[1]}));
        // With the same sensor just four blocks are read again: identification at 1032, part
        // number at 1360, operator level at 4288 and the ten registers from 2090, which include
        // the status word at 2094. The exact list also shows that the connection is opened once
        // before them and closed once after them.
        EXPECT_EQ(core.access.calls, (std::vector<std::wstring>{L"Connect", L"Read 1032 8", L"Read 1360 8", L"Read 4288 4",
                                                                L"Read 2090 10", L"Disconnect"}));
    }
}

TEST(SensorVerification, SupportedSensorsByTypeGenerationAndNumber)
{
    // Neighbouring rows fix the limits: for YVK of generation M, FW01.37 is refused and FW01.38
    // accepted. VQYUM and VQYUH differ in one letter and have opposite results with the same
    // number.
    const struct {
        const char* identification;
        int result;
        const wchar_t* picture; // of the identification sent last
    } cases[] = {
        {"YVKUM-03-FW01.37", ModbusHandler::kNoSensor, L"UnknownSensor.bmp"},
        {"YVKUM-03-FW01.38", ModbusHandler::kSensorChanged, L"SensorYVK.bmp"},
        {"ABCUM-03-FW01.99", ModbusHandler::kNoSensor, L"UnknownSensor.bmp"},
        {"YVKUX-03-FW01.01", ModbusHandler::kSensorChanged, L"SensorYVK.bmp"}, // no limit for other generations
        {"VQYUM-03-FW01.00", ModbusHandler::kSensorChanged, L"SensorYVK.bmp"},
        {"VQYUH-03-FW01.00", ModbusHandler::kNoSensor, L"UnknownSensor.bmp"},
        {"QJTAM-02-FW02.11", ModbusHandler::kNoSensor, L"UnknownSensor.bmp"},
        {"XUJAM-02-FW02.13", ModbusHandler::kSensorChanged, L"SensorYVK.bmp"},
        // Unreadable: the no-sensor outcome.
        {"YVKUM-03-FW01.4a", ModbusHandler::kNoSensor, L"NoSensor.bmp"},
        {"7", ModbusHandler::kNoSensor, L"NoSensor.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identification);
        FakeDeviceCore core("YVK-M");
        // Replaces the identification and leaves the fixture's part number alone. The picture
        // follows the part number, which is why accepted VQY and XUJ sensors show SensorYVK.bmp
        // here.
        core.access.store.SetText(1032, 8, c.identification);
        EXPECT_EQ(ModbusHandler(&core).VerifySensor(false), c.result);
        const auto identification = TextsOf(core.Take(), 40);
        ASSERT_FALSE(identification.empty());
        EXPECT_EQ(Split(identification.back())[0], Resource(core, c.picture));
        // A refused sensor must leave no identity behind, although its identification was read.
        if (c.result == ModbusHandler::kNoSensor) {
            EXPECT_EQ(core.identity.typeCode, _bstr_t(L""));
            EXPECT_EQ(core.identity.identificationNumber, 0u);
        }
        // Holds for each outcome in the table: a connection that verification opened is closed
        // again, also after a refusal or an unreadable text.
        EXPECT_FALSE(core.access.connected);
    }

    FakeDeviceCore core("YVK-M");
    core.access.store.SetText(1032, 8, "YVKUM-03-FW01.37");
    ModbusHandler(&core).VerifySensor(true);
    // Run interactively, a refusal gives one dialog that quotes the identification as it was read,
    // so the user can see which sensor was turned down.
    EXPECT_EQ(core.dialogs, (std::vector<std::wstring>{std::wstring(L"0|") + kKey + L"01|" + kKey + L"02: YVKUM-03-FW01.37.\n\n" +
                                                       kKey + L"03"}));
}

TEST(SensorVerification, StatusPictureAndCatalogueLookup)
{
    // Either 0x12 or 0x2 alone gives red, 0x0C and 0x1 give yellow, and 0x20 stays green just as 0
    // does.
    const struct {
        ULONG status;
        const wchar_t* picture;
    } statuses[] = {{0x12, L"TalvorenRed.bmp"}, {0x2, L"TalvorenRed.bmp"}, {0x0C, L"TalvorenYellow.bmp"},
                    {0x1, L"TalvorenYellow.bmp"}, {0x20, L"TalvorenGreen.bmp"}, {0, L"TalvorenGreen.bmp"}};
    for (const auto& s : statuses) {
        FakeDeviceCore core("YVK-M");
        core.access.store.SetLong(2094, s.status);
        ModbusHandler(&core).VerifySensor(false);
        EXPECT_EQ(Split(TextsOf(core.Take(), 40).back())[5], Resource(core, s.picture)) << std::hex << s.status;
        // The word is kept whole, including 0x20, which has no effect on the picture.
        EXPECT_EQ(core.identity.statusWord, s.status);
    }

    // A number of three groups is looked up under its first two and then under its first. VQY-5120
    // has two groups and goes straight to VQY, although the VQY-H fixture gets a link for
    // vqy-5120.
    const struct {
        const char* partNumber;
        const wchar_t* picture;
        const wchar_t* hyperlink;
    } parts[] = {
        {"YVK-4410-02", L"SensorYVK.bmp", L"https://sensors.talvoren.example/yvk-4410"}, // under "YVK-4410"
        {"yvk-4410-77", L"SensorYVK.bmp", L"https://sensors.talvoren.example/yvk-4410"}, // letter case ignored
        {"QJT-2210-01", L"SensorQJT.bmp", L"https://sensors.talvoren.example/qjt"},      // then under "QJT"
        {"VQY-5120", L"SensorVQY.bmp", L"https://sensors.talvoren.example/vqy"},         // two groups: the first only
        {"YVK", L"SensorYVK.bmp", L"https://sensors.talvoren.example/yvk"},
        {"ZZZ-1-2", L"UnknownSensor.bmp", L"https://sensors.talvoren.example/"},
    };
    for (const auto& p : parts) {
        FakeDeviceCore core("YVK-M");
        // The identification still names a supported YVK, so ZZZ-1-2 is not refused: it gets the
        // unknown picture together with the general link.
        core.access.store.SetText(1360, 8, p.partNumber);
        ModbusHandler(&core).VerifySensor(false);
        const auto fields = Split(TextsOf(core.Take(), 40).back());
        EXPECT_EQ(fields[0], Resource(core, p.picture)) << p.partNumber;
        EXPECT_EQ(fields[1], p.hyperlink) << p.partNumber;
    }
}

TEST(SensorVerification, ChangesOfPartNumberAndOperatorLevel)
{
    FakeDeviceCore core("YVK-M");
    ModbusHandler(&core).VerifySensor(true);
    core.Take();
    // The first run was interactive, so its messages are dropped before the next ones are compared
    // as a whole list.
    core.errors.clear();

    // Operator level only: told as such, the identity is read again.
    core.access.store.SetLong(4288, 0xC0);
    core.access.calls.clear();
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kSensorChanged);
    EXPECT_EQ(core.errors, (std::vector<std::wstring>{std::wstring(kKey) + L"05"}));
    EXPECT_EQ(core.identity.operatorLevel, _bstr_t(L"D"));
    // These registers are not among the four reads of an unchanged sensor. 1920 + 4 * 31 = 2044 is
    // the last of the 32 unit texts, so the unit loop ran to its end.
    EXPECT_TRUE(core.access.Reads(4320) && core.access.Reads(5120) && core.access.Reads(1920 + 4 * 31));
    EXPECT_EQ(Split(TextsOf(core.Take(), 40).back())[4], std::wstring(kKey) + L"09:  D");

    // Part number and level together: only the other sensor is told.
    core.errors.clear();
    core.access.store.SetText(1360, 8, "YVK-4410-09");
    core.access.store.SetLong(4288, 0x300);
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kSensorChanged);
    EXPECT_EQ(core.errors, (std::vector<std::wstring>{std::wstring(kKey) + L"04"}));

    // Not interactive: nothing to the frame.
    core.errors.clear();
    // The level changes once more, so there is something to tell; with an unchanged sensor the
    // empty list would prove nothing.
    core.access.store.SetLong(4288, 0x3);
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(false), ModbusHandler::kSensorChanged);
    EXPECT_TRUE(core.errors.empty());
}

TEST(SensorVerification, NoAnswerAndTheConnection)
{
    FakeDeviceCore core("YVK-M");
    // Gives operator level D, which differs from the start value U. That lets the check after the
    // failed run tell a level that was kept from one that was reset.
    core.access.store.SetLong(4288, 0xC0);
    ModbusHandler(&core).VerifySensor(false);
    core.Take();

    // Connected on entry: left connected.
    core.access.connected = true;
    core.access.calls.clear();
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(false), ModbusHandler::kSameSensor);
    EXPECT_TRUE(core.access.connected);
    // Neither call may occur: a connection that was open on entry belongs to the caller.
    EXPECT_EQ(std::count(core.access.calls.begin(), core.access.calls.end(), L"Connect") +
                  std::count(core.access.calls.begin(), core.access.calls.end(), L"Disconnect"),
              0);

    // Not connected, no answer: disconnected again, identity emptied but
    // the operator level kept, the failure reported once.
    core.access.connected = false;
    // Each read now fails, beginning with the first one; the exception must end in kNoSensor and
    // not leave VerifySensor.
    core.access.onRead = [](int, int) { throw CommunicationFailure(); };
    core.Take();
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kNoSensor);
    EXPECT_FALSE(core.access.connected);
    EXPECT_EQ(core.identity.typeCode, _bstr_t(L""));
    EXPECT_EQ(core.identity.generation, _bstr_t(L""));
    EXPECT_EQ(core.identity.sensorInfo10, _bstr_t(L""));
    EXPECT_EQ(core.identity.operatorLevel, _bstr_t(L"D"));
    const auto notifications = core.Take();
    // The picture stands alone here, without semicolons or further fields, and no empty text is
    // sent ahead of it.
    EXPECT_EQ(TextsOf(notifications, 40), (std::vector<std::wstring>{Resource(core, L"NoSensor.bmp")}));
    EXPECT_EQ(TextsOf(notifications, 60), (std::vector<std::wstring>{L"Timeout (E5)"}));
    EXPECT_EQ(core.dialogs, (std::vector<std::wstring>{std::wstring(L"1|") + kKey + L"01|" + kKey + L"06"}));

    // The next answer counts as a new sensor, read whole again; it is the
    // sensor identified before, so no other one is said. Another sensor
    // after a failure is.
    core.access.onRead = nullptr;
    core.errors.clear();
    // The emptied identity makes this a change, while the missing message shows that the
    // comparison with the earlier part number outlives the failure.
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kSensorChanged);
    EXPECT_TRUE(core.errors.empty());
    core.access.onRead = [](int, int) { throw CommunicationFailure(); };
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kNoSensor);
    core.access.onRead = nullptr;
    // The new part number arrives right after a failed run, so message 04 can come only from the
    // number remembered before that failure.
    core.access.store.SetText(1360, 8, "YVK-4410-09");
    core.errors.clear();
    EXPECT_EQ(ModbusHandler(&core).VerifySensor(true), ModbusHandler::kSensorChanged);
    EXPECT_EQ(core.errors, (std::vector<std::wstring>{std::wstring(kKey) + L"04"}));
}

TEST(SensorVerification, AUnitThatCannotBeReadCostsOnlyItsEntry)
{
    FakeDeviceCore core("YVK-M");
    core.access.onRead = [](int first, int) {
        // Unit texts lie four registers apart, so 1920 + 4 * 5 = 1940 belongs to unit 5 and all
        // other reads succeed.
        if (first == 1920 + 4 * 5)
            throw CommunicationFailure(L"Checksum", L"3");
    };
    // Called directly, without a verification before it, so the notifications come from the unit
    // texts alone.
    ModbusHandler(&core).LoadUnitTexts();
    EXPECT_EQ(core.identity.unitNames[5], _bstr_t(L""));
    // Units 4 and 31 show that the entry before the failure is kept and that reading goes on to
    // the last one.
    EXPECT_EQ(core.identity.unitNames[4], _bstr_t(L"\u00B0C"));
    EXPECT_EQ(core.identity.unitNames[31], _bstr_t(L"nA"));
    const auto notifications = core.Take(true);
    EXPECT_EQ(TextsOf(notifications, 60), (std::vector<std::wstring>{L"Checksum (E3)"}));
    // Expected are "true" and "0" at the start, one step of 3 for each unit up to 3 * 31 + 3 = 96,
    // and "false" at the end. Unit 5 counts as well: its 18 is sent although its read failed.
    std::vector<std::wstring> progress{L"true", L"0"};
    for (int i = 0; i < 32; ++i)
        progress.push_back(std::to_wstring(3 * i + 3));
    progress.push_back(L"false");
    EXPECT_EQ(TextsOf(notifications, 50), progress);
}

TEST(PageRecords, StartValuesAndListComparison)
{
    const SensorIdentity identity;
    EXPECT_EQ(identity.operatorLevel, _bstr_t(L"U"));
    // Lengths cannot be negative, so a sum of zero means that each of the three texts is empty.
    EXPECT_EQ(identity.typeCode.length() + identity.sensorInfo10.length() + identity.userSpace8.length(), 0u);
    EXPECT_EQ(identity.identificationNumber + identity.statusWord + identity.calibrationPointMask, 0u);
    EXPECT_EQ(SystemOperatorRecord().operatorLevel, _bstr_t(L"U"));
    EXPECT_EQ(SystemPasswordRecord().operatorLevel, _bstr_t(L"U"));
    // Nothing the sensor did not give: blank until read.
    const InterfaceDigitalCommunicationRecord communication;
    for (const _bstr_t* field : {&communication.address, &communication.baud, &communication.baudUnit, &communication.parity,
                                 &communication.dataBits, &communication.stopBits})
        EXPECT_EQ(field->length(), 0u);

    TextList<4> unset;
    TextList<4> empty = TextListOf<4>(L"");
    // Entries that were not set and entries set to an empty text count as equal, so filling a list
    // with blanks is no change.
    EXPECT_FALSE(TextListsDiffer(unset, empty));
    // The last index is used so that a comparison which stopped short of the end would fail.
    empty[3] = L"x";
    EXPECT_TRUE(TextListsDiffer(unset, empty));
}

// The communication DTM's parts below its COM object: the settings
// document, the operator passwords, the page base and view manager, the
// serial settings page and the bus scan, against the simulator on a pty
// where they talk to a port.
#include "FakeServices.h"

#include "BuiltInSettings.h"
#include "ComSettingsView.h"
#include "DTMCoreImpl.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "NamespaceManager.h"
#include "OperatorPassword.h"
#include "PasswordHash.h"
#include "ScanCommand.h"
#include "ViewManager.h"
#include "XMLLoader.h"

#include "sim/SimHarness.h"
#include "tests/support/temproot.h"

#include "platform/base/fieldline.h"
#include "platform/base/text.h"
#include "tests/support/virtualclock.h"
#include "platform/serial/scriptedportenumerator.h"
#include "platform/serial/serial.h"
#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <map>
#include <sstream>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::wstring& text) { return platform::ToUtf8(text); }

fs::path SettingsFile(const zeltest::TempRoot& root) { return root.Path() / "drive_c" / "Talvoren" / "Settings" / "TalvorenSettings.xml"; }

IXMLDOMDocument2Ptr Parse(const std::wstring& xml)
{
    return CXMLLoader::GetInstance()->LoadFromString(_bstr_t(xml.c_str()), false, CNullNamespaceManager::Instance());
}

std::wstring Attribute(IXMLDOMDocument2Ptr document, const wchar_t* query, const wchar_t* name)
{
    IXMLDOMElementPtr element = document ? document->selectSingleNode(query) : nullptr;
    if (!element)
        return L"<missing>";
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR ? _bstr_t(value.bstrVal, true).str() : L"<none>";
}

// --- settings document ---------------------------------------------------------------------------

class SettingsDocument : public zeltest::TempRootTest {
protected:
    IXMLDOMDocument2Ptr Saved() { return Parse(platform::FromUtf8(zeltest::ReadFile(SettingsFile(root)))); }
    std::wstring FirmwarePath(const wchar_t* key)
    {
        return Attribute(Saved(), (std::wstring(L"//FirmwareFile[@firmwareFile='") + key + L"']/FilePath").c_str(), L"filePath");
    }
};

TEST_F(SettingsDocument, BuiltWithEveryDefaultWhereThereWasNoFileNorFolder)
{
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"192204193194194193184186"));
    const std::string bytes = zeltest::ReadFile(SettingsFile(root));
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << bytes;
    IXMLDOMDocument2Ptr saved = Saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->selectNodes(L"/SettingsList/CommDTM/FirmwareFile")->Getlength(), 15);
    const auto& defaults = FileHandler::FirmwareDefaults();
    for (const auto& [key, path] : defaults)
        EXPECT_EQ(FirmwarePath(key.c_str()), path) << Utf8(key);
    EXPECT_EQ(FirmwarePath(L"fwYVKUM"), L"C:\\Talvoren\\Firmware\\YVKUM042.hex");
    EXPECT_EQ(Attribute(saved, L"//OperatorLevel[@operatorLevel='S']/Password", L"password"), L"192204193194194193184186");
    EXPECT_EQ(Attribute(saved, L"//FileType[@fileType='docuSensor']/FilePath", L"filePath"), L"C:\\Talvoren\\DocuSensor");
    EXPECT_EQ(Attribute(saved, L"//FileType[@fileType='traceSensor']/FilePath", L"filePath"), L"C:\\Talvoren\\TraceSensor");
    EXPECT_EQ(Attribute(saved, L"//SettingType[@settingType='traceInterval']/SettingItem", L"settingItem"), L"10");
    EXPECT_EQ(Attribute(saved, L"//SettingType[@settingType='timebase']/SettingItem", L"settingItem"), L"date");
    // Written through a temporary file that is gone afterwards.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(SettingsFile(root).parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(SettingsDocument, RebuildKeepsTheUsersValuesAndDropsWhatTheTemplateLacks)
{
    fs::create_directories(SettingsFile(root).parent_path());
    zeltest::WriteFile(SettingsFile(root),
                       "<?xml version='1.0'?><SettingsList><CommDTM>"
                       "<OperatorLevel operatorLevel='S'><Password password='sha256$1$00$00'/></OperatorLevel>"
                       "<Extra keep='no'/>"
                       "<FirmwareFile firmwareFile='FWYVKUM'><FilePath filePath='D:\\Mine\\YVKUM050.hex'/></FirmwareFile>"
                       "<FirmwareFile firmwareFile='fwQJTUM'><FilePath filePath=''/></FirmwareFile>"
                       "</CommDTM><SensorDTM>"
                       "<SettingType settingType='timebase'><SettingItem settingItem='count'/></SettingType>"
                       "<SettingType settingType='traceInterval'><SettingItem settingItem=''/></SettingType>"
                       "<FileType fileType='docuSensor'><FilePath filePath='C:\\Reports \xC3\xA4'/></FileType>"
                       "</SensorDTM></SettingsList>");
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"default"));
    IXMLDOMDocument2Ptr saved = Saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(FirmwarePath(L"fwYVKUM"), L"D:\\Mine\\YVKUM050.hex"); // found regardless of case
    EXPECT_EQ(FirmwarePath(L"fwQJTUM"), L"C:\\Talvoren\\Firmware\\QJTUM014.hex"); // empty value: default again
    EXPECT_EQ(Attribute(saved, L"//SettingType[@settingType='timebase']/SettingItem", L"settingItem"), L"count");
    EXPECT_EQ(Attribute(saved, L"//SettingType[@settingType='traceInterval']/SettingItem", L"settingItem"), L"10");
    EXPECT_EQ(Attribute(saved, L"//FileType[@fileType='docuSensor']/FilePath", L"filePath"), L"C:\\Reports \u00E4");
    EXPECT_EQ(Attribute(saved, L"//OperatorLevel/Password", L"password"), L"sha256$1$00$00");
    EXPECT_EQ(saved->selectNodes(L"//Extra")->Getlength(), 0);
    // The template's order: the firmware entries follow the operator level.
    EXPECT_EQ(Attribute(saved, L"/SettingsList/CommDTM/*[1]", L"firmwareFile"), L"fwDongleKVR");
}

TEST_F(SettingsDocument, AccessorsMatchKeysWithoutCaseAndLeaveUnknownKeysAlone)
{
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"x"));
    const std::string before = zeltest::ReadFile(SettingsFile(root));
    FileHandler settings;
    ASSERT_TRUE(settings.LoadTemplateFromFile(FileHandler::SettingsPath()));
    _bstr_t value;
    EXPECT_TRUE(settings.CommDTMGetFwFile(L"FWYVKUM", value));
    EXPECT_EQ(value.str(), L"C:\\Talvoren\\Firmware\\YVKUM042.hex");
    EXPECT_FALSE(settings.CommDTMGetFwFile(L"fwYVKU", value));
    EXPECT_EQ(value.str(), L"");
    EXPECT_EQ(settings.CommDTMSetFwFile(L"fwNothing", L"C:\\x.hex").str(), L"");
    EXPECT_EQ(settings.SensorDTMSetSettings(L"nothing", L"1").str(), L"");
    EXPECT_EQ(zeltest::ReadFile(SettingsFile(root)), before);
    // A setter changes the document in memory only.
    EXPECT_NE(settings.SensorDTMSetSettings(L"TRACEINTERVAL", L"20").str(), L"");
    EXPECT_TRUE(settings.SensorDTMGetSettings(L"traceInterval", value));
    EXPECT_EQ(value.str(), L"20");
    EXPECT_EQ(zeltest::ReadFile(SettingsFile(root)), before);
}

TEST_F(SettingsDocument, BrokenFileIsRebuiltAndAnUncreatableFolderIsReported)
{
    fs::create_directories(SettingsFile(root).parent_path());
    zeltest::WriteFile(SettingsFile(root), "<SettingsList><CommDTM>");
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"pw"));
    EXPECT_EQ(FirmwarePath(L"fwMBSensor"), L"C:\\Talvoren\\Firmware\\UNKNOWN.hex");

    // "C:\Talvoren" is a file: the folder cannot be made, the walk ends and
    // the failure is reported.
    fs::remove_all(root.Path() / "drive_c" / "Talvoren");
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren", "not a folder");
    EXPECT_FALSE(FileHandler::CreateFolders(L"C:\\Talvoren\\Settings\\"));
    EXPECT_FALSE(FileHandler().UpdateSettingsFile(L"pw"));
}

// The files kept beside the settings file, by name.
std::vector<std::string> KeptFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("TalvorenSettings.xml.damaged-", 0) == 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A settings file that opens but cannot be read (cut short) keeps the
// user's values: it is kept beside the rebuilt one, under a name no earlier
// kept file has, and one line says so naming both. One that does not open
// is left as it is and not rebuilt.
TEST_F(SettingsDocument, AnUnreadableFileIsKeptAsideAndOneThatDoesNotOpenIsLeftAlone)
{
    const fs::path folder = SettingsFile(root).parent_path();
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"pw"));
    std::string whole = zeltest::ReadFile(SettingsFile(root));
    const std::size_t at = whole.find("YVKUM042.hex");
    ASSERT_NE(at, std::string::npos);
    whole.replace(at, 12, "Mine.hex");
    std::vector<std::string> damaged;
    for (int round = 0; round < 2; ++round) {
        damaged.push_back(whole.substr(0, whole.size() / 2 + static_cast<std::size_t>(round)));
        zeltest::WriteFile(SettingsFile(root), damaged.back());
        FileHandler settings;
        ASSERT_TRUE(settings.UpdateSettingsFile(L"pw"));
        const std::vector<std::string> kept = KeptFiles(folder);
        ASSERT_EQ(kept.size(), damaged.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(zeltest::ReadFile(folder / kept[i]), damaged[i]) << kept[i];
        const std::string notice = Utf8(settings.Notice());
        EXPECT_EQ(notice.find('\n'), std::string::npos) << notice;
        EXPECT_EQ(notice.rfind("##FileHandlerUpdateSettingsFile01: C:\\Talvoren\\Settings\\TalvorenSettings.xml (", 0), 0u) << notice;
        EXPECT_NE(notice.find("##FileHandlerUpdateSettingsFile02 C:\\Talvoren\\Settings\\TalvorenSettings.xml.damaged-"), std::string::npos)
            << notice;
        EXPECT_NE(std::find_if(kept.begin(), kept.end(), [&](const std::string& name) { return notice.find(name) != std::string::npos; }),
                  kept.end())
            << notice;
        EXPECT_EQ(FirmwarePath(L"fwYVKUM"), L"C:\\Talvoren\\Firmware\\YVKUM042.hex");
    }

    // A folder, or a link, in place of the file: nothing rebuilt, nothing
    // kept, and said why.
    const fs::path elsewhere = root.Path() / "elsewhere.xml";
    zeltest::WriteFile(elsewhere, damaged.front());
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        fs::remove(SettingsFile(root));
        if (link)
            fs::create_symlink(elsewhere, SettingsFile(root));
        else
            fs::create_directory(SettingsFile(root));
        FileHandler settings;
        EXPECT_FALSE(settings.UpdateSettingsFile(L"pw"));
        EXPECT_EQ(Utf8(settings.Notice()).rfind("##FileHandlerUpdateSettingsFile03: C:\\Talvoren\\Settings\\TalvorenSettings.xml (", 0), 0u)
            << Utf8(settings.Notice());
        EXPECT_EQ(link, fs::is_symlink(SettingsFile(root)));
        EXPECT_EQ(KeptFiles(folder).size(), 2u);
    }
    EXPECT_EQ(zeltest::ReadFile(elsewhere), damaged.front());
}

// --- operator passwords ----------------------------------------------------------------------------

TEST(PasswordHashTest, NewHashesAreSaltedYescryptAndOlderFormsStillMatch)
{
    const BYTE key = 197;
    EXPECT_EQ(PasswordHash::Scramble(L"58203174", key).str(), L"192204193194194193184186");
    EXPECT_EQ(PasswordHash::Scramble(L"", key).str(), L"");
    // The scrambled form takes digits only: "582a3174" once passed for "58203174".
    EXPECT_THROW(PasswordHash::Scramble(L"582a3174", key), std::runtime_error);
    const _bstr_t first = PasswordHash::Hash(L"58203174");
    const _bstr_t second = PasswordHash::Hash(L"58203174");
    EXPECT_NE(first.str(), second.str());
    EXPECT_TRUE(PasswordHash::IsCurrent(first));
    EXPECT_EQ(first.str().rfind(L"$y$", 0), 0u);
    EXPECT_EQ(first.str().find(L"58203174"), std::wstring::npos);

    // The earlier SHA-256 form of "58203174": 20000 iterations, salt 01..10.
    const wchar_t* const sha256Form =
        L"sha256$20000$0102030405060708090a0b0c0d0e0f10$1ab5f7cb9a50919bda736f6135d6881e5c698b9f2dcb79db1451efa2a631c385";
    struct Case {
        const wchar_t* password;
        _bstr_t stored;
        bool matches;
    };
    const Case cases[] = {
        {L"58203174", first, true},
        {L"58203174", second, true},
        {L"58203175", first, false},
        {L"", first, false},
        {L"58203174", L"$y$j9T$broken", false},
        {L"58203174", L"192204193194194193184186", true}, // legacy scrambled form
        {L"58203175", L"192204193194194193184186", false},
        {L"582a3174", L"192204193194194193184186", false},
        {L"58203174", L"", false},
        {L"", L"", false},
        {L"58203174", sha256Form, true},
        {L"58203175", sha256Form, false},
        // An empty salt, or a count far beyond the default, is refused.
        {L"58203174", L"sha256$3$$167217cac936d4e801bbbb0127c41e8f572c2a7622c0a5619323a90085e8bfd5", false},
        {L"x", L"sha256$4000000000$0102$00", false},
        {L"x", L"sha256$0$00$00", false},
        {L"x", L"sha256$abc", false},
        {L"x", L"sha256$10$zz$00", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordHash::Verify(c.password, c.stored, key), c.matches) << Utf8(c.password) << " / " << Utf8(c.stored.str());
    // SHA-256 itself, against known digests: the standard's examples, the
    // padding boundaries of a block (55, 56, 64 bytes) and a long input.
    struct Vector {
        std::string input;
        const char* digest;
    };
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu", "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        std::string hex;
        for (unsigned char b : PasswordHash::Sha256(v.input)) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(hex, v.digest) << v.input.size() << " bytes";
    }
}

TEST(BuiltInSettingsTest, ShippedValuesAreReadAndBadOnesReadAsEmpty)
{
    BuiltInSettings settings;
    ASSERT_TRUE(settings.LoadFromString(L"<CommDTMSettings><Setting name='ScrambleKey' value='197'/>"
                                        L"<Setting name='DongleUpdateCode' value='5A4C555044'/><Setting name='Bad' value='5A4'/>"
                                        L"</CommDTMSettings>"));
    EXPECT_EQ(settings.ScrambleKey(), 197);
    EXPECT_EQ(settings.GetBytes(L"DongleUpdateCode").GetLength(), 5u);
    EXPECT_EQ(settings.GetBytes(L"Bad").GetLength(), 0u);
    EXPECT_EQ(settings.Get(L"Missing").str(), L"");
    ASSERT_TRUE(settings.LoadFromString(L"<CommDTMSettings><Setting name='ScrambleKey' value='300'/></CommDTMSettings>"));
    EXPECT_EQ(settings.ScrambleKey(), 0);
}

class OperatorPasswordTest : public zeltest::TempRootTest {};

TEST_F(OperatorPasswordTest, OlderFormsAreAcceptedAndReplacedByAHashAtTheNextChange)
{
    for (const _bstr_t& older :
         {PasswordHash::Scramble(L"58203174", 197),
          _bstr_t(L"sha256$20000$0102030405060708090a0b0c0d0e0f10$1ab5f7cb9a50919bda736f6135d6881e5c698b9f2dcb79db1451efa2a631c385")}) {
        fs::remove(SettingsFile(root));
        ASSERT_TRUE(FileHandler().UpdateSettingsFile(older));
        OperatorPassword passwords(197);
        EXPECT_TRUE(passwords.Check(L"S", L"58203174"));
        EXPECT_FALSE(passwords.Check(L"S", L"58203175"));
        EXPECT_FALSE(passwords.Check(L"H", L"58203174")); // no such level

        ASSERT_TRUE(passwords.Change(L"S", L"13579"));
        const std::string text = zeltest::ReadFile(SettingsFile(root));
        EXPECT_EQ(text.find(Utf8(older.str())), std::string::npos);
        EXPECT_EQ(text.find("13579"), std::string::npos);
        EXPECT_NE(text.find("$y$"), std::string::npos);
        EXPECT_TRUE(passwords.Check(L"S", L"13579"));
        EXPECT_FALSE(passwords.Check(L"S", L"58203174"));
        // A rebuild keeps the hash.
        ASSERT_TRUE(FileHandler().UpdateSettingsFile(L"other"));
        EXPECT_TRUE(passwords.Check(L"S", L"13579"));
        EXPECT_FALSE(passwords.Change(L"H", L"1"));
    }
}

TEST_F(OperatorPasswordTest, AnEmptyOrMissingEntryRefusesEveryPassword)
{
    OperatorPassword passwords(197);
    // No settings document is no wrong password: said as what it is.
    try {
        passwords.Check(L"S", L"");
        ADD_FAILURE() << "no settings document";
    } catch (const CBaseException& failure) {
        EXPECT_NE(failure.GetDescription().str().find(L"C:\\Talvoren\\Settings\\TalvorenSettings.xml ("), std::wstring::npos);
    }
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(L""));
    EXPECT_FALSE(passwords.Check(L"S", L"")) << "an empty entry";
    EXPECT_FALSE(passwords.Check(L"S", L"0"));
}

// --- core ----------------------------------------------------------------------------------------

TEST(CommCoreTest, NewCoreIsASerialPortCoreUntilItLearnsItsDeviceType)
{
    CDTMCoreImpl core;
    EXPECT_EQ(core.GetConnectionType(), 10);
    EXPECT_EQ(core.GetComSettings().BaudRate.str(), L"19200");
    EXPECT_EQ(core.GetOperatorLevel().str(), L"U");
    EXPECT_EQ(CDTMCoreImpl::ConnectionTypeOf(L"Zel MB Wireless Port"), 20);
    EXPECT_EQ(CDTMCoreImpl::ConnectionTypeOf(L"zel mb wireless port"), 0);
    // Before its command worker runs an action is dropped, not queued.
    EXPECT_EQ(core._ProcessAction(20), S_OK);
    EXPECT_EQ(core._SetValue(nullptr, nullptr, nullptr), E_POINTER);
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(core._SetValue(_bstr_t(L"Unknown"), _bstr_t(L"1"), &accepted), S_OK);
    EXPECT_EQ(accepted, VARIANT_FALSE);
}

// --- view manager --------------------------------------------------------------------------------------

TEST(ViewManagerTest, NavigationFollowsConnectionTypeAndOperatorLevel)
{
    struct Case {
        LONG type;
        const wchar_t* level;
        std::vector<LONG> entries;
    };
    const Case cases[] = {
        {10, L"H", {100, 200, 250, 280, 290, 800}},
        {10, L"S", {100, 200, 250, 280, 290, 800, 850}},
        {10, L"U", {100, 200, 800}},
        {20, L"S", {100, 300, 350, 400, 450, 800, 850}},
        {20, L"A", {100, 300, 400, 800}},
        {30, L"U", {100, 300, 400, 800}},
        {30, L"H", {100, 300, 350, 400, 500, 800}},
        {0, L"U", {100, 300, 800}},
        {0, L"S", {100, 300, 350, 800, 850}},
        {10, L"s", {100, 200, 800}}, // levels compare exactly
    };
    for (const Case& c : cases) {
        FakeServices core(c.type);
        core.operatorLevel = c.level;
        ViewManager views(core);
        EXPECT_EQ(views.NavigationEntries(), c.entries) << c.type << " " << Utf8(c.level);
        // The gate: CreateView takes exactly the ids the navigation offers.
        for (LONG id : {100, 200, 250, 280, 290, 300, 350, 400, 450, 500, 800, 850})
            EXPECT_EQ(views.IsOffered(id), std::find(c.entries.begin(), c.entries.end(), id) != c.entries.end()) << id;
        IXMLDOMDocument2Ptr layout = Parse(views.GetNavigationLayout().str());
        ASSERT_TRUE(layout);
        IXMLDOMNodeListPtr entries = layout->selectNodes(L"//Entry");
        ASSERT_EQ(entries->Getlength(), static_cast<LONG>(c.entries.size()));
        IXMLDOMElementPtr first = entries->Getitem(0);
        EXPECT_EQ(_bstr_t(first->getAttribute(L"assignedApplicationViewId")).str(), L"100");
    }
}

TEST(ViewManagerTest, IdentificationLineNamesTheConverterPicture)
{
    struct Case {
        LONG type;
        LONG kind;
        const wchar_t* picture;
    };
    const Case cases[] = {
        {10, 0, L"Resources\\ComConverterMB.bmp"}, {10, 2, L"Resources\\ComConverterPC.bmp"}, {10, 3, L"Resources\\ComConverter4B.bmp"},
        {20, 2, L"Resources\\ComConverterKVR.bmp"}, {30, 0, L"Resources\\ComConverterBT.bmp"},  {7, 0, L"Resources\\ComConverterNo.bmp"},
    };
    for (const Case& c : cases) {
        FakeServices core(c.type);
        ViewManager views(core);
        views.SendIdentification(c.kind);
        const std::wstring line = core.Last(50);
        EXPECT_EQ(line.substr(0, line.find(L';')), c.picture) << c.type << "/" << c.kind;
        EXPECT_EQ(line.substr(line.size() - 3), L": U");
    }
    // A ";" of the level's text stays in its field: three fields still.
    CLanguageSupport* texts = CLanguageSupport::GetInstance();
    const _bstr_t kept = texts->GetText(L"ViewManagerGetNavigationLayout999");
    texts->AddText(L"ViewManagerGetNavigationLayout999", L"Level; now");
    FakeServices core(10);
    ViewManager(core).SendIdentification(0);
    texts->AddText(L"ViewManagerGetNavigationLayout999", kept);
    EXPECT_EQ(platform::SplitFields(core.Last(50)),
              (std::vector<std::wstring>{L"Resources\\ComConverterMB.bmp", ViewManager::kAccessoriesUrl, L"Level; now: U"}));
}

TEST(ViewManagerTest, ActionsAlwaysEndTheBusyStateAndUnknownPagesChangeNothing)
{
    FakeServices core(10);
    ViewManager views(core);
    auto first = views.CurrentPage();
    views.CreateView(250); // no page of this build
    views.CreateView(4711);
    EXPECT_EQ(views.CurrentPage(), first);
    EXPECT_TRUE(core.Kinds().empty());

    // Apply fails inside the page (the frame refuses the data set): busy
    // ends all the same and the layout flag is cleared.
    core.failPublish = true;
    views.SetSendLayout(true);
    views.OnAction(AbstractView::kActionApply);
    EXPECT_EQ(core.Kinds(), (std::vector<LONG>{22, 20}));
    EXPECT_FALSE(views.SendLayout());

    core.notifications.clear();
    views.OnAction(AbstractView::kActionScan);
    EXPECT_EQ(core.Kinds(), (std::vector<LONG>{22, 20}));
    ASSERT_EQ(core.posted.size(), 1u);
    EXPECT_NE(dynamic_cast<ScanCommand*>(core.posted[0]), nullptr);

    core.notifications.clear();
    views.OnAction(AbstractView::kActionClose);
    EXPECT_EQ(core.Kinds(), (std::vector<LONG>{22, 90, 20}));
    EXPECT_FALSE(views.SetValue(L"NoSuchTag", L"1"));
}

TEST(ViewManagerTest, FirstPageFollowsTheSettingsTheCoreHasWhenItIsUsed)
{
    // The DTM learns its connection type and settings after the view
    // manager was made; an edit applied before any page was shown starts
    // from those, not from the defaults of the serial line.
    FakeServices core(10);
    ViewManager views(core);
    core.connectionType = 20;
    core.settings = ComSettingsRecord(20);
    EXPECT_TRUE(views.SetValue(L"ComPort", L"COM5"));
    views.OnAction(AbstractView::kActionApply);
    EXPECT_EQ(core.settings.Port.str(), L"COM5");
    EXPECT_EQ(core.settings.BaudRate.str(), L"38400");
    EXPECT_EQ(core.settings.ReadTimeout.str(), L"1200");
}

// --- serial settings page --------------------------------------------------------------------------

class ComSettingsPage : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPortEnumerator(ports); }
    void TearDown() override { platform::SetPortEnumerator(nullptr); }

    std::shared_ptr<platform::ScriptedPortEnumerator> ports = std::make_shared<platform::ScriptedPortEnumerator>();
};

TEST_F(ComSettingsPage, FirstShowSendsTheNotificationsInOrder)
{
    sim::SimHarness port3({}, 3);
    ports->SetFriendlyNames({L"Nano-485 Serial (COM3)"});
    FakeServices core(10);
    ViewManager views(core);
    views.CreateView(ViewManager::kComSettings);
    std::vector<LONG> kinds;
    for (LONG kind : core.Kinds())
        if (kind != 60)
            kinds.push_back(kind);
    // The read recognises the converter (50) before the layout goes out.
    EXPECT_EQ(kinds, (std::vector<LONG>{22, 50, 10, 12, 14, 30, 20, 50}));
    EXPECT_EQ(core.Last(60), L"false");
    EXPECT_EQ(core.settings.Port.str(), L"COM3"); // chosen by itself: the name holds "Serial"
    EXPECT_EQ(core.settings.Converter.str(), L"Nano-485 Serial (COM3)");
    EXPECT_EQ(views.GetConverterKind(), 1);
    EXPECT_EQ(core.Last(50).substr(0, 29), L"Resources\\ComConverterMB.bmp;");
    IXMLDOMDocument2Ptr layout = Parse(core.Last(12));
    ASSERT_TRUE(layout);
    EXPECT_NE(core.Last(12).find(L"Nano-485 Serial (COM3)"), std::wstring::npos);

    // A second read with the same ports sends no layout.
    core.notifications.clear();
    views.OnAction(AbstractView::kActionRead);
    for (LONG kind : core.Kinds())
        EXPECT_NE(kind, 12);
}

TEST_F(ComSettingsPage, PortListFollowsTheConnectionType)
{
    sim::SimHarness port1({}, 1), port5({}, 5), port12({}, 12);
    ports->SetFriendlyNames({L"Wireless Converter MB (COM1)", L"USB Serial Port (COM5)", L"USB Serial Port (COM12)"});
    // Only converters of the FTDI vendor (0x0403) have descriptions to
    // lend.
    ports->SetUsbSerialDevices({{L"Zel USB Power Cable", L"A1", L"1-2", 5, 0x0403, 0x6001, L"FTDI"},
                                {L"Other Converter", L"B2", L"1-3", 12, 0x10C4, 0xEA60, L"Other"}});
    struct Case {
        LONG type;
        std::vector<std::wstring> list;
        const wchar_t* chosen;
    };
    const Case cases[] = {
        // The FTDI description replaces the system's name; the power cable
        // wins the automatic choice.
        {10, {L"select ...", L"Zel USB Power Cable (COM5)", L"USB Serial Port (COM12)"}, L"COM5"},
        {20, {L"select ...", L"Wireless Converter MB (COM1)"}, L"COM1"},
        {30, {L"select ..."}, L"COM0"},
    };
    for (const Case& c : cases) {
        FakeServices core(c.type);
        core.settings.ReadTimeout = L"60";
        ViewManager views(core);
        ComSettingsView page(views);
        page.Discard();
        EXPECT_EQ(page.PortList(), c.list) << c.type;
        EXPECT_EQ(core.settings.Port.str(), c.chosen) << c.type;
        EXPECT_EQ(page.EditedRecord().Port.str(), c.chosen);
        if (c.type == 10) {
            EXPECT_EQ(views.GetConverterKind(), 2);
            EXPECT_EQ(core.Last(50).substr(0, 29), L"Resources\\ComConverterPC.bmp;");
        }
    }
}

TEST_F(ComSettingsPage, PortNamesMatchExactly)
{
    // COM1 has no device name; COM12's name must not describe it.
    sim::SimHarness port1({}, 1), port12({}, 12);
    ports->SetFriendlyNames({L"Serial Cable (COM12)"});
    FakeServices core(10);
    core.settings.Port = L"COM1";
    ViewManager views(core);
    ComSettingsView page(views);
    page.Discard();
    EXPECT_EQ(page.PortList(), (std::vector<std::wstring>{L"select ...", L"COM1", L"Serial Cable (COM12)"}));
    EXPECT_EQ(core.settings.Converter.str(), L"none");
    EXPECT_EQ(core.Last(50), L"<none>");
    EXPECT_TRUE(ComSettingsView::EntryNamesPort(L"X (COM1)", L"COM1"));
    EXPECT_FALSE(ComSettingsView::EntryNamesPort(L"X (COM12)", L"COM1"));
    EXPECT_FALSE(ComSettingsView::EntryNamesPort(L"X (COM1)", L""));
}

TEST_F(ComSettingsPage, ResetAppliesTheDefaultsOfTheConnectionTypeAndKeepsThePort)
{
    struct Case {
        LONG type;
        const wchar_t *baud, *stopBits, *readTimeout;
        bool lineEditable;
    };
    const Case cases[] = {{10, L"19200", L"2", L"300", true}, {20, L"38400", L"0", L"1200", false}, {30, L"38400", L"0", L"1200", false}};
    for (const Case& c : cases) {
        FakeServices core(c.type);
        core.settings.Port = L"COM9";
        core.settings.BaudRate = L"9600";
        core.settings.StopBits = L"1";
        core.settings.ReadTimeout = L"77";
        ViewManager views(core);
        ComSettingsView page(views);
        EXPECT_TRUE(page.OnValueChange(L"ComReset", L"r"));
        IXMLDOMDocument2Ptr data = Parse(core.Last(14));
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='ComPort']", L"enabled"), L"0");
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='ComReset']", L"modified"), L"1");
        EXPECT_EQ(core.Last(70), L"false");
        page.Commit();
        EXPECT_EQ(core.settings.BaudRate.str(), c.baud);
        EXPECT_EQ(core.settings.StopBits.str(), c.stopBits);
        EXPECT_EQ(core.settings.ReadTimeout.str(), c.readTimeout);
        EXPECT_EQ(core.settings.Port.str(), L"COM9");
        EXPECT_EQ(core.settings.Changed, 1);
        EXPECT_EQ(core.publications, 1);
        page.UpdateViewData();
        data = Parse(core.Last(14));
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='ComReset']", L"value"), L"s");
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='ComBaud']", L"enabled"), c.lineEditable ? L"1" : L"0");
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='TimeOutRead']", L"enabled"), L"1");

        // An edit disables the reset choice until applied.
        core.notifications.clear();
        EXPECT_TRUE(page.OnValueChange(L"TimeOutRead", L"500"));
        data = Parse(core.Last(14));
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='TimeOutRead']", L"modified"), L"1");
        EXPECT_EQ(Attribute(data, L"//ControlData[@tag='ComReset']", L"enabled"), L"0");
        EXPECT_EQ(core.Last(30), L"true");
        EXPECT_EQ(core.Last(70), L"<none>"); // a typed time-out moves no focus
        EXPECT_FALSE(page.OnValueChange(L"Unknown", L"1"));

        // Numbers the line, or a later load of the data set, would refuse
        // are not taken.
        const std::pair<const wchar_t*, const wchar_t*> refused[] = {
            {L"TimeOutRead", L"4294967295"}, {L"TimeOutRead", L"-1"}, {L"TimeOutRead", L"60001"}, {L"TimeOutWrite", L"0"},
            {L"ComBaud", L"fast"},           {L"ComParity", L"5"},   {L"ComDataBit", L"9"},      {L"ComStopBit", L"3"}};
        for (const auto& r : refused)
            EXPECT_FALSE(page.OnValueChange(r.first, r.second)) << Utf8(r.first) << "=" << Utf8(r.second);
        EXPECT_EQ(Attribute(Parse(core.Last(14)), L"//ControlData[@tag='TimeOutRead']", L"value"), L"500");
    }
}

// A field the view data shows read-only takes no value: the line settings
// of a wireless adapter's link, and the reset choice and the other fields
// while the one or the others are changed. What was refused is applied
// nowhere.
TEST_F(ComSettingsPage, AFieldShownReadOnlyTakesNoValue)
{
    struct Case {
        LONG type;
        const wchar_t* firstTag; // taken first (none: nullptr)
        const wchar_t* firstValue;
        const wchar_t* tag; // then refused
        const wchar_t* value;
        const wchar_t* baud; // the baud rate applied
    };
    const Case cases[] = {
        {20, nullptr, nullptr, L"ComBaud", L"9600", L"38400"},
        {30, nullptr, nullptr, L"ComParity", L"2", L"38400"},
        {20, L"ComReset", L"r", L"ComBaud", L"9600", L"38400"},
        {10, L"ComReset", L"r", L"ComBaud", L"9600", L"19200"},
        {10, L"ComReset", L"r", L"TimeOutRead", L"500", L"19200"},
        {10, L"ComBaud", L"9600", L"ComReset", L"r", L"9600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + _bstr_t(c.tag).utf8());
        FakeServices core(c.type);
        ViewManager views(core);
        ComSettingsView page(views);
        page.UpdateViewData();
        if (c.firstTag) {
            ASSERT_TRUE(page.OnValueChange(c.firstTag, c.firstValue));
        }
        const std::wstring entry = L"//ControlData[@tag='" + std::wstring(c.tag) + L"']";
        ASSERT_EQ(Attribute(Parse(core.Last(14)), entry.c_str(), L"enabled"), L"0");
        const std::wstring parity = core.settings.Parity.str(), timeout = core.settings.ReadTimeout.str();
        EXPECT_FALSE(page.OnValueChange(c.tag, c.value));
        EXPECT_EQ(Attribute(Parse(core.Last(14)), entry.c_str(), L"modified"), L"0");
        page.Commit();
        EXPECT_EQ(core.settings.BaudRate.str(), c.baud);
        EXPECT_EQ(core.settings.Parity.str(), parity);
        EXPECT_EQ(core.settings.ReadTimeout.str(), timeout);
    }
}

TEST_F(ComSettingsPage, ReturnConfirmsATypedValueAndMovesTheFocusToApply)
{
    FakeServices core(10);
    ViewManager views(core);
    ComSettingsView page(views);
    GetAsyncKeyState(VK_RETURN); // forget earlier presses
    struct Case {
        const wchar_t* tag;
        bool returnPressed;
        bool stored;
        const wchar_t* focus;
    };
    const Case cases[] = {
        {L"TimeOutWrite", false, true, L"<none>"}, {L"TimeOutWrite", true, true, L"false"}, {L"Unknown", true, false, L"false"},
        {L"Unknown", false, false, L"<none>"},     {L"ComBaud", false, true, L"false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(_bstr_t(c.tag).utf8() + (c.returnPressed ? " with Return" : ""));
        core.notifications.clear();
        if (c.returnPressed)
            platform::ui::KeyPress(VK_RETURN);
        EXPECT_EQ(page.OnValueChange(c.tag, L"9"), c.stored);
        EXPECT_EQ(core.Last(70), c.focus);
    }
}

// The radio link's adapter (command 0x48, mode 0x10) and the Bluetooth
// dongle, which names its hardware in its identification (command 0x3C,
// mode 1): each is switched back and given its time to restart.
TEST_F(ComSettingsPage, AdapterInAnotherModeIsSwitchedAndGivenTimeToRestart)
{
    struct Case {
        sim::AdapterKind kind;
        LONG connectionType;
        BYTE command;
        BYTE other;
        BYTE mode;
    } cases[] = {{sim::AdapterKind::Zigbee, 20, 0x48, 0x20, 0x10}, {sim::AdapterKind::Bluetooth, 30, 0x3C, 0x02, 0x01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectionType);
        sim::SimulatorOptions options;
        options.adapter = c.kind;
        sim::SimHarness harness(options, 10);
        FakeServices core(c.connectionType);
        core.UsePort(10, L"300");
        const auto send = [&](BYTE parameter, CBinaryData& reply) {
            return c.command == 0x48 ? core.link.SendCommand48(parameter, reply) : core.link.SendCommand3C(parameter, reply);
        };
        CBinaryData reply;
        ASSERT_TRUE(send(c.other, reply).Succeeded());
        ViewManager views(core);
        ComSettingsView page(views);
        {
            testsupport::ScopedVirtualClock clock; // the restart waits pass at once
            page.CheckAdapterMode();
        }
        std::vector<std::wstring> steps;
        for (const auto& n : core.notifications)
            if (n.kind == 60)
                steps.push_back(n.text);
        ASSERT_EQ(steps.size(), 100u);
        EXPECT_EQ(steps.front(), L"1");
        EXPECT_EQ(steps.back(), L"100");
        EXPECT_FALSE(core.link.IsPortOpen());
        CBinaryData mode;
        ASSERT_TRUE(send(0, mode).Succeeded());
        ASSERT_EQ(mode.GetLength(), 1u);
        EXPECT_EQ(mode.GetData()[0], c.mode);

        // In the right mode already: nothing is sent, nothing waited for.
        core.notifications.clear();
        page.CheckAdapterMode();
        EXPECT_TRUE(core.Kinds().empty());
    }
}

// --- bus scan --------------------------------------------------------------------------------------

TEST(ScanCommandTest, SerialScanCreatesOneChildPerAnsweringAddressWithProgress)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 3}, {"YVK-M", 17}};
    sim::SimHarness harness(options, 7);
    FakeServices core(10);
    core.UsePort(7);
    ScanCommand().Execute(core);

    EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Child1", L"Child2"}));
    EXPECT_EQ(core.childAddresses, (std::vector<std::wstring>{L"Child1=3", L"Child2=17"}));
    ASSERT_EQ(core.captions.size(), 2u);
    EXPECT_NE(core.childDocuments[0].find(L"name='Zel MB Serial Sensor'"), std::wstring::npos);
    ASSERT_EQ(core.progress.size(), 33u);
    EXPECT_EQ(core.progress[0], L"Scanning ... 3");
    EXPECT_EQ(core.progress[7], L"Scanning ... 25");
    EXPECT_EQ(core.progress[31], L"Scanning ... 100");
    EXPECT_EQ(core.progress[32], L"Scan finished 100");
    EXPECT_TRUE(core.dialogs.empty());
    EXPECT_EQ(core.Kinds(), (std::vector<LONG>{22, 32, 32, 20}));
    EXPECT_FALSE(core.link.IsPortOpen());
}

// A scan of a channel that holds children deletes none of them: a sensor
// found again (the same recognition at its address) keeps its child, and
// only a sensor no child stands for gets a new one. A child whose address
// is silent, not asked, or answered by another sensor is kept and said in
// one message, a line each headed by its system tag.
TEST(ScanCommandTest, ARescanKeepsTheChildrenAndAddsOnlyNewSensors)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 3}, {"QJT-M", 17}};
    sim::SimHarness harness(options, 7);
    std::wstring at3;
    {
        FakeServices first(10);
        first.UsePort(7);
        ScanCommand().Execute(first);
        ASSERT_EQ(first.captions.size(), 2u);
        at3 = first.captions[0].substr(first.captions[0].find(L'=') + 1);
    }
    struct Child {
        const wchar_t* tag;
        BYTE address;
        std::wstring caption;
    };
    const struct Case {
        const char* name;
        std::vector<Child> children;
        std::vector<std::wstring> created; // their addresses
        std::wstring said;                 // one line per child kept and said
    } cases[] = {
        {"found again", {{L"Old1", 3, at3}}, {L"Child1=17"}, L""},
        {"silent", {{L"Old1", 3, at3}, {L"Old2", 5, L"Gone"}}, {L"Child1=17"}, L"Old2 ##ScanCommandExecute11"},
        {"another sensor", {{L"Old1", 3, L"Other"}}, {L"Child1=3", L"Child2=17"}, L"Old1 ##ScanCommandExecute13"},
        // Two children at one address, the sensor of one answering: the
        // other is said as kept.
        {"two at one address", {{L"Old1", 3, L"Other"}, {L"Old2", 3, at3}}, {L"Child1=17"}, L"Old1 ##ScanCommandExecute19"},
        {"not asked", {{L"Old1", 40, L"Far"}, {L"Old2", 5, L"Gone"}}, {L"Child1=3", L"Child2=17"},
         L"Old2 ##ScanCommandExecute11\nOld1 ##ScanCommandExecute12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices core(10);
        core.UsePort(7);
        std::vector<std::wstring> before;
        for (const Child& child : c.children) {
            core.children.push_back(child.tag);
            core.addresses[child.tag] = child.address;
            core.captionOf[child.tag] = child.caption;
            before.push_back(child.tag);
        }
        ScanCommand().Execute(core);
        EXPECT_TRUE(core.deleted.empty());
        EXPECT_EQ(core.childAddresses, c.created);
        ASSERT_GE(core.children.size(), before.size());
        EXPECT_EQ(std::vector<std::wstring>(core.children.begin(), core.children.begin() + static_cast<long>(before.size())), before);
        if (c.said.empty()) {
            EXPECT_TRUE(core.dialogs.empty());
        } else {
            ASSERT_EQ(core.dialogs.size(), 1u);
            EXPECT_EQ(core.dialogs[0], c.said);
        }
        EXPECT_EQ(core.progress.back(), L"Scan finished 100");
    }
}

TEST(ScanCommandTest, ScanThatCannotReachTheLinkLeavesTheChildrenAlone)
{
    FakeServices core(10);
    core.UsePort(201); // nothing there
    core.children = {L"Old1"};
    DeviceTableEntry entry;
    entry.systemTag = L"Old1";
    core.busMap = {entry};
    ScanCommand().Execute(core);
    EXPECT_TRUE(core.deleted.empty());
    EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Old1"}));
    EXPECT_EQ(core.busMap.size(), 1u);
    EXPECT_EQ(core.progress, (std::vector<std::wstring>{L"Scan finished 100"}));
    ASSERT_EQ(core.dialogs.size(), 1u);
    EXPECT_NE(core.dialogs[0].find(L"ScanCommandExecute05"), std::wstring::npos);

    // Not configured (online): only the message.
    FakeServices online(10);
    online.state = 10;
    online.children = {L"Old1"};
    ScanCommand().Execute(online);
    ASSERT_EQ(online.dialogs.size(), 1u);
    EXPECT_NE(online.dialogs[0].find(L"ScanCommandExecute08"), std::wstring::npos);
    EXPECT_TRUE(online.Kinds().empty());
    EXPECT_TRUE(online.deleted.empty());
}

// Sensors slower than the read time-out (100 ms): a scan keeps only the
// devices that are there (a late frame of a slow sensor that meets another
// address's request is that sensor's as long as it owes answers), and a
// sensor it cannot recognise for its slowness is said as slow (E37), not as
// silent, cut off or damaged.
TEST(ScanCommandTest, ASlowSensorsLateAnswersMakeNoDeviceAndItsSlownessIsSaid)
{
    const struct Row {
        const char* name;
        std::vector<std::pair<const char*, BYTE>> sensors;
        const char* faults;
        std::vector<std::wstring> created;
        const wchar_t* said; // in the one dialog; none when empty
    } rows[] = {
        // Two slow sensors beside a sound one: they are there, read through
        // their late answers (their slowness said as the link's message,
        // below); no other address is.
        {"two sensors a little slow", {{"YVK-M", 1}, {"YVK-M", 2}, {"YVK-M", 3}}, "delay:150@2 delay:200@3",
         {L"Child1=1", L"Child2=2", L"Child3=3"}, L""},
        // Its late answer comes after its attempt's window, while the next
        // addresses are asked: still that sensor's, and it is read when
        // asked again.
        {"a sensor 2.5 times slower", {{"YVK-M", 1}, {"YVK-M", 2}}, "delay:250@2", {L"Child1=1", L"Child2=2"}, L""},
        {"a sensor 3 times slower", {{"YVK-M", 1}, {"YVK-M", 2}}, "delay:300@2", {L"Child1=1", L"Child2=2"}, L""},
        {"one sensor three times slower", {{"YVK-M", 3}}, "delay:300", {L"Child1=3"}, L""},
        {"one sensor slow, its answers cut off", {{"YVK-M", 3}}, "delay:250 short:4", {}, L"ScanCommandExecute10 3: ##ProtocolFunctionRead17 (E37)"},
        // Heard in time, then late once (its answer to the second block),
        // then its answer cut off at the time-out: the late answer names
        // the slowness, not the cut-off that came after it.
        {"a sensor heard, late once, then cut off", {{"YVK-M", 3}}, "delay:300,register=1600,once short:4,register=2080,after=1", {},
         L"ScanCommandExecute10 3: ##ProtocolFunctionRead17 (E37)"},
        // A damaged sensor beside a slow one, which is read: the damaged one
        // is kept without a name.
        {"a damaged sensor and a slow one", {{"YVK-M", 1}, {"YVK-M", 3}}, "crc@1 delay:300@3", {L"Child1=1", L"Child2=3"}, L"Child1 ##ScanCommandExecute21"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::SimulatorOptions options;
        for (const auto& [type, address] : row.sensors)
            options.sensors.push_back({type, address});
        std::istringstream faults(row.faults);
        for (std::string fault; faults >> fault;)
            options.faults.push_back(*sim::ParseFault(fault));
        sim::SimHarness harness(options, 7);
        FakeServices core(10);
        core.UsePort(7, L"100");
        ScanCommand().Execute(core);
        EXPECT_EQ(core.childAddresses, row.created);
        if (*row.said) {
            EXPECT_EQ(core.dialogs.size(), 1u);
            if (!core.dialogs.empty()) {
                EXPECT_NE(core.dialogs[0].find(row.said), std::wstring::npos) << platform::ToUtf8(core.dialogs[0]);
            }
        } else {
            EXPECT_TRUE(core.dialogs.empty()) << (core.dialogs.empty() ? "" : platform::ToUtf8(core.dialogs[0]));
            EXPECT_EQ(std::count(core.signalled.begin(), core.signalled.end(), L"##ProtocolFunctionSlow01"), 1);
        }
    }
}

TEST(ScanCommandTest, ScanWithoutAValidAnswerKeepsTheChildren)
{
    // The port opens, but every reply is garbled, or the line stays silent:
    // what an earlier scan found stays, and the user hears nothing was found
    // and, when something answered, the first wrong answer.
    for (sim::FaultKind kind : {sim::FaultKind::WrongCrc, sim::FaultKind::Garbage, sim::FaultKind::NoAnswer}) {
        sim::SimulatorOptions options;
        options.sensors = {{"YVK-M", 3}};
        sim::Fault fault;
        fault.kind = kind;
        options.faults = {fault};
        sim::SimHarness harness(options, 7);
        FakeServices core(10);
        core.UsePort(7, L"20");
        core.children = {L"Old1"};
        DeviceTableEntry entry;
        entry.systemTag = L"Old1";
        core.busMap = {entry};
        ScanCommand().Execute(core);
        SCOPED_TRACE(sim::FaultName(kind));
        EXPECT_TRUE(core.deleted.empty());
        EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Old1"}));
        EXPECT_EQ(core.busMap.size(), 1u);
        EXPECT_EQ(core.progress.back(), L"Scan finished 100");
        ASSERT_EQ(core.dialogs.size(), 1u);
        const wchar_t* said = kind == sim::FaultKind::NoAnswer ? L"ScanCommandExecute05" : L"ScanCommandExecute10 3: ##ProtocolFunctionRead11 (E25)";
        EXPECT_NE(core.dialogs[0].find(said), std::wstring::npos) << platform::ToUtf8(core.dialogs[0]);
        EXPECT_FALSE(core.link.IsPortOpen());
    }
}

TEST(ScanCommandTest, ScanEndsItsWayWhenStoppedOrWhenTheSettingsCannotBeApplied)
{
    // A DTM being torn down: no address is asked, nothing changes, no
    // message waits for a user, and the scan is not said to be finished.
    FakeServices stopped(10);
    sim::SimHarness harness({}, 7);
    stopped.UsePort(7);
    stopped.children = {L"Old1"};
    stopped.stopping = true;
    ScanCommand().Execute(stopped);
    EXPECT_TRUE(stopped.progress.empty());
    EXPECT_TRUE(stopped.deleted.empty());
    EXPECT_TRUE(stopped.dialogs.empty());
    EXPECT_EQ(stopped.Kinds(), (std::vector<LONG>{22, 32, 32, 20}));

    // A program stopping, its waits on the line given up: the scan asks no
    // address, and ends the same way.
    sim::SimulatorOptions two;
    two.sensors = {{"YVK-M", 3}, {"YVK-M", 17}};
    sim::SimHarness sensors(two, 8);
    FakeServices interrupted(10);
    interrupted.UsePort(8);
    interrupted.children = {L"Old1"};
    platform::serial::AbortWaits();
    ScanCommand().Execute(interrupted);
    platform::serial::ResumeWaits();
    EXPECT_TRUE(interrupted.progress.empty()) << "no address asked";
    EXPECT_EQ(interrupted.children, (std::vector<std::wstring>{L"Old1"}));
    EXPECT_TRUE(interrupted.deleted.empty());
    EXPECT_TRUE(interrupted.dialogs.empty());
    EXPECT_FALSE(interrupted.link.IsPortOpen());

    // A read time-out that is no number: the scan's failure message and its
    // normal end, not a silent stop.
    FakeServices broken(10);
    broken.UsePort(7, L"-1");
    broken.children = {L"Old1"};
    ScanCommand().Execute(broken);
    EXPECT_TRUE(broken.deleted.empty());
    EXPECT_EQ(broken.progress, (std::vector<std::wstring>{L"Scan finished 100"}));
    ASSERT_EQ(broken.dialogs.size(), 1u);
    EXPECT_NE(broken.dialogs[0].find(L"ScanCommandExecute04"), std::wstring::npos);
    EXPECT_EQ(broken.Kinds(), (std::vector<LONG>{32, 20}));

    // A wireless scan stopped once it read its first device: the bus-address
    // map it wrote to reach that device is put back, and no child is made.
    sim::SimulatorOptions radio;
    radio.adapter = sim::AdapterKind::Zigbee;
    radio.sensors = {{"YVK-M", 3}, {"QJT-M", 4}};
    sim::SimHarness network(radio, 9);
    FakeServices wireless(20);
    wireless.UsePort(9);
    wireless.children = {L"Old1"};
    DeviceTableEntry old;
    old.systemTag = L"Old1";
    old.deviceByte = 0x11;
    old.modbusAddress = 7;
    wireless.busMap = {old};
    wireless.stopWithProgress = true;
    ScanCommand().Execute(wireless);
    EXPECT_EQ(wireless.children, (std::vector<std::wstring>{L"Old1"}));
    ASSERT_EQ(wireless.busMap.size(), 1u);
    EXPECT_EQ(wireless.busMap[0].modbusAddress, 7);
    EXPECT_TRUE(wireless.dialogs.empty());
}

TEST(ScanCommandTest, WirelessScanRecordsEveryListedDeviceInTheBusAddressMap)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"YVK-M", 1}, {"YVK-M", 5}};
    sim::SimHarness harness(options, 8);
    FakeServices core(20);
    core.UsePort(8, L"300");
    ScanCommand().Execute(core);

    EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Child1", L"Child2"}));
    EXPECT_NE(core.childDocuments[0].find(L"name='Zel MB Wireless Sensor'"), std::wstring::npos);
    ASSERT_EQ(core.busMap.size(), 2u);
    EXPECT_EQ(core.busMap[0].systemTag.str(), L"Child1");
    EXPECT_EQ(core.busMap[0].deviceByte, 0x11);
    EXPECT_EQ(core.busMap[1].deviceByte, 0x12);
    EXPECT_EQ(core.busMap[1].modbusAddress, 5);
    EXPECT_EQ(core.busMap[0].radioAddress.str().substr(0, 2), L"0x");
    EXPECT_EQ(core.childAddresses, (std::vector<std::wstring>{L"Child1=17", L"Child2=18"}));
    // Eight list entries, empty ones included.
    EXPECT_EQ(core.progress, (std::vector<std::wstring>{L"Scanning ... 12", L"Scanning ... 25", L"Scanning ... 37", L"Scanning ... 50",
                                                        L"Scanning ... 62", L"Scanning ... 75", L"Scanning ... 87", L"Scanning ... 100",
                                                        L"Scan finished 100"}));
    EXPECT_TRUE(core.dialogs.empty());

    // Again, with a child the adapter does not list: the devices found
    // again keep their children, which the map names; the other is kept
    // and said.
    core.children.push_back(L"Old1");
    core.addresses[L"Old1"] = 0x13;
    ScanCommand().Execute(core);
    EXPECT_TRUE(core.deleted.empty());
    EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Child1", L"Child2", L"Old1"}));
    ASSERT_EQ(core.busMap.size(), 2u);
    EXPECT_EQ(core.busMap[0].systemTag.str(), L"Child1");
    EXPECT_EQ(core.busMap[1].systemTag.str(), L"Child2");
    EXPECT_EQ(core.busMap[1].modbusAddress, 5);
    EXPECT_EQ(core.dialogs, (std::vector<std::wstring>{L"Old1 ##ScanCommandExecute14"}));

    // A list that names a device the adapter does not know, where the
    // project holds one: it is kept and said, and no other is made for it.
    core.dialogs.clear();
    core.children.push_back(L"Old2");
    core.addresses[L"Old2"] = 90;
    harness.Sim().InjectFault(*sim::ParseFault("damage:90,command=40"));
    ScanCommand().Execute(core);
    EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Child1", L"Child2", L"Old1", L"Old2"}));
    ASSERT_EQ(core.busMap.size(), 2u);
    EXPECT_EQ(core.dialogs, (std::vector<std::wstring>{L"Old1 ##ScanCommandExecute14\nOld2 ##ScanCommandExecute20"}));
}

// The wrong dongle changes nothing, and the scan ends there: whoever waits
// for its end hears it at once.
TEST(ScanCommandTest, WrongDongleChangesNothing)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee; // a dongle for the Modbus wireless sensors
    sim::SimHarness harness(options, 9);
    FakeServices core(30);
    core.UsePort(9, L"300");
    core.children = {L"Old1"};
    ScanCommand().Execute(core);
    ASSERT_EQ(core.dialogs.size(), 1u);
    EXPECT_NE(core.dialogs[0].find(L"ScanCommandExecute03"), std::wstring::npos);
    EXPECT_TRUE(core.deleted.empty());
    EXPECT_EQ(core.Kinds(), (std::vector<LONG>{32, 20}));
    EXPECT_EQ(core.Last(32), L"true");
    EXPECT_TRUE(core.progress.empty());
    EXPECT_FALSE(core.link.IsPortOpen());
}

// A wireless scan keeps exactly the devices the adapter lists, each under
// the name its own sensor gave: a query that fails once is asked again, a
// device whose queries fail for good is kept without a name and said, and a
// scan that got no valid answer at all changes nothing and says why.
TEST(ScanCommandTest, WirelessScanKeepsTheListedDevicesUnderTheirOwnNames)
{
    struct Link {
        LONG type;
        sim::AdapterKind kind;
        std::vector<sim::SensorSpec> sensors;
        std::vector<BYTE> modbus; // the map's Modbus address of devices 17 and 18
    };
    const Link radio{20, sim::AdapterKind::Zigbee, {{"YVK-M", 3}, {"QJT-M", 4}}, {3, 4}};
    const Link bluetooth{30, sim::AdapterKind::Bluetooth, {{"VQY-H", 17}, {"YVK-H", 18}}, {1, 1}};
    // A sensor that would answer at 1, where nothing the adapter told says
    // it is.
    const Link radioAtOne{20, sim::AdapterKind::Zigbee, {{"YVK-M", 1}, {"QJT-M", 4}}, {1, 4}};
    const struct Case {
        const char* what;
        const Link& link;
        std::vector<const char*> faults;
        std::vector<std::wstring> named;   // children named by their sensors, by address
        std::vector<std::wstring> nameless; // children without a name
        std::wstring said;                  // in the one message, "" for none
    } cases[] = {
        {"radio", radio, {}, {L"17", L"18"}, {}, L""},
        {"Bluetooth", bluetooth, {}, {L"17", L"18"}, {}, L""},
        {"radio, a Modbus address lost once", radio, {"no-answer,once,command=62"}, {L"17", L"18"}, {}, L""},
        {"Bluetooth, a radio address lost once", bluetooth, {"no-answer,once,command=64"}, {L"17", L"18"}, {}, L""},
        {"radio, the list lost once", radio, {"no-answer,once,command=40"}, {L"17", L"18"}, {}, L""},
        {"Bluetooth, the list lost once", bluetooth, {"no-answer,once,command=40"}, {L"17", L"18"}, {}, L""},
        {"radio, the dongle's firmware lost once", radio, {"no-answer,once,command=4A"}, {L"17", L"18"}, {}, L""},
        // The answer to the first block of a recognition, held and sent
        // again in place of the second block's, which asks as much.
        {"radio, a stale copy for the second recognition block", radio, {"stale:30,register=1600,once"}, {L"17", L"18"}, {}, L""},
        {"Bluetooth, a stale copy for the second recognition block", bluetooth, {"stale:30,register=1600,once"}, {L"17", L"18"}, {}, L""},
        {"radio, a late first recognition block", radio, {"delay:400,register=2080,once"}, {L"17", L"18"}, {}, L""},
        // A list that names a device the adapter does not know is read
        // again, and that device is not kept.
        {"radio, a damaged list", radio, {"damage:90,command=40"}, {L"17", L"18"}, {}, L""},
        {"radio, a list damaged once", radio, {"damage:90,command=40,once"}, {L"17", L"18"}, {}, L""},
        {"Bluetooth, a damaged list", bluetooth, {"damage:90,command=40"}, {L"17", L"18"}, {}, L""},
        {"radio, a device the adapter once says it does not know", radio, {"exception:3,command=64,once"}, {L"17", L"18"}, {}, L""},
        {"radio, devices the adapter does not know", radio, {"exception:3,command=64"}, {}, {}, L"ScanCommandExecute17 17: ##ProtocolFunctionGetRfAddress01 (E32)"},
        {"radio, a list that names a device twice", radio, {"damage:17,command=40"}, {L"17", L"18"}, {}, L""},
        {"Bluetooth, a silent sensor", bluetooth, {"no-answer@18"}, {L"17"}, {L"18"}, L"Child2 ##ScanCommandExecute18"},
        {"radio, no Modbus address", radioAtOne, {"no-answer,command=62"}, {}, {}, L"ScanCommandExecute17 17: "},
        {"radio, no list", radio, {"no-answer,command=40"}, {}, {}, L"ScanCommandExecute16 "},
        {"Bluetooth, no dongle firmware", bluetooth, {"no-answer,command=4A"}, {}, {}, L"ScanCommandExecute15 "},
    };
    // What each sensor is called on a sound line.
    std::map<LONG, std::map<BYTE, std::wstring>> names;
    for (const Link* link : {&radio, &bluetooth}) {
        sim::SimulatorOptions options;
        options.adapter = link->kind;
        options.sensors = link->sensors;
        sim::SimHarness harness(options, 8);
        FakeServices core(link->type);
        core.UsePort(8, L"150");
        for (BYTE device : {BYTE{17}, BYTE{18}}) {
            _bstr_t caption;
            ASSERT_TRUE(core.link.OpenAndConfigCommPort().Succeeded());
            ASSERT_TRUE(core.link.GetSensorRecognition(device, caption).Succeeded()) << link->type;
            core.link.ClosePort();
            names[link->type][device] = caption.str();
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::SimulatorOptions options;
        options.adapter = c.link.kind;
        options.sensors = c.link.sensors;
        for (const char* fault : c.faults)
            options.faults.push_back(*sim::ParseFault(fault));
        sim::SimHarness harness(options, 8);
        FakeServices core(c.link.type);
        core.UsePort(8, L"150");
        ScanCommand().Execute(core);

        std::vector<std::wstring> named, nameless;
        for (const std::wstring& child : core.children) {
            const BYTE address = core.addresses[child];
            const std::wstring caption = core.captionOf[child];
            if (caption.empty()) {
                nameless.push_back(std::to_wstring(address));
            } else {
                named.push_back(std::to_wstring(address));
                EXPECT_EQ(caption, names[c.link.type][address]) << Utf8(child);
            }
        }
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(nameless, c.nameless);
        // The map holds the devices whose Modbus address is known, by the
        // children that stand for them.
        std::vector<std::wstring> map;
        for (const DeviceTableEntry& entry : core.busMap) {
            map.push_back(std::to_wstring(entry.deviceByte) + L"=" + std::to_wstring(entry.modbusAddress));
            EXPECT_EQ(core.addresses[entry.systemTag.str()], entry.deviceByte);
        }
        std::vector<std::wstring> expected;
        for (std::size_t i = 0; i < c.named.size(); ++i)
            expected.push_back(c.named[i] + L"=" + std::to_wstring(c.link.modbus[c.named[i] == L"17" ? 0 : 1]));
        if (c.link.type == 30)
            for (const std::wstring& n : c.nameless)
                if (n == L"18")
                    expected.push_back(L"18=1");
        std::sort(map.begin(), map.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(map, expected);
        if (c.said.empty()) {
            EXPECT_TRUE(core.dialogs.empty()) << (core.dialogs.empty() ? "" : Utf8(core.dialogs[0]));
        } else {
            EXPECT_EQ(core.dialogs.size(), 1u);
            EXPECT_TRUE(!core.dialogs.empty() && core.dialogs[0].find(c.said) != std::wstring::npos)
                << (core.dialogs.empty() ? "" : Utf8(core.dialogs[0]));
        }
        EXPECT_EQ(core.Last(32), L"true");
        EXPECT_FALSE(core.link.IsPortOpen());
    }

    // A device kept without a name takes the name its sensor gives a later
    // scan, and no second DTM is made for it.
    sim::SimulatorOptions options;
    options.adapter = bluetooth.kind;
    options.sensors = bluetooth.sensors;
    sim::SimHarness harness(options, 8);
    FakeServices core(bluetooth.type);
    core.UsePort(8, L"150");
    core.children = {L"Old1"};
    core.addresses[L"Old1"] = 18;
    core.captionOf[L"Old1"] = L"";
    ScanCommand().Execute(core);
    EXPECT_EQ(core.children, (std::vector<std::wstring>{L"Old1", L"Child1"}));
    EXPECT_EQ(core.captionOf[L"Old1"], names[bluetooth.type][18]);
    EXPECT_TRUE(core.dialogs.empty());
}

TEST(ScanCommandTest, ChildDocumentsNameTheDeviceTypeOfTheLink)
{
    struct Case {
        LONG type;
        const wchar_t* name;
        const wchar_t* category;
    };
    const Case cases[] = {{10, L"Zel MB Serial Sensor", L"Modbus over Serial Line"},
                          {20, L"Zel MB Wireless Sensor", L"Zigbee"},
                          {30, L"BT Wireless Sensor", L"Bluetooth"}};
    for (const Case& c : cases) {
        const std::wstring text = ScanCommand::ChildDocument(c.type).str();
        EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
        IXMLDOMDocument2Ptr document = Parse(text);
        ASSERT_TRUE(document) << Utf8(text);
        document->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
        EXPECT_EQ(Attribute(document, L"//fdt:VersionInformation", L"name"), c.name);
        EXPECT_EQ(Attribute(document, L"//fdt:BusCategory", L"busCategoryName"), c.category);
        EXPECT_EQ(Attribute(document, L"//fdt:CommunicationTypeEntry", L"communicationType"), L"required");
    }
}

} // namespace

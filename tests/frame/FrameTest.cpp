// The frame against the fake DTM: the life cycle it drives, the waits for a
// DTM's announcements, saving and reloading the project, dialogs, the
// topology and the control stand-in.
#include "FrameFixture.h"

#include "frame/FrameError.h"
#include "frame/FrameSchemas.h"
#include "frame/ProjectFolder.h"
#include "platform/base/process.h"
#include "platform/base/regularfile.h"
#include "platform/kernel/kernel.h"
#include "platform/msxml/msxml.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/virtualclock.h"

#include <filesystem>
#include <functional>
#include <set>

namespace frametest {
namespace {

using Lines = std::vector<std::wstring>;

class FrameTest : public FrameFixture {};

// What a text attribute of a document's first matching element holds.
std::wstring AttributeOf(const std::wstring& document, const wchar_t* selection)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(document)) != VARIANT_TRUE)
        return L"(not XML)";
    IXMLDOMNodePtr node = doc->selectSingleNode(selection);
    return node ? node->Gettext().str() : L"(none)";
}

TEST_F(FrameTest, CreatesInitialisesAndConfiguresADtmAndReleasesIt)
{
    struct Case {
        const wchar_t* deviceType; // asked for; empty: the first
        const wchar_t* userLevel;
        bool schemas;
        const wchar_t* initialisedWith;
    };
    const Case cases[] = {
        {L"", L"maintenance", true, L"Fake Device"},
        {L"Fake Sensor", L"operator", false, L"Fake Sensor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initialisedWith);
        frame::FrameOptions options = Options();
        options.userLevel = c.userLevel;
        if (!c.schemas)
            options.schemas.SwitchOff();
        frame::Frame& f = MakeFrame(options);

        std::wstring tag = f.CreateDtm(kFakeDtmProgId, L"", c.deviceType);
        EXPECT_EQ(tag, L"DTM1");
        CComPtr<IFakeDtm> fake = Fake(f, tag);
        EXPECT_EQ(Journal(fake), (Lines{L"InitNewStream", L"Environment(DTM1)", std::wstring(L"InitNew(") + c.initialisedWith + L")",
                                        std::wstring(L"Config(") + c.userLevel + L")"}));

        // The schema folder the DTMs get, or none.
        _bstr_t path;
        ASSERT_EQ(f.Container()->GetXmlSchemaPath(path.GetAddress()), S_OK);
        EXPECT_EQ(path.str(), c.schemas ? frame::FrameSchemas::DefaultFolder() : L"");
        if (c.schemas) {
            EXPECT_TRUE(std::filesystem::exists(platform::ToUtf8(path.str()) + "DTMInitSchema.xml")) << path.utf8();
        }

        // The new data set, never saved, is handed over as the DTM prepares
        // to be released; the frame saves it inside that call, while the DTM
        // still takes a save.
        f.ReleaseDtm(tag);
        Lines journal = Journal(fake);
        EXPECT_EQ(Lines(journal.end() - 2, journal.end()), (Lines{L"PrepareToRelease", L"Save(clear)"}));
        EXPECT_EQ(f.Tree().Size(), 0u);
        EXPECT_TRUE(std::filesystem::exists(root.Path() / "project" / "DTM1.dataset"));
        frames.clear();
        std::filesystem::remove_all(root.Path() / "project");
    }
}

TEST_F(FrameTest, ADtmThatCannotBeInitialisedIsReleasedAgain)
{
    frame::Frame& f = MakeFrame();
    const std::wstring other =
        L"<FDT xmlns='x-schema:DTMInitSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<fdt:DtmDeviceType><fdt:VersionInformation name='Other Device'/></fdt:DtmDeviceType></FDT>";
    struct Case {
        std::wstring progId;
        std::wstring deviceType;
        const char* error;
    };
    const Case cases[] = {
        {kFakeDtmProgId, L"No Such Device", "DTM1: the DTM has no device type \"No Such Device\""},
        {kFakeDtmProgId, other, "DTM1 refused IDtm::InitNew"},
        {L"ZelTest.NoSuchDtm.1", L"", "no class is registered as \"ZelTest.NoSuchDtm.1\""},
    };
    for (const auto& c : cases) {
        try {
            f.CreateDtm(c.progId, L"DTM1", c.deviceType);
            ADD_FAILURE() << c.error;
        } catch (const frame::FrameError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.Tree().Size(), 0u);
    }
}

TEST_F(FrameTest, WaitsForTheAnnouncementOfReleaseWhereverItComesFrom)
{
    frame::Frame& f = MakeFrame();
    for (LONG mode : {FakeReleaseFromMessageLoop, FakeReleaseInsideCall, FakeReleaseFromThread}) {
        SCOPED_TRACE(mode);
        std::wstring tag = f.CreateDtm(kFakeDtmProgId);
        Fake(f, tag)->SetReleaseMode(mode);
        f.ConnectDtm(tag);
        f.Events().Clear();
        f.ReleaseDtm(tag);
        EXPECT_EQ(f.Tree().Size(), 0u);
        auto announced = f.Events().Entries(L"OnPreparedToReleaseCommunication");
        ASSERT_EQ(announced.size(), 1u);
        announced = f.Events().Entries(L"OnPreparedToRelease");
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0].first, tag);
        // Also an announcement from another thread runs on the frame's.
        EXPECT_EQ(announced[0].thread, GetCurrentThreadId());
    }
}

TEST_F(FrameTest, ADtmThatNeverAnnouncesItsReleaseIsAClearErrorWithinTheBound)
{
    testsupport::ScopedVirtualClock clock;
    frame::Frame& f = MakeFrame();
    std::wstring tag = f.CreateDtm(kFakeDtmProgId);
    Fake(f, tag)->SetReleaseMode(FakeReleaseNever);
    const ULONGLONG start = GetTickCount64();
    try {
        f.ReleaseDtm(tag);
        ADD_FAILURE() << "released";
    } catch (const frame::FrameError& e) {
        EXPECT_STREQ(e.what(), "DTM1 did not announce that it is prepared to release (OnPreparedToRelease) within 30.0 s");
    }
    EXPECT_GE(GetTickCount64() - start, 30000u);
    EXPECT_EQ(f.Tree().Size(), 0u);
}

TEST_F(FrameTest, SavesWhenTheDtmAsksAfterItsCallReturnedAndASecondFrameReloadsIt)
{
    std::filesystem::path index = root.Path() / "project" / "project.xml";
    {
        frame::Frame& f = MakeFrame();
        std::wstring tag = f.CreateDtm(kFakeDtmProgId, L"", L"Fake Sensor");
        CComPtr<IFakeDtm> fake = Fake(f, tag);

        VARIANT_BOOL changed = VARIANT_FALSE;
        ASSERT_EQ(fake->SetNote(_bstr_t(L"hello"), &changed), S_OK);
        ASSERT_EQ(changed, VARIANT_TRUE);
        // Asked from inside the change: nothing is saved yet, and the data
        // set stays locked for the DTM.
        EXPECT_FALSE(std::filesystem::exists(index));
        VARIANT_BOOL locked = VARIANT_TRUE;
        f.Container()->LockDataSet(_bstr_t(tag), &locked);
        EXPECT_EQ(locked, VARIANT_FALSE);

        ASSERT_TRUE(f.RunUntil([&] { return std::filesystem::exists(index); }));
        EXPECT_EQ(Journal(fake).back(), L"Save(clear)");
        // The save gave the lock back.
        f.Container()->LockDataSet(_bstr_t(tag), &locked);
        EXPECT_EQ(locked, VARIANT_TRUE);
        VARIANT_BOOL unlocked = VARIANT_FALSE;
        f.Container()->UnlockDataSet(_bstr_t(tag), &unlocked);
        EXPECT_EQ(unlocked, VARIANT_TRUE);
        f.Container()->UnlockDataSet(_bstr_t(tag), &unlocked);
        EXPECT_EQ(unlocked, VARIANT_FALSE);
        frames.clear();
    }

    frame::Frame& second = MakeFrame();
    second.OpenProject();
    ASSERT_EQ(second.Tree().Size(), 1u);
    CComPtr<IFakeDtm> reloaded = Fake(second, L"DTM1");
    EXPECT_EQ(Journal(reloaded), (Lines{L"Load(Fake Sensor|hello)", L"Environment(DTM1)", L"Config(maintenance)"}));
    _bstr_t note;
    reloaded->GetNote(note.GetAddress());
    EXPECT_EQ(note.str(), L"hello");

    // A save asked for and not yet made when the frame releases the DTM is
    // made first.
    VARIANT_BOOL changed = VARIANT_FALSE;
    reloaded->SetNote(_bstr_t(L"again"), &changed);
    second.ReleaseDtm(L"DTM1");
    Lines journal = Journal(reloaded);
    EXPECT_EQ(Lines(journal.end() - 2, journal.end()), (Lines{L"Save(clear)", L"PrepareToRelease"}));
    frames.clear();
    frame::Frame& third = MakeFrame();
    third.OpenProject();
    Fake(third, L"DTM1")->GetNote(note.GetAddress());
    EXPECT_EQ(note.str(), L"again");
}

TEST_F(FrameTest, KeepsTheDtmsItDoesNotHoldInTheProjectAndRemovesAParentWithItsChildren)
{
    auto tagsOf = [](const frame::Frame& f) {
        Lines tags;
        for (const auto& e : f.Project().ReadIndex())
            tags.push_back(e.systemTag);
        return tags;
    };
    {
        frame::Frame& f = MakeFrame();
        f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
        f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
        // Released is not removed: it stays in the project, and its tag is
        // not given out again.
        f.ReleaseDtm(L"DTM1");
        EXPECT_EQ(f.CreateDtm(kFakeDtmProgId), L"DTM3");
        f.SaveDtm(L"DTM3");
        EXPECT_EQ(tagsOf(f), (Lines{L"DTM1", L"DTM2", L"DTM3"}));
        frames.clear();
    }
    {
        // A frame that has not opened the project adds to it.
        frame::Frame& f = MakeFrame();
        EXPECT_THROW(f.CreateDtm(kFakeDtmProgId, L"DTM2"), frame::FrameError);
        f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
        EXPECT_EQ(tagsOf(f), (Lines{L"DTM1", L"DTM2", L"DTM3", L"DTM4"}));
        frames.clear();
    }
    frame::Frame& f = MakeFrame();
    f.OpenProject();
    EXPECT_EQ(f.Tree().Size(), 4u);
    const std::wstring sensorInit = L"<FDT xmlns='x-schema:DTMInitSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                    L"<fdt:DtmDeviceType><fdt:VersionInformation name='Fake Sensor'/></fdt:DtmDeviceType></FDT>";
    _bstr_t child;
    ASSERT_EQ(Fake(f, L"DTM1")->CreateChildFromWorker(_bstr_t(sensorInit), child.GetAddress()), S_OK);
    f.SaveProject();
    EXPECT_EQ(tagsOf(f), (Lines{L"DTM1", L"DTM2", L"DTM3", L"DTM4", L"DTM5"}));
    f.RemoveDtm(L"DTM1");
    EXPECT_EQ(tagsOf(f), (Lines{L"DTM2", L"DTM3", L"DTM4"}));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "project" / "DTM1.dataset"));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "project" / "DTM5.dataset"));
}

TEST_F(FrameTest, ABadProjectIsAClearErrorThatLoadsAndChangesNothing)
{
    {
        frame::Frame& f = MakeFrame();
        f.CreateDtm(kFakeDtmProgId);
        f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
        f.SaveProject();
        frames.clear();
    }
    std::filesystem::path folder = root.Path() / "project";
    const std::string goodIndex = zeltest::ReadFile(folder / "project.xml");
    const std::string goodData = zeltest::ReadFile(folder / "DTM2.dataset");
    ASSERT_NE(goodIndex.find("DTM2.dataset"), std::string::npos);

    struct Case {
        const char* what;
        std::string index;
        std::string dataSet;
        const char* error;
    };
    std::string outside = goodIndex;
    outside.replace(outside.find("DTM2.dataset"), 12, "../x.dataset");
    std::string twice = goodIndex;
    twice.replace(twice.find("\"DTM2\""), 6, "\"DTM1\"");
    const Case cases[] = {
        {"garbage index", "<FdtFrameProject><Dtm", goodData, "is damaged: "},
        {"data set outside the folder", outside, goodData, "(DTM2) names no data-set file of its own in the folder"},
        {"tag twice", twice, goodData, "the system tag DTM1 appears twice"},
        {"broken data set", goodIndex, "nonsense", "DTM2: its data set DTM2.dataset cannot be loaded: IPersistStreamInit::Load of DTM2 failed"},
    };
    // Opening fails with the error and loads nothing.
    auto refused = [&](const char* error) {
        frame::Frame& f = MakeFrame();
        try {
            f.OpenProject();
            ADD_FAILURE() << "opened";
        } catch (const frame::FrameError& e) {
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
        EXPECT_EQ(f.Tree().Size(), 0u);
        frames.clear();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::WriteFile(folder / "project.xml", c.index);
        zeltest::WriteFile(folder / "DTM2.dataset", c.dataSet);
        refused(c.error);
        EXPECT_EQ(zeltest::ReadFile(folder / "project.xml"), c.index);
    }

    // Files that are no project's: refused before they are read (a pipe
    // would block the frame, a huge file would be read whole).
    struct Odd {
        const char* what;
        std::function<void()> make;
        const char* error;
    };
    const Odd odd[] = {
        {"oversize data set",
         [&] {
             zeltest::WriteFile(folder / "project.xml", goodIndex);
             zeltest::WriteFile(folder / "DTM2.dataset", goodData);
             std::filesystem::resize_file(folder / "DTM2.dataset", platform::ReadBoundOf(platform::FileKind::DataSet) + 1ull);
         },
         "DTM2.dataset: it is larger than 64 KB, more than a data set holds"},
        {"oversize index",
         [&] {
             zeltest::WriteFile(folder / "DTM2.dataset", goodData);
             std::filesystem::resize_file(folder / "project.xml", platform::ReadBoundOf(platform::FileKind::ProjectIndex) + 1ull);
         },
         "project.xml: it is larger than 256 KB, more than a project index holds"},
        {"pipe in place of a data set",
         [&] {
             zeltest::WriteFile(folder / "project.xml", goodIndex);
             std::filesystem::remove(folder / "DTM2.dataset");
             std::string output;
             ASSERT_EQ(platform::RunProcess({"mkfifo", (folder / "DTM2.dataset").string()}, 10000, &output), 0) << output;
         },
         "DTM2.dataset: it is no regular file"},
        // A link leads out of the folder: refused, whatever it points to.
        {"link in place of a data set",
         [&] {
             std::filesystem::remove(folder / "DTM2.dataset");
             zeltest::WriteFile(root.Path() / "elsewhere.dataset", goodData);
             std::filesystem::create_symlink(root.Path() / "elsewhere.dataset", folder / "DTM2.dataset");
         },
         "DTM2.dataset: it is a symbolic link"},
        {"link in place of the index",
         [&] {
             std::filesystem::remove(folder / "DTM2.dataset");
             zeltest::WriteFile(folder / "DTM2.dataset", goodData);
             zeltest::WriteFile(root.Path() / "elsewhere.xml", goodIndex);
             std::filesystem::remove(folder / "project.xml");
             std::filesystem::create_symlink(root.Path() / "elsewhere.xml", folder / "project.xml");
         },
         "project.xml: it is a symbolic link"},
    };
    for (const auto& c : odd) {
        SCOPED_TRACE(c.what);
        c.make();
        refused(c.error);
    }
}

// One project, one frame: a second frame waits a short while for the
// project folder and then fails naming the holder; it writes nothing.
TEST_F(FrameTest, ASecondFrameOnTheProjectFailsNamingTheFirst)
{
    frame::FrameOptions options = Options();
    options.projectLockWaitMs = 200;
    frame::Frame& first = MakeFrame(options);
    first.SaveDtm(first.CreateDtm(kFakeDtmProgId));
    const std::filesystem::path index = root.Path() / "project" / "project.xml";
    const std::string saved = zeltest::ReadFile(index);

    frame::Frame& second = MakeFrame(options);
    const std::string holder = "process " + std::to_string(GetCurrentProcessId()) + ", since ";
    for (const auto& work : std::vector<std::function<void()>>{[&] { second.OpenProject(); },
                                                                [&] { second.SaveDtm(second.CreateDtm(kFakeDtmProgId)); }}) {
        try {
            work();
            ADD_FAILURE() << "the second frame worked on the project";
        } catch (const frame::FrameError& e) {
            EXPECT_NE(std::string(e.what()).find(" is in use by another frame ("), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(holder), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(zeltest::ReadFile(index), saved);

    // Once the first has gone, the project is the second's.
    frames.erase(frames.begin());
    frame::Frame& third = MakeFrame(options);
    third.OpenProject();
    EXPECT_EQ(third.Tree().Size(), 1u);
}

// A save that waits for another frame to let go of the project reads the
// index it replaces once it holds the project: what the other frame saved
// meanwhile is what it replaces. Both frames added a DTM to the project
// their own way; the other one's save comes while this one waits, and this
// one's index then names its own DTM2, and no data set is left that no
// entry names.
TEST_F(FrameTest, ASaveThatWaitedForTheProjectReplacesTheIndexAsItFindsItThen)
{
    frame::Frame& first = MakeFrame();
    first.SaveDtm(first.CreateDtm(kFakeDtmProgId)); // DTM1; the first holds the project from here on
    frame::Frame& second = MakeFrame();
    ASSERT_EQ(second.CreateDtm(kFakeDtmProgId), L"DTM2");

    // Played by the frame's queue while the second frame waits for the
    // project: the first adds its DTM2, saves it and goes.
    static std::function<void()> meanwhile;
    meanwhile = [&] {
        EXPECT_EQ(first.CreateDtm(kFakeDtmProgId), L"DTM2");
        first.SaveDtm(L"DTM2");
        frames.erase(frames.begin());
    };
    ASSERT_NE(SetTimer(nullptr, 0, 0,
                       [](HWND, UINT, UINT_PTR id, DWORD) {
                           KillTimer(nullptr, id);
                           std::function<void()> work;
                           std::swap(work, meanwhile);
                           if (work)
                               work();
                       }),
              0u);
    second.SaveProject();
    ASSERT_FALSE(meanwhile) << "the second frame did not wait for the first";

    const std::filesystem::path folder = root.Path() / "project";
    std::set<std::string> named, stored;
    for (const auto& e : second.Project().ReadIndex())
        named.insert(platform::ToUtf8(e.dataSetFile));
    for (const auto& file : std::filesystem::directory_iterator(folder))
        if (file.path().extension() == ".dataset")
            stored.insert(file.path().filename().string());
    EXPECT_EQ(stored, named);
    EXPECT_EQ(named.size(), 2u);
}

TEST_F(FrameTest, ALinkPlantedWhereTheProjectWritesLeavesItsTargetUntouched)
{
    frame::Frame& f = MakeFrame();
    f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
    const std::filesystem::path folder = root.Path() / "project";
    const std::string index = zeltest::ReadFile(folder / "project.xml");
    // Links at temporary names the index and a data set are written to (a
    // run that is gone had them), and one in place of the data set itself.
    const std::filesystem::path targets[] = {root.Path() / "index-target", root.Path() / "new-target", root.Path() / "data-target"};
    for (const auto& target : targets)
        zeltest::WriteFile(target, "precious");
    std::filesystem::create_symlink(targets[0], folder / "project.xml.~1-1.tmp");
    std::filesystem::create_symlink(targets[1], folder / "DTM1.dataset.~1-1.tmp");
    std::filesystem::remove(folder / "DTM1.dataset");
    std::filesystem::create_symlink(targets[2], folder / "DTM1.dataset");

    f.SaveProject();
    for (const auto& target : targets)
        EXPECT_EQ(zeltest::ReadFile(target), "precious") << target;
    EXPECT_EQ(zeltest::ReadFile(folder / "project.xml"), index);
    for (const char* name : {"project.xml", "DTM1.dataset"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / name))) << name;
    for (const char* name : {"project.xml.~1-1.tmp", "DTM1.dataset.~1-1.tmp"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / name))) << name;
}

// A save that fails on the way (a full disk, at any of the project's files)
// leaves the folder byte for byte as it was: no data set it replaced, and
// no new one that the index does not name. The next frame adds its DTM
// under the name the failed save would have taken.
TEST_F(FrameTest, ASaveThatFailsOnTheWayLeavesTheProjectAsItWas)
{
    frame::FrameOptions options = Options();
    options.saveOnRequest = false; // saved as a whole, as a scan saves
    frame::Frame& first = MakeFrame(options);
    first.SaveDtm(first.CreateDtm(kFakeDtmProgId));
    frames.clear();
    const std::filesystem::path folder = root.Path() / "project";
    const struct {
        const char* what;
        std::size_t note; // the new DTM's, in characters: its data set's size
        rlim_t limit;
    } cases[] = {
        {"the index, after both data sets", 10, 150},
        {"the new DTM's data set, after the first one's", 2000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = zeltest::FolderContent(folder);
        frame::Frame& f = MakeFrame(options);
        f.OpenProject();
        VARIANT_BOOL changed = VARIANT_FALSE;
        Fake(f, L"DTM1")->SetNote(_bstr_t(L"changed"), &changed);
        Fake(f, f.CreateDtm(kFakeDtmProgId))->SetNote(_bstr_t(std::wstring(c.note, L'n').c_str()), &changed);
        {
            const zeltest::FileSizeLimit limit(c.limit);
            try {
                f.SaveProject();
                ADD_FAILURE() << "saved";
            } catch (const frame::FrameError& e) {
                EXPECT_NE(std::string(e.what()).find("cannot write " + folder.string() + "/"), std::string::npos) << e.what();
            }
        }
        frames.clear();
        EXPECT_EQ(zeltest::FolderContent(folder), before);
    }
    frame::Frame& next = MakeFrame(options);
    next.OpenProject();
    next.SaveDtm(next.CreateDtm(kFakeDtmProgId));
    EXPECT_EQ(next.Project().ReadIndex().size(), 2u);
}

// A file at the lock's name that no frame wrote (a person's) is not cut:
// the frame refuses to work on the project, naming it. What a frame leaves
// there (nothing, or the line of a holder that ended without letting go)
// is a lock the next frame takes.
TEST_F(FrameTest, ALockFileThatNoFrameWroteIsLeftAsItIs)
{
    const std::filesystem::path lock = root.Path() / "project" / "project.lock";
    std::filesystem::create_directories(lock.parent_path());
    const struct {
        const char* what;
        std::string content;
        bool taken;
    } cases[] = {
        {"left by a frame that let go", "", true},
        {"left by a frame that ended holding it", "fdtframe, process 4711, since 2031-01-02 03:04:05\n", true},
        {"a person's notes", "call Anna before the next scan\n", false},
        {"a person's line that reads half like a holder's", "fdtframe, process 4711, since Monday\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zeltest::WriteFile(lock, c.content);
        frame::Frame& f = MakeFrame();
        if (c.taken) {
            f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
            frames.clear();
            EXPECT_EQ(zeltest::ReadFile(lock), "");
            continue;
        }
        const auto before = zeltest::FolderContent(lock.parent_path());
        try {
            f.SaveDtm(f.CreateDtm(kFakeDtmProgId));
            ADD_FAILURE() << "saved";
        } catch (const frame::FrameError& e) {
            EXPECT_EQ(std::string(e.what()), "the folder " + lock.parent_path().string() +
                                                 " holds files the project did not write, and the project is not written over them: "
                                                 "project.lock");
        }
        frames.clear();
        EXPECT_EQ(zeltest::FolderContent(lock.parent_path()), before);
    }
}

TEST_F(FrameTest, AnswersUserMessagesFromItsScript)
{
    frame::FrameOptions options = Options();
    options.dialogs.Add(L"Confirm=buttonNo");
    frame::Frame& f = MakeFrame(options);
    std::wstring tag = f.CreateDtm(kFakeDtmProgId);
    CComPtr<IFakeDtm> fake = Fake(f, tag);
    const std::wstring request =
        L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage "
        L"messageType='messageQuestion' messageButtons='buttonsYesNo' messageDefault='buttonYes' title='Confirm'>"
        L"<TextLine fdt:string='Write to the sensor?'/></FDTUserMessage></FDT>";
    _bstr_t response;
    ASSERT_EQ(fake->AskUser(_bstr_t(request), response.GetAddress()), S_OK);
    EXPECT_EQ(AttributeOf(response.str(), L"//FDTUserMessage/@resultMessage"), L"buttonNo");
    EXPECT_EQ(AttributeOf(response.str(), L"//FDTUserMessage/@title"), L"Confirm");
    EXPECT_TRUE(Contains(printed, L"DTM1: dialog \"Confirm\": Write to the sensor? -> buttonNo"));

    // Not a user message: a failure for the DTM and a warning for the user.
    EXPECT_EQ(fake->AskUser(_bstr_t(L"<FDT><Other/></FDT>"), response.GetAddress()), E_INVALIDARG);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], L"DTM1: the dialog request holds no FDTUserMessage");
}

// A frame with a person to ask (fdtframe gui) asks what no rule of its
// script answers; a person who cannot be asked now leaves it to the
// message's default.
TEST_F(FrameTest, AsksThePersonWhatNoRuleAnswers)
{
    const std::wstring request =
        L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><FDTUserMessage "
        L"messageType='messageQuestion' messageButtons='buttonsYesNo' messageDefault='buttonYes' title='Confirm'>"
        L"<TextLine fdt:string='Write to the sensor?'/><TextLine fdt:string='It cannot be undone.'/></FDTUserMessage></FDT>";
    const struct {
        const wchar_t* script;  // an --answer, or none
        const wchar_t* pressed; // what the person presses, empty: nobody to ask
        bool asked;
        const wchar_t* result;
    } cases[] = {
        {nullptr, L"buttonNo", true, L"buttonNo"},
        {nullptr, L"", true, L"buttonYes"}, // the message's default
        {L"buttonNo", L"buttonYes", false, L"buttonNo"},
        // A rule answers its own title only: another is the person's.
        {L"Confirm=buttonNo", L"buttonYes", false, L"buttonNo"},
        {L"Operator login=buttonYes", L"buttonNo", true, L"buttonNo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script ? c.script : L"no script");
        frame::FrameOptions options = Options();
        if (c.script)
            options.dialogs.Add(c.script);
        std::vector<frame::DialogScript::Message> asked;
        options.askPerson = [&](const frame::DialogScript::Message& message) {
            asked.push_back(message);
            return std::wstring(c.pressed);
        };
        frame::Frame f(options);
        std::wstring tag = f.CreateDtm(kFakeDtmProgId);
        _bstr_t response;
        ASSERT_EQ(Fake(f, tag)->AskUser(_bstr_t(request), response.GetAddress()), S_OK);
        EXPECT_EQ(AttributeOf(response.str(), L"//FDTUserMessage/@resultMessage"), c.result);
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(asked[0].title, L"Confirm");
            EXPECT_EQ(asked[0].lines, (std::vector<std::wstring>{L"Write to the sensor?", L"It cannot be undone."}));
            EXPECT_EQ(asked[0].type, L"messageQuestion");
            EXPECT_EQ(asked[0].buttons, (std::vector<std::wstring>{L"buttonYes", L"buttonNo"}));
            EXPECT_EQ(asked[0].defaultButton, L"buttonYes");
        }
        f.ReleaseAll();
    }
}

TEST_F(FrameTest, CreatesAndDeletesChildrenOnAParentChannelForADtm)
{
    frame::Frame& f = MakeFrame();
    std::wstring parent = f.CreateDtm(kFakeDtmProgId);
    CComPtr<IFakeDtm> parentFake = Fake(f, parent);
    const std::wstring sensorInit =
        L"<?xml version='1.0' encoding='utf-8'?><FDT xmlns='x-schema:DTMInitSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<fdt:DtmDeviceType deviceTypeInformation=''><fdt:VersionInformation name='Fake Sensor' version='2.0' vendor='Zel Test'/>"
        L"</fdt:DtmDeviceType></FDT>";

    // Offline parent: the child is made, placed and not connected.
    _bstr_t child;
    ASSERT_EQ(parentFake->CreateChildFromWorker(_bstr_t(sensorInit), child.GetAddress()), S_OK);
    ASSERT_EQ(child.str(), L"DTM2");
    const frame::Topology::Node* node = f.Tree().Find(L"DTM2");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->parentTag, L"DTM1");
    EXPECT_EQ(node->channelPath, L"DTM1/Address");
    EXPECT_EQ(Journal(Fake(f, L"DTM2")),
              (Lines{L"InitNewStream", L"Environment(DTM2)", L"InitNew(Fake Sensor)", L"Config(maintenance)"}));
    Lines parentJournal = Journal(parentFake);
    EXPECT_EQ(Lines(parentJournal.end() - 2, parentJournal.end()), (Lines{L"ValidateAddChild(DTM2)", L"OnAddChild(DTM2)"}));
    // The class was found by asking the registered DTM classes once.
    EXPECT_EQ(f.Tree().Size(), 2u);

    _bstr_t children;
    ASSERT_EQ(parentFake->GetChildNodesFromWorker(children.GetAddress()), S_OK);
    EXPECT_EQ(AttributeOf(children.str(), L"//DtmSystemTag/@systemTag"), L"DTM2");
    _bstr_t parents;
    ASSERT_EQ(CComQIPtr<IFdtTopology>(f.Container())->GetParentNodes(_bstr_t(L"DTM2"), parents.GetAddress()), S_OK);
    EXPECT_EQ(AttributeOf(parents.str(), L"//DtmParentList/DtmPrimaryParentSystemTag/@systemTag"), L"DTM1");

    // Online parent: the new child gets the parent channel's communication.
    f.ConnectDtm(parent);
    ASSERT_EQ(parentFake->CreateChildFromWorker(_bstr_t(sensorInit), child.GetAddress()), S_OK);
    ASSERT_EQ(child.str(), L"DTM3");
    EXPECT_EQ(Journal(Fake(f, L"DTM3")).back(), L"SetCommunication(DTM1/Address)");

    // A channel that refuses the child: nothing is left of it.
    parentFake->SetAcceptChildren(VARIANT_FALSE);
    EXPECT_EQ(parentFake->CreateChildFromWorker(_bstr_t(sensorInit), child.GetAddress()), E_FAIL);
    EXPECT_EQ(f.Tree().Size(), 3u);
    EXPECT_FALSE(f.Tree().Find(L"DTM4"));

    CComPtr<IFakeDtm> deleted = Fake(f, L"DTM3");
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(parentFake->DeleteChildFromWorker(_bstr_t(L"DTM3"), &done), S_OK);
    EXPECT_EQ(done, VARIANT_TRUE);
    Lines childJournal = Journal(deleted);
    EXPECT_EQ(Lines(childJournal.end() - 4, childJournal.end()),
              (Lines{L"PrepareToReleaseCommunication", L"ReleaseCommunication", L"PrepareToDelete", L"PrepareToRelease"}));
    parentJournal = Journal(parentFake);
    EXPECT_EQ(parentJournal.back(), L"OnRemoveChild(DTM3)");
    EXPECT_FALSE(f.Tree().Find(L"DTM3"));

    // A child the channel does not have.
    EXPECT_EQ(parentFake->DeleteChildFromWorker(_bstr_t(L"DTM9"), &done), E_INVALIDARG);
    EXPECT_EQ(done, VARIANT_FALSE);
}

TEST_F(FrameTest, StandsInForTheControlAndGetsItsNotificationsOnItsOwnThread)
{
    frame::Frame& f = MakeFrame();
    std::wstring tag = f.CreateDtm(kFakeDtmProgId);
    CComPtr<IFakeDtm> fake = Fake(f, tag);
    frame::ControlStandIn& standIn = f.OpenControlStandIn(tag);
    EXPECT_EQ(Journal(fake).back(), L"RegisterActiveXControl(fdtframe.ControlStandIn, DTM1)");

    fake->NotifyControls(1, _bstr_t(L"<DTMInfo state='Configured' />"));
    ASSERT_TRUE(f.RunUntil([&] { return !standIn.Notifications().empty(); }));
    auto notifications = standIn.Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].kind, 1);
    EXPECT_EQ(notifications[0].text, L"<DTMInfo state='Configured' />");
    EXPECT_EQ(notifications[0].thread, GetCurrentThreadId());

    // The DTM closes its controls and waits for them while it serves its
    // messages.
    VARIANT_BOOL closed = VARIANT_FALSE;
    ASSERT_EQ(fake->CloseControls(&closed), S_OK);
    EXPECT_EQ(closed, VARIANT_TRUE);
    EXPECT_EQ(f.StandIn(tag), nullptr);
    EXPECT_EQ(Journal(fake).back(), L"UnregisterActiveXControl(DTM1)");
}

} // namespace
} // namespace frametest

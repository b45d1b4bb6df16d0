// The measurement trace over the simulator's sensor fixtures, on the
// virtual clock: the timer, the trace file with its title, header and data
// lines, failures in a sample, the re-login, and stopping.
#include "FakeDeviceCore.h"
#include "Logger.h"
#include "ModbusHandler.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/temproot.h"

#include "platform/base/sysinfo.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

using namespace devicefakes;
namespace fs = std::filesystem;

namespace {

// The defaults match the fixture: ten seconds, and the folder that Folder() looks up under the
// temporary root. A test that passes another folder has to work out its host path itself.
TraceSettings Settings(const wchar_t* state, const wchar_t* interval = L"10", const wchar_t* folder = L"C:\\Talvoren\\TraceSensor")
{
    TraceSettings settings;
    settings.state = state;
    settings.interval = interval;
    settings.folder = folder;
    return settings;
}

// The stamp stops at the minute, as the trace file names do, so two files begun in the same minute
// share it. The text is 16 characters long, for example 2024-05-06_07h08.
std::string Stamp(const SYSTEMTIME& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02dh%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

// The lines of a file without their line ends ("\r\n" each).
std::vector<std::string> Lines(const fs::path& file)
{
    const std::string content = zeltest::ReadFile(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each step resumes two characters past the found position, behind the CR LF. Text after the
    // last line end is not returned as a line; it leaves start short of the content's size, which
    // the check below reports. An empty file gives an empty list and passes.
    for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(content.substr(start, end - start));
    EXPECT_EQ(start, content.size()) << "every line ends in CR LF";
    return lines;
}

// A data line without its date and time columns.
std::string Values(const std::string& line)
{
    // The date takes 10 characters, the time 8, and a tab follows each: 10 + 1 + 8 + 1 = 20, where
    // the values begin. Header lines do not have this shape and must be compared whole.
    EXPECT_GE(line.size(), 20u);
    EXPECT_EQ(line[10], '\t');
    EXPECT_EQ(line[19], '\t');
    return line.substr(20);
}

// Each test starts with a sensor that is already verified, no pending notifications and a clock
// that stands still. Samples are mostly taken by calling ReadSensor directly, so the file contents
// do not depend on timer ticks.
class Trace : public zeltest::TempRootTest {
protected:
    explicit Trace(const char* fixture = "YVK-M") : core(fixture)
    {
        // Time moves only when a test calls Advance, which makes exact tick counts possible.
        clock->SetAutoAdvance(false);
        // The sensor is verified before any trace starts. The notifications collected up to here
        // are then dropped, so that a test sees just those of its own steps.
        ModbusHandler(&core).VerifySensor(false);
        core.Take();
    }
    // Stops a trace that a test left running, while the core and the clock still exist.
    ~Trace() override { core.logger.StopTrace(); }

    void UseFixture(const char* fixture) { sim::FillSensorRegisters(*sim::FindSensorProfile(fixture), core.access.store); }

    // The host side of C:\Talvoren\TraceSensor, the default folder in Settings(); the two must be
    // changed together.
    fs::path Folder() const { return root.Path() / "drive_c" / "Talvoren" / "TraceSensor"; }
    // A missing folder counts as no files, so tests can use an empty list to show that nothing was
    // written.
    std::vector<fs::path> TraceFiles() const
    {
        std::vector<fs::path> files;
        if (fs::exists(Folder()))
            for (const auto& entry : fs::directory_iterator(Folder()))
                files.push_back(entry.path());
        // Directory iteration has no specified order. Sorting by name makes the list repeatable,
        // but says nothing about which file is older.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Starts a recording (the file and its title lines) and takes its first
    // sample (the header lines and the first data line).
    std::vector<std::string> Record(int samples = 1)
    {
        // Setting the record state writes the two title lines; the first sample adds two header
        // lines and a data line, and a further sample one line more. Record() therefore gives 5
        // lines and Record(2) gives 6.
        core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace));
        for (int i = 0; i < samples; ++i)
            core.logger.ReadSensor();
        const auto files = TraceFiles();
        EXPECT_EQ(files.size(), 1u);
        // EXPECT_EQ does not leave the function, so a missing file must be caught here before
        // files[0] is used.
        return files.empty() ? std::vector<std::string>() : Lines(files[0]);
    }

    // Declared before the core and so destroyed after it: the logger's timer runs on this clock
    // and must not outlive it.
    testsupport::ScopedVirtualClock clock;
    FakeDeviceCore core;
};

// kH1 opens the line of names and kH2 the line of units. Both have two columns, which stand over
// the date and time of the data lines.
const std::string kH1 = "##DataLoggerReadSensor01\t##DataLoggerReadSensor02\t";
const std::string kH2 = "##DataLoggerReadSensor03\t##DataLoggerReadSensor04\t";
// An analog output takes two columns, told apart from those of the other output by the number in
// front.
const std::string kOutput1 = "#1 ##DataLoggerReadSensor08\t#1 ##DataLoggerReadSensor09\t";
const std::string kOutput2 = "#2 ##DataLoggerReadSensor08\t#2 ##DataLoggerReadSensor09\t";
// The last column of a sample that has neither warnings nor errors.
const std::string kStateOk = "##ModbusHelperStatusWarningErrorTextS01";

} // namespace

TEST_F(Trace, TheTimerTicksAtTheInterval)
{
    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace, L"10"));
    EXPECT_TRUE(core.logger.IsTimerArmed());
    // The period is 10 seconds, or 10000 ms: nothing at 9999, the first tick one millisecond
    // later.
    clock->Advance(9999);
    EXPECT_EQ(core.ticks, 0);
    clock->Advance(1);
    EXPECT_EQ(core.ticks, 1);
    // From 10000 to 30000 ms the ticks at 20000 and 30000 fall due, which makes three in all.
    clock->Advance(20000);
    EXPECT_EQ(core.ticks, 3);

    // Recording rebuilds the timer with the new interval at once.
    core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace, L"2"));
    clock->Advance(2000);
    EXPECT_EQ(core.ticks, 4);

    core.logger.StopTrace();
    EXPECT_FALSE(core.logger.IsTimerArmed());
    EXPECT_FALSE(core.logger.IsFileOpen());
    // A minute would hold thirty ticks of the 2 second timer, so an unchanged count shows that it
    // is really gone.
    clock->Advance(60000);
    EXPECT_EQ(core.ticks, 4);

    // A running timer that has not ticked yet keeps its period.
    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace, L"10"));
    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace, L"2"));
    // Had the second call brought in the 2 second period, four ticks would have come by now. The
    // first period still counts, so the tick comes at 10000 ms.
    clock->Advance(9999);
    EXPECT_EQ(core.ticks, 4);
    clock->Advance(1);
    EXPECT_EQ(core.ticks, 5);
}

TEST_F(Trace, IntervalsThatAreNoWholeSecondsAreRefusedAndChangeNothing)
{
    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace, L"10"));
    // The period must fit 32 bits in milliseconds: 4294967 seconds give 4294967000, below the
    // limit of 4294967295, while 4294968 seconds give 4294968000 and are refused. Zero is a valid
    // number but out of range, whereas a minus sign already fails the format.
    const struct {
        const wchar_t* interval;
        const char* message;
    } cases[] = {
        {L"", "Input is empty"},
        {L"abc", "Input format is not valid"},
        {L"5s", "Input format is not valid"},
        {L"-1", "Input format is not valid"},
        {L"0", "Value is out of range"},
        {L"4294968", "Value is out of range"},
        {L"99999999999", "Value is out of range"},
    };
    for (const auto& c : cases) {
        // Both states are tried because recording would also create a file; a bad interval has to
        // be refused before that happens.
        for (const wchar_t* state : {DataLogger::kRunTrace, DataLogger::kRecordTrace}) {
            SCOPED_TRACE(_bstr_t(c.interval).utf8() + " " + _bstr_t(state).utf8());
            try {
                core.logger.SetTraceSettings(Settings(state, c.interval));
                ADD_FAILURE() << "accepted";
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            // After the exception the earlier settings must still be in force, so the input has to
            // be checked before anything is stored, rearmed or opened.
            EXPECT_EQ(core.logger.GetTraceSettings().state, _bstr_t(DataLogger::kRunTrace));
            EXPECT_EQ(core.logger.GetTraceSettings().interval, _bstr_t(L"10"));
            EXPECT_TRUE(core.logger.IsTimerArmed());
            EXPECT_TRUE(TraceFiles().empty());
        }
    }
    clock->Advance(10000);
    EXPECT_EQ(core.ticks, 1);

    // The longest period that fits, and a stop whatever its interval says.
    EXPECT_NO_THROW(core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace, L"4294967")));
    // The empty interval refused above is accepted here, because a stop needs no period.
    EXPECT_NO_THROW(core.logger.SetTraceSettings(Settings(DataLogger::kStopTrace, L"")));
    EXPECT_FALSE(core.logger.IsTimerArmed());
    EXPECT_FALSE(core.logger.SetDataLoggerState(L"RunTrace"));
    EXPECT_FALSE(core.logger.IsTimerArmed());
}

TEST_F(Trace, ARecordingWritesTitleHeadersAndOneLinePerSample)
{
    SYSTEMTIME before{};
    // The file name carries the minute in which the recording began. Taking the time on both sides
    // of it allows for a minute that changes in between.
    GetLocalTime(&before);
    const auto lines = Record(2);
    SYSTEMTIME after{};
    GetLocalTime(&after);

    const std::string name = TraceFiles()[0].filename().string();
    EXPECT_TRUE(name == "Trace_" + Stamp(before) + "_O2_Tank 1 Inlet.txt" || name == "Trace_" + Stamp(after) + "_O2_Tank 1 Inlet.txt")
        << name;
    // Two title lines, two header lines and two samples.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "*** ##DataLoggerSetDataLoggerState03 1.6.1 ##DataLoggerSetDataLoggerState07 ***");
    EXPECT_EQ(lines[1], "##DataLoggerSetDataLoggerState04: YVK Oxygen - ##DataLoggerSetDataLoggerState05: Tank 1 Inlet - "
                        "##DataLoggerSetDataLoggerState06: YVK-4410-02");
    // A YVK sensor has one analog output.
    EXPECT_EQ(lines[2], kH1 + "O2\tTEMP\tPHASE\tAMPL\t" + kOutput1 + "##DataLoggerReadSensor06");
    // The trace file is written in the sensor's single-byte character set.
    EXPECT_EQ(lines[3], kH2 + "%-sat\t\xB0" "C\tnone\tmV\tmA\tmA\tnone");
    // In the order of the names: the four channels, the two columns of output 1, then the status.
    EXPECT_EQ(Values(lines[4]), "87.3\t25.3\t28.5\t1250\t10.98\t10.97\t" + kStateOk);
    EXPECT_EQ(Values(lines[5]), Values(lines[4]));

    // The page sees the sample; a unit "none" of channels 6 to 31 shows empty.
    const SensorSample sample = core.logger.GetSample();
    // 0xC3 has bits 0, 1, 6 and 7 set: O2 and TEMP as channels 0 and 1, PHASE and AMPL as channels
    // 6 and 7. Index 6 below is therefore PHASE, whose unit the file still writes as none.
    EXPECT_EQ(sample.channelMask, 0xC3u);
    EXPECT_EQ(sample.values[0], _bstr_t(L"87.3"));
    EXPECT_EQ(sample.units[0], _bstr_t(L"%-sat"));
    EXPECT_EQ(sample.units[6], _bstr_t(L""));
    EXPECT_EQ(sample.stateTexts[0], _bstr_t(kStateOk.c_str()));
    const auto notifications = core.Take();
    ASSERT_GE(notifications.size(), 2u);
    // The order matters: the sample's values go out first, as kind 14, and the status line follows
    // as kind 60.
    EXPECT_EQ(notifications[notifications.size() - 2].first, 14);
    EXPECT_NE(notifications[notifications.size() - 2].second.find(L"tag=\"channel7Value\""), std::wstring::npos);
    EXPECT_EQ(notifications.back(), std::make_pair(LONG(60), std::wstring(L"##ModbusHelperProcessModbusError01")));
}

TEST_F(Trace, RecordingAgainContinuesTheFileAndANewRecordingGetsANewOne)
{
    Record();
    core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace, L"3"));
    core.logger.ReadSensor();
    ASSERT_EQ(TraceFiles().size(), 1u);
    // The five lines of the first recording and one more sample: the changed interval brings
    // neither new titles nor new headers.
    EXPECT_EQ(Lines(TraceFiles()[0]).size(), 6u) << "no second title";

    // Running closes the file; the next recording starts a file of its
    // own, also within the same minute.
    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace));
    EXPECT_FALSE(core.logger.IsFileOpen());
    // This sample is taken between the recordings and must appear in neither file, which the line
    // count at the end confirms.
    core.logger.ReadSensor();
    core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace));
    core.logger.ReadSensor();
    const auto files = TraceFiles();
    ASSERT_EQ(files.size(), 2u);
    // Six lines in the first file and five in the second. They are added up because the sort by
    // name does not tell which file is which.
    EXPECT_EQ(Lines(files[0]).size() + Lines(files[1]).size(), 6u + 5u);
}

TEST_F(Trace, FileNamesAndTitlesFromTheSensor)
{
    // The setups change the register contents, fail a read or set the device type. In the second
    // case only the read at 2080 fails, yet both names fall back to their substitute texts. The
    // Bluetooth case changes just the text that closes the first title line.
    const struct {
        const char* what;
        std::function<void(FakeDeviceCore&)> setup;
        std::string nameEnd;
        std::string title1;
        std::string measuringPoint;
    } cases[] = {
        {"separators and parent folders removed",
         [](FakeDeviceCore& c) {
             // The slash, the two dots and the backslash all go, which leaves xy. Without this the
             // sensor's own text could lead the file into another folder.
             c.access.store.SetText(2080, 8, "x/..\\y");
             c.access.store.SetText(1600, 8, "a<b>:c|d");
         },
         "_xy_abcd.txt", "##DataLoggerSetDataLoggerState07", "abcd"},
        {"names that cannot be read",
         [](FakeDeviceCore& c) {
             c.access.onRead = [](int first, int) {
                 if (first == 2080)
                     throw CommunicationFailure();
             };
         },
         "_##DataLoggerSetDataLoggerState01_##DataLoggerSetDataLoggerState02.txt", "##DataLoggerSetDataLoggerState07",
         "##DataLoggerSetDataLoggerState02"},
        {"Bluetooth sensor", [](FakeDeviceCore& c) { c.deviceType = 2; }, "_O2_Tank 1 Inlet.txt", "##DataLoggerSetDataLoggerState09",
         "Tank 1 Inlet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A core of its own for each case, so that a read hook or device type set by one does not
        // reach the next.
        FakeDeviceCore sensor("YVK-M");
        ModbusHandler(&sensor).VerifySensor(false);
        // Applied after the verification, so the failing read hits the start of the recording and
        // not the login to the sensor.
        c.setup(sensor);
        TraceSettings settings = Settings(DataLogger::kRecordTrace, L"10", L"C:\\Talvoren\\Names");
        sensor.logger.SetTraceSettings(settings);
        // Closes the file before it is read and removed. No sample was taken, so it holds just the
        // two title lines.
        sensor.logger.StopTrace();
        const fs::path folder = root.Path() / "drive_c" / "Talvoren" / "Names";
        ASSERT_TRUE(fs::exists(folder));
        ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        const fs::path file = fs::directory_iterator(folder)->path();
        const std::string name = file.filename().string();
        // rfind with position 0 looks at the beginning alone, so a result of 0 means "starts
        // with". The stamp in the middle of the name is left out of the comparison.
        EXPECT_EQ(name.rfind("Trace_", 0), 0u);
        EXPECT_EQ(name.substr(name.size() - c.nameEnd.size()), c.nameEnd);
        const auto lines = Lines(file);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "*** ##DataLoggerSetDataLoggerState03 1.6.1 " + c.title1 + " ***");
        EXPECT_NE(lines[1].find(" - ##DataLoggerSetDataLoggerState05: " + c.measuringPoint + " - "), std::string::npos) << lines[1];
        // The next case again expects exactly one file in this folder.
        fs::remove_all(folder);
    }
}

TEST_F(Trace, ATraceFileThatCannotBeCreatedIsReported)
{
    fs::create_directories(root.Path() / "drive_c" / "Talvoren");
    // A plain file stands where the path needs a folder, so the folder Trace below it cannot be
    // made.
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "Block", "a file");
    core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace, L"10", L"C:\\Talvoren\\Block\\Trace"));
    EXPECT_FALSE(core.logger.IsFileOpen());
    EXPECT_TRUE(core.logger.IsTimerArmed()) << "the values are still shown";
    const auto notifications = core.Take();
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back().first, 60);
    EXPECT_EQ(notifications.back().second.rfind(L"##DataLoggerSetDataLoggerState10: C:\\Talvoren\\Block\\Trace\\Trace_", 0), 0u)
        << _bstr_t(notifications.back().second).utf8();

    // Once the folder can be made, recording again opens the file.
    fs::remove(root.Path() / "drive_c" / "Talvoren" / "Block");
    // The same settings as before: with no file open, asking for a recording again tries to open
    // one, although the first attempt failed.
    core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace, L"10", L"C:\\Talvoren\\Block\\Trace"));
    EXPECT_TRUE(core.logger.IsFileOpen());
}

// A line the trace file cannot take (a full disk) ends the recording and
// says so as a failure: the file keeps the samples written whole, without
// the broken line, or goes when it holds none; the values are shown on.
// Title lines it cannot take start no recording.
TEST_F(Trace, ALineTheFileCannotTakeEndsTheRecording)
{
    const struct {
        const char* what;
        int samples;         // written whole before the one that fails
        bool titles;         // the title lines fail
        std::size_t lines;   // left in the file (0: no file)
        const wchar_t* said; // the failure notice begins so
    } cases[] = {
        {"the title lines", 0, true, 0, L"##DataLoggerSetDataLoggerState11: C:\\Talvoren\\TraceSensor\\Trace_"},
        {"the first sample", 0, false, 0, L"##DataLoggerReadSensor12: C:\\Talvoren\\TraceSensor\\Trace_"},
        {"a later sample", 2, false, 6, L"##DataLoggerReadSensor12: C:\\Talvoren\\TraceSensor\\Trace_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Running closes a file left by the previous case, so that the folder can be removed and
        // the case starts without one.
        core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace));
        fs::remove_all(Folder());
        core.Take();
        if (c.titles) {
            // The first title line alone has 79 characters, so 50 bytes cannot hold it and the
            // recording fails as it starts.
            const zeltest::FileSizeLimit limit(50);
            EXPECT_FALSE(core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace)));
        } else {
            ASSERT_TRUE(core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace)));
            for (int i = 0; i < c.samples; ++i)
                ASSERT_TRUE(core.logger.ReadSensor());
            // Ten bytes more than the file holds now: the next line starts but does not fit, so a
            // broken piece has to be taken out again. With no sample written yet the file holds
            // only titles, and it is removed altogether.
            const zeltest::FileSizeLimit limit(fs::file_size(TraceFiles().at(0)) + 10);
            EXPECT_FALSE(core.logger.ReadSensor());
            // The logger falls back from recording to running, with its timer still armed, so the
            // display goes on without a file.
            EXPECT_EQ(core.logger.GetTraceSettings().state, _bstr_t(DataLogger::kRunTrace));
            EXPECT_TRUE(core.logger.IsTimerArmed());
        }
        EXPECT_FALSE(core.logger.IsFileOpen());
        const auto files = TraceFiles();
        if (c.lines == 0) {
            EXPECT_TRUE(files.empty());
        } else {
            ASSERT_EQ(files.size(), 1u);
            // Two titles, two headers and the two whole samples; the cut third one has left
            // nothing behind.
            EXPECT_EQ(Lines(files[0]).size(), c.lines);
        }
        const auto notes = core.Take();
        // The failure notice has kind 62 and may have others before or after it, so it is searched
        // for and not expected at a fixed place.
        const auto failure = std::find_if(notes.begin(), notes.end(), [](const auto& n) { return n.first == 62; });
        ASSERT_NE(failure, notes.end());
        EXPECT_EQ(failure->second.rfind(c.said, 0), 0u) << _bstr_t(failure->second.c_str()).utf8();
    }
}

// The same fixture with a sensor that has other channels and two analog outputs, which gives wider
// lines.
class QjtTrace : public Trace {
protected:
    QjtTrace() : Trace("QJT-M") {}
};

TEST_F(QjtTrace, AFailedSampleWritesWhatItReadAndTheFailure)
{
    // The first failure brings its own text and number, which appear as "Timeout (E5)". The second
    // is written as a general text, without its number.
    const struct {
        const char* what;
        CBaseException failure;
        std::string text;
    } cases[] = {
        {"the channel's error", CommunicationFailure(L"Timeout", L"5"), "Timeout (E5)"},
        {"no document", CBaseException(L"at", 568, L"0"), "##DataLoggerReadSensor07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = Record();
        ASSERT_EQ(lines.size(), 5u);
        // Two analog outputs (output 1 in a sensor current mode, in nA) and
        // a hexadecimal channel 9.
        EXPECT_EQ(lines[2], kH1 + "O2\tTEMP\tCURRENT\tADC\t" + kOutput1 + kOutput2 + "##DataLoggerReadSensor06");
        // The string is split after \xB0 because the C that follows is a hexadecimal digit and
        // would otherwise be read as part of the escape.
        EXPECT_EQ(lines[3], kH2 + "%-vol\t\xB0" "C\tnA\tnone\tnA\tnA\tmA\tmA\tnone");
        EXPECT_EQ(Values(lines[4]), "20.9\t18.4\t212.5\t0x0001C200\t212.5\t212.29\t12\t11.99\t" + kStateOk);

        // Channel 2 cannot be read: two values, the missing columns, the
        // failure; the sample's status line reports it.
        const CBaseException failure = c.failure;
        core.access.onRead = [failure](int first, int) {
            // The channel blocks start at 2090 and lie 64 registers apart, so channel 2 starts at
            // 2218. Channels 0 and 1 have been read by then.
            if (first == 2090 + 64 * 2)
                throw failure;
        };
        core.Take();
        // A failed sample returns false but still adds its line to the file, and the recording
        // stays open.
        EXPECT_FALSE(core.logger.ReadSensor());
        // The page shows no values of a failed sample.
        const auto shown = core.Take();
        ASSERT_GE(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, 14);
        EXPECT_NE(shown[0].second.find(L"tag=\"channel1Value\" value=\"\""), std::wstring::npos) << _bstr_t(shown[0].second).utf8();
        // Recovered: the sensor is verified first, and the trace starts
        // again with the names and units read anew.
        core.access.onRead = nullptr;
        core.access.calls.clear();
        EXPECT_TRUE(core.logger.ReadSensor());
        EXPECT_TRUE(core.access.Reads(1032));

        const auto after = Lines(TraceFiles()[0]);
        // The five lines from before, the failed sample, two repeated header lines and the new
        // sample; the title is not repeated.
        ASSERT_EQ(after.size(), 9u);
        // O2 and TEMP, then empty columns for CURRENT and ADC. The failure text follows directly,
        // in the fifth column, because the output columns are left out.
        EXPECT_EQ(Values(after[5]), "20.9\t18.4\t\t\t" + c.text);
        EXPECT_EQ(after[6], lines[2]);
        EXPECT_EQ(after[7], lines[3]);
        EXPECT_EQ(Values(after[8]), Values(lines[4]));

        // Closes the file and clears the folder, so that the next case records into a new file and
        // can count its lines from the start.
        core.logger.StopTrace();
        fs::remove_all(Folder());
        core.access.calls.clear();
    }
}

// A failure before the first sound sample of a recording: that sample
// writes the names and units in front of its line, whether the failed
// sample was the recording's own first one or one before the recording.
TEST_F(QjtTrace, TheFirstSoundSampleAfterAFailureWritesTheNamesAndUnits)
{
    const std::string h1 = kH1 + "O2\tTEMP\tCURRENT\tADC\t" + kOutput1 + kOutput2 + "##DataLoggerReadSensor06";
    const std::string h2 = kH2 + "%-vol\t\xB0" "C\tnA\tnone\tnA\tnA\tmA\tmA\tnone";
    const std::string sound = "20.9\t18.4\t212.5\t0x0001C200\t212.5\t212.29\t12\t11.99\t" + kStateOk;
    const std::string failed = "20.9\t18.4\t\t\tTimeout (E5)";
    const struct {
        const char* what;
        bool beforeRecording; // the failed sample only shows the values
        std::vector<std::string> lines; // after the titles: H1, H2 or a data line's values
    } cases[] = {
        {"the recording's first sample", false, {failed, h1, h2, sound}},
        {"a sample before the recording", true, {h1, h2, sound}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CBaseException failure = CommunicationFailure(L"Timeout", L"5");
        core.access.onRead = [failure](int first, int) {
            if (first == 2090 + 64 * 2)
                throw failure;
        };
        // Here the failure happens while nothing is recorded, so it leaves no line in the later
        // file; in the other case the failed line stands in front of the headers.
        if (c.beforeRecording) {
            core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace));
            EXPECT_FALSE(core.logger.ReadSensor());
            core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace));
        } else {
            core.logger.SetTraceSettings(Settings(DataLogger::kRecordTrace));
            EXPECT_FALSE(core.logger.ReadSensor());
        }
        core.access.onRead = nullptr;
        EXPECT_TRUE(core.logger.ReadSensor());

        const auto files = TraceFiles();
        ASSERT_EQ(files.size(), 1u);
        const auto lines = Lines(files[0]);
        // The two title lines come before the listed ones, hence the offset of 2 here and in the
        // loop.
        ASSERT_EQ(lines.size(), 2 + c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // Header lines have no date and time to cut off and are compared whole; data lines are
            // compared without them.
            const bool header = c.lines[i] == h1 || c.lines[i] == h2;
            EXPECT_EQ(header ? lines[2 + i] : Values(lines[2 + i]), c.lines[i]) << i;
        }
        core.logger.StopTrace();
        fs::remove_all(Folder());
    }
}

TEST_F(Trace, OperatorLevelsAndStatusColumns)
{
    // Level D: a second value per channel 6 to 31.
    core.access.store.SetLong(4288, 0xC0);
    // The level is changed in the sensor's registers, and verifying again makes the core take it
    // over before the headers are written.
    ModbusHandler(&core).VerifySensor(false);
    auto lines = Record();
    ASSERT_EQ(lines.size(), 5u);
    // The extra column follows PHASE and AMPL, channels 6 and 7, and not O2 and TEMP, which are
    // channels 0 and 1.
    EXPECT_EQ(lines[2], kH1 + "O2\tTEMP\tPHASE\t##DataLoggerReadSensor05\tAMPL\t##DataLoggerReadSensor05\t" + kOutput1 +
                            "##DataLoggerReadSensor06");
    EXPECT_EQ(lines[3], kH2 + "%-sat\t\xB0" "C\tnone\tnone\tmV\tmV\tmA\tmA\tnone");
    EXPECT_EQ(Values(lines[4]), "87.3\t25.3\t28.5\t0.02\t1250\t3.5\t10.98\t10.97\t" + kStateOk);
    core.logger.StopTrace();
    fs::remove_all(Folder());

    // Level H: full precision; warnings and errors in the status column.
    core.access.store.SetLong(4288, 0x300);
    ModbusHandler(&core).VerifySensor(false);
    // This register lies in the block of channel 0, which starts at 2090, so the texts expected
    // below name O2.
    core.access.store.SetLong(2094, 0x18);
    core.access.store.SetLong(4736, 0x1);
    core.access.store.SetLong(4800, 0x1);
    core.access.calls.clear();
    lines = Record();
    ASSERT_EQ(lines.size(), 5u);
    // At this level 87.3 shows as 87.300003, the nearest single-precision number; 28.5 can be held
    // exactly and stays short.
    EXPECT_EQ(Values(lines[4]), "87.300003\t25.299999\t28.5\t0.02\t1250\t3.5\t10.98\t10.97\t"
                                "##DataLoggerReadSensor10: O2 ##ModbusHelperStatusWarningErrorTextW03, "
                                "##DataLoggerReadSensor11: O2 ##ModbusHelperStatusWarningErrorTextE03");
    // Verified by the re-login, and once more for the changed channel status.
    EXPECT_EQ(std::count(core.access.calls.begin(), core.access.calls.end(), L"Read 1032 8"), 2);
}

TEST_F(Trace, TheLastLoginIsRepeatedUntilTheTraceStops)
{
    core.logger.SetLastLogin(L"D", L"1234");

    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace));
    core.access.calls.clear();
    // The sample logs in first with one write of two 32-bit numbers: 0xC0 as 00C0 0000, and 1234,
    // which is 0x04D2, as 04D2 0000.
    core.logger.ReadSensor();
    // Mask 0xC0 and password 1234, each low word first.
    EXPECT_NE(std::find(core.access.calls.begin(), core.access.calls.end(), L"Write 4288 00C0000004D20000"), core.access.calls.end());
    EXPECT_EQ(core.identity.operatorLevel, _bstr_t(L"D"));
    const auto notifications = core.Take();
    EXPECT_NE(std::find(notifications.begin(), notifications.end(), std::make_pair(LONG(10), std::wstring())), notifications.end());

    // Stopped: the password is gone; the next trace logs nothing in.
    core.logger.StopTrace();
    core.logger.SetTraceSettings(Settings(DataLogger::kRunTrace));
    core.access.calls.clear();
    core.logger.ReadSensor();
    // No write of any kind may occur: a sample without a stored login only reads.
    for (const auto& call : core.access.calls)
        EXPECT_NE(call.rfind(L"Write", 0), 0u) << _bstr_t(call).utf8();
}

TEST_F(Trace, StopTraceWaitsForTheRunningSample)
{
    // Puts the titles, the headers and one sample in the file, so the sample held up below adds
    // line six.
    Record();
    std::promise<void> inside;
    std::promise<void> release;
    // The read hook is stored as a copyable function object, which a plain future in its capture
    // would prevent; a shared future can be copied.
    std::shared_future<void> released = release.get_future().share();
    core.access.onRead = [&inside, released](int first, int) {
        // Holds the sample in the middle of its reads. The promise can be set only once, so this
        // register must be read just once while the hook is in place.
        if (first == 4414) {
            inside.set_value();
            released.wait();
        }
    };
    std::thread sample([this] { core.logger.ReadSensor(); });
    // The stop may begin only when the sample is known to be inside its read; otherwise StopTrace
    // could finish before there is anything to wait for.
    inside.get_future().wait();
    std::atomic<bool> stopped{false};
    std::thread stop([this, &stopped] {
        core.logger.StopTrace();
        stopped = true;
    });
    // Real time, not the virtual clock: it gives the other thread a chance to return too early. A
    // slow machine can hide such a return but cannot make a waiting StopTrace fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An expectation that does not leave the test: the sample must still be released and both
    // threads joined, as destroying a joinable thread ends the program.
    EXPECT_FALSE(stopped.load());
    release.set_value();
    sample.join();
    stop.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(core.logger.IsFileOpen());
    EXPECT_EQ(Lines(TraceFiles()[0]).size(), 6u) << "the running sample's line reached the file";
}

// The sensor documentation page and its report: the file's name and
// header, the sections in report order with their progress, names from the
// sensor that cannot make a folder, the folder checks, a run that cannot
// open its file, and no report while a trace is recorded.
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/SystemDocumentSensorView.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

using namespace pages;
namespace fs = std::filesystem;

namespace {

class DocumentationReport : public zeltest::TempRootTest {
protected:
    DocumentationReport() : core("YVK-M"), viewManager(&core)
    {
        ModbusHandler(&core).VerifySensor(false);
        page = std::make_unique<SystemDocumentSensorView>(viewManager);
        core.Take();
    }
    // Choose "record" (and a folder) and apply as the action does.
    bool Record(const wchar_t* folder = nullptr)
    {
        EXPECT_TRUE(page->OnValueChange(L"documentSensor", L"record"));
        if (folder) {
            EXPECT_TRUE(page->OnValueChange(L"documentPath", folder));
        }
        if (!page->WriteRecord())
            return false;
        return page->ReadRecord();
    }
    fs::path Drive() const { return root.Path() / "drive_c"; }
    // The report files under a folder.
    std::vector<fs::path> Reports(const fs::path& folder) const
    {
        std::vector<fs::path> files;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind("Doc_", 0) == 0)
                    files.push_back(entry.path());
        return files;
    }
    std::vector<std::string> Lines(const fs::path& file) const
    {
        std::vector<std::string> lines;
        std::istringstream in(zeltest::ReadFile(file));
        for (std::string line; std::getline(in, line);) {
            EXPECT_FALSE(line.empty() || line.back() != '\r') << "line without CR LF: " << line;
            if (!line.empty())
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    std::wstring Progress()
    {
        std::wstring progress;
        for (const auto& n : core.Take(true))
            if (n.first == 50)
                progress += n.second + L" ";
        return progress;
    }

    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<SystemDocumentSensorView> page;
};

std::size_t Find(const std::vector<std::string>& lines, const std::string& text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return lines.size();
}

} // namespace

TEST_F(DocumentationReport, WritesHeaderAndSectionsInReportOrder)
{
    core.access.store.SetText(1600, 8, "Tank/1:A\\B");
    ASSERT_TRUE(Record());
    const auto files = Reports(Drive() / "Talvoren" / "DocuSensor");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    std::smatch stamp;
    ASSERT_TRUE(std::regex_match(name, stamp, std::regex(R"(Doc_(\d{4})-(\d\d)-(\d\d)_(\d\d)h(\d\d)_O2_Tank1AB\.txt)"))) << name;

    const auto lines = Lines(files[0]);
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[0], "*** ##SystemDocumentSensorViewPrepareFile03 1.6.1 ***");
    EXPECT_EQ(lines[1], "##SystemDocumentSensorViewPrepareFile04: " + stamp[1].str() + "-" + stamp[2].str() + "-" + stamp[3].str() +
                            " - ##SystemDocumentSensorViewPrepareFile05: " + stamp[4].str() + "h" + stamp[5].str());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "##SystemDocumentSensorViewPrepareFile06\t##SystemDocumentSensorViewPrepareFile07\t##"
                        "SystemDocumentSensorViewPrepareFile08");
    EXPECT_EQ(lines[4], "");
    // Sections: operator level (one line), sensor clock, firmware, sensor,
    // user space, the interface pages, warnings and errors (without an
    // empty line), counters, cleaning cycles, calibration, measured values;
    // the others end with an empty line.
    EXPECT_EQ(lines[5], "##SystemViewGetAppLayout01: ##SystemOperatorViewGetAppLayout01\tU");
    EXPECT_EQ(lines[6], "##SystemViewGetAppLayout01: ##SystemTimeViewGetAppLayout05\t1970-01-01 00:00:00\tY-M-D h:m:s");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "##InfoViewGetAppLayout01: ##InfoFirmwareViewGetAppLayout02\tZel Firmware");
    EXPECT_EQ(lines[24], "");
    EXPECT_EQ(lines[25], "##InfoViewGetAppLayout01: ##InfoSensorViewGetAppLayout02\t24061187");
    EXPECT_EQ(lines[42], "##InfoViewGetAppLayout01: ##InfoUserspaceViewGetAppLayout12\tTank/1:A\\B");
    // 28 user texts at level U, the empty line, then the interface pages.
    const std::size_t interfaces = Find(lines, "##InterfaceDigitalCommViewGetAppLayout01: ##InterfaceDigitalCommViewGetAppLayout02\t1");
    EXPECT_EQ(interfaces, 42u + 28u + 1u);
    const std::size_t warnings = Find(lines, "##StatusViewGetAppLayout01: ##StatusWarningErrorViewGetAppLayout01\t");
    EXPECT_GT(warnings, Find(lines, "##InterfaceAnalogOutViewGetAppLayout01 2: ##InterfaceAnalogOutViewGetAppLayout59\t10\tmA"));
    ASSERT_LT(warnings + 2, lines.size());
    EXPECT_EQ(lines[warnings + 1], "##StatusViewGetAppLayout01: ##StatusWarningErrorViewGetAppLayout11\t##ModbusHelperStatusWarningErrorTextE01");
    EXPECT_EQ(lines[warnings + 2].rfind("##StatusViewGetAppLayout01: ##StatusCounterViewGetAppLayout02\t", 0), 0u) << lines[warnings + 2];
    const std::size_t cycles = Find(lines, "##StatusSipCipViewGetAppLayout02");
    const std::size_t values = Find(lines, "##MeasurementValueViewGetAppLayout01: O2");
    EXPECT_LT(warnings, cycles);
    // Calibration point 1 (coefficients, empty line, eight state lines,
    // three limits, empty line) and point 2 (eight state lines, three
    // limits, empty line) come after the cleaning cycles.
    EXPECT_LT(cycles + 15 + 12, values);
    EXPECT_EQ(lines[values - 1], "");
    EXPECT_LT(values, lines.size());

    // Progress of a classic sensor, the page back to "select", the pages
    // quiet again.
    EXPECT_EQ(Progress(), L"true 5 10 15 20 25 30 35 40 45 50 55 60 80 85 90 95 100 false ");
    page->UpdateViewData();
    const auto shown = Entries(PagesCore::Last(core.Take(), 14));
    EXPECT_EQ(shown.at(L"documentSensor").value, L"select");
    EXPECT_EQ(shown.at(L"documentPath").enabled, L"1");
    EXPECT_FALSE(viewManager.GetDocumentationFlag());
}

TEST_F(DocumentationReport, NamesFromTheSensorNeverAddAFolder)
{
    // A first name with a slash (the file once failed to open), and both
    // name reads failing.
    core.access.store.SetText(2080, 8, "O2/../N2");
    ASSERT_TRUE(Record());
    auto files = Reports(Drive() / "Talvoren" / "DocuSensor");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("_O2N2_Tank 1 Inlet.txt"), std::string::npos) << files[0];

    fs::remove(files[0]);
    core.access.onRead = [](int first, int) {
        if (first == 2080)
            throw devicefakes::CommunicationFailure();
    };
    ASSERT_TRUE(Record());
    files = Reports(Drive() / "Talvoren" / "DocuSensor");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].filename().string().find("_##SystemDocumentSensorViewPrepareFile01_##SystemDocumentSensorViewPrepareFile02.txt"),
              std::string::npos)
        << files[0];
}

TEST_F(DocumentationReport, FolderChecksAndFoldersThatCannotHoldTheFile)
{
    // A folder with a character no folder name holds: the dialog, nothing
    // stored, no report.
    EXPECT_FALSE(Record(L"C:\\Reports\\a*b"));
    EXPECT_EQ(core.dialogs, (std::vector<std::wstring>{L"0|##SystemDocumentSensorViewWriteRecord01|##SystemDocumentSensorViewWriteRecord02"}));
    EXPECT_TRUE(Reports(Drive() / "Reports").empty());

    // An empty folder is the default folder.
    ASSERT_TRUE(Record(L""));
    EXPECT_EQ(Reports(Drive() / "Talvoren" / "DocuSensor").size(), 1u);

    // A folder that cannot be made: reported, and the page is usable again.
    fs::create_directories(Drive());
    zeltest::WriteFile(Drive() / "blocked", "a file");
    core.Take();
    ASSERT_TRUE(Record(L"C:\\blocked\\sub"));
    const auto notes = core.Take(true);
    EXPECT_EQ(PagesCore::Last(notes, 60).rfind(L"##SystemDocumentSensorViewPrepareFile09: C:\\blocked\\sub\\Doc_", 0), 0u)
        << PagesCore::Last(notes, 60);
    EXPECT_FALSE(viewManager.GetDocumentationFlag());
    page->UpdateViewData();
    EXPECT_EQ(Entries(PagesCore::Last(core.Take(), 14)).at(L"documentSensor").value, L"select");
}

// A run that ends by a failure inside it leaves the pages quiet no longer,
// no report (one cut short would look whole) and the page on "select": its
// next read starts no report.
TEST_F(DocumentationReport, ARunThatFailsHalfwayLeavesNothingBehind)
{
    struct FailingCore : PagesCore {
        FailingCore() : PagesCore("YVK-M") {}
        void NotifyUserInterfaces(LONG kind, const _bstr_t& text) override
        {
            PagesCore::NotifyUserInterfaces(kind, text);
            if (kind == 50 && text == L"35")
                throw std::runtime_error("the user interface is gone");
        }
    } failing;
    ViewManager manager(&failing);
    ModbusHandler(&failing).VerifySensor(false);
    SystemDocumentSensorView documentation(manager);
    ASSERT_TRUE(documentation.OnValueChange(L"documentSensor", L"record"));
    ASSERT_TRUE(documentation.WriteRecord());
    EXPECT_THROW(documentation.ReadRecord(), std::runtime_error);
    EXPECT_FALSE(manager.GetDocumentationFlag());
    EXPECT_TRUE(zeltest::FolderContent(Drive() / "Talvoren" / "DocuSensor").empty());
    failing.Take();
    EXPECT_TRUE(documentation.ReadRecord());
    EXPECT_TRUE(Reports(Drive() / "Talvoren" / "DocuSensor").empty());
}

TEST_F(DocumentationReport, OnlyOfferedChoicesAreTaken)
{
    EXPECT_FALSE(page->OnValueChange(L"documentSensor", L"erase"));
    EXPECT_EQ(PagesCore::Last(core.Take(), 60), L"##EditRuleRefusalText01: ##SystemDocumentSensorViewGetAppLayout02 \"erase\"");
    EXPECT_FALSE(page->OnValueChange(L"documentFolder", L"x"));
    EXPECT_TRUE(core.Take().empty());
}

// No report while the data logger records a trace: the information dialog,
// the mode back to "select", no file.
TEST_F(DocumentationReport, NoReportWhileATraceIsRecorded)
{
    core.logger.SetTraceSettings({L"recordTrace", L"C:\\Traces", L"10"});
    ASSERT_TRUE(core.logger.IsFileOpen());
    EXPECT_FALSE(Record());
    EXPECT_EQ(core.dialogs, (std::vector<std::wstring>{L"1|##SystemDocumentSensorViewWriteRecord03|##SystemDocumentSensorViewWriteRecord04"}));
    page->UpdateViewData();
    EXPECT_EQ(Entries(PagesCore::Last(core.Take(), 14)).at(L"documentSensor").value, L"select");
    EXPECT_TRUE(Reports(Drive() / "Talvoren" / "DocuSensor").empty());
    EXPECT_EQ(core.logger.GetTraceSettings().state, _bstr_t(L"recordTrace"));
}

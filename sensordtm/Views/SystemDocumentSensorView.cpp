#include "SystemDocumentSensorView.h"

#include "AutoLock.h"
#include "DataLogger.h"
#include "FileUtilities.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ReportSections.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/base/sysinfo.h"
#include "platform/ui/winuser.h"

#include <cwchar>

namespace {

const wchar_t* const kModeTag = L"documentSensor";
const wchar_t* const kPathTag = L"documentPath";
const wchar_t* const kReportVersion = L"1.6.1";
// Characters a folder name cannot hold; backslash and colon separate its
// levels and the drive.
const wchar_t* const kForbiddenInFolder = L"/*?\"<>|";

_bstr_t T(const wchar_t* key) { return TranslateText(_bstr_t(L"SystemDocumentSensorView") + _bstr_t(key)); }

_bstr_t Formatted(const wchar_t* format, int a, int b, int c = 0)
{
    wchar_t text[32];
    std::swprintf(text, 32, format, a, b, c);
    return _bstr_t(text);
}

} // namespace

const wchar_t* const SystemDocumentSensorView::kSelect = L"select";
const wchar_t* const SystemDocumentSensorView::kRecord = L"record";

SystemDocumentSensorView::SystemDocumentSensorView(ViewManager& viewManager)
    : AbstractView(viewManager), m_modeEdit(kSelect), m_modeStored(kSelect), m_pathEdit(FileHandler::kDefaultDocuFolder),
      m_pathStored(FileHandler::kDefaultDocuFolder), m_modbus(viewManager.GetCore())
{
}

SystemDocumentSensorView::~SystemDocumentSensorView() = default;

EditRule SystemDocumentSensorView::Rule()
{
    CAutoLock lock(m_lock);
    EditRule rule;
    rule.AddChoice(kModeTag, true, {_bstr_t(kSelect), _bstr_t(kRecord)}, T(L"GetAppLayout02"));
    rule.AddField(kPathTag, m_modeStored == kSelect, T(L"GetAppLayout05"));
    return rule;
}

SystemDocumentSensorView::Values SystemDocumentSensorView::Snapshot()
{
    CAutoLock lock(m_lock);
    return {m_modeEdit, m_modeStored, m_pathEdit, m_pathStored};
}

_bstr_t SystemDocumentSensorView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(6510, T(L"GetAppLayout01"));
    layout.AddComboBoxControl(6511, kModeTag, T(L"GetAppLayout02"), false);
    layout.AddChoice(T(L"GetAppLayout03"), kSelect);
    layout.AddChoice(T(L"GetAppLayout04"), kRecord);
    layout.AddTextControl(6512, kPathTag, T(L"GetAppLayout05"), -1, false);
    layout.SetOverwriteSize(240, -1);
    return layout.GetXml();
}

bool SystemDocumentSensorView::UpdateViewData()
{
    const EditRule rule = Rule();
    const Values v = Snapshot();
    CViewData viewData;
    viewData.AddControlData(kModeTag, v.modeEdit, _bstr_t(L""), true, v.modeEdit != v.modeStored);
    viewData.SetTooltip(T(L"GetAppLayout02Tooltip"));
    viewData.AddControlData(kPathTag, v.pathEdit, _bstr_t(L""), rule.IsEnabled(kPathTag), v.pathEdit != v.pathStored);
    viewData.SetTooltip(T(L"GetAppLayout05Tooltip"));
    Notify(14, viewData.GetXml());
    Notify(30, (v.modeEdit != v.modeStored || v.pathEdit != v.pathStored) ? L"true" : L"false");
    return true;
}

bool SystemDocumentSensorView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(); }, tag, value);
    if (taken) {
        {
            CAutoLock lock(m_lock);
            (tag == kModeTag ? m_modeEdit : m_pathEdit) = value;
        }
        UpdateViewData();
    }
    // A report mode chosen, or a folder confirmed with Return: on to the
    // apply button.
    if (enter || (taken && tag == kModeTag))
        FocusApply();
    return taken;
}

bool SystemDocumentSensorView::WriteRecord()
{
    const EditRule rule = Rule();
    Values v = Snapshot();
    // The folder typed is the drive path it stands for, which is kept, shown
    // and written into (blanks: the default, kept as an empty folder).
    const _bstr_t typed = v.pathEdit;
    const _bstr_t keptFolder = FileHandler::TypedFolder(typed, L"");
    v.pathEdit = FileHandler::OrDefault(keptFolder, FileHandler::kDefaultDocuFolder);
    auto resetEdits = [&](bool path) {
        CAutoLock lock(m_lock);
        m_modeEdit = m_modeStored;
        if (path)
            m_pathEdit = m_pathStored;
    };
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (v.modeEdit != v.modeStored)
        edits.emplace_back(kModeTag, v.modeEdit);
    if (v.pathEdit != v.pathStored)
        edits.emplace_back(kPathTag, v.pathEdit);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        resetEdits(true);
        ReportProblem(*refusal);
        return false;
    }

    if (v.pathEdit != v.pathStored) {
        if (typed.str().find_first_of(kForbiddenInFolder) != std::wstring::npos) {
            GetCore()->ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"WriteRecord01"), T(L"WriteRecord02"));
            resetEdits(true);
            return false;
        }
        const _bstr_t document = m_files.SetFilePath(FileHandler::kDocuSensor, keptFolder);
        m_files.LoadTemplateFromFile(FileHandler::SettingsPath());
        // The page keeps the folder either way; that the file did not take
        // it is said.
        if (!m_files.SaveChange(FileHandler::SettingsPath(), document, FileHandler::kDocuSensor))
            ReportProblem(m_files.NotSaved());
        CAutoLock lock(m_lock);
        m_pathStored = v.pathEdit;
    }
    if (v.modeEdit != v.modeStored) {
        if (GetCore()->GetDataLogger().GetTraceSettings().state == DataLogger::kRecordTrace) {
            GetCore()->ShowUserMessage(IDeviceCore::kMessageInformation, T(L"WriteRecord03"), T(L"WriteRecord04"));
            resetEdits(false);
            return false;
        }
        CAutoLock lock(m_lock);
        m_modeStored = v.modeEdit;
    }
    return true;
}

bool SystemDocumentSensorView::ReadRecord()
{
    bool record;
    {
        CAutoLock lock(m_lock);
        record = m_modeStored == kRecord;
    }
    if (record) {
        // The mode is "select" again however the run ends, so a failed run
        // does not start another at the next read; a report the run did not
        // finish is dropped, the earlier file of its name kept.
        struct EndOfRun {
            SystemDocumentSensorView& page;
            ~EndOfRun()
            {
                page.m_files.DiscardFile();
                CAutoLock lock(page.m_lock);
                page.m_modeStored = kSelect;
            }
        } endOfRun{*this};
        UpdateViewData();
        if (PrepareFile()) {
            ExportAllViews();
            if (!m_files.CloseFile())
                ReportProblem(T(L"PrepareFile10") + _bstr_t(L": ") + m_files.GetFilePathName() + _bstr_t(L" (") + m_files.LastFailure() +
                              _bstr_t(L")"));
        }
    }
    _bstr_t folder;
    {
        CAutoLock lock(m_lock);
        m_modeEdit = m_modeStored;
        folder = m_pathStored;
    }
    m_files.LoadTemplateFromFile(FileHandler::SettingsPath());
    m_files.GetFilePath(FileHandler::kDocuSensor, folder);
    folder = FileHandler::TypedFolder(folder, FileHandler::kDefaultDocuFolder);
    CAutoLock lock(m_lock);
    m_pathStored = folder;
    m_pathEdit = folder;
    return true;
}

_bstr_t SystemDocumentSensorView::ReportFileName(const SYSTEMTIME& time, const _bstr_t& first, const _bstr_t& second)
{
    wchar_t stamp[40];
    std::swprintf(stamp, 40, L"%04d-%02d-%02d_%02dh%02d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute);
    // Both texts come from the sensor: neither may add a folder level or
    // make the name one the file system refuses.
    return _bstr_t(L"Doc_") + _bstr_t(stamp) + _bstr_t(L"_") + FileHandler::CleanFileNamePart(first) + _bstr_t(L"_") +
           FileHandler::CleanFileNamePart(second) + _bstr_t(L".txt");
}

bool SystemDocumentSensorView::PrepareFile()
{
    m_files.DiscardFile();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    _bstr_t first, second;
    try {
        first = m_modbus.ReadRegisters(2080, 8).GetString(16);
        second = m_modbus.ReadRegisters(1600, 8).GetString(16);
    } catch (...) {
        first = T(L"PrepareFile01");
        second = T(L"PrepareFile02");
    }
    _bstr_t folder;
    {
        CAutoLock lock(m_lock);
        folder = m_pathStored;
    }
    folder = FileHandler::TypedFolder(folder, FileHandler::kDefaultDocuFolder);
    const _bstr_t name = ReportFileName(now, first, second);
    // Written whole: the earlier report of the minute stays until this one
    // is complete, and a run that breaks off leaves none that looks whole.
    if (!m_files.OpenFile(folder, name, FileHandler::Writing::Whole)) {
        const _bstr_t reason = m_files.LastFailure();
        ReportProblem(T(L"PrepareFile09") + _bstr_t(L": ") + CombinePath(folder, name) +
                      (reason.length() ? _bstr_t(L" (") + reason + _bstr_t(L")") : _bstr_t(L"")));
        return false;
    }
    m_files.WriteLine(_bstr_t(L"*** ") + T(L"PrepareFile03") + _bstr_t(L" ") + _bstr_t(kReportVersion) + _bstr_t(L" ***"), false);
    m_files.WriteLine(T(L"PrepareFile04") + _bstr_t(L": ") + Formatted(L"%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay) +
                          _bstr_t(L" - ") + T(L"PrepareFile05") + _bstr_t(L": ") + Formatted(L"%02dh%02d", now.wHour, now.wMinute),
                      false);
    m_files.WriteLine(L"", false);
    m_files.WriteLine(T(L"PrepareFile06") + _bstr_t(L"\t") + T(L"PrepareFile07") + _bstr_t(L"\t") + T(L"PrepareFile08"), false);
    m_files.WriteLine(L"", false);
    return true;
}

void SystemDocumentSensorView::ExportAllViews()
{
    // The pages stay quiet for the whole run, and the progress display
    // closes, however the run ends.
    struct DocumentationRun {
        SystemDocumentSensorView& page;
        explicit DocumentationRun(SystemDocumentSensorView& p) : page(p)
        {
            page.m_viewManager.SetDocumentationFlag(true);
            page.Progress(L"true");
        }
        ~DocumentationRun()
        {
            page.m_viewManager.SetDocumentationFlag(false);
            try {
                page.Progress(L"false");
            } catch (...) {
                // Also on the way out of a failed run: the failure that
                // ended it is the one to report.
            }
        }
    } run(*this);
    const _bstr_t generation = m_viewManager.GetSensorIdentityCopy().generation;
    for (const ReportSection& section : ReportSections()) {
        // A line that could not be written ends the report.
        if (m_files.WriteFailed())
            break;
        if (section.generation && generation != section.generation)
            continue;
        if (section.progress)
            Progress(section.progress);
        if (section.exportSection)
            section.exportSection(m_viewManager, m_files);
    }
}

/*
 * Carries the shared course of a firmware page from the typed choice and path to the remembered
 * path. ChoiceOrPathChange fills the edited record, SendChoiceAndPath shows it against the stored
 * one, and ApplyChoice checks the path, runs the page's own update and then makes the edited
 * record the stored one. Two locks are at work: m_lock guards the records of one page, and
 * SettingsLock guards the settings file among all pages of the process. Neither is held while a
 * dialog is open.
 */
#include "FirmwarePage.h"

#include "CommandResult.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <algorithm>

// The question marks are among the characters PathIsSafe refuses, so an apply with this
// placeholder still in the path ends in RefusePath.
const wchar_t* const FirmwarePage::kDefaultHexPath = L"C:\\Talvoren\\Firmware\\???.hex";
const wchar_t* const FirmwarePage::kDefaultBinPath = L"C:\\Talvoren\\Firmware\\???.bin";

namespace {

// Every page that remembers a path, in this process: one writer at a time.
std::mutex& SettingsLock()
{
    // Built on the first call, which C++ performs once even when several threads arrive together.
    // A page's own m_lock would not do here, as it does not keep other pages out.
    static std::mutex lock;
    return lock;
}

} // namespace

FirmwarePage::FirmwarePage(ViewManager& views, const wchar_t* keys) : AbstractView(views), m_keys(keys) {}

FirmwarePage::~FirmwarePage() = default;

ICoreServices& FirmwarePage::Core() { return m_views.Core(); }

_bstr_t FirmwarePage::T(const wchar_t* suffix) const
{
    return CLanguageSupport::GetInstance()->GetText(_bstr_t((m_keys + suffix).c_str()));
}

bool FirmwarePage::PathIsSafe(const _bstr_t& path)
{
    // Looks at characters only: an empty path passes, and whether the file exists is not asked.
    return path.str().find_first_of(L"/*?\"<>|") == std::wstring::npos;
}

_bstr_t FirmwarePage::ReadRememberedPath(const wchar_t* key, const wchar_t* defaultPath)
{
    _bstr_t path;
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        m_settings.LoadTemplateFromFile(FileHandler::SettingsPath());
        m_settings.CommDTMGetFwFile(key, path);
    }
    // The result of the load is not looked at; a path still empty after the lookup falls back to
    // the default.
    if (path.length() == 0)
        path = defaultPath;
    return path;
}

void FirmwarePage::RememberPath(const wchar_t* key, const _bstr_t& path)
{
    // Checked here too: whatever calls this, no unchecked path is stored.
    if (!PathIsSafe(path))
        return;
    const _bstr_t settingsPath = FileHandler::SettingsPath();
    std::wstring reason;
    bool saved = false;
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        // The file as it is now, so that entries written meanwhile stay. A
        // file that cannot be read, or lacks the key, keeps nothing.
        if (!m_settings.LoadTemplateFromFile(settingsPath)) {
            // Each step runs only if the one before it worked, and the first that fails leaves its
            // reason for the dialog. An empty text from CommDTMSetFwFile counts as a missing key
            // and is not written.
            reason = m_settings.LoadFailure();
        } else if (const _bstr_t text = m_settings.CommDTMSetFwFile(key, path); text.length() == 0) {
            reason = (TranslateText(L"FileHandlerSaveChange02") + _bstr_t(L" ") + _bstr_t(key)).str();
        } else {
            saved = FileHandler::SaveToFile(settingsPath, text, &reason);
        }
        // Loaded again whether or not the save worked, so that m_settings follows the file and not
        // the attempted change.
        m_settings.LoadTemplateFromFile(settingsPath);
    }
    // The page keeps the path for this session either way; that the file
    // did not take it is said, as a failure of the apply.
    if (!saved)
        Core().ShowDialog(kExclamation, T(L"Commit01"),
                          TranslateText(L"FileHandlerSaveChange01") + _bstr_t(L": ") + settingsPath + _bstr_t(L" (") + _bstr_t(reason.c_str()) +
                              _bstr_t(L")"),
                          0, 0);
}

bool FirmwarePage::RefusePath(const wchar_t* titleSuffix, const wchar_t* textSuffix)
{
    if (PathIsSafe(Edited().filePath))
        return false;
    Core().ShowDialog(kExclamation, T(titleSuffix), T(textSuffix), 0, 0);
    std::lock_guard<std::mutex> guard(m_lock);
    // The whole record goes back, so a device choice made together with the refused path is
    // dropped too.
    m_edited = m_stored;
    return true;
}

bool FirmwarePage::Confirmed(LONG messageType, const wchar_t* titleSuffix, const wchar_t* textSuffix)
{
    // Any answer other than kAnswerYes counts as no.
    return Core().ShowDialog(messageType, T(titleSuffix), T(textSuffix), kButtonsYesNo, kDefaultYes) == kAnswerYes;
}

void FirmwarePage::ShowResult(const CommandResult& result, const wchar_t* titleSuffix, const ResultTexts& table, const wchar_t* otherSuffix)
{
    Core().ShowDialog(result.Succeeded() ? kInformation : kExclamation, T(titleSuffix),
                      TextOfResult(result, table, otherSuffix, [this](const wchar_t* suffix) { return T(suffix); }), 0, 0);
}

bool FirmwarePage::ChoiceOrPathChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const std::wstring name = tag.str();
    bool accepted = false;
    if (name == L"fwUpdate") {
        // Called without m_lock, so an override of OfferedChoices may use Stored() or Edited().
        const std::vector<_bstr_t> offered = OfferedChoices();
        const bool known = std::any_of(offered.begin(), offered.end(), [&](const _bstr_t& c) { return c.str() == value.str(); });
        if (known) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_edited.choice = _bstr_t(value.str().c_str());
            accepted = true;
        }
    } else if (name == L"fwFile") {
        std::lock_guard<std::mutex> guard(m_lock);
        // Taken as typed, since a path may be unfinished while it is edited; ApplyChoice checks
        // it.
        m_edited.filePath = _bstr_t(value.str().c_str());
        accepted = true;
    }
    if (accepted)
        UpdateViewData();
    // A choice moves the focus even when it was not among those offered; a path does so only with
    // Return.
    if (enter || name == L"fwUpdate")
        FocusApply();
    return accepted;
}

void FirmwarePage::SendViewData(const _bstr_t& viewData, bool modified)
{
    Core().NotifyAll(14, viewData);
    Core().NotifyAll(30, modified ? L"true" : L"false");
}

FirmwareImage FirmwarePage::Stored()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stored;
}

FirmwareImage FirmwarePage::Edited()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_edited;
}

// With no choice made, `update` is skipped and the code stays -1, so a changed path can still be
// remembered. With a choice made and keepCode 14, an update that ends in code 14 leaves the
// settings file alone, but the records are still brought into line. An update that returns false
// leaves the choice and the path as edited.
void FirmwarePage::ApplyChoice(const wchar_t* key, LONG keepCode, const std::function<bool(const FirmwareImage& edited, LONG& code)>& update)
{
    if (RefusePath(L"Commit01", L"Commit02"))
        return;
    const FirmwareImage stored = Stored(), edited = Edited();
    LONG code = -1;
    if (edited.choice.str() != stored.choice.str() && !update(edited, code))
        return;
    if (key && code != keepCode)
        RememberPath(key, edited.filePath);
    std::lock_guard<std::mutex> guard(m_lock);
    // Set before the copy, so both records hold "select" and the next apply does not start the
    // same update again.
    m_edited.choice = L"select";
    m_stored = m_edited;
}

bool FirmwarePage::SendChoiceAndPath(bool pathEnabled, const wchar_t* choiceTooltip, const wchar_t* pathTooltip)
{
    const FirmwareImage stored = Stored(), edited = Edited();
    const bool chosen = edited.choice.str() != stored.choice.str();
    CViewData data;
    data.AddControlData(L"fwUpdate", edited.choice, L"", true, chosen);
    data.SetTooltip(T(choiceTooltip));
    data.AddControlData(L"fwFile", edited.filePath, L"", pathEnabled, edited.filePath.str() != stored.filePath.str());
    data.SetTooltip(T(pathTooltip));
    // Only the choice counts as modified here: a changed path marks its own field but does not
    // enable apply.
    SendViewData(data.GetXml(), chosen);
    return true;
}

void FirmwarePage::AddChoiceAndPath(CUILayoutDescription& layout, ULONG first, const wchar_t* choiceLabel, const wchar_t* selectCaption,
                                    const std::vector<std::pair<_bstr_t, _bstr_t>>& more, const wchar_t* pathLabel)
{
    // Uses the ids `first` and `first` + 1, so the caller must keep both free. The tag "select"
    // must stay the same as the one ApplyChoice puts back.
    layout.AddComboBoxControl(first, L"fwUpdate", T(choiceLabel), false);
    layout.AddChoice(T(selectCaption), L"select");
    for (const auto& [caption, tag] : more)
        layout.AddChoice(caption, tag);
    layout.AddTextControl(first + 1, L"fwFile", T(pathLabel), 0, false);
    layout.SetOverwriteSize(240, 0);
}

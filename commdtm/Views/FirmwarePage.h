// The steps the firmware-update pages share: the stored and edited
// records, the path check, the confirmation question, the result dialog by
// code, the firmware path remembered per device kind in the settings
// document, and the value change of the pages with a device choice and a
// file path.
//
// The settings document is shared with the device DTM and with every other
// page: a path is remembered by one read-change-write under a process-wide
// lock, from the file as it is at that moment, and written atomically (a
// temporary file renamed over it), so two writers never lose each other's
// entries and a reader never sees half a file.
#pragma once

#include "AbstractView.h"
#include "FileHandler.h"
#include "FirmwareImage.h"
#include "ResultTexts.h"

#include <functional>
#include <mutex>
#include <vector>

class ICoreServices;

class FirmwarePage : public AbstractView {
public:
    // Message types and buttons of the user dialogs.
    static constexpr LONG kExclamation = 0;
    static constexpr LONG kInformation = 1;
    static constexpr LONG kQuestion = 2;
    static constexpr LONG kButtonsYesNo = 4;
    static constexpr LONG kDefaultYes = 5;
    static constexpr LONG kAnswerYes = 6;

    static const wchar_t* const kDefaultHexPath; // "C:\Talvoren\Firmware\???.hex"
    static const wchar_t* const kDefaultBinPath; // "C:\Talvoren\Firmware\???.bin"

    // A path without any of the characters "/", "*", "?", '"', "<", ">", "|"
    // (drive letters, colons and backslashes are allowed).
    static bool PathIsSafe(const _bstr_t& path);

protected:
    // keys: the start of the page's text keys ("FwUpdateDongleView").
    FirmwarePage(ViewManager& views, const wchar_t* keys);
    ~FirmwarePage() override;

    ICoreServices& Core();
    // The text of the page's key keys + suffix.
    _bstr_t T(const wchar_t* suffix) const;
    _bstr_t T(const std::wstring& suffix) const { return T(suffix.c_str()); }

    // The path remembered under the key in the settings document as it is
    // now (the document stays loaded); the default when none is.
    _bstr_t ReadRememberedPath(const wchar_t* key, const wchar_t* defaultPath);
    // Stores the path under the key. A path that does not pass the check
    // changes nothing; a settings file that cannot be read or written, or
    // that lacks the key, keeps nothing, which an exclamation dialog says
    // with the file and the reason (the failure of the apply).
    void RememberPath(const wchar_t* key, const _bstr_t& path);

    // A path that fails the check: the exclamation dialog, the stored
    // record back into the edited one, and true.
    bool RefusePath(const wchar_t* titleSuffix, const wchar_t* textSuffix);
    // The yes/no question before an update; true for "buttonYes".
    bool Confirmed(LONG messageType, const wchar_t* titleSuffix, const wchar_t* textSuffix);
    // The result dialog: code 0 as information, any other as exclamation,
    // the text of the code's row or of otherKey (work a stop cut short in
    // its own words).
    void ShowResult(const CommandResult& result, const wchar_t* titleSuffix, const ResultTexts& table, const wchar_t* otherSuffix);

    // The value change of the pages whose fields are the device choice
    // "fwUpdate" and the path "fwFile": a choice must be one the page
    // offers; the Return key or a choice moves the focus to apply.
    bool ChoiceOrPathChange(const _bstr_t& tag, const _bstr_t& value);
    // The tags of the device choice as the layout offers them now.
    virtual std::vector<_bstr_t> OfferedChoices() = 0;

    // The apply of the pages whose choice starts an update: the path check
    // (texts Commit01 / Commit02), then, when a device or action is chosen,
    // `update` (false: end here, nothing stored), the path remembered under
    // `key` (none: nullptr) unless the code is `keepCode`, and the choice
    // back to "select".
    void ApplyChoice(const wchar_t* key, LONG keepCode, const std::function<bool(const FirmwareImage& edited, LONG& code)>& update);
    // The view data of the choice and the path (its tooltips end in the
    // numbers given); apply is enabled while a choice is made.
    bool SendChoiceAndPath(bool pathEnabled, const wchar_t* choiceTooltip, const wchar_t* pathTooltip);
    // The choice "fwUpdate" with its first choice "select" and the path
    // "fwFile" (width 240) of the adapter-family layouts.
    void AddChoiceAndPath(class CUILayoutDescription& layout, ULONG first, const wchar_t* choiceLabel, const wchar_t* selectCaption,
                          const std::vector<std::pair<_bstr_t, _bstr_t>>& more, const wchar_t* pathLabel);

    // Notification 14 with the view data, then 30 with `modified`.
    void SendViewData(const _bstr_t& viewData, bool modified);

    FirmwareImage Stored();
    FirmwareImage Edited();

    std::mutex m_lock; // the records
    FirmwareImage m_stored;
    FirmwareImage m_edited;
    FileHandler m_settings;

private:
    std::wstring m_keys;
};

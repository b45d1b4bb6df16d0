/*
 * Keeps two copies of the trace settings, the ones the logger has accepted and the ones being
 * edited, and carries changes from the second to the first. OnValueChange alters only the edited
 * copy; WriteRecord checks it, saves interval and folder, and passes it to the logger through
 * HandToLogger, which updates the applied copy on success. ReadRecord then resets both from the
 * logger and the settings document, so edits not applied by then are dropped. Stopping takes a
 * shorter path through OnAction. Methods work on copies fetched by Take and do not hold the page's
 * lock while calling the logger.
 */
#include "MeasurementContinuousView.h"

#include "AutoLock.h"
#include "DataLogger.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

#include <string>
#include <utility>

namespace {

const wchar_t* const kInterval = L"traceInterval";
const wchar_t* const kPath = L"tracePath";
const wchar_t* const kState = L"traceState";

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"MeasurementContinuousViewGetAppLayout") + _bstr_t(number)); }

// Channels count from 0 in the mask and from 1 in the tags: channel 0 is "channel1Value".
_bstr_t ChannelTag(int channel) { return _bstr_t((L"channel" + std::to_wstring(channel + 1) + L"Value").c_str()); }

// Bit 0 is channel 0, so a mask of 5 means channels 0 and 2.
bool Present(ULONG mask, int channel) { return (mask >> channel) & 1u; }

// The wireless sensor cannot be sampled every 3 seconds.
constexpr LONG kBluetoothDeviceType = 2;

} // namespace

MeasurementContinuousView::MeasurementContinuousView(ViewManager& viewManager) : AbstractView(viewManager)
{
    // The logger may already be recording when the page is built, so its settings are the starting
    // point; equal copies mean nothing counts as modified.
    m_applied = GetCore()->GetDataLogger().GetTraceSettings();
    m_edit = m_applied;
}

MeasurementContinuousView::~MeasurementContinuousView() = default;

bool MeasurementContinuousView::IsRefusedFolder(const _bstr_t& folder)
{
    // Backslash and colon pass because a drive path needs them; a forward slash is refused.
    return folder.str().find_first_of(L"/*?\"<>|") != std::wstring::npos;
}

void MeasurementContinuousView::Take(TraceSettings& applied, TraceSettings& edit, SensorSample* sample)
{
    // Both settings and the sample are copied under one lock, so a caller never compares an
    // applied copy from before a change with an edited one from after it.
    CAutoLock lock(m_lock);
    applied = m_applied;
    edit = m_edit;
    if (sample)
        *sample = m_sample;
}

bool MeasurementContinuousView::HandToLogger(const TraceSettings& settings, _bstr_t* failure)
{
    // The applied copy follows only after the logger accepts. On a refusal it still describes what
    // was in force, which WriteRecord needs to go back.
    if (!GetCore()->GetDataLogger().SetTraceSettings(settings, failure))
        return false;
    CAutoLock lock(m_lock);
    m_applied = settings;
    return true;
}

std::vector<std::pair<_bstr_t, _bstr_t>> MeasurementContinuousView::IntervalChoices() const
{
    const _bstr_t seconds = T(L"13"), minute = T(L"14"), minutes = T(L"15");
    // The tag is the interval in seconds, as stored and handed to the logger; the caption is for
    // the reader, so "120" shows as 2 minutes. Rule and GetAppLayout both use this list, which
    // keeps the offered and the accepted intervals the same.
    std::vector<std::pair<_bstr_t, _bstr_t>> choices; // (tag, caption)
    if (GetCore()->GetDeviceTypeIndex() != kBluetoothDeviceType)
        choices.emplace_back(L"3", _bstr_t(L"3 ") + seconds);
    for (const wchar_t* s : {L"5", L"10", L"15", L"20", L"30"})
        choices.emplace_back(s, _bstr_t(s) + _bstr_t(L" ") + seconds);
    choices.emplace_back(L"60", _bstr_t(L"1 ") + minute);
    for (const auto& [tag, count] : {std::pair{L"120", L"2"}, std::pair{L"180", L"3"}, std::pair{L"300", L"5"}, std::pair{L"600", L"10"}})
        choices.emplace_back(tag, _bstr_t(count) + _bstr_t(L" ") + minutes);
    return choices;
}

EditRule MeasurementContinuousView::Rule(const TraceSettings& applied) const
{
    std::vector<_bstr_t> intervals;
    for (const auto& choice : IntervalChoices())
        intervals.push_back(choice.first);
    // The rule is built from the applied state, not the edited one: choosing to record and
    // changing the folder can go into one apply, and the folder locks once the recording is
    // applied. "stopTrace" is no choice here; the page sets it itself.
    EditRule rule;
    rule.AddChoice(kInterval, true, intervals, T(L"12"));
    // The folder of a running recording stays as it is.
    rule.AddField(kPath, applied.state != DataLogger::kRecordTrace, T(L"16"));
    rule.AddChoice(kState, true, {DataLogger::kRunTrace, DataLogger::kRecordTrace}, T(L"17"));
    return rule;
}

bool MeasurementContinuousView::ReadRecord()
{
    DataLogger& logger = GetCore()->GetDataLogger();
    bool read = false;
    const SensorSample sample = logger.GetSample(&read);
    // A recording that ended by itself (its file could not be written) is
    // not shown as running.
    const _bstr_t state = logger.GetTraceSettings().state;
    const _bstr_t ended = logger.TakeEndOfRecording();
    const _bstr_t folder = FileHandler::ReadFilePath(FileHandler::kTraceSensor, FileHandler::kDefaultTraceFolder);
    _bstr_t interval = FileHandler::ReadSetting(FileHandler::kTraceInterval, FileHandler::kDefaultTraceInterval);
    // Only a stored 3 is replaced, and only in the page's copies; the settings document is not
    // rewritten here.
    if (m_viewManager.GetSensorIdentityCopy().generation == L"H" && interval == L"3")
        interval = L"10";
    _bstr_t refusal;
    {
        CAutoLock lock(m_lock);
        m_sample = sample;
        m_applied.folder = folder;
        m_applied.interval = interval;
        // An empty state from the logger keeps the page's own, such as the "stopTrace" that
        // OnFirstShow fills in.
        if (state.length())
            m_applied.state = state;
        m_edit = m_applied;
        // The swap empties m_refusal, so a refusal is repeated after one read and not after later
        // ones. If a recording has ended as well, the refusal is the text shown.
        std::swap(refusal, m_refusal);
    }
    // The sample's status text would hide why the apply saved nothing, or
    // what the recording it ended kept.
    if (refusal.length())
        Notify(60, refusal);
    else if (ended.length())
        Notify(60, ended);
    return read;
}

void MeasurementContinuousView::Refuse(const _bstr_t& text)
{
    ReportProblem(text);
    CAutoLock lock(m_lock);
    // Only the latest refusal is kept: if saving fails and the logger then refuses too, the
    // logger's reason is repeated.
    m_refusal = text;
}

bool MeasurementContinuousView::WriteRecord()
{
    TraceSettings applied, edit;
    Take(applied, edit);
    const bool intervalChanged = edit.interval != applied.interval;
    // The folder typed is the drive path it stands for, which is kept, shown
    // and written into (blanks: the default, kept as an empty folder).
    const _bstr_t typed = edit.folder;
    const _bstr_t keptFolder = FileHandler::TypedFolder(typed, L"");
    edit.folder = FileHandler::OrDefault(keptFolder, FileHandler::kDefaultTraceFolder);
    // Compared after the typed text is resolved, so blanks typed while the default folder is
    // applied count as no change.
    const bool folderChanged = edit.folder != applied.folder;

    // Both are checked before anything is saved or handed on.
    if (folderChanged && IsRefusedFolder(typed)) {
        // The raw text is tested, before its resolved form is used for anything.
        GetCore()->ShowUserMessage(IDeviceCore::kMessageExclamation, TranslateText(L"MeasurementContinuousViewWriteRecord01"),
                                   TranslateText(L"MeasurementContinuousViewWriteRecord02"));
        Refuse(TranslateText(L"MeasurementContinuousViewWriteRecord02"));
        return false;
    }
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (intervalChanged)
        edits.emplace_back(kInterval, edit.interval);
    if (folderChanged)
        edits.emplace_back(kPath, edit.folder);
    if (edit.state != applied.state)
        edits.emplace_back(kState, edit.state);
    // Only changed fields are checked, so an unchanged folder does not block an apply during a
    // recording.
    if (const auto refusal = Rule(applied).FirstRefusal(edits)) {
        Refuse(*refusal);
        return false;
    }

    if (intervalChanged || folderChanged) {
        FileHandler settings;
        const _bstr_t path = FileHandler::SettingsPath();
        settings.LoadTemplateFromFile(path);
        _bstr_t text;
        if (intervalChanged)
            text = settings.SetSettings(FileHandler::kTraceInterval, edit.interval);
        // Both changes go into one document and are saved once. The folder's result replaces the
        // interval's text unless it is empty.
        if (folderChanged) {
            const _bstr_t changed = settings.SetFilePath(FileHandler::kTraceSensor, keptFolder);
            if (changed.length())
                text = changed;
        }
        // The logger still takes them; that they were not kept is said.
        if (!settings.SaveChange(path, text, intervalChanged ? FileHandler::kTraceInterval : FileHandler::kTraceSensor))
            Refuse(settings.NotSaved());
    }
    _bstr_t failure;
    // Handed over even when only the state changed or the settings could not be saved; the return
    // value depends on the logger alone.
    if (!HandToLogger(edit, &failure)) {
        // No trace file: the logger goes on in the state it had, and the
        // apply fails with the logger's reason.
        TraceSettings kept = edit;
        kept.state = applied.state.length() ? applied.state : _bstr_t(DataLogger::kStopTrace);
        // The new interval and folder stay in this second attempt; only the state goes back.
        HandToLogger(kept);
        if (failure.length())
            Refuse(failure);
        return false;
    }
    return true;
}

void MeasurementContinuousView::OnAction(LONG actionId, bool interactive)
{
    TraceSettings applied, edit;
    Take(applied, edit);
    // Needs an edited state that differs from the applied one, so a repeated stop falls through to
    // the base.
    if (edit.state != applied.state && edit.state == DataLogger::kStopTrace) {
        HandToLogger(edit);
        UpdateViewData();
        return;
    }
    AbstractView::OnAction(actionId, interactive);
}

void MeasurementContinuousView::OnFirstShow(bool interactive)
{
    {
        CAutoLock lock(m_lock);
        // An empty state would match neither "stopTrace" below nor any choice, so it is settled
        // before the read.
        if (!m_applied.state.length())
            m_applied.state = DataLogger::kStopTrace;
    }
    ReadRecord();
    LONG action = kActionRefresh;
    {
        CAutoLock lock(m_lock);
        if (m_applied.state == DataLogger::kStopTrace) {
            // Must come after ReadRecord, which overwrites the edited copy. An idle logger gets
            // "runTrace" and an apply; one already displaying or recording is only refreshed.
            m_edit.state = DataLogger::kRunTrace;
            action = kActionApply;
        }
    }
    // The channel controls come from the sample's mask, so the layout is asked for again once a
    // sample was read.
    m_viewManager.SetLayoutFlag(true);
    OnAction(action, interactive);
}

void MeasurementContinuousView::OnLeave()
{
    {
        CAutoLock lock(m_lock);
        if (m_applied.state != DataLogger::kRunTrace)
            return;
        // The edited state now differs from the applied one and is "stopTrace", so the apply below
        // takes OnAction's direct path to the logger.
        m_edit.state = DataLogger::kStopTrace;
    }
    OnAction(kActionApply, false);
}

bool MeasurementContinuousView::UpdateViewData()
{
    TraceSettings applied, edit;
    SensorSample sample;
    Take(applied, edit, &sample);
    const EditRule rule = Rule(applied);
    CViewData viewData;
    auto add = [&](const wchar_t* tag, const _bstr_t& value, const _bstr_t& before, const wchar_t* tooltip) {
        viewData.AddControlData(tag, value, L"", rule.IsEnabled(tag), value != before);
        viewData.SetTooltip(T(tooltip));
    };
    add(kInterval, edit.interval, applied.interval, L"12Tooltip");
    add(kPath, edit.folder, applied.folder, L"16Tooltip");
    add(kState, edit.state, applied.state, L"17Tooltip");
    for (int i = 0; i < 32; ++i) {
        // The same mask test as in GetAppLayout, so values are sent only for channels that have a
        // control.
        if (!Present(sample.channelMask, i))
            continue;
        viewData.AddControlData(ChannelTag(i), sample.values[i], sample.UnitShown(i), false, false);
        viewData.SetTooltip(T(L"21Tooltip"));
    }
    const bool modified = edit.interval != applied.interval || edit.folder != applied.folder || edit.state != applied.state;
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool MeasurementContinuousView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked before the edit is judged, so a Return that comes with a refused edit still moves the
    // focus to Apply.
    const bool enter = ReturnPressedSinceLastLook();
    TraceSettings applied, edit;
    Take(applied, edit);
    if (!TakesEdit([&] { return Rule(applied); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        if (tag == kInterval)
            m_edit.interval = value;
        else if (tag == kPath)
            m_edit.folder = value;
        else
            m_edit.state = value;
    }
    UpdateViewData();
    // Picking an interval or state completes the edit; a folder is typed, so it waits for Return.
    if (enter || tag != kPath)
        FocusApply();
    return true;
}

_bstr_t MeasurementContinuousView::GetAppLayout()
{
    TraceSettings applied, edit;
    SensorSample sample;
    Take(applied, edit, &sample);
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(1031, T(L"11"));
    layout.AddComboBoxControl(1032, kInterval, T(L"12"), false);
    for (const auto& [tag, caption] : IntervalChoices())
        layout.AddChoice(caption, tag);
    layout.AddTextControl(1033, kPath, T(L"16"), -1, false);
    layout.SetOverwriteSize(240, -1);
    layout.AddComboBoxControl(1034, kState, T(L"17"), false);
    layout.AddChoice(T(L"18"), DataLogger::kRunTrace);
    layout.AddChoice(T(L"19"), DataLogger::kRecordTrace);
    layout.AddCaptionControl(1035, T(L"21"));
    // Ids step by 10 per channel: channel 0 gets 1610, channel 31 gets 1920. Absent channels leave
    // their ids unused.
    for (int i = 0; i < 32; ++i)
        if (Present(sample.channelMask, i))
            layout.AddTextControl(1610 + 10 * static_cast<ULONG>(i), ChannelTag(i), sample.names[i], -1, false);
    return layout.GetXml();
}

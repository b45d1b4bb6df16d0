/*
 * Carries the behaviour shared by the pages: each action connects to the sensor, verifies it,
 * reads or writes the page's record, disconnects and tells the user interface. OnAction provides
 * that frame and collects failures, while RunAction picks the steps and leaves the record itself
 * to ReadRecord, WriteRecord and UpdateViewData. Edits taken between actions gather in m_asked,
 * and ApplyAsked replays them on a freshly read record before writing. A failed read is remembered
 * in m_readFailed and blocks the next write.
 */
#include "AbstractView.h"

#include "ApplyBook.h"
#include "CallerRefusal.h"
#include "EditRule.h"
#include "ExactTexts.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "ModbusHandler.h"
#include "ModbusHelper.h"
#include "ViewManager.h"

#include "platform/msxml/msxml.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

// The tags of the fields a view data document says are not modified.
std::set<std::wstring> UnchangedFields(const _bstr_t& viewData)
{
    // Stays empty when the parser cannot be created or the document does not load; ReadAsAsked
    // then marks no field as already held.
    std::set<std::wstring> tags;
    IXMLDOMDocument2Ptr document;
    if (FAILED(document.CreateInstance(__uuidof(DOMDocument30))))
        return tags;
    document->Putasync(VARIANT_FALSE);
    if (document->loadXML(viewData) != VARIANT_TRUE)
        return tags;
    IXMLDOMNodeListPtr entries = document->selectNodes(L"//ControlData");
    const LONG count = entries ? entries->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMElementPtr entry = entries->Getitem(i);
        if (!entry)
            continue;
        const _variant_t tag = entry->getAttribute(L"tag");
        const _variant_t modified = entry->getAttribute(L"modified");
        // A missing attribute does not come back as a string, so the type is tested first. Only
        // the exact text "0" counts as unmodified.
        if (tag.vt == VT_BSTR && tag.bstrVal && modified.vt == VT_BSTR && modified.bstrVal && std::wstring(modified.bstrVal) == L"0")
            tags.insert(std::wstring(tag.bstrVal, SysStringLen(tag.bstrVal)));
    }
    return tags;
}

} // namespace

AbstractView::AbstractView(ViewManager& viewManager)
    : m_viewManager(viewManager), m_sensorIdentity(&viewManager.GetCore()->GetSensorIdentity())
{
}

AbstractView::~AbstractView() = default;

IDeviceCore* AbstractView::GetCore() const { return m_viewManager.GetCore(); }

void AbstractView::Notify(LONG kind, const _bstr_t& text)
{
    // During a capture nothing reaches the user interface. The text of kind 14, the view data, is
    // kept and all other kinds are dropped.
    if (m_capture) {
        if (kind == 14)
            *m_capture = text;
        return;
    }
    GetCore()->NotifyUserInterfaces(kind, text);
}

void AbstractView::Progress(const _bstr_t& text)
{
    if (!m_viewManager.GetDocumentationFlag())
        Notify(50, text);
}

void AbstractView::FocusApply() { Notify(70, L"false"); }

bool AbstractView::ProcessModbusError(const CBaseException& failure) { return ModbusHelper().ReportPass(GetCore(), failure); }

void AbstractView::ReportProblem(const _bstr_t& text)
{
    Notify(60, text);
    Notify(kFailureNotice, text);
}

_bstr_t AbstractView::FailureText(const CBaseException& failure) { return ModbusHelper::FailureText(failure); }

const wchar_t* AbstractView::LevelThatOpens(const std::function<bool()>& opens) { return m_viewManager.LevelAbove(opens); }

bool AbstractView::TakesEdit(const std::function<EditRule()>& rule, const _bstr_t& tag, const _bstr_t& value)
{
    // This rule is built at the real operator level. The refusal texts below come from it too, not
    // from a trial rule.
    const EditRule now = rule();
    const EditRule::Verdict verdict = now.Check(tag, value);
    if (verdict == EditRule::Verdict::Taken)
        return true;
    // A level that opens the field (a choice: that offers the value).
    const wchar_t* level = LevelThatOpens([&] {
        // Built anew for each trial level, so the rule has to take its level from
        // GetSensorIdentityCopy. After NotOffered or Unfit an enabled field is not enough: the
        // level must make this very value acceptable. For other verdicts it is enough that the
        // field opens.
        const EditRule then = rule();
        return then.Check(tag, value) == EditRule::Verdict::Taken ||
               (verdict != EditRule::Verdict::NotOffered && verdict != EditRule::Verdict::Unfit && then.IsEnabled(tag));
    });
    // A tag the rule does not know, and that no higher level opens, is refused without a message.
    if (level || verdict != EditRule::Verdict::Unknown) {
        const _bstr_t text = level ? now.LevelRefusalText(tag, value, level) : now.RefusalText(tag, value);
        ReportProblem(text);
        TellCaller(text);
    }
    return false;
}

void AbstractView::ReportRefusal(const _bstr_t& text)
{
    // Kept so that the next EndRead can send it once more after a good read.
    m_refusal = text;
    ReportProblem(text);
}

bool AbstractView::EndRead(const CBaseException& failure)
{
    const bool result = ProcessModbusError(failure);
    // True means the read counts as good. The flag feeds UnitBeside and decides whether the next
    // apply may write.
    m_readFailed = !result;
    if (m_refusal.length()) {
        // After a failed read the refusal is dropped unsent, so it does not cover the report of
        // that failure. It is cleared either way and repeated once at most.
        if (result)
            Notify(60, m_refusal);
        m_refusal = L"";
    }
    return result;
}

_bstr_t AbstractView::UnitBeside(const _bstr_t& value, const _bstr_t& unit) const
{
    // A unit is hidden only beside a value that is missing because the read failed; an empty value
    // after a good read keeps its unit.
    return m_readFailed && value.length() == 0 ? _bstr_t(L"") : unit;
}

void AbstractView::OnFirstShow(bool interactive)
{
    // Makes the refresh send the layout before the data. OnAction clears the flag at its end, so
    // it has to be set again for each first show.
    m_viewManager.SetLayoutFlag(true);
    OnAction(kActionRefresh, interactive);
}

void AbstractView::OnLeave() {}

void AbstractView::Asked(const _bstr_t& tag, const _bstr_t& value)
{
    std::lock_guard<std::mutex> lock(m_askedLock);
    m_asked.emplace_back(tag, value);
}

void AbstractView::ApplyAsked(bool interactive)
{
    {
        std::lock_guard<std::mutex> lock(m_askedLock);
        // The list moves out under the lock because SetValue adds to it from another thread. The
        // action then works on m_asking without a lock, and edits arriving meanwhile wait in
        // m_asked.
        m_asking = std::move(m_asked);
        m_asked.clear();
    }
    m_isAsking = true;
    OnAction(kActionApply, interactive);
    m_isAsking = false;
    m_asking.clear();
}

void AbstractView::ForgetAsked()
{
    std::lock_guard<std::mutex> lock(m_askedLock);
    m_asked.clear();
}

void AbstractView::ReadAsAsked(ApplyBook& book)
{
    // The edits were made on a page whose read failed: the apply still
    // writes nothing, whatever this read gives.
    const bool failedBefore = m_readFailed;
    {
        // Full texts are needed only for this read, so that an edit is compared with the sensor's
        // value and not with its rounded display.
        const ExactTexts exact;
        ReadRecord();
    }
    if (failedBefore)
        m_readFailed = true;
    // The read has just overwritten the record, so the edits are put back in the order they were
    // made; for a tag edited twice the later value wins.
    for (const auto& [tag, value] : m_asking)
        OnValueChange(tag, value);
    // A value the page finds unchanged, compared with the sensor's in full,
    // is one the sensor holds already (a page that read nothing knows none).
    if (m_readFailed)
        return;
    _bstr_t data;
    m_capture = &data;
    UpdateViewData();
    m_capture = nullptr;
    const std::set<std::wstring> unchanged = UnchangedFields(data);
    for (const auto& [tag, value] : m_asking)
        if (unchanged.count(tag.str()))
            book.HeldAsRead(tag.str());
}

void AbstractView::NameHeldValues()
{
    _bstr_t exact;
    {
        const ExactTexts full;
        ReadRecord();
        m_capture = &exact;
        UpdateViewData();
        m_capture = nullptr;
    }
    // Reads again without ExactTexts, so the record holds the usual display texts when RunAction
    // updates the view.
    ReadRecord();
    Notify(kExactNotice, exact);
}

void AbstractView::OnAction(LONG actionId, bool interactive)
{
    // The request flags hold for this action only.
    struct ClearFlags {
        ViewManager& viewManager;
        ~ClearFlags()
        {
            viewManager.SetLayoutFlag(false);
            viewManager.SetNavigationFlag(false);
        }
    } clearFlags{m_viewManager};

    CBaseException failure;
    try {
        ModbusHandler handler(GetCore());
        Notify(24, L"");
        try {
            handler.Connect();
        } catch (...) {
            failure = ConvertCaughtException(ZEL_LOCATION());
        }
        // After a failed connect the action is skipped, but the disconnect below is still tried.
        if (!failure.IsError()) {
            try {
                RunAction(actionId, interactive, handler);
            } catch (...) {
                failure = ConvertCaughtException(ZEL_LOCATION());
            }
        }
        // Also after a failure: a connection left open would be found open
        // by the next action of another page.
        try {
            handler.Disconnect();
        } catch (...) {
            CBaseException error = ConvertCaughtException(ZEL_LOCATION());
            // The first failure is the one reported; a later one is usually only its consequence.
            if (!failure.IsError())
                failure = error;
        }
    } catch (...) {
        CBaseException error = ConvertCaughtException(ZEL_LOCATION());
        if (!failure.IsError())
            failure = error;
    }
    // Sent before 22, so the report still falls inside the action that 24 opened.
    if (failure.IsError())
        ReportFailure(failure);
    Notify(22, L"");
}

void AbstractView::RunAction(LONG actionId, bool interactive, ModbusHandler& handler)
{
    switch (actionId) {
    case kActionApply:
        switch (handler.VerifySensor(interactive)) {
        case ModbusHandler::kSameSensor: {
            // Taken before any read, because ReadRecord replaces the edited choice with the
            // sensor's.
            const ItemChoice asked = Choice();
            bool written = false;
            // What the sensor took, field by field, against what it holds
            // after it.
            ApplyBook book;
            if (m_isAsking) {
                book.Asking();
                ReadAsAsked(book);
            }
            if (m_readFailed)
                ReportRefusal(TranslateText(L"AbstractViewOnAction02"));
            else
                written = WriteRecord();
            book.Reading();
            // Read back even when nothing was written, so the page ends up with the sensor's
            // values and not with the refused edits.
            const bool read = ReadRecord();
            if (written && book.Judged()) {
                // Notice and verdicts are both taken before NameHeldValues, which reads the record
                // twice more.
                const _bstr_t notice = book.Notice(read);
                const auto verdicts = book.Verdicts();
                if (m_isAsking && read && std::any_of(verdicts.begin(), verdicts.end(), [](const auto& v) {
                        return v.second == ApplyBook::Verdict::NotKept;
                    }))
                    NameHeldValues();
                Notify(ApplyBook::kNotice, notice);
            }
            // With held "A" and edited "B", a sensor that still answers "A" after the write gets
            // the problem reported, naming both values.
            if (read && written && asked.edited != asked.held)
                if (const ItemChoice now = Choice(); now.held != asked.edited)
                    ReportProblem(TranslateText(L"AbstractViewOnAction03") + _bstr_t(L" \"") + asked.tag + _bstr_t(L"\" (") + asked.edited +
                                  _bstr_t(L"); ") + TranslateText(L"AbstractViewOnAction04") + _bstr_t(L" ") + now.held);
            if (m_viewManager.GetLayoutFlag())
                Notify(12, GetAppLayout());
            if (m_viewManager.GetNavigationFlag())
                Notify(10, L"");
            UpdateViewData();
            break;
        }
        case ModbusHandler::kSensorChanged:
            // The edits were made for another sensor: nothing is written.
            ReadRecord();
            // Sent whatever the request flags say, since tree and layout were built for the
            // previous sensor.
            Notify(10, L"");
            Notify(12, GetAppLayout());
            UpdateViewData();
            break;
        case ModbusHandler::kNoSensor:
            // The page does not replace itself; it sends the control to view 9000, ViewManager's
            // kNoSensorViewId.
            Notify(20, L"9000");
            Notify(10, L"");
            break;
        default:
            break;
        }
        break;
    case kActionRefresh: {
        const int result = handler.VerifySensor(interactive);
        if (result == ModbusHandler::kSameSensor || result == ModbusHandler::kSensorChanged) {
            // The tree is renewed first for a changed sensor; the layout still goes out only if
            // its flag is set.
            if (result == ModbusHandler::kSensorChanged)
                Notify(10, L"");
            ReadRecord();
            if (m_viewManager.GetLayoutFlag())
                Notify(12, GetAppLayout());
            UpdateViewData();
        } else if (result == ModbusHandler::kNoSensor) {
            Notify(20, L"9000");
            Notify(10, L"");
        }
        break;
    }
    case kActionClose:
        Notify(90, L"");
        break;
    default:
        break;
    }
}

void AbstractView::ReportFailure(const CBaseException& failure)
{
    // The log gets location and description as well; the user sees only the text from FailureText.
    CLogger::GetInstance()->Log(2, L"AbstractView", failure.GetLocation(), failure.GetMessage(), failure.GetDescription());
    ReportProblem(FailureText(failure));
}

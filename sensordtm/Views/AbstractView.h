// Base of every page of the device DTM. The view manager holds one page at
// a time and drives it through the nine operations below; the base
// supplies the action sequence that wraps every apply, refresh and first
// showing of a page (busy, connection, verification that the same sensor
// still answers, the page's register work, layout and values, end of
// action) and the end of every register pass (ProcessModbusError).
//
// Threads: everything but OnValueChange runs on the device core's command
// worker; OnValueChange runs on the frame's thread (while the control is
// not busy).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "BaseException.h"
#include "IRegisterAccessCore.h"

#include "platform/com/bstr.h"

class ApplyBook;
class EditRule;
class IDeviceCore;
class ModbusHandler;
class ViewManager;
struct SensorIdentity;

class AbstractView {
public:
    // Action ids of the control's buttons.
    static constexpr LONG kActionApply = 10;
    static constexpr LONG kActionRefresh = 20;
    static constexpr LONG kActionClose = 30;
    // The apply of a set (the frame's, by script): each value asked whose
    // words differ from those the sensor holds is written, whatever the page
    // shows of it; one whose words it holds already is not written. The
    // page is read in full first (ExactTexts), so that its own comparison of
    // each edit with what it read goes by the sensor's value.
    static constexpr LONG kActionApplyAsked = 11;
    // Notification of a set's apply that the sensor did not keep a field:
    // the page's view data as read after it in full (ExactTexts), which
    // names each value with the digits that tell it from another.
    static constexpr LONG kExactNotice = 65;
    // Notification: what the running action could not do, in words (a
    // refused edit, a failed register pass), beside its status text (60).
    static constexpr LONG kFailureNotice = IRegisterAccessCore::kFailureNotice;

    explicit AbstractView(ViewManager& viewManager);
    virtual ~AbstractView();
    AbstractView(const AbstractView&) = delete;
    AbstractView& operator=(const AbstractView&) = delete;

    // Sends the page's view data (notification 14); data pages then send
    // whether the page holds unapplied edits (30).
    virtual bool UpdateViewData() = 0;
    // Stores an edit of one of the page's controls; false when the tag is
    // not the page's.
    virtual bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) = 0;
    // The action sequence: 24, connect, the action's work, disconnect, 22.
    // A failure never escapes; a failed action ends with a status text
    // (60) before the 22. Both request flags of the view manager are clear
    // afterwards, whatever happened.
    virtual void OnAction(LONG actionId, bool interactive);
    // Asks for the layout and runs a refresh (through OnAction of the page).
    virtual void OnFirstShow(bool interactive);
    // The page is being replaced.
    virtual void OnLeave();
    // An edit the page took (from the frame's thread); the apply of a set,
    // which asks the edits taken since the last action; any other action
    // forgets them first.
    void Asked(const _bstr_t& tag, const _bstr_t& value);
    void ApplyAsked(bool interactive);
    void ForgetAsked();
    // Register passes of the page; each ends with ProcessModbusError.
    virtual bool ReadRecord() = 0;
    virtual bool WriteRecord() = 0;
    // The page's layout document (sent by the base as notification 12).
    virtual _bstr_t GetAppLayout() = 0;

    // Ends a register pass: status text 60 for the outcome (and the failure
    // notice for a failure); true when the failure is empty.
    bool ProcessModbusError(const CBaseException& failure);

protected:
    // An edit checked against the page's rule, made by `rule` for the
    // sensor identified now: true when the rule takes it. A refused edit
    // that the rule at a higher operator level would take is reported
    // naming that level; other refusals of a field the rule knows are
    // reported as such (ReportProblem), an unknown tag gets nothing.
    bool TakesEdit(const std::function<EditRule()>& rule, const _bstr_t& tag, const _bstr_t& value);
    // The lowest operator level above the one in force at which `opens`
    // holds, asked while that level is looked at (ViewManager::AsIfLevel);
    // null when none does.
    const wchar_t* LevelThatOpens(const std::function<bool()>& opens);
    // A write refused before anything was sent: its status text now, and
    // again at the end of the read that follows in the same apply, whose
    // own status text would hide it.
    void ReportRefusal(const _bstr_t& text);
    // ProcessModbusError at the end of a read, repeating a refusal of the
    // write before it. An apply after a failed read writes nothing.
    bool EndRead(const CBaseException& failure);
    // The unit a field read from the sensor shows beside its value: none
    // beside a value that the last read (EndRead) failed to give, so no
    // unit stands for a value the sensor did not give; otherwise the unit,
    // also beside a value empty by the page's state. A field whose value a
    // person types (never read) takes its unit as it is.
    _bstr_t UnitBeside(const _bstr_t& value, const _bstr_t& unit) const;

    // Why the action does not do what it was asked: the status text (60)
    // and the failure notice with it.
    void ReportProblem(const _bstr_t& text);

    // The choice that says which calibration set or output mode the page's
    // other fields belong to: its tag, as edited and as the sensor holds
    // it (no tag: the page has none). An apply that wrote another choice
    // and reads the sensor holding yet another says so, so that nobody
    // takes the fields then shown for the chosen item's.
    struct ItemChoice {
        _bstr_t tag;
        _bstr_t edited;
        _bstr_t held;
    };
    virtual ItemChoice Choice() { return {}; }
    // The status text of a failure: the channel's communication error, or
    // the action's failure with the description (a standard exception's
    // with its message).
    static _bstr_t FailureText(const CBaseException& failure);

    IDeviceCore* GetCore() const;
    // A notification (kind, text) to every open user interface.
    void Notify(LONG kind, const _bstr_t& text);
    // A progress notification (50), left out during a documentation run.
    void Progress(const _bstr_t& text);
    // Moves the control's focus on to the apply button (an edit confirmed
    // with Return).
    void FocusApply();

    ViewManager& m_viewManager;
    SensorIdentity* m_sensorIdentity;

private:
    _bstr_t m_refusal;
    // The last read of the page failed: its edits rest on values the sensor
    // did not give, and an apply would write them back. Looked at by the
    // view data an edit sends, on the frame's thread.
    std::atomic<bool> m_readFailed{false};

    // The edits taken since the last action (from the frame's thread);
    // those a set's apply asks, and whether one runs (on the worker).
    std::mutex m_askedLock;
    std::vector<std::pair<_bstr_t, _bstr_t>> m_asked;
    std::vector<std::pair<_bstr_t, _bstr_t>> m_asking;
    bool m_isAsking = false;
    // Where the view data goes instead of the user interfaces, while set.
    _bstr_t* m_capture = nullptr;

    void RunAction(LONG actionId, bool interactive, ModbusHandler& handler);
    // Reads the page in full and takes the values asked again, each now
    // compared with the sensor's own value.
    void ReadAsAsked(ApplyBook& book);
    // Sends the page's values as read in full (kExactNotice), then reads it
    // again as it shows.
    void NameHeldValues();
    void ReportFailure(const CBaseException& failure);
};

// A page of the communication DTM. A page never draws: it describes its
// controls as a layout document, its values as view data, and pushes both
// to the user-interface control through the core's notifications. The
// actions (apply, read again, close, scan) are shared by all pages.
#pragma once

#include "platform/com/bstr.h"

class ViewManager;

class AbstractView {
public:
    // Action ids shared by all pages.
    static constexpr LONG kActionApply = 10;
    static constexpr LONG kActionRead = 20;
    static constexpr LONG kActionClose = 30;
    static constexpr LONG kActionScan = 40;
    // Notification: a read of the page that failed, in words: the link's
    // text and its code, "<text> (E<code>)", as the device DTM's status line
    // names a fault on the line. Controls do not read it (the page's own
    // message, if any, tells the person); a frame that works the pages by
    // script learns from it that the page's values are not what the device
    // holds.
    static constexpr LONG kFailureNotice = 62;
    // Notification after an apply's read, for the same frame: "written"
    // when the device took what the apply wrote, with " read" when the
    // read after it came whole (as the device DTM sends it, which names
    // each field it judged on further lines); empty when nothing was
    // written. Controls do not read it.
    static constexpr LONG kAppliedNotice = 64;

    explicit AbstractView(ViewManager& views) : m_views(views) {}
    virtual ~AbstractView();
    AbstractView(const AbstractView&) = delete;
    AbstractView& operator=(const AbstractView&) = delete;

    // Sends the view data (14) and the modified state (30).
    virtual bool UpdateViewData() = 0;
    virtual bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) = 0;
    // Busy (22), the action, then never-failing end of busy (20); the
    // send-layout flag is cleared at the end whatever happened.
    virtual void OnAction(LONG actionId);
    // The page's first read, with its layout.
    virtual void OnFirstShow();
    virtual void OnLeave();
    // Reads the page's values afresh, dropping the user's edits.
    virtual void Discard() = 0;
    // Writes the user's edits to their target.
    virtual void Commit() = 0;
    virtual _bstr_t GetAppLayout() = 0;

protected:
    // Moves the control's focus on to the apply button (an edit confirmed
    // with Return).
    void FocusApply();
    // The failure notice of a read that failed (nothing for a result that
    // succeeded); after work the action's apply did (Done), it says that
    // the work was done and that reading the page back failed.
    void ReportReadFailure(const class CommandResult& result);
    // Work the apply of the running action did, in the words its message
    // gave ("The firmware update is finished."), for the read that follows.
    void Done(const _bstr_t& text) { m_done = text; }
    // Whether the read that runs follows such work.
    bool AfterWork() const { return m_done.length() > 0; }
    // The failure notice of work the page would not do, in its words.
    void ReportRefusal(const _bstr_t& text);
    // The apply's write went: the device took what the page wrote.
    void Wrote() { m_wrote = true; }
    // Whether a read succeeded; `first` keeps the first one that failed
    // (it starts as a success).
    static bool Passed(const CommandResult& result, CommandResult& first);

    ViewManager& m_views;

private:
    _bstr_t m_done;
    // Of the running apply: its write went, and a read failed.
    bool m_wrote = false;
    bool m_readFailed = false;
};

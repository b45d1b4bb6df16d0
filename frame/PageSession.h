// The frame working a DTM's pages as its user-interface control would: it
// stands in for the control (Frame::OpenControlStandIn), calls the DTM's
// private interface (ShowView, SetValue, ProcessAction) and reads the
// notifications the DTM sends back: the page layout (12), the view data
// (14), the status line, and the start and end of every page action.
//
// Both DTMs are served: the device DTM (I_DTM_ZEL_OnlineFunctions, whose
// actions run on its command worker between notifications 24 and 22, which
// sends 20 "9000" when no sensor answers) and the communication DTM
// (I_ZelCommDTM_Interface, whose actions run between 22 and 20). Both send
// 62 with the reason when an action could not do what it was asked (a read
// of the page that failed among it).
//
// What a DTM reports as failed while the frame works its pages
// (FirstFailureSince): those notices and every DTM's error and warning
// messages.
#pragma once

#include "frame/ControlStandIn.h"
#include "frame/Frame.h"
#include "frame/LinkBounds.h"
#include "frame/PageTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct I_DTM_ZEL_OnlineFunctions;
struct I_ZelCommDTM_Interface;

namespace frame {

class PageSession {
public:
    // Opens the control stand-in on the DTM; FrameError when the DTM has
    // neither private interface. Beside the DTM's own control the stand-in
    // only listens: it registers under a close key of its own, so the
    // control's key stays the control's.
    PageSession(Frame& frame, const std::wstring& systemTag, bool besideControl = false);
    // Closes the stand-in (failures become warnings).
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    struct Page {
        long viewId = 0;
        std::wstring layout;   // the last page layout received
        std::wstring viewData; // the last view data received
        std::wstring status;   // the last status line (device DTM)
        // The last fault the device DTM reported since the frame opened its
        // pages: a status line that named a fault on the line ("...
        // (E37)") or a failure notice; a read that passed later puts
        // "Communication OK" on the status line in its place.
        std::wstring fault;
        bool noSensor = false; // the device DTM asked to show page 9000 (and identified no sensor after)
        // The communication DTM's progress bar over the read or action
        // ("true", the positions, "false").
        std::vector<std::wstring> progress;
        // What the page said of its apply (notification 64, after the read
        // that follows the write): whether the device took the write, and
        // whether that read came whole; and each field written, judged in
        // the device's terms: "kept", "not kept", "held" (not written: the
        // device held it already), or "none" (one that asks for work). A
        // field the page names not has no verdict of the page's.
        bool written = false;
        bool readBack = false;
        std::map<std::wstring, std::wstring> kept;
        // Where a field was not kept: the view data as read after the apply
        // with each value in full (notification 65), which names what the
        // device holds with the digits that tell it from the value asked.
        std::wstring exactData;
    };

    // The settings of the link the DTM's pages go over: the waits for a
    // page follow from them (without, the frame's wait bound).
    void UseLink(const LinkBounds& bounds) { m_bounds = bounds; }

    // ShowView, waits until the page's first read has ended (its end
    // notification) and, with `refresh`, reads it again (action 20).
    // FrameError at once when the DTM's navigation does not offer the page
    // (once it knows its sensor), and when the page does not begin or end
    // within the bounds the link's settings give.
    Page Show(long viewId, bool refresh = false);
    // An action of the page on show (10 apply, 20 read again, ...), waited
    // for to its end.
    Page Action(long actionId);
    // Whether a choice field takes only a value that names one of its
    // choices (a code, or the text shown for it), or, where none does,
    // any value the DTM takes (the port a command names, which says why
    // it does not open once the link goes online).
    enum class Choices { Listed, Any };
    // The value for a field of the page on show (a choice by its code or
    // the text shown for it); FrameError when the page does not take it,
    // saying why: a tag the page does not have (with the one probably
    // meant), a field that needs a higher operator level (the device DTM
    // names it), a field that is read-only, or a value the field does not
    // take (a choice field's choices). A value taken is in Current() on
    // return: the view data the page sends again is waited for.
    void SetValue(const std::wstring& tag, const std::wstring& value, Choices choices = Choices::Listed);
    // The values (tag, value) in turn, as SetValue takes each; then
    // FrameError, before anything is applied, when a field shows again what
    // it showed before its value went in: the change of a field after it
    // undid it. `what` names the page in that line. `inSteps`: the values
    // end before the first field a value taken before closed
    // (ClosedByChange), which the page opens again once those are applied.
    // How many values went in.
    std::size_t SetValues(const std::vector<std::pair<std::wstring, std::wstring>>& values, const std::wstring& what,
                          bool inSteps = false);
    // Whether the field took a value when the page was shown or last
    // applied, and a value taken since has closed it.
    bool ClosedByChange(const std::wstring& tag) const;

    // The actions that began and ended so far (start and end
    // notifications), and the wait for the end of one more: false when none
    // came within `timeoutMs`.
    std::size_t Starts() const { return Count(m_busy); }
    std::size_t Ends() const { return Count(m_finished); }
    bool WaitForEnd(std::size_t ends, DWORD timeoutMs);
    // How many actions showing a page takes now: the device DTM shows the
    // first page since it was made twice over. PageShown: a page of the
    // DTM was shown (by whoever showed it).
    std::size_t ShowActions() const;
    void PageShown();
    // Whether showing a page, begun when `ends` actions had ended and
    // taking `actions`, is over: its actions ended, none runs, and the
    // communication DTM's identification line, which it sends after them,
    // came.
    bool ShowEnded(std::size_t ends, std::size_t actions) const;
    // The frame's count of dispatched messages when the last notification
    // came (0 before any).
    std::uint64_t LastHeard() const;
    // What a control shows of the communication DTM's last identification
    // line (its last field, the operator level); empty for the device DTM
    // and before any came.
    std::wstring IdentificationShown() const;
    // The device DTM's sensor as it identified it: waits until it has
    // (each identification ends with the sensor's identification line, or
    // a picture only when there is no sensor it knows); false when none
    // answers or it is none the DTM knows.
    bool WaitForSensor(const std::wstring& what);

    // A point in what the DTMs told the frame, for FailuresSince.
    struct Mark {
        std::size_t notifications = 0;
        std::size_t events = 0;
    };
    Mark Now() const;
    // The first failure the DTMs reported since the mark, in their words
    // (the first error or warning message of any DTM, "title: text", else
    // the DTM's first failure notice; empty: none), and the DTM's failure
    // notices, which name what failed (a fault on the line by its code)
    // where a message ("The login could not be completed.") leaves it out.
    struct Failure {
        std::wstring words;
        std::vector<std::wstring> notices;
    };
    Failure FirstFailureSince(const Mark& mark) const;

    // The fields of the page on show, each one that is read-only now with
    // the operator level that opens it where the device DTM names one (it
    // works it out when it refuses an edit; the communication DTM names
    // none).
    std::vector<PageTable::Row> RowsWithLevels();

    bool IsDevice() const { return m_device != nullptr; }
    const std::wstring& SystemTag() const { return m_tag; }
    // The page on show as it is now, the edits taken since it was shown
    // or applied included.
    const Page& Current() const { return m_page; }

private:
    std::vector<ControlStandIn::Notification> Notifications() const { return m_standIn->Notifications(); }
    // Starts and ends of actions among the notifications.
    std::size_t Count(LONG kind) const;
    // Waits until at least `ends` actions have ended and none runs.
    void WaitForActions(std::size_t ends, const std::wstring& what);
    // Whether the DTM's navigation is whole (a device DTM's once it knows
    // its sensor) and does not offer the page.
    bool Refuses(long viewId);
    // Why the page refused the value; `notice` is the device DTM's reason.
    // A field that a change made before closed says the page takes one
    // change at a time.
    std::wstring Refusal(const std::wstring& tag, const std::wstring& value, const std::wstring& notice);
    // A new page on show, or read again: its open fields, no edits yet.
    void StartEdits();
    // Whether a notification of that kind came from notification `from`
    // on.
    bool Heard(LONG kind, std::size_t from) const;
    // The operator level at which the device DTM's navigation offers the
    // page it did not show (its notice since notification `from`, waited
    // for within `bound`); empty when it names none.
    std::wstring LevelThatOffers(std::size_t from, DWORD bound);
    // The operator level a device DTM's refusal names ("... opens at
    // operator level S: ..."); empty when it names none.
    static std::wstring LevelNamed(const std::wstring& notice);
    // Why a device DTM's refusal says the page closed the field ("... is
    // closed (why): ..."); empty when it names no reason.
    static std::wstring ClosedWhy(const std::wstring& notice);
    // The refusal of a value that names no choice of the field, or the
    // `meant` choices alike.
    std::wstring NotAChoice(const PageTable::Row& field, const std::wstring& value, const std::vector<std::wstring>& meant) const;
    // Why a wait for the DTM ran out (with the link's settings).
    std::wstring TooSlow() const;
    // What arrived from notification `from` on, over the page shown.
    Page Collect(std::size_t from) const;

    Frame& m_frame;
    std::wstring m_tag;
    ControlStandIn* m_standIn = nullptr;
    CComPtr<I_DTM_ZEL_OnlineFunctions> m_device;
    CComPtr<I_ZelCommDTM_Interface> m_comm;
    LONG m_busy;     // notification kind of an action's start
    LONG m_finished; // and of its end
    Page m_page;
    // The fields of the page on show that took a value when it was shown,
    // and the tags of the values taken since.
    std::vector<std::wstring> m_openFields;
    std::vector<std::wstring> m_taken;
    std::optional<LinkBounds> m_bounds;
};

} // namespace frame

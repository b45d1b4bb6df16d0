/*
 * Reads the dongle's entries one request at a time and writes the first twelve back as one table.
 * Discard reads into a copy of the stored record and then makes the edited record equal to it,
 * which drops the user's edits. Commit and Discard are tied by m_commitFailed: a failed or refused
 * write sets it, and the next reading then keeps its own message back.
 */
#include "ComDongleView.h"

#include "DongleFunction.h"
#include "ICoreServices.h"
#include "PortSession.h"
#include "ProtocolFunction.h"
#include "ReturnKey.h"
#include "UILayoutDescription.h"
#include "ViewData.h"

#include "platform/ui/winuser.h"

ComDongleView::ComDongleView(ViewManager& views)
    : DataEntriesPage(views, L"ComDongleView", 302, 2, L"GetAppLayout1XTooltip"), m_commitFailed(false)
{
}

ComDongleView::~ComDongleView() = default;

_bstr_t ComDongleView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(301, T(L"GetAppLayout01"));
    AddEntryFields(layout);
    return layout.GetXml();
}

bool ComDongleView::UpdateViewData()
{
    const ViewRecord stored = Stored(), edited = Edited();
    CViewData data;
    AddEntryData(data, stored, edited);
    bool modified = false;
    for (int i = 0; i < ViewRecord::kEntries; ++i)
        modified = modified || edited.EntryDiffers(stored, i);
    Core().NotifyAll(14, data.GetXml());
    Core().NotifyAll(30, modified ? L"true" : L"false");
    return true;
}

bool ComDongleView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const bool accepted = TakeEntry(tag.str(), value);
    if (accepted)
        UpdateViewData();
    // Return moves the focus on even when the entry was not accepted.
    if (enter)
        FocusApply();
    return accepted;
}

CommandResult ComDongleView::ReadEntries(_bstr_t* texts, int count)
{
    ICoreServices& core = Core();
    ProtocolFunction& link = core.GetLink();
    // One opening for all the requests, released on every path.
    PortSession port(link);
    DongleFunction dongle(core, link);
    // The dongle counts entries from 1, so texts[0] comes from request 1. If request 5 fails,
    // texts[0] to texts[3] are new and the later ones keep what the caller had in them.
    for (int i = 0; i < count; ++i) {
        _bstr_t text(L"");
        if (const CommandResult result = dongle.GetDongleData(static_cast<BYTE>(i + 1), text); !result.Succeeded())
            return result;
        texts[i] = text;
    }
    return CommandResult::Ok();
}

CommandResult ComDongleView::ReadEntriesAgain(_bstr_t (&texts)[12]) { return ReadEntries(texts, ViewRecord::kEditable); }

void ComDongleView::Discard()
{
    ICoreServices& core = Core();
    ViewRecord read = Stored();
    const CommandResult failure = ReadEntries(read.texts, ViewRecord::kEntries);
    const bool failed = !failure.Succeeded();
    // Said beside the message, which a failed write before keeps back: the
    // fields show the reading before.
    EndReading(failure);
    if (failed && !m_commitFailed)
        core.ShowDialog(kQuestion, T(L"Discard01"), T(L"Discard02"), 0, 0);
    // Cleared after every reading, so one failed write silences one reading at most.
    m_commitFailed = false;
    // Locked only now, after the requests and the dialog, so this guard does not hold up other
    // users of the records while the dongle answers or the message is open.
    std::lock_guard<std::mutex> guard(m_lock);
    m_stored = read;
    m_edited = m_stored;
}

void ComDongleView::Commit()
{
    _bstr_t texts[12];
    switch (EntriesToWrite(texts, L"Discard01")) {
    case Edits::None:
        return;
    case Edits::Refused:
        // Said once: the reading that follows keeps its message back.
        m_commitFailed = true;
        return;
    case Edits::ToWrite:
        break;
    }
    ICoreServices& core = Core();
    const CommandResult result = DongleFunction(core, core.GetLink()).SetDongleData(texts);
    if (result.Succeeded()) {
        Wrote();
        return;
    }
    ShowWriteFailure(result, L"Discard01", {{56, L"Commit01"}, {42, L"Commit02"}, {43, L"Commit03"}, {5, L"Commit04"}, {6, L"Commit05"}},
                     L"Commit06");
    m_commitFailed = true;
}

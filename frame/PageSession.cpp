#include "frame/PageSession.h"

#include "frame/BusCommands.h"
#include "frame/FrameError.h"
#include "frame/Navigation.h"
#include "frame/PageTable.h"

#include "interfaces/I_DTM_ZEL_OnlineFunctions.h"
#include "interfaces/I_ZelCommDTM_Interface.h"

#include "cmdline/OptionParser.h"
#include "platform/base/fieldline.h"
#include "platform/base/showntext.h"
#include "platform/base/text.h"
#include "platform/msxml/msxml.h"

#include <regex>

#include <algorithm>
#include <cwchar>

namespace frame {

namespace {

// A DTM's notice of what a page action could not do.
constexpr LONG kFailureNotice = 62;
// A page's notice of what its apply wrote and what the device kept.
constexpr LONG kKeptNotice = 64;
// Its values as the device holds them, where one was not kept.
constexpr LONG kExactNotice = 65;

// The communication DTM's identification line (picture; link; operator
// level), not the progress bar's "true", numbers and "false" of the same
// kind.
bool IsIdentificationLine(const ControlStandIn::Notification& note)
{
    return note.kind == 50 && note.text.find(L';') != std::wstring::npos;
}

// The view ids of a navigation layout's entries.
std::vector<long> NavigationPages(const std::wstring& layout)
{
    std::vector<long> pages;
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(layout.c_str())) != VARIANT_TRUE)
        return pages;
    IXMLDOMNodeListPtr entries = doc->selectNodes(L"//Entry");
    for (LONG i = 0, n = entries->Getlength(); i < n; ++i) {
        IXMLDOMElementPtr entry = entries->Getitem(i);
        _variant_t id = entry ? entry->getAttribute(L"assignedApplicationViewId") : _variant_t();
        if (id.vt == VT_BSTR && id.bstrVal)
            pages.push_back(std::wcstol(id.bstrVal, nullptr, 10));
    }
    return pages;
}

} // namespace

PageSession::PageSession(Frame& frame, const std::wstring& systemTag, bool besideControl) : m_frame(frame), m_tag(systemTag)
{
    CComPtr<IUnknown> dtm = frame.Dtm(systemTag);
    dtm->QueryInterface(uuidof<I_DTM_ZEL_OnlineFunctions>(), reinterpret_cast<void**>(&m_device.p));
    if (!m_device)
        dtm->QueryInterface(uuidof<I_ZelCommDTM_Interface>(), reinterpret_cast<void**>(&m_comm.p));
    if (!m_device && !m_comm)
        throw FrameError(systemTag + L" has no pages (neither I_DTM_ZEL_OnlineFunctions nor I_ZelCommDTM_Interface)");
    m_busy = m_device ? 24 : 22;
    m_finished = m_device ? 22 : 20;
    m_standIn = frame.StandIn(systemTag);
    if (!m_standIn)
        m_standIn = &frame.OpenControlStandIn(systemTag, L"fdtframe", false, besideControl ? systemTag + L" (fdtframe)" : systemTag);
}

PageSession::~PageSession()
{
    try {
        m_frame.CloseControlStandIn(m_tag);
    } catch (const FrameError& e) {
        m_frame.Events().Print(L"warning: " + e.Text());
    }
}

std::size_t PageSession::Count(LONG kind) const { return m_standIn->Count(kind); }

void PageSession::WaitForActions(std::size_t ends, const std::wstring& what)
{
    const DWORD bound = m_bounds ? m_bounds->PageAction() : m_frame.Options().waitBoundMs;
    bool done = m_frame.RunUntil(
        [&] {
            std::size_t finished = Count(m_finished);
            return finished >= ends && Count(m_busy) <= finished;
        },
        bound);
    if (!done)
        throw FrameError(m_tag + L": " + what + L" did not end within " + LinkBounds::Seconds(bound) + TooSlow());
}

std::wstring PageSession::TooSlow() const
{
    return m_bounds ? m_bounds->TooSlow() : std::wstring();
}

bool PageSession::Refuses(long viewId)
{
    _bstr_t layout;
    HRESULT hr = m_device ? m_device->GetNavigationLayoutXml(layout.GetAddress()) : m_comm->GetNavigationLayoutXml(layout.GetAddress());
    if (FAILED(hr))
        return false;
    const std::vector<long> pages = NavigationPages(layout.length() ? std::wstring(layout) : std::wstring());
    const bool offered = std::find(pages.begin(), pages.end(), viewId) != pages.end();
    // A device DTM that knows no sensor offers the no-sensor page alone; it
    // looks for its sensor before it refuses a page.
    const bool whole = !m_device || std::any_of(pages.begin(), pages.end(), [](long page) { return page != Navigation::kNoSensorPage; });
    return whole && !offered;
}

bool PageSession::WaitForEnd(std::size_t ends, DWORD timeoutMs)
{
    return m_frame.RunUntil([&] { return Count(m_finished) > ends; }, timeoutMs);
}

std::size_t PageSession::ShowActions() const
{
    const Topology::Node* node = m_frame.Tree().Find(m_tag);
    return m_device && node && !node->pageShown ? 2 : 1;
}

void PageSession::PageShown()
{
    if (Topology::Node* node = m_frame.Tree().Find(m_tag))
        node->pageShown = true;
}

bool PageSession::ShowEnded(std::size_t ends, std::size_t actions) const
{
    std::size_t started = 0;
    std::size_t ended = 0;
    bool identified = m_device != nullptr;
    for (const auto& note : Notifications()) {
        if (note.kind == m_busy) {
            ++started;
        } else if (note.kind == m_finished) {
            ++ended;
            identified = m_device != nullptr;
        } else if (m_comm && IsIdentificationLine(note)) {
            identified = true;
        }
    }
    return ended >= ends + actions && started <= ended && identified;
}

std::uint64_t PageSession::LastHeard() const
{
    const auto notes = Notifications();
    return notes.empty() ? 0 : notes.back().dispatched;
}

std::wstring PageSession::IdentificationShown() const
{
    if (!m_comm)
        return {};
    const auto notes = Notifications();
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (IsIdentificationLine(*it))
            return platform::SplitFields(it->text).back();
    return {};
}

bool PageSession::WaitForSensor(const std::wstring& what)
{
    // The last identification line so far; empty while none came.
    auto identification = [this] {
        const auto notes = Notifications();
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->kind == 40 && !it->text.empty())
                return it->text;
        return std::wstring();
    };
    std::wstring line;
    const DWORD bound = m_bounds ? m_bounds->PageStart() : m_frame.Options().waitBoundMs;
    if (!m_frame.RunUntil([&] { return !(line = identification()).empty(); }, bound))
        throw FrameError(m_tag + L": " + what + L" did not end within " + LinkBounds::Seconds(bound) + TooSlow());
    // A known sensor's line has its fields; a picture alone says none.
    return line.find(L';') != std::wstring::npos;
}

PageSession::Page PageSession::Collect(std::size_t from) const
{
    Page page = m_page;
    page.noSensor = false;
    page.progress.clear();
    page.written = page.readBack = false;
    page.kept.clear();
    page.exactData.clear();
    auto notes = Notifications();
    if (m_device)
        for (const auto& note : notes)
            if (note.kind == kFailureNotice || (note.kind == 60 && BusCommands::NamesFault(note.text)))
                page.fault = note.text;
    for (std::size_t i = from; i < notes.size(); ++i) {
        const auto& note = notes[i];
        if (note.kind == 12) {
            page.layout = note.text;
            if (long id = PageTable::ViewId(note.text))
                page.viewId = id;
        } else if (note.kind == 14) {
            page.viewData = note.text;
        } else if (m_device && note.kind == 60) {
            page.status = note.text;
        } else if (m_comm && note.kind == 60) {
            page.progress.push_back(note.text);
        } else if (m_device && note.kind == 20 && note.text == L"9000") {
            page.noSensor = true;
        } else if (note.kind == kKeptNotice) {
            // "written read" ("not written" where the device held every
            // field already), then "tag<TAB>verdict" lines.
            std::size_t at = 0;
            for (std::size_t line = 0; at <= note.text.size(); ++line) {
                const std::size_t end = std::min(note.text.find(L'\n', at), note.text.size());
                const std::wstring text = note.text.substr(at, end - at);
                at = end + 1;
                if (line == 0) {
                    page.written = text.rfind(L"written", 0) == 0;
                    page.readBack = text.size() >= 5 && text.compare(text.size() - 5, 5, L" read") == 0;
                } else if (const std::size_t tab = text.find(L'\t'); tab != std::wstring::npos) {
                    page.kept[text.substr(0, tab)] = text.substr(tab + 1);
                }
            }
        } else if (note.kind == kExactNotice) {
            page.exactData = note.text;
        } else if (m_device && note.kind == 40 && note.text.find(L';') != std::wstring::npos) {
            // A later read of the page identified the sensor again (a slow
            // sensor answered the second time): its pages stand, the
            // no-sensor page is no longer offered.
            page.noSensor = false;
        }
    }
    return page;
}

PageSession::Page PageSession::Show(long viewId, bool refresh)
{
    const std::wstring what = L"showing page " + std::to_wstring(viewId);
    std::size_t from = Notifications().size();
    std::size_t ends = Count(m_finished);
    std::size_t starts = Count(m_busy);
    HRESULT hr = m_device ? m_device->ShowView(viewId) : m_comm->ShowView(viewId);
    if (FAILED(hr))
        throw FrameError(m_tag + L": ShowView(" + std::to_wstring(viewId) + L") failed: " + FrameError::ResultText(hr));
    const std::size_t actions = ShowActions();
    // The DTM first finishes what it queued before (the sensor's
    // identification when it went online); a page its navigation does not
    // offer then is not shown at all. The navigation is looked at again
    // whenever the DTM told something.
    const DWORD bound = m_bounds ? m_bounds->PageStart() : m_frame.Options().waitBoundMs;
    std::size_t looked = static_cast<std::size_t>(-1);
    bool refused = false;
    const bool began = m_frame.RunUntil(
        [&] {
            if (Count(m_busy) > starts)
                return true;
            const std::size_t now = Notifications().size();
            if (now != looked) {
                looked = now;
                refused = Refuses(viewId);
            }
            return refused;
        },
        bound);
    if (refused)
        throw FrameError(Navigation::NotOffered(m_tag, viewId, LevelThatOffers(from, bound)));
    if (!began)
        throw FrameError(m_tag + L": page " + std::to_wstring(viewId) + L" did not begin within " + LinkBounds::Seconds(bound) +
                         TooSlow());
    // The page's first read is its one action (two for the DTM's first
    // page): the end notification comes after the layout and the view data.
    PageShown();
    WaitForActions(ends + actions, what);
    m_page = {};
    m_page.viewId = viewId;
    m_page = Collect(from);
    if (m_page.viewId != viewId && !m_page.layout.empty())
        throw FrameError(m_tag + L" showed page " + std::to_wstring(m_page.viewId) + L" for page " + std::to_wstring(viewId));
    StartEdits();
    if (!refresh || m_page.noSensor)
        return m_page;
    return Action(20);
}

PageSession::Page PageSession::Action(long actionId)
{
    std::size_t from = Notifications().size();
    std::size_t ends = Count(m_finished);
    HRESULT hr = m_device ? m_device->ProcessAction(actionId) : m_comm->ProcessAction(actionId);
    if (FAILED(hr))
        throw FrameError(m_tag + L": ProcessAction(" + std::to_wstring(actionId) + L") failed: " + FrameError::ResultText(hr));
    WaitForActions(ends + 1, L"action " + std::to_wstring(actionId) + L" of page " + std::to_wstring(m_page.viewId));
    m_page = Collect(from);
    StartEdits();
    return m_page;
}

void PageSession::StartEdits()
{
    m_openFields.clear();
    m_taken.clear();
    for (const auto& row : PageTable::Rows(m_page.layout, m_page.viewData))
        if (!row.caption && row.enabled)
            m_openFields.push_back(row.tag);
}

bool PageSession::Heard(LONG kind, std::size_t from) const
{
    const auto notes = Notifications();
    for (std::size_t i = from; i < notes.size(); ++i)
        if (notes[i].kind == kind)
            return true;
    return false;
}

std::wstring PageSession::LevelThatOffers(std::size_t from, DWORD bound)
{
    // The device DTM says why it did not show the page, after the work it
    // had queued before; the operator level that offers it, where one does.
    if (!m_device)
        return {};
    m_frame.RunUntil([&] { return Heard(kFailureNotice, from); }, bound);
    const auto notes = Notifications();
    for (std::size_t i = from; i < notes.size(); ++i)
        if (notes[i].kind == kFailureNotice)
            return LevelNamed(notes[i].text);
    return {};
}

PageSession::Mark PageSession::Now() const { return {Notifications().size(), m_frame.Events().Size()}; }

PageSession::Failure PageSession::FirstFailureSince(const Mark& mark) const
{
    Failure failure;
    const auto notes = Notifications();
    for (std::size_t i = mark.notifications; i < notes.size(); ++i)
        if (notes[i].kind == kFailureNotice)
            failure.notices.push_back(notes[i].text);
    // The messages a person would have read first: a notice often says the
    // same in a developer's words ("Caught standard C++ exception").
    const auto messages = m_frame.Events().FailuresSince(mark.events);
    if (!messages.empty())
        failure.words = EventLog::DialogMessage(messages.front());
    else if (!failure.notices.empty())
        failure.words = failure.notices.front();
    return failure;
}

void PageSession::SetValue(const std::wstring& tag, const std::wstring& value, Choices choices)
{
    // A choice field takes the code of a choice; a person names one by
    // what show prints for it as well. A value that names no choice is
    // one the control could never hand in. A field that takes no value now
    // is refused for that first (its level), whatever the value.
    std::wstring code = value;
    const std::vector<PageTable::Row> rows = PageTable::Rows(m_page.layout, m_page.viewData);
    const auto field = std::find_if(rows.begin(), rows.end(), [&](const PageTable::Row& r) { return !r.caption && r.tag == tag; });
    if (field != rows.end() && !field->choices.empty()) {
        const std::vector<std::wstring> meant = PageTable::ChoicesMeant(*field, value);
        if (meant.size() == 1)
            code = meant.front();
        else if (choices == Choices::Listed && field->enabled)
            throw FrameError(NotAChoice(*field, value, meant));
    }
    const std::size_t from = Notifications().size();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    SetErrorInfo(0, nullptr);
    HRESULT hr = m_device ? m_device->SetValue(_bstr_t(tag), _bstr_t(code), &accepted)
                          : m_comm->SetValue(_bstr_t(tag), _bstr_t(code), &accepted);
    if (FAILED(hr))
        throw FrameError(m_tag + L": SetValue(\"" + tag + L"\") failed: " + FrameError::ResultText(hr));
    // The device DTM leaves the reason of a refusal as the error
    // information (its status line says the same later).
    const std::wstring reason = accepted != VARIANT_TRUE ? FrameError::ErrorInfoText() : std::wstring();
    // A page that took the value sends its view data again (its layout
    // first where that changed), on the DTM's own queue: the next edit goes
    // by what it shows then.
    if (accepted == VARIANT_TRUE)
        m_frame.RunUntil([&] { return Heard(14, from); }, m_bounds ? m_bounds->PageStart() : m_frame.Options().waitBoundMs);
    else
        m_frame.Pump();
    const auto notes = Notifications();
    for (std::size_t i = from; i < notes.size(); ++i) {
        if (notes[i].kind == 14)
            m_page.viewData = notes[i].text;
        else if (notes[i].kind == 12 && PageTable::ViewId(notes[i].text) == m_page.viewId)
            m_page.layout = notes[i].text;
    }
    if (accepted != VARIANT_TRUE)
        throw FrameError(Refusal(tag, value, reason));
    m_taken.push_back(tag);
}

std::size_t PageSession::SetValues(const std::vector<std::pair<std::wstring, std::wstring>>& values, const std::wstring& what, bool inSteps)
{
    // What a field holds: its value, and for a password field (whose value
    // never shows) whether one was typed.
    const auto holding = [this](const std::wstring& tag) {
        const PageTable::Row row = PageTable::Field(m_page.layout, m_page.viewData, tag);
        return std::make_pair(row.raw, row.password && row.modified);
    };
    std::vector<std::pair<std::wstring, bool>> before, taken;
    for (const auto& [tag, value] : values) {
        if (inSteps && ClosedByChange(tag))
            break;
        before.push_back(holding(tag));
        SetValue(tag, value);
        taken.push_back(holding(tag));
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (taken[i] == before[i] || holding(values[i].first) != before[i])
            continue;
        std::wstring after;
        for (std::size_t j = i + 1; j < taken.size(); ++j)
            after += (after.empty() ? L"\"" : L", \"") + values[j].first + L"\"";
        throw FrameError(L"\"" + values[i].first + L"\" of " + what + L" did not keep the value given: the change of " + after +
                         L" after it undid it; nothing was applied");
    }
    return taken.size();
}

bool PageSession::ClosedByChange(const std::wstring& tag) const
{
    if (m_taken.empty() || std::find(m_openFields.begin(), m_openFields.end(), tag) == m_openFields.end())
        return false;
    const PageTable::Row field = PageTable::Field(m_page.layout, m_page.viewData, tag);
    return !field.caption && !field.enabled;
}

std::vector<PageTable::Row> PageSession::RowsWithLevels()
{
    std::vector<PageTable::Row> rows = PageTable::Rows(m_page.layout, m_page.viewData);
    for (auto& row : rows) {
        if (row.caption || row.enabled || row.password || row.tag.empty())
            continue;
        // The field's own value offered back: the page refuses it and names
        // the level, as it does for set (the device DTM's pages, the link's
        // pages of entries); a page that took it changed nothing.
        VARIANT_BOOL accepted = VARIANT_FALSE;
        SetErrorInfo(0, nullptr);
        const HRESULT hr = m_device ? m_device->SetValue(_bstr_t(row.tag), _bstr_t(row.raw), &accepted)
                                    : m_comm->SetValue(_bstr_t(row.tag), _bstr_t(row.raw), &accepted);
        if (SUCCEEDED(hr) && accepted != VARIANT_TRUE)
            row.opensAt = LevelNamed(FrameError::ErrorInfoText());
    }
    return rows;
}

std::wstring PageSession::LevelNamed(const std::wstring& notice)
{
    // "... opens at operator level S: ..."
    static const std::wregex kLevel(L"operator level ([UASDH]): ");
    std::wsmatch level;
    return std::regex_search(notice, level, kLevel) ? level[1].str() : std::wstring();
}

std::wstring PageSession::ClosedWhy(const std::wstring& notice)
{
    static const std::wregex kClosed(L"is closed \\(([^)]*)\\): ");
    std::wsmatch why;
    return std::regex_search(notice, why, kClosed) ? why[1].str() : std::wstring();
}

std::wstring PageSession::Refusal(const std::wstring& tag, const std::wstring& value, const std::wstring& notice)
{
    const std::wstring page = L"page " + std::to_wstring(m_page.viewId) + L" of " + m_tag;
    // Nothing typed into a password field shows, nor what names it.
    const bool shown = PageTable::MayShowValue(m_page.layout, tag);
    const std::wstring refused = page + L" did not take \"" + (shown ? value : std::wstring(PageTable::kMasked)) + L"\" for \"" + tag + L"\"";
    // The device DTM names the operator level that would take the edit.
    if (const std::wstring letter = LevelNamed(notice); !letter.empty()) {
        return refused + L": the field needs operator level " + letter + Navigation::LoginFirst(letter);
    }
    const std::vector<PageTable::Row> rows = PageTable::Rows(m_page.layout, m_page.viewData);
    const auto field = std::find_if(rows.begin(), rows.end(), [&](const PageTable::Row& r) { return !r.caption && r.tag == tag; });
    if (field == rows.end()) {
        std::vector<std::string> tags;
        std::wstring open;
        for (const auto& r : rows)
            if (!r.caption && !r.tag.empty()) {
                tags.push_back(platform::ToUtf8(r.tag));
                if (r.enabled)
                    open += (open.empty() ? L"" : L", ") + r.tag;
            }
        const std::string closest = cmdline::Closest(platform::ToUtf8(tag), tags);
        std::wstring now = open.empty() ? L" (none of its fields takes a value now" : L" (its fields that take a value now: " + open;
        if (open.empty()) {
            // The lowest level that opens some of them.
            std::wstring lowest;
            for (const auto& r : RowsWithLevels())
                if (!r.opensAt.empty() && (lowest.empty() || std::wstring(L"UASDH").find(r.opensAt) < std::wstring(L"UASDH").find(lowest)))
                    lowest = r.opensAt;
            if (!lowest.empty())
                now += L"; a login at level " + lowest + L" opens some (--login " + lowest + L")";
        }
        return page + L" has no field \"" + tag + L"\"" + (closest.empty() ? L"" : L": did you mean \"" + platform::FromUtf8(closest) + L"\"?") +
               now + L"; show --page " + std::to_wstring(m_page.viewId) + L" --tags lists them all)";
    }
    const std::wstring name = L"\"" + tag + L"\" (" + field->label + L") of " + page;
    if (ClosedByChange(tag)) {
        // Open when the page was shown: a change made before closed it.
        std::wstring changed;
        for (const auto& taken : m_taken)
            changed += (changed.empty() ? L"\"" : L", \"") + taken + L"\"";
        return name + L" became read-only with the change of " + changed + L": the page takes one change at a time (set \"" + tag +
               L"\" in a command of its own)";
    }
    if (const std::wstring why = ClosedWhy(notice); !field->enabled && !why.empty()) {
        // A choice made before it in this command (a set chosen where none
        // was selected) holds only once it is applied, at the end.
        std::wstring chosen;
        for (const auto& taken : m_taken)
            if (std::any_of(rows.begin(), rows.end(), [&](const PageTable::Row& r) { return !r.caption && r.tag == taken && !r.choices.empty(); }))
                chosen += (chosen.empty() ? L"\"" : L", \"") + taken + L"\"";
        return name + L" is read-only on this page now: " + why +
               (chosen.empty() ? L"" : L": choose " + chosen + L" first, in a command of its own, and set \"" + tag + L"\" in a second");
    }
    if (!field->enabled) {
        // The device DTM would have named a level that opens it; the
        // communication DTM's identification line ends with its level
        // ("Operator level: U").
        std::wstring level = IdentificationShown();
        level = level.substr(level.find_last_of(L' ') + 1);
        return name + L" is read-only on this page now" + (level.empty() ? L"" : L" (at operator level " + level + L")");
    }
    // A field that takes a value, but not this one.
    if (!field->choices.empty())
        return NotAChoice(*field, value, {});
    // A character that is no text (a tab) shows as every line shows it.
    const std::wstring why = shown ? notice : std::wstring();
    return platform::ShownText(refused + L" (" + field->label + L"): " + (why.empty() ? L"a value the field does not take now" : why));
}

std::wstring PageSession::NotAChoice(const PageTable::Row& field, const std::wstring& value, const std::vector<std::wstring>& meant) const
{
    std::wstring why;
    if (meant.size() > 1) {
        // Stop bits "1": the code of 1.5 and the text of 1.
        std::vector<std::pair<std::wstring, std::wstring>> named;
        for (const auto& choice : field.choices)
            if (std::find(meant.begin(), meant.end(), choice.first) != meant.end())
                named.push_back(choice);
        why = L"it names more than one choice (" + PageTable::ChoiceList(named) + L"); ";
    }
    return L"page " + std::to_wstring(m_page.viewId) + L" of " + m_tag + L" did not take \"" + value + L"\" for \"" + field.tag + L"\" (" +
           field.label + L"): " + why + L"it takes " + PageTable::ChoiceList(field.choices);
}

} // namespace frame

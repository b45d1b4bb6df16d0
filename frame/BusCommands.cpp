#include "frame/BusCommands.h"

#include "frame/ChannelClient.h"
#include "frame/ControlPages.h"
#include "frame/FrameError.h"
#include "frame/Interrupted.h"
#include "frame/ModbusDocuments.h"
#include "frame/Navigation.h"
#include "frame/OutputFile.h"
#include "frame/PageTable.h"
#include "frame/UsageError.h"

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/shellword.h"
#include "platform/base/showntext.h"
#include "platform/base/text.h"
#include "platform/ui/render.h"

#include <algorithm>
#include <regex>
#include <cwchar>
#include <filesystem>

namespace frame {

namespace {

constexpr long kMeasuredValuesPage = 1010;
constexpr long kTracePage = 1030;
constexpr long kApply = 10;
// A set's apply on a device page: each value asked is written where its
// words differ from those the device holds, whatever the page prints of it.
constexpr long kApplyAsked = 11;
// The operator pages of the two DTMs, and the communication DTM's serial
// settings.
constexpr long kSensorOperatorPage = 6100;
constexpr long kCommOperatorPage = 800;
constexpr long kCommSettingsPage = 100;
constexpr long kCommDeviceTablePage = 200;
// The sensor's own line settings, and the fields of the communication
// DTM's serial settings that follow them: the baud rate by its text, the
// parity and stop bits by their codes, which both pages share.
constexpr long kSensorLinePage = 2100;
const struct {
    const wchar_t* sensorTag;
    const wchar_t* commTag;
    bool byText;
} kLineFields[] = {{L"diBaud", L"ComBaud", true}, {L"diParity", L"ComParity", false}, {L"diStop", L"ComStopBit", false}};

// The choices that say which device, calibration set, standard or output
// mode the page's other fields belong to (page 0: on every page that has
// the tag). Such a choice applied goes only as far as the page shows it
// afterwards: an edit after it would go into the item shown. (Point 4100's
// and 4200's standard is no such choice: applied, it calibrates, and the
// page shows no standard again.)
const struct {
    long page;
    const wchar_t* tag;
} kItemChoices[] = {{400, L"selectedDevice"}, {0, L"caliSetSel"},  {4500, L"setSelected"}, {4600, L"caliStdSel"},
                    {4600, L"caliStdSelected"}, {0, L"aoIFMode"}, {0, L"doIFMode"}};

// The choice of the device whose entries the adapter page shows.
constexpr long kAdapterPage = 400;
const wchar_t* const kDeviceChoice = L"selectedDevice";

bool IsItemChoice(long page, const std::wstring& tag)
{
    return std::any_of(std::begin(kItemChoices), std::end(kItemChoices),
                       [&](const auto& choice) { return (choice.page == 0 || choice.page == page) && tag == choice.tag; });
}

// A choice as a person reads it: its code, and the text shown for it.
std::wstring ChoiceNamed(const PageTable::Row& field, const std::wstring& code)
{
    for (const auto& choice : field.choices)
        if (choice.first == code)
            return PageTable::ChoiceList({choice});
    return code;
}

bool IsFirmwarePage(long page)
{
    for (long id : {250L, 280L, 290L, 350L, 450L, 500L})
        if (page == id)
            return true;
    return false;
}

// The fields that ask a page for work rather than hold a value (page 0: on
// every page that has the tag): a command (calibrate, record the report,
// recall the factory settings) and the value that goes with it, which the
// page shows as "none" again once done; a folder the page shows resolved
// (a blank one as its default). So is every field of the firmware pages,
// and a calibration standard chosen on a point page, where choosing it
// calibrates (not where it is an item choice).
const struct {
    long page;
    const wchar_t* tag;
} kWorkFields[] = {{0, L"caliCommand"},   {0, L"caliValueAssign"}, {0, L"kovaComm"},         {0, L"selProdComm"},
                   {0, L"caliProdVal"},   {0, L"caliStdSel"},      {0, L"caliStdVal"},       {6400, L"syFacDef"},
                   {6500, L"documentSensor"}, {1030, L"tracePath"}, {6500, L"documentPath"}};

bool IsWorkField(long page, const std::wstring& tag)
{
    return IsFirmwarePage(page) ||
           (!IsItemChoice(page, tag) && std::any_of(std::begin(kWorkFields), std::end(kWorkFields), [&](const auto& field) {
                return (field.page == 0 || field.page == page) && tag == field.tag;
            }));
}

using platform::ShellWord;

std::wstring Hex(std::uint16_t v)
{
    wchar_t text[8];
    std::swprintf(text, 8, L"0x%04X", v);
    return text;
}

std::wstring Where(const PortChoice& port, unsigned address)
{
    return L"address " + std::to_wstring(address) + L" on " + port.Describe();
}

} // namespace

struct BusCommands::Target {
    Target(Frame& frame, const PortChoice& port, unsigned readTimeoutMs, const std::wstring& kind) : link(frame, port, readTimeoutMs, kind) {}
    BusLink link;
    std::unique_ptr<PageSession> own; // a sensor's session
    PageSession* pages = nullptr;
    std::wstring name;
    std::wstring tag;
    // A sensor's DTM that found no sensor (shows its no-sensor page).
    bool noSensor = false;
};

void BusCommands::Scan(const PortChoice& port, unsigned readTimeoutMs, const std::wstring& linkKind)
{
    // A project is made only by a scan that ends: one that fails leaves no
    // folder or lock file behind that it made.
    const bool fresh = !m_frame.Project().Exists();
    try {
        m_frame.OpenProject();
        BusLink link(m_frame, port, readTimeoutMs, linkKind);
        link.Scan();
        std::vector<BusLink::Sensor> sensors = link.Sensors();
        Print(L"scan of " + port.Describe() + L": " + SensorCount(sensors, link));
        Data(SensorLines(sensors, &link));
        if (fresh)
            Print(L"a new project in " + m_frame.Project().Folder());
        m_frame.SaveProject();
    } catch (...) {
        m_frame.GiveUpUnwrittenProject();
        throw;
    }
    Print(L"saved the project in " + m_frame.Project().Folder());
}

void BusCommands::Read(const PortChoice& port, unsigned readTimeoutMs, unsigned address, unsigned registerNumber, unsigned count)
{
    UseProjectFor(port);
    // No --link: the project's DTM of the port, whatever its kind.
    BusLink link(m_frame, port, readTimeoutMs, {});
    link.GoOnline();
    ChannelClient client(m_frame, link.Tag());
    client.UseLink(link.Bounds());
    client.Connect(address);
    std::vector<std::uint16_t> values = client.Read(registerNumber, count);
    client.Disconnect();
    Print(L"read " + std::to_wstring(count) + (count == 1 ? L" register" : L" registers") + L" from " + std::to_wstring(registerNumber) +
          L" at " + Where(port, address) + L":");
    Print(L"  register  hex     decimal");
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::wstring number = std::to_wstring(registerNumber + i);
        Data(L"  " + number + std::wstring(10 - std::min<std::size_t>(number.size(), 9), L' ') + Hex(values[i]) + L"  " +
              std::to_wstring(values[i]));
    }
}

void BusCommands::Write(const PortChoice& port, unsigned readTimeoutMs, unsigned address, unsigned registerNumber,
                        const std::vector<std::uint16_t>& values)
{
    UseProjectFor(port);
    // No --link: the project's DTM of the port, whatever its kind.
    BusLink link(m_frame, port, readTimeoutMs, {});
    link.GoOnline();
    ChannelClient client(m_frame, link.Tag());
    client.UseLink(link.Bounds());
    client.Connect(address);
    client.Write(registerNumber, values);
    client.Disconnect();
    std::wstring line = L"wrote " + std::to_wstring(values.size()) + (values.size() == 1 ? L" register" : L" registers") + L" from " +
                        std::to_wstring(registerNumber) + L" at " + Where(port, address) + L":";
    for (std::uint16_t v : values)
        line += L" " + Hex(v);
    Print(line);
}

void BusCommands::Show(const PortChoice& port, unsigned readTimeoutMs, unsigned address, long page)
{
    PageRequest request;
    request.page = page;
    ShowPage(port, readTimeoutMs, address, request);
}

void BusCommands::Set(const PortChoice& port, unsigned readTimeoutMs, unsigned address, long page, const std::wstring& field,
                      const std::wstring& value)
{
    PageRequest request;
    request.page = page;
    request.values = {{field, value}};
    SetPage(port, readTimeoutMs, address, request);
}

void BusCommands::Login(const Target& target, const PageRequest& request, const std::wstring& where)
{
    PageSession& pages = *target.pages;
    const bool comm = request.comm;
    // The operator page of the DTM: its level choice and password field.
    const long page = comm ? kCommOperatorPage : kSensorOperatorPage;
    const std::wstring levelTag = comm ? L"setOperator" : L"syOpLev";
    const std::wstring passwordTag = comm ? L"enterPass" : L"syOpPas";
    const std::wstring& level = request.loginLevel;
    const PageSession::Page shown = pages.Show(page);
    NeedSensor(shown, where, target.link.Says());
    // Only a level the page offers: the others it would not take.
    std::wstring offered;
    bool known = false;
    for (const auto& row : PageTable::Rows(shown.layout, shown.viewData))
        if (!row.caption && row.tag == levelTag)
            for (const auto& [choice, caption] : row.choices) {
                offered += (offered.empty() ? L"" : L", ") + choice;
                known = known || choice == level;
            }
    if (!known && !offered.empty()) {
        // Level H comes with the operator-level file; the others a DTM
        // has or has not.
        const std::wstring why = level == L"H" ? L"level H is offered only while the file C:\\Talvoren\\talvoren.xml exists (" +
                                                      platform::FromUtf8(platform::RootFolder()) + L"/drive_c/Talvoren/talvoren.xml)"
                                                : (comm ? L"the communication DTM" : L"the device DTM") + std::wstring(L" has no level ") + level;
        throw FrameError(L"the operator page of " + pages.SystemTag() + L" offers no level " + level + L" (it offers " + offered + L"): " + why);
    }
    const PageSession::Mark work = pages.Now();
    pages.SetValue(levelTag, level);
    pages.SetValue(passwordTag, request.password);
    const std::size_t asked = m_frame.Questions().size();
    PageSession::Page applied = pages.Action(kApply);
    NeedSensor(applied, where, target.link.Says());
    const std::wstring granted = FieldValue(applied, levelTag);
    // A confirmation the login asked for and did not get declines it,
    // whatever level the sensor stood at already.
    if (const std::wstring why = Declined(asked); !why.empty())
        throw FrameError(L"login at level " + level + L" declined: " + why + L" (the level stays \"" + granted + L"\")");
    if (granted != level) {
        // Why, in the DTM's words: the message it showed.
        const std::wstring why = Reason(pages.FirstFailureSince(work), false);
        throw FrameError(L"login at level " + level + L" refused" + (why.empty() ? L"" : L": " + why) + L" (the level stays \"" + granted +
                         L"\")");
    }
    NeedNoFailure(pages, work, L"the login at level " + level);
    Print(L"logged in at level " + granted);
}

std::wstring BusCommands::Declined(std::size_t asked) const
{
    const auto questions = m_frame.Questions();
    for (std::size_t i = asked; i < questions.size(); ++i) {
        const DialogScript::Reply& q = questions[i];
        if (!DialogScript::Declines(q))
            continue;
        if (q.by == DialogScript::By::Default)
            return DialogScript::Hint(q);
        const std::wstring who = q.by == DialogScript::By::Person ? L"the answer was " : L"--answer gave ";
        return L"the DTM asked \"" + q.title + L"\" (" + q.text + L") and " + who + q.button;
    }
    return {};
}

void BusCommands::NeedNoDeclined(std::size_t asked, const std::wstring& work) const
{
    if (const std::wstring why = Declined(asked); !why.empty())
        throw FrameError(work + L" was not done: " + why);
}

std::wstring BusCommands::OneLine(std::wstring text)
{
    for (std::size_t at = text.find_first_of(L"\r\n"); at != std::wstring::npos; at = text.find_first_of(L"\r\n", at))
        text.replace(at, text[at] == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n' ? 2 : 1, L" ");
    return text;
}

void BusCommands::NeedNoFailure(const PageSession& pages, const PageSession::Mark& since, const std::wstring& work)
{
    // The first reason the DTM gave: the message it showed comes before
    // its notice of the same failure.
    NeedNoFailure(pages.FirstFailureSince(since), work);
}

void BusCommands::NeedNoFailure(const PageSession::Failure& failure, const std::wstring& work)
{
    if (const std::wstring line = Failed(failure, work); !line.empty())
        throw FrameError(line);
}

std::wstring BusCommands::Failed(const PageSession::Failure& failure, const std::wstring& work)
{
    return failure.words.empty() ? std::wstring() : work + L" failed: " + Reason(failure, true);
}

std::wstring BusCommands::Reason(const PageSession::Failure& failure, bool quoted)
{
    const std::wstring words = OneLine(failure.words);
    // The failure the page collected, where the words leave it out: a
    // fault on the line as the frame names it, any other as the page does.
    std::wstring collected;
    for (const auto& notice : failure.notices)
        if (words.find(notice) == std::wstring::npos) {
            std::wstring reason, code;
            collected = L" (" + (LineFault(notice, reason, code) ? ModbusDocuments::Coded(reason, code) : OneLine(notice)) + L")";
            break;
        }
    // A line fault in the words themselves says what to do about it too.
    std::wstring reason, code;
    if (collected.empty() && LineFault(words, reason, code))
        collected = ModbusDocuments::Advice(code);
    return (quoted ? L"\"" + words + L"\"" : words) + collected;
}

bool BusCommands::LineFault(const std::wstring& status, std::wstring& reason, std::wstring& code)
{
    // The device DTM's status line: its reason and its code, "(E13)".
    static const std::wregex kCoded(L"^(.*) \\((E[0-9]+)\\)$");
    std::wsmatch coded;
    if (!std::regex_match(status, coded, kCoded))
        return false;
    reason = ModbusDocuments::Reason(coded[1].str());
    code = coded[2].str();
    return true;
}

std::vector<const Topology::Node*> BusCommands::AskedToSave(std::size_t& since) const
{
    std::vector<const Topology::Node*> asked;
    if (m_frame.Events().Size() == since)
        return asked;
    const auto entries = m_frame.Events().Entries();
    for (std::size_t i = since; i < entries.size(); ++i) {
        if (entries[i].method != L"SaveRequest")
            continue;
        const Topology::Node* node = m_frame.Tree().Find(entries[i].first);
        if (node && std::find(asked.begin(), asked.end(), node) == asked.end())
            asked.push_back(node);
    }
    since = entries.size();
    return asked;
}

void BusCommands::SavePublished(std::size_t since, const PortChoice& port)
{
    for (const Topology::Node* node : AskedToSave(since)) {
        const std::wstring tag = node->systemTag;
        if (node->dataSetFile.empty()) {
            // Never a silent loss: the change lives only as long as this
            // command's DTM.
            if (m_frame.Options().warn && ChangedSinceKnown(tag))
                m_frame.Options().warn(NotSaved(tag, port, false));
            continue;
        }
        m_frame.SaveDtm(tag);
        Print(L"saved " + tag + L" in the project in " + m_frame.Project().Folder());
    }
}

std::vector<BusCommands::Unsaved> BusCommands::WarnUnsaved(std::size_t& since, const PortChoice& port)
{
    std::vector<Unsaved> unsaved;
    for (const Topology::Node* node : AskedToSave(since)) {
        // One change, said once: an apply asks to be saved more than once.
        if (!ChangedSinceKnown(node->systemTag))
            continue;
        Unsaved u;
        // A DTM the window made (a sensor its scan found) below DTMs of the
        // project is no part of it: the window leaves the project alone.
        const Topology::Node* parent = m_frame.Tree().Find(node->parentTag);
        const bool newInProject = node->dataSetFile.empty() && parent && !parent->dataSetFile.empty();
        u.warning = NotSaved(node->systemTag, port, !node->dataSetFile.empty(), &u.status,
                             newInProject ? m_frame.Project().Folder() : std::wstring());
        if (m_frame.Options().warn)
            m_frame.Options().warn(u.warning);
        unsaved.push_back(std::move(u));
    }
    return unsaved;
}

void BusCommands::KnowDataSets()
{
    m_known.clear();
    for (const Topology::Node* node : m_frame.Tree().TopDown())
        ChangedSinceKnown(node->systemTag);
}

bool BusCommands::ChangedSinceKnown(const std::wstring& tag)
{
    std::string now;
    try {
        now = m_frame.DataSet(tag);
    } catch (const FrameError&) {
        return true; // what cannot be looked at counts as changed
    }
    const auto known = m_known.find(tag);
    const bool changed = known == m_known.end() || known->second != now;
    m_known[tag] = std::move(now);
    return changed;
}

std::wstring BusCommands::ScanCommand(const PortChoice& port, const std::wstring& link, const std::wstring& project)
{
    return L"fdtframe scan --port " + ShellWord(port.Given()) + (link == L"serial" ? L"" : L" --link " + ShellWord(link)) + L" --project " +
           ShellWord(project);
}

std::wstring BusCommands::NotSaved(const std::wstring& tag, const PortChoice& port, bool leftAlone, std::wstring* status,
                                   const std::wstring& newInProject) const
{
    if (!newInProject.empty()) {
        if (status)
            *status = tag + L": the new DTM is not saved (the project is left alone)";
        return tag + L" is new, but gui leaves the project alone, so it is not saved: a scan in the project (" +
               ScanCommand(port, m_link, newInProject) + L") adds it";
    }
    if (status)
        *status = tag + L": the change is not saved (" + (leftAlone ? L"the project is left alone" : L"in no project") + L")";
    if (leftAlone)
        return tag + L" changed, but gui leaves the project alone, so the change is not saved: set in the project saves what its DTMs change";
    return tag + L" changed, but it is in no project, so the change is not saved: a scan (" +
           ScanCommand(port, m_link, m_frame.Project().Folder()) + L") keeps the port's DTMs in a project, and set in the same project then " +
           L"saves what they change";
}

BusCommands::Hosted::Hosted() = default;
BusCommands::Hosted::~Hosted() = default;
BusCommands::Hosted::Hosted(Hosted&&) noexcept = default;

BusCommands::Hosted BusCommands::Host(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request, bool live)
{
    Hosted hosted;
    hosted.target = Open(port, readTimeoutMs, address, request, true, live);
    Target& target = *hosted.target;
    if (target.own) {
        // The control takes the DTM's navigation as it is when it opens:
        // the sensor is known (Open waited for it), and no page is read
        // for it.
        target.own.reset();
    } else {
        target.link.ClosePages();
    }
    target.pages = nullptr;
    hosted.pages = std::make_unique<ControlPages>(m_frame, target.tag, target.link.Bounds());
    hosted.host = &hosted.pages->Host();
    Print(L"opened the control " + hosted.host->Interface().progId + L" of " + hosted.target->name);
    hosted.pages->Settle();
    if (request.page && target.noSensor)
        Print(L"page " + std::to_wstring(request.page) + L" is offered once a sensor answers");
    else if (request.page)
        hosted.pages->Select(request.page);
    hosted.host->RefreshTitle();
    return hosted;
}

BusCommands::Hosted BusCommands::OpenControl(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request)
{
    Hosted hosted = Host(port, readTimeoutMs, address, request, true);
    // The person works the pages from here on.
    hosted.pages.reset();
    return hosted;
}

void BusCommands::Picture(const Hosted& hosted, const std::wstring& page, const std::string& pngPath, const std::string& dumpPath)
{
    HWND window = hosted.host->Window();
    const std::wstring shown = page + L" of " + hosted.target->name;
    if (!platform::ui::RenderWindowToFile(window, pngPath))
        throw FrameError(L"cannot write the picture of " + shown + L" to " + platform::FromUtf8(pngPath) + L": " +
                         platform::Win32MessageText(GetLastError()));
    Print(L"wrote the picture of " + shown + L" to " + platform::FromUtf8(pngPath));
    if (!dumpPath.empty()) {
        const std::string dump = platform::ToUtf8(platform::ui::DumpWindowTree(window));
        if (!platform::WriteWholeFile(dumpPath, dump.data(), dump.size()))
            throw FrameError(L"cannot write the window dump of " + shown + L" to " + platform::FromUtf8(dumpPath) + L": " +
                             platform::Win32MessageText(GetLastError()));
        Print(L"wrote the window dump of " + shown + L" to " + platform::FromUtf8(dumpPath));
    }
}

void BusCommands::Snapshot(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request,
                           const std::string& pngPath, const std::string& dumpPath, bool everyPage)
{
    Hosted hosted = Host(port, readTimeoutMs, address, request, false);
    // A page whose reads failed is pictured as it shows, and fails the
    // command; with every page, once all are pictured, naming the first
    // (the others are said before it).
    std::vector<std::wstring> failed;
    auto readOf = [&](long page) {
        const std::wstring line =
            Failed(hosted.pages->PageFailure(), L"reading page " + std::to_wstring(page) + L" of " + hosted.target->name);
        if (!line.empty())
            failed.push_back(line);
    };
    if (!everyPage) {
        Picture(hosted, L"page " + std::to_wstring(request.page), pngPath, dumpPath);
        readOf(request.page);
    } else {
        auto inFolder = [](const std::string& folder, long page, const char* extension) {
            if (folder.empty())
                return folder;
            OutputFile::MakeFolders(folder); // a folder that cannot be made fails the first picture
            return (std::filesystem::path(folder) / (std::to_string(page) + extension)).string();
        };
        for (const auto& [page, label] : hosted.pages->OfferedPages()) {
            hosted.pages->Select(page);
            hosted.host->RefreshTitle();
            Picture(hosted, L"page " + std::to_wstring(page) + L" \"" + label + L"\"", inFolder(pngPath, page, ".png"),
                    inFolder(dumpPath, page, ".txt"));
            readOf(page);
        }
    }
    m_frame.CloseControl(hosted.target->tag);
    if (!failed.empty())
        throw FrameError(failed.front(), std::vector<std::wstring>(failed.begin() + 1, failed.end()));
}

std::unique_ptr<BusCommands::Target> BusCommands::Open(const PortChoice& port, unsigned readTimeoutMs, unsigned address,
                                                       const PageRequest& request, bool control, bool noSensorPage)
{
    UseProjectFor(port);
    m_link = request.link;
    auto target = std::make_unique<Target>(m_frame, port, readTimeoutMs, request.link);
    if (request.comm) {
        // The serial settings work offline, and so do the firmware pages,
        // whose transfers open the port with the boot loaders' own line
        // settings, and the device table, whose bus scan runs only offline;
        // every other page talks to the link. The DTM's control is its
        // user interface offline (going online closes it), and the person
        // moves between all of its pages there.
        if (!control && request.page != kCommSettingsPage && request.page != kCommDeviceTablePage && !IsFirmwarePage(request.page))
            target->link.GoOnline();
        target->name = target->link.Tag();
        target->tag = target->link.Tag();
        target->pages = &target->link.Pages();
    } else {
        const std::wstring sensor = target->link.AddSensor(address);
        // Heard from before it goes online: it identifies its sensor then.
        target->own = std::make_unique<PageSession>(m_frame, sensor);
        target->own->UseLink(target->link.Bounds());
        // The link first, as every command brings it online.
        target->link.GoOnline();
        m_frame.ConnectDtm(sensor);
        target->name = sensor + L" (" + Where(port, address) + L")";
        target->tag = sensor;
        target->pages = target->own.get();
        // A page is asked for once the sensor is known, so the DTM shows
        // it (and its first page twice over); with none, the no-sensor
        // page, as the control would show it.
        if (!target->own->WaitForSensor(L"identifying the sensor")) {
            // In the live window the person chooses the sensor's address on
            // the no-sensor page; a login needs the sensor first.
            if (noSensorPage && request.loginLevel.empty()) {
                Print(L"no sensor answers at " + Where(port, address) + L": the control shows its no-sensor page");
                target->noSensor = true;
                return target;
            }
            NoSensorPage(*target, Where(port, address));
        }
    }
    if (!request.loginLevel.empty())
        Login(*target, request, Where(port, address));
    return target;
}

void BusCommands::NoSensorPage(const Target& target, const std::wstring& where)
{
    PageSession::Page page = target.pages->Show(Navigation::kNoSensorPage, false);
    throw FrameError(NoSensor(where, page.status, target.link.Says(), page.fault),
                     PageLines(L"page " + std::to_wstring(Navigation::kNoSensorPage) + L" of " + target.name + L":", page));
}

void BusCommands::ShowPage(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request)
{
    const auto target = Open(port, readTimeoutMs, address, request);
    PageSession& pages = *target->pages;
    const PageSession::Mark read = pages.Now();
    PageSession::Page shown = pages.Show(request.page);
    if (shown.noSensor) // as the control would: the no-sensor page
        NoSensorPage(*target, Where(port, address));
    // What the page's reads could not do; the levels looked up below are
    // refusals of no read.
    const PageSession::Failure failure = pages.FirstFailureSince(read);
    // With the tags, a read-only field says which login opens it.
    const std::vector<PageTable::Row> rows = request.tags ? pages.RowsWithLevels() : PageTable::Rows(shown.layout, shown.viewData);
    const std::wstring what = L"page " + std::to_wstring(request.page) + L" of " + target->name;
    Print(what + L":");
    // Printed whatever the reads did, so the person sees what was read;
    // a failed read then fails the command.
    Data(PageLines({}, shown, rows, request.tags));
    NeedNoFailure(failure, L"reading " + what);
}

void BusCommands::ListPages(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request)
{
    PageRequest before = request;
    before.loginLevel.clear();
    const auto target = Open(port, readTimeoutMs, address, before);
    // A sensor's navigation follows the sensor its DTM identified: the
    // measured values are read once it has.
    if (target->own)
        NeedSensor(target->pages->Show(kMeasuredValuesPage), Where(port, address), target->link.Says());
    const std::vector<Navigation::Entry> offered = Navigation::Entries(Navigation::Layout(m_frame, target->tag));
    std::vector<Navigation::Entry> now = offered;
    if (!request.loginLevel.empty()) {
        Login(*target, request, Where(port, address));
        now = Navigation::Entries(Navigation::Layout(m_frame, target->tag));
    }
    Print(L"pages of " + target->name + (request.loginLevel.empty() ? L":" : L" after the login at level " + request.loginLevel + L":"));
    for (const auto& entry : now) {
        const bool needsLogin =
            std::none_of(offered.begin(), offered.end(), [&](const Navigation::Entry& e) { return e.page == entry.page; });
        Data(std::wstring(2 * entry.path.size(), L' ') + std::to_wstring(entry.page) + L"  " + entry.label +
             (needsLogin ? L"  (login " + request.loginLevel + L")" : L""));
    }
    if (request.loginLevel.empty())
        Print(L"a login (--login LEVEL) may offer more pages; show --page ID prints one, with --tags the tags of its fields, which set "
              L"takes");
}

void BusCommands::SetPage(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request)
{
    const auto target = Open(port, readTimeoutMs, address, request);
    PageSession& pages = *target->pages;
    const std::wstring& name = target->name;
    const std::wstring what = L"page " + std::to_wstring(request.page) + L" of " + name;
    const PageSession::Mark read = pages.Now();
    PageSession::Page shown = pages.Show(request.page);
    NeedSensor(shown, Where(port, address), target->link.Says());
    const PageSession::Failure shownRead = pages.FirstFailureSince(read);
    // A secret never comes from the command line, where other users and the
    // shell's history see it.
    for (const PageValue& v : request.values)
        if (v.typed && PageTable::IsPasswordField(shown.layout, v.tag))
            throw UsageError({"\"" + platform::ToUtf8(v.tag) + "\" of " + platform::ToUtf8(what) +
                              " is a password field: its value comes from --value-file FILE or is typed at the terminal (--value -)"});
    // All edits first, then one apply; a value that a change before it
    // closed goes in once that change is applied, in a step of its own, as
    // a person works the window: a choice that brings other values onto
    // the page (another standard), then those values. Not on the sensor's
    // line settings: each apply there moves the sensor on the line, away
    // from where the next step would look for it.
    const PageSession::Mark work = pages.Now();
    KnowDataSets();
    const std::vector<std::pair<std::wstring, std::wstring>> edits = InPageOrder(pages, request.values);
    const bool inSteps = !(target->own && request.page == kSensorLinePage);
    // Values for the device the page shows are set saying which it is.
    const std::wstring device = DeviceShown(shown, request.values);
    PageSession::Page applied;
    std::size_t done = 0;
    std::map<std::wstring, std::wstring> kept;
    const auto readBack = [&](const wchar_t* applying) {
        Print(std::wstring(applying) + L"; read back:");
        Data(PageLines({}, applied));
    };
    try {
        ApplyInSteps(pages, edits, done, inSteps, shown, device.empty() ? what : what + L" for " + device, Where(port, address),
                     target->link.Says(), applied, kept);
    } catch (const Interrupted&) {
        throw;
    } catch (const FrameError&) {
        // What an apply did shows as it was read back after it, and what
        // the steps before applied stays: a project's DTM keeps it. Before
        // any step, a field that a failed read left without its value takes
        // none: the read's fault is the cause.
        if (!applied.layout.empty())
            readBack(done ? L"applied in part" : L"the apply failed");
        if (done)
            SavePublished(work.events, port);
        else
            NeedNoFailure(shownRead, L"reading " + what);
        throw;
    }
    readBack(L"applied");
    Data(HeldLines(request.values, applied, ReadWhole(pages, work)));
    bool following = false;
    const std::wstring followed =
        request.link == L"serial" ? FollowSensorLine(*target, shown, applied, work, Where(port, address), following) : std::wstring();
    SavePublished(work.events, port);
    if (target->own && request.page == kTracePage)
        EndRecording(pages, applied);
    // The sensor's warning that the link has to follow is no failure once
    // the last line says how it does.
    if (!followed.empty()) {
        if (following)
            Print(followed);
        else if (m_frame.Options().warn)
            m_frame.Options().warn(followed);
        NeedValuesHeld(edits, applied, kept, what);
        return;
    }
    // A page whose read failed when it was shown fails the set as it fails
    // show, also where the apply and the read after it went through. An
    // apply the DTM refused for want of the values names that read's fault
    // also where the read after it came whole.
    PageSession::Failure applying = pages.FirstFailureSince(work);
    if (!applying.words.empty())
        applying.notices.insert(applying.notices.end(), shownRead.notices.begin(), shownRead.notices.end());
    NeedWritten(applied, applying, device.empty() ? what : what + L" for " + device);
    NeedDeviceKept(shown, applied, request.values, what);
    NeedNoFailure(applying, L"applying " + what);
    NeedValuesHeld(edits, applied, kept, what);
    // The values went in and are held all the same: said before that
    // read's fault.
    if (const std::wstring line = Failed(shownRead, L"reading " + what); !line.empty())
        throw FrameError(L"the values were written to " + what + L"; " + line);
}

void BusCommands::NeedWritten(const PageSession::Page& applied, const PageSession::Failure& failure, const std::wstring& what,
                              const std::wstring& next)
{
    // The device took the values; the read after it failed, so what it
    // holds is not known: the values are not said as "failed to apply".
    if (failure.words.empty() || !applied.written || applied.readBack)
        return;
    throw FrameError(L"the values were written to " + what + L" and could not be read back: " + Reason(failure, true) +
                     (next.empty() ? std::wstring() : L"; \"" + next + L"\" and the values after it were not applied"));
}

bool BusCommands::ReadWhole(const PageSession& pages, const PageSession::Mark& since)
{
    std::wstring reason, code;
    const std::vector<std::wstring> notices = pages.FirstFailureSince(since).notices;
    return std::none_of(notices.begin(), notices.end(), [&](const std::wstring& notice) { return LineFault(notice, reason, code); });
}

std::vector<std::wstring> BusCommands::HeldLines(const std::vector<PageValue>& values, const PageSession::Page& applied, bool readWhole)
{
    std::vector<std::wstring> lines;
    for (const PageValue& v : values)
        lines.push_back(L"\"" + v.tag + (readWhole ? L"\" is now \"" + FieldValue(applied, v.tag) + L"\"" : L"\" was not read back"));
    return lines;
}

void BusCommands::NeedValuesHeld(const std::vector<std::pair<std::wstring, std::wstring>>& edits, const PageSession::Page& applied,
                                 const std::map<std::wstring, std::wstring>& kept, const std::wstring& what)
{
    std::wstring differ;
    for (const auto& [tag, value] : edits) {
        const PageTable::Row held = PageTable::Field(applied.layout, applied.viewData, tag);
        if (held.tag.empty() || IsWorkField(applied.viewId, tag) || PageTable::IsPasswordField(applied.layout, tag))
            continue;
        // The page's word, where it judged the field in the device's terms
        // (what it wrote against what it read back); else what it shows,
        // as the value was asked.
        const auto verdict = kept.find(tag);
        if (verdict != kept.end() ? verdict->second != L"not kept" : PageTable::Holds(held, value))
            continue;
        const std::vector<std::wstring> meant = PageTable::ChoicesMeant(held, value);
        const auto named = [&](const std::wstring& code) {
            return held.choices.empty() || code.empty() ? L"\"" + platform::ShownText(code) + L"\"" : ChoiceNamed(held, code);
        };
        // Where the digits the page prints do not tell the device's value
        // from the value asked, it is named in full as the page sent it.
        const PageTable::Row full = applied.exactData.empty() ? PageTable::Row() : PageTable::Field(applied.layout, applied.exactData, tag);
        const std::wstring heldValue = !full.tag.empty() && PageTable::SameNumber(held.value, value) ? full.value : held.value;
        differ += (differ.empty() ? L"" : L"; ") + (L"\"" + tag + L"\" holds " + named(held.choices.empty() ? heldValue : held.raw) + L", not " +
                                                    named(meant.size() == 1 ? meant.front() : value) + L" as asked");
    }
    if (!differ.empty())
        throw FrameError(L"applying " + what + L" failed: the device did not keep what was asked: " + differ);
}

void BusCommands::ApplyInSteps(PageSession& pages, const std::vector<std::pair<std::wstring, std::wstring>>& edits, std::size_t& done,
                               bool inSteps, const PageSession::Page& shown, const std::wstring& what, const std::wstring& where,
                               const std::wstring& linkSays, PageSession::Page& applied, std::map<std::wstring, std::wstring>& kept)
{
    for (;;) {
        const std::vector<std::pair<std::wstring, std::wstring>> rest(edits.begin() + static_cast<std::ptrdiff_t>(done), edits.end());
        std::vector<std::wstring> before;
        std::vector<PageTable::Row> fields;
        for (const auto& edit : rest) {
            before.push_back(FieldValue(pages.Current(), edit.first));
            fields.push_back(PageTable::Field(pages.Current().layout, pages.Current().viewData, edit.first));
        }
        const PageSession::Mark step = pages.Now();
        const std::size_t taken = pages.SetValues(rest, what, inSteps);
        const std::size_t asked = m_frame.Questions().size();
        applied = pages.Action(pages.IsDevice() ? kApplyAsked : kApply);
        NeedSensor(applied, where, linkSays);
        NeedNoDeclined(asked, L"applying " + what);
        std::wstring changed;
        for (std::size_t i = 0; i < taken; ++i) {
            const auto& [tag, value] = rest[i];
            // A password is never printed.
            const bool secret = PageTable::IsPasswordField(shown.layout, tag);
            const std::wstring typed = secret ? std::wstring(PageTable::kMasked) : platform::ShownText(value);
            const auto verdict = applied.kept.find(tag);
            if (verdict != applied.kept.end() && verdict->second == L"held")
                Print(L"\"" + tag + L"\" of " + what + L" holds \"" + typed + L"\" already");
            else
                Print(L"set \"" + tag + L"\" of " + what + L" to \"" + typed + L"\" (it showed \"" + before[i] + L"\")");
            changed += (changed.empty() ? L"\"" : L", \"") + tag + L"\"";
        }
        // Each value as the step that applied it found the device holding it.
        for (std::size_t i = 0; i < taken; ++i)
            if (const auto verdict = applied.kept.find(rest[i].first); verdict != applied.kept.end())
                kept[verdict->first] = verdict->second;
        done += taken;
        const std::wstring next = done < edits.size() ? edits[done].first : std::wstring();
        // The next step builds on this one, on the item its choice brought
        // onto the page. A step that failed says why (the last one once the
        // page's read after it is looked at too).
        if (!next.empty()) {
            NeedWritten(applied, pages.FirstFailureSince(step), what, next);
            NeedNoFailure(pages, step, L"applying " + what);
        }
        if (pages.FirstFailureSince(step).words.empty())
            for (std::size_t i = 0; i < taken; ++i)
                NeedChoiceHeld(fields[i], rest[i].second, applied, what, next);
        if (next.empty())
            return;
        Print(L"applied the change of " + changed + L", which closed \"" + edits[done].first + L"\" until it was applied");
    }
}

void BusCommands::NeedChoiceHeld(const PageTable::Row& field, const std::wstring& value, const PageSession::Page& applied,
                                 const std::wstring& what, const std::wstring& next)
{
    if (!IsItemChoice(applied.viewId, field.tag))
        return;
    // The code the value named, as the page took it.
    const std::vector<std::wstring> meant = PageTable::ChoicesMeant(field, value);
    const std::wstring asked = meant.size() == 1 ? meant.front() : value;
    const PageTable::Row now = PageTable::Field(applied.layout, applied.viewData, field.tag);
    if (now.raw == asked)
        return;
    throw FrameError(L"applying " + what + L" failed: \"" + field.tag + L"\" did not keep the choice: asked for " + ChoiceNamed(field, asked) +
                     L", the page shows " + ChoiceNamed(now, now.raw) + L" after the apply" +
                     (next.empty() ? std::wstring() : L"; \"" + next + L"\" and the values after it were not applied"));
}

std::wstring BusCommands::DeviceShown(const PageSession::Page& page, const std::vector<PageValue>& values)
{
    if (page.viewId != kAdapterPage || std::any_of(values.begin(), values.end(), [](const PageValue& v) { return v.tag == kDeviceChoice; }))
        return {};
    const PageTable::Row field = PageTable::Field(page.layout, page.viewData, kDeviceChoice);
    if (field.tag.empty())
        return {};
    const bool offered = std::any_of(field.choices.begin(), field.choices.end(), [&](const auto& c) { return c.first == field.raw; });
    return offered && !field.raw.empty() && field.raw != L"0" ? L"device " + ChoiceNamed(field, field.raw) : L"no device";
}

void BusCommands::NeedDeviceKept(const PageSession::Page& shown, const PageSession::Page& applied, const std::vector<PageValue>& values,
                                 const std::wstring& what)
{
    // The entries went to the device shown when they were set: a page that
    // shows another after the apply would pass that one's entries off as
    // the values set. The device is the one at the same address, whatever
    // its name says now (an entry written may be part of it).
    const std::wstring device = DeviceShown(shown, values);
    if (device.empty())
        return;
    const std::wstring now = DeviceShown(applied, values);
    const auto address = [](const PageSession::Page& page) { return PageTable::Field(page.layout, page.viewData, kDeviceChoice).raw; };
    const bool chosen = device != L"no device" && !now.empty() && now != L"no device";
    if (now != device && !(chosen && address(applied) == address(shown)))
        throw FrameError(L"applying " + what + L" failed: the values were set for " + device + L", and the page shows " +
                         (now.empty() ? std::wstring(L"another page") : now) + L" after the apply");
}

std::wstring BusCommands::FollowSensorLine(Target& target, const PageSession::Page& shown, const PageSession::Page& applied,
                                           const PageSession::Mark& work, const std::wstring& where, bool& kept)
{
    kept = false;
    if (!target.own || applied.viewId != kSensorLinePage || !target.pages->FirstFailureSince(work).notices.empty())
        return {};
    std::vector<std::pair<std::wstring, std::wstring>> follow;
    std::wstring now;
    for (const auto& field : kLineFields) {
        const PageTable::Row before = PageTable::Field(shown.layout, shown.viewData, field.sensorTag);
        const PageTable::Row after = PageTable::Field(applied.layout, applied.viewData, field.sensorTag);
        if (after.raw.empty() || after.raw == before.raw)
            continue;
        follow.emplace_back(field.commTag, field.byText ? after.value : after.raw);
        now += (now.empty() ? L"" : L", ") + after.label + L" " + after.value + (after.unit.empty() ? L"" : L" " + after.unit);
    }
    if (follow.empty())
        return {};
    const std::wstring link = target.link.Tag();
    const std::wstring took = L"the sensor at " + where + L" took its new line settings (" + now + L")";
    const Topology::Node* node = m_frame.Tree().Find(link);
    if (node && !node->dataSetFile.empty()) {
        // The project's link follows the sensor, and is saved so.
        PageSession& settings = target.link.Pages();
        const PageSession::Mark mark = settings.Now();
        settings.Show(kCommSettingsPage);
        for (const auto& [tag, value] : follow)
            settings.SetValue(tag, value);
        settings.Action(kApply);
        NeedNoFailure(settings, mark, L"following the sensor's line settings on page 100 of " + link);
        kept = true;
        return took + L"; " + link + L" of the project in " + m_frame.Project().Folder() + L" follows them";
    }
    std::wstring commands;
    for (const auto& [tag, value] : follow)
        commands += L" --tag " + ShellWord(tag) + L" --value " + ShellWord(value);
    return took + L"; " + link + L" is in no project and talks at the old settings next time: a project keeps the new ones (" +
           L"fdtframe create --progid " + BusLink::kCommProgId + L" --tag " + link + L" --device-type \"" + BusLink::kPortDeviceType +
           L"\" --project DIR, then fdtframe set --port " + ShellWord(target.link.Port().Given()) + L" --comm --page 100" +
           commands + L" --project DIR; the commands with --project DIR then reach the sensor)";
}

std::vector<std::pair<std::wstring, std::wstring>> BusCommands::InPageOrder(const PageSession& pages, const std::vector<PageValue>& values)
{
    // In the order of the page's fields, so that a field whose change
    // resets another (a device chosen, the password filled in anew) comes
    // before it; tags the page does not show last. A tag given twice counts
    // with its last value, as it would applied in turn.
    const std::vector<PageTable::Row> rows = PageTable::Rows(pages.Current().layout, pages.Current().viewData);
    const auto place = [&](const PageValue* v) {
        return std::find_if(rows.begin(), rows.end(), [&](const PageTable::Row& r) { return !r.caption && r.tag == v->tag; }) - rows.begin();
    };
    std::vector<const PageValue*> order;
    for (auto v = values.rbegin(); v != values.rend(); ++v)
        if (std::none_of(order.begin(), order.end(), [&](const PageValue* o) { return o->tag == v->tag; }))
            order.insert(order.begin(), &*v);
    std::stable_sort(order.begin(), order.end(), [&](const PageValue* a, const PageValue* b) { return place(a) < place(b); });
    std::vector<std::pair<std::wstring, std::wstring>> edits;
    for (const PageValue* v : order)
        edits.emplace_back(v->tag, v->value);
    return edits;
}

void BusCommands::EndRecording(PageSession& pages, const PageSession::Page& applied)
{
    const std::vector<PageTable::Row> rows = PageTable::Rows(applied.layout, applied.viewData);
    const auto state = std::find_if(rows.begin(), rows.end(), [](const PageTable::Row& r) { return !r.caption && r.tag == L"traceState"; });
    if (state == rows.end() || state->raw != L"recordTrace")
        return;
    pages.SetValue(L"traceState", L"runTrace");
    const PageSession::Page ended = pages.Action(kApply);
    if (m_frame.Options().warn)
        m_frame.Options().warn(L"the recording ends with the command, as its DTM closes: " + ended.status +
                               L" (gui keeps a recording going while its window is open)");
}

void BusCommands::UseProjectFor(const PortChoice& port)
{
    // A scan keeps the port's communication DTM in the project: the other
    // commands work through that one (and save nothing of it).
    if (!m_frame.Tree().Find(port.Name()) && m_frame.ProjectHolds(port.Name()))
        m_frame.OpenProject();
}

std::vector<std::wstring> BusCommands::SensorLines(const std::vector<BusLink::Sensor>& sensors, const BusLink* scanned)
{
    std::vector<std::wstring> lines;
    for (const auto& s : sensors)
        lines.push_back(L"  " + s.systemTag + L"  address " + std::to_wstring(s.address) + L"  \"" + s.caption + L"\"" +
                        (scanned && !scanned->Found(s) ? L"  (not found; kept)" : L""));
    return lines;
}

std::wstring BusCommands::SensorCount(const std::vector<BusLink::Sensor>& sensors, const BusLink& scanned)
{
    const auto found = std::count_if(sensors.begin(), sensors.end(), [&](const BusLink::Sensor& s) { return scanned.Found(s); });
    return std::to_wstring(found) + (found == 1 ? L" sensor" : L" sensors");
}

std::vector<std::wstring> BusCommands::PageLines(const std::wstring& heading, const PageSession::Page& page, bool tags)
{
    return PageLines(heading, page, PageTable::Rows(page.layout, page.viewData), tags);
}

std::vector<std::wstring> BusCommands::PageLines(const std::wstring& heading, const PageSession::Page& page,
                                                 const std::vector<PageTable::Row>& rows, bool tags)
{
    std::vector<std::wstring> lines;
    if (!heading.empty())
        lines.push_back(heading);
    for (const auto& line : tags ? PageTable::TagLines(rows) : PageTable::Lines(rows))
        lines.push_back(L"  " + line);
    if (!page.status.empty())
        lines.push_back(L"  status: " + platform::ShownText(page.status));
    if (!page.progress.empty()) {
        // The bar as a person saw it: shown at 0 of 100 ("true"), its
        // positions, hidden ("false").
        std::wstring line = L"  progress:";
        for (const auto& step : page.progress)
            line += L" " + (step == L"true" ? L"0%" : step == L"false" ? L"ended" : step + L"%");
        lines.push_back(line);
    }
    return lines;
}

std::wstring BusCommands::FieldValue(const PageSession::Page& page, const std::wstring& field)
{
    return platform::ShownText(PageTable::Field(page.layout, page.viewData, field).value);
}

bool BusCommands::NamesFault(const std::wstring& status)
{
    std::wstring reason, code;
    return LineFault(status, reason, code);
}

std::wstring BusCommands::NoSensor(const std::wstring& where, const std::wstring& shown, const std::wstring& linkSays,
                                   const std::wstring& fault)
{
    // A link that did not connect to the device (codes 34 and 35, which
    // only its connection gives; or a status that names nothing, " (E)"):
    // the link's own message says why.
    static const std::wregex kNothing(L"^ *(\\(E\\))?$");
    // A status that names no fault (the status line of a read that passed
    // after the one that failed: "Communication OK") is no cause; the last
    // fault the DTM reported is.
    const std::wstring& status = NamesFault(shown) || std::regex_match(shown, kNothing) ? shown : fault;
    std::wstring reason, code;
    const bool coded = LineFault(status, reason, code);
    const bool refused = coded && (code == L"E34" || code == L"E35");
    if (!linkSays.empty() && (std::regex_match(status, kNothing) || refused))
        return L"the sensor at " + where + L" cannot be reached: " + linkSays + (ModbusDocuments::SaysLate(linkSays) ? ModbusDocuments::Advice(L"E37") : L"");
    if (!coded)
        return L"no sensor answers at " + where + (status.empty() ? L"" : L": " + status);
    reason = ModbusDocuments::Coded(reason, code);
    // Silence is no sensor; anything else a line or a sensor that fails.
    if (code == L"E13")
        return L"no sensor answers at " + where + L": " + reason;
    return L"the sensor at " + where + L" cannot be read: " + reason;
}

void BusCommands::NeedSensor(const PageSession::Page& page, const std::wstring& where, const std::wstring& linkSays)
{
    if (page.noSensor)
        throw FrameError(NoSensor(where, page.status, linkSays, page.fault));
}

} // namespace frame

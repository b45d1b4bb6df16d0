// The commands of fdtframe that reach sensors through a communication DTM
// on a serial port: each prints what it did through the frame's printer and
// throws FrameError when it fails.
//
// scan works on the project (the communication DTM of the port and the
// sensors it finds are saved there); read, write, show and set work through
// the project's communication DTM of the port when it has one and make the
// other DTMs they need for the one command. They save nothing but what the
// project's DTMs publish while set applies a page (the device table changes
// the addresses of the project's sensors). set fails when a DTM reports that
// the apply failed (PageSession::FirstFailureSince), and show when a read of
// the page failed, each after printing the page.
#pragma once

#include "frame/BusLink.h"
#include "frame/ControlPages.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PageTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace frame {

// A value for a field of a page, and where it came from.
struct PageValue {
    std::wstring tag;
    std::wstring value;
    // Typed on the command line (not read from a file or at the terminal):
    // a password field refuses it.
    bool typed = true;
};

// What show and set work on: a page of a sensor's device DTM or (comm) of
// the communication DTM, over a link of a kind, after an optional login.
struct PageRequest {
    long page = 0;
    bool comm = false;
    std::wstring link = L"serial"; // serial, wireless or bluetooth
    // show: each field with its tag in front.
    bool tags = false;
    // set: the values, applied together.
    std::vector<PageValue> values;
    // A login at this operator level first (empty: none), with the
    // password; the password is never printed.
    std::wstring loginLevel;
    std::wstring password;
};

class BusCommands {
public:
    // The scan that keeps the port's DTMs in the project in `project`, as
    // a person pastes it into a shell: the port as given, the kind of link
    // where it is not the serial line, each word quoted where the shell
    // would read it otherwise.
    static std::wstring ScanCommand(const PortChoice& port, const std::wstring& link, const std::wstring& project);
    explicit BusCommands(Frame& frame) : m_frame(frame) {}

    // The bus of the port, on the kind of link (serial, wireless,
    // bluetooth), into the project: the sensors it holds stay, those found
    // that it does not hold are added; saved at the end.
    void Scan(const PortChoice& port, unsigned readTimeoutMs, const std::wstring& linkKind = L"serial");
    void Read(const PortChoice& port, unsigned readTimeoutMs, unsigned address, unsigned registerNumber, unsigned count);
    void Write(const PortChoice& port, unsigned readTimeoutMs, unsigned address, unsigned registerNumber,
               const std::vector<std::uint16_t>& values);
    void Show(const PortChoice& port, unsigned readTimeoutMs, unsigned address, long page);
    void Set(const PortChoice& port, unsigned readTimeoutMs, unsigned address, long page, const std::wstring& field,
             const std::wstring& value);
    void ShowPage(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request);
    void SetPage(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request);
    // The live window saves nothing: what its DTMs asked to save since the
    // event mark `since` (moved on to now) is lost when they close. A
    // warning says so for each DTM, through the frame's warning printer,
    // as set says it for a DTM in no project; with it a short form for a
    // status line.
    struct Unsaved {
        std::wstring warning;
        std::wstring status;
    };
    std::vector<Unsaved> WarnUnsaved(std::size_t& since, const PortChoice& port);
    // The event mark of now, for WarnUnsaved; what the DTMs hold now is
    // what a change is told against.
    std::size_t EventMark()
    {
        KnowDataSets();
        return m_frame.Events().Size();
    }
    // The pages the request's DTM offers now (show without --page), in its
    // navigation's order and depth: page id and label; after the request's
    // login, the pages only it brought are marked with its level.
    void ListPages(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request);

    // The request's DTM on its link with its own control hosted in place
    // of the frame's stand-in (once a sensor's DTM has identified its
    // sensor: FrameError when none answers), and the page (when not 0)
    // shown through the control's navigation. It lasts as long as the
    // object. The communication DTM stays offline, where its control
    // works. For the live window a sensor that does not answer leaves its
    // control on the no-sensor page, where the person chooses its address.
    struct Target;
    struct Hosted {
        Hosted();
        ~Hosted();
        Hosted(Hosted&&) noexcept;
        std::unique_ptr<Target> target;
        // While the frame works the control's pages.
        std::unique_ptr<ControlPages> pages;
        ControlHost* host = nullptr;
    };
    Hosted OpenControl(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request);
    // The page through the control, pictured: the PNG of its window and,
    // with a dump path, the text dump of the window tree (UTF-8). With
    // `everyPage` the control shows each page its navigation offers in
    // turn, and the paths are folders that get "<page>.png" and
    // "<page>.txt". FrameError, once the pictures are written, when a read
    // of a page pictured failed (the first such page; the others before it).
    void Snapshot(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request, const std::string& pngPath,
                  const std::string& dumpPath, bool everyPage = false);

    // The lines of a scan's result; with the link that scanned, a sensor
    // kept that the scan did not find is marked.
    static std::vector<std::wstring> SensorLines(const std::vector<BusLink::Sensor>& sensors, const BusLink* scanned = nullptr);
    // "3 sensors": those of `sensors` the link's scan found.
    static std::wstring SensorCount(const std::vector<BusLink::Sensor>& sensors, const BusLink& scanned);
    // A page as a table under a heading (with `tags`, each field's tag in
    // front); the status line last. The fields are the page's, or `rows`
    // made of it (with the levels that open them).
    static std::vector<std::wstring> PageLines(const std::wstring& heading, const PageSession::Page& page, bool tags = false);
    static std::vector<std::wstring> PageLines(const std::wstring& heading, const PageSession::Page& page,
                                               const std::vector<PageTable::Row>& rows, bool tags);
    // The value of a field of the page, as shown.
    static std::wstring FieldValue(const PageSession::Page& page, const std::wstring& field);

    // FrameError when the page asked for the no-sensor page, naming why the
    // DTM found no sensor at `where` ("address 1 on COM1") from its status
    // line, or from what the link said (BusLink::Says) when that names
    // nothing.
    static void NeedSensor(const PageSession::Page& page, const std::wstring& where, const std::wstring& linkSays = {});
    // Why no sensor is there, from the device DTM's status line ("...
    // (E25)"): silence is no sensor, a bad answer or a dead line is named;
    // a status that names nothing (a link that did not connect) gives way
    // to what the link said. A status that names no fault ("Communication
    // OK", after a later read passed) is no cause: `fault`, the last one
    // that named a fault, is.
    static std::wstring NoSensor(const std::wstring& where, const std::wstring& status, const std::wstring& linkSays = {},
                                 const std::wstring& fault = {});
    // Whether a device DTM's status line names a fault on the line.
    static bool NamesFault(const std::wstring& status);
    // A DTM's message in one line.
    static std::wstring OneLine(std::wstring text);
    // A device DTM's status of a fault on the line ("... (E25)"): its
    // reason in the frame's words and its code; false for any other text.
    static bool LineFault(const std::wstring& status, std::wstring& reason, std::wstring& code);

private:
    Hosted Host(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request, bool live);
    // The picture (and dump) of what the control shows now.
    void Picture(const Hosted& hosted, const std::wstring& page, const std::string& pngPath, const std::string& dumpPath);
    // The request's DTM on its link, with its page session (gone online
    // for it and logged in as asked) and its name in the output. For a
    // control (`control`) the communication DTM stays offline; with
    // `noSensorPage` a sensor that does not answer is no failure.
    std::unique_ptr<Target> Open(const PortChoice& port, unsigned readTimeoutMs, unsigned address, const PageRequest& request,
                                 bool control = false, bool noSensorPage = false);
    void Login(const Target& target, const PageRequest& request, const std::wstring& where);
    // FrameError naming why the target's device DTM shows the no-sensor
    // page, with that page before it.
    [[noreturn]] void NoSensorPage(const Target& target, const std::wstring& where);
    // A recording the apply left running on the trace page ends with the
    // command, when its DTM closes: it is ended here, while the DTM can
    // still say what it kept (and a last line that cannot be written still
    // fails the command), and the line says so.
    void EndRecording(PageSession& pages, const PageSession::Page& applied);
    // FrameError naming what the DTMs reported as failed since the mark.
    static void NeedNoFailure(const PageSession& pages, const PageSession::Mark& since, const std::wstring& work);
    static void NeedNoFailure(const PageSession::Failure& failure, const std::wstring& work);
    // The line of that failure ("<work> failed: ..."); empty for none.
    static std::wstring Failed(const PageSession::Failure& failure, const std::wstring& work);
    // A failure in one line: the DTM's words (quoted, or not), then, in
    // parentheses, the failure its page collected (a fault on the line in
    // the frame's words) when the words do not say it.
    static std::wstring Reason(const PageSession::Failure& failure, bool quoted);
    // Saves the DTMs of the project that asked to be saved since the mark;
    // one made for the command alone is no part of the project, and a
    // warning says that what it published is lost.
    void SavePublished(std::size_t since, const PortChoice& port);
    // The DTMs of the frame's tree that asked to be saved since the event
    // mark (moved on to now), each once.
    std::vector<const Topology::Node*> AskedToSave(std::size_t& since) const;
    // The warning for a change of the DTM `tag` that is not saved: it is in
    // no project, or in one that the live window leaves alone, or it is new
    // in the window below DTMs of the project in the folder
    // `newInProject`; `status` (when given) gets its short form.
    std::wstring NotSaved(const std::wstring& tag, const PortChoice& port, bool leftAlone, std::wstring* status = nullptr,
                          const std::wstring& newInProject = {}) const;

    // The edits from `done` on, applied in turn (`done` counts those
    // applied; `applied` is the page as the last apply left it; `kept` gets
    // the page's verdict on each value from the step that applied it): all at
    // once, or, `inSteps`, up to the first field a change before it closed,
    // applied, and the rest the same way on the page the apply left, as a
    // person works the window. FrameError for an edit the page does not
    // take, an apply that a question turned down, or a step that failed.
    void ApplyInSteps(PageSession& pages, const std::vector<std::pair<std::wstring, std::wstring>>& edits, std::size_t& done, bool inSteps,
                      const PageSession::Page& shown, const std::wstring& what, const std::wstring& where, const std::wstring& linkSays,
                      PageSession::Page& applied, std::map<std::wstring, std::wstring>& kept);
    // FrameError when the page, as the apply left it, shows another item
    // than the one the value asked for in a choice that says what the
    // page's other fields belong to (`field`: the choice as it was before
    // the apply); `next` names the edit then not applied, if any.
    static void NeedChoiceHeld(const PageTable::Row& field, const std::wstring& value, const PageSession::Page& applied,
                               const std::wstring& what, const std::wstring& next);
    // The device whose entries page 400 shows, where the values name no
    // device: "device 17 (its name)", or "no device"; empty on other pages
    // and where the values choose one.
    static std::wstring DeviceShown(const PageSession::Page& page, const std::vector<PageValue>& values);
    // FrameError when the page shows another device after the apply than
    // the one it showed when the values were set (`shown`): one at another
    // address, or none.
    static void NeedDeviceKept(const PageSession::Page& shown, const PageSession::Page& applied, const std::vector<PageValue>& values,
                               const std::wstring& what);
    // FrameError when the device took the values of the apply (`applied`,
    // the page after it) and the read after it failed (`failure`): the
    // values were written and could not be read back, with the read's
    // cause; `next` names the edit then not applied, if any.
    static void NeedWritten(const PageSession::Page& applied, const PageSession::Failure& failure, const std::wstring& what,
                            const std::wstring& next = {});
    // Whether the page's read after the mark came whole: no fault on the
    // line (of a write or a read) since. Where one came, a field may show
    // what it held before the apply.
    static bool ReadWhole(const PageSession& pages, const PageSession::Mark& since);
    // What the page read back of each value asked for: "is now" its value,
    // or, when the read after the apply did not come whole, that it was not
    // read back.
    static std::vector<std::wstring> HeldLines(const std::vector<PageValue>& values, const PageSession::Page& applied, bool readWhole);
    // FrameError when the device does not hold a value as it was asked
    // for (it clamped or refused it without a word): each such field with
    // the value asked and the one the page read back after the last apply.
    // Judged by the page's verdict in the device's terms (`kept`: what it
    // wrote against what it read back), where it gave one; else by what the
    // page shows, as PageTable::Holds compares it. A field that asks for
    // work (a command, a firmware update), or whose value moves by itself,
    // holds no value to compare.
    static void NeedValuesHeld(const std::vector<std::pair<std::wstring, std::wstring>>& edits, const PageSession::Page& applied,
                               const std::map<std::wstring, std::wstring>& kept, const std::wstring& what);
    // The values for the page on show (tag, value), in the order of its
    // fields, each tag once.
    static std::vector<std::pair<std::wstring, std::wstring>> InPageOrder(const PageSession& pages, const std::vector<PageValue>& values);
    // Why work was not done: the first question a DTM asked since the
    // count of questions `asked` that was turned down (by the person, by
    // --answer, or by its default with nobody to ask); empty when none was.
    std::wstring Declined(std::size_t asked) const;
    // FrameError "<work> was not done: ..." for such a question.
    void NeedNoDeclined(std::size_t asked, const std::wstring& work) const;
    // The data sets of the frame's DTMs as they are now, and whether a
    // DTM's differs from the one last known (which it then becomes): a
    // DTM that asks to be saved has not always changed.
    void KnowDataSets();
    bool ChangedSinceKnown(const std::wstring& tag);

    // After an apply of the sensor's own line settings (page 2100) that
    // the sensor took: a project's link follows them (its serial settings
    // applied anew, saved with the project; `kept`), and the line that says
    // so, or the warning that says how a project comes to reach the sensor.
    // Empty, and nothing done, for any other page or an apply that failed.
    std::wstring FollowSensorLine(Target& target, const PageSession::Page& shown, const PageSession::Page& applied,
                                  const PageSession::Mark& work, const std::wstring& where, bool& kept);

    // Opens the project when it holds the port's communication DTM.
    void UseProjectFor(const PortChoice& port);
    void Print(const std::wstring& line) const { m_frame.Events().Print(line); }
    void Print(const std::vector<std::wstring>& lines) const
    {
        for (const auto& l : lines)
            Print(l);
    }
    // The command's result, on standard output.
    void Data(const std::wstring& line) const { m_frame.Events().Data(line); }
    void Data(const std::vector<std::wstring>& lines) const
    {
        for (const auto& l : lines)
            Data(l);
    }

    Frame& m_frame;
    // The kind of link the command works on (Open).
    std::wstring m_link = L"serial";
    // The data set of each DTM as last known (KnowDataSets).
    std::map<std::wstring, std::string> m_known;
};

} // namespace frame

// Our FDT frame: it holds DTMs, drives their life cycle as a frame does,
// serves them the frame-side FDT interfaces, keeps its project tree and the
// project folder, and stands in for a DTM's user-interface control.
//
// A Frame is made and used on one thread, which becomes the frame's thread:
// a single-threaded apartment whose messages the frame dispatches whenever
// it waits (RunUntil), so the calls of the DTMs' own threads, the DTMs'
// window messages and the frame's deferred work run there. Failures are
// FrameError.
//
//     frame::FrameOptions options;
//     options.projectFolder = L"/tmp/project";
//     frame::Frame frame(options);
//     std::wstring tag = frame.CreateDtm(L"ZelCommDTM_Device.DTMCore.1");
//     frame.SaveDtm(tag);
//     frame.ReleaseAll();
#pragma once

#include "frame/ControlHost.h"
#include "frame/ControlStandIn.h"
#include "frame/DeferredCalls.h"
#include "frame/DtmCatalog.h"
#include "frame/EventLog.h"
#include "frame/FrameCallbacks.h"
#include "frame/FrameOptions.h"
#include "frame/LinkBounds.h"
#include "frame/ProjectFolder.h"
#include "frame/ProjectLock.h"
#include "frame/Topology.h"

#include "platform/fdt/fdt.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace frame {

class DtmCalls;
class FrameObject;

class Frame : private FrameCallbacks {
public:
    explicit Frame(FrameOptions options = {});
    // Releases every DTM still held (failures become warnings).
    ~Frame() override;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // A new DTM at the top of the tree: created by ProgID, then
    // IPersistStreamInit::InitNew, IDtm::Environment, IDtm::InitNew with its
    // device type of that name (its first one when none is named) and
    // IDtm::Config. An empty tag makes one up. Returns the system tag.
    std::wstring CreateDtm(const std::wstring& progId, const std::wstring& systemTag = {}, const std::wstring& deviceType = {});
    // A new DTM below the channel of a DTM of the tree: created by ProgID,
    // initialised with its device type of that name and configured as
    // CreateDtm does, then offered to the channel (ValidateAddChild,
    // OnAddChild) and, when the parent is online, connected. Returns the
    // system tag.
    std::wstring CreateChildDtm(const std::wstring& progId, const std::wstring& parentTag, const std::wstring& channelId,
                                const std::wstring& deviceType);
    // Loads the project folder's DTMs (IPersistStreamInit::Load,
    // Environment, Config), each below its parent as it was. All or
    // nothing: a DTM that cannot be loaded releases the others again.
    void OpenProject();
    // True when the project folder holds a DTM of that system tag.
    bool ProjectHolds(const std::wstring& systemTag) const;
    // Saves one DTM's data set (and any ancestor never saved) and the index.
    void SaveDtm(const std::wstring& systemTag);
    // The bytes the DTM's data set holds now, saved to nothing (its dirty
    // flag stays as it is).
    std::string DataSet(const std::wstring& systemTag) const;
    // Saves every DTM's data set and the index; the data sets of DTMs
    // removed since go after the index.
    void SaveProject();
    // The project folder's lock, taken before the frame reads the project
    // to work on it or writes to it, and kept to the frame's end; FrameError
    // naming the holder when another frame keeps it past the wait. Whoever
    // changes the folder besides the frame (the demo clearing its earlier
    // project) takes it first too.
    void HoldProject();
    // When this frame wrote no index (work that failed or was refused,
    // also for an index that is not the frame's), the lock is let go, and
    // the lock file and the folders the frame made for it go again: work
    // that wrote nothing leaves the folder as it found it.
    void GiveUpUnwrittenProject();

    // Hands the DTM its communication: the IFdtCommunication of its
    // parent's channel (the parent goes online first), none for a DTM at
    // the top.
    void ConnectDtm(const std::wstring& systemTag);
    // PrepareToReleaseCommunication, the wait for its announcement, then
    // ReleaseCommunication; online children first.
    void DisconnectDtm(const std::wstring& systemTag);
    // The DTM and its children, children first: offline, PrepareToRelease,
    // the wait for OnPreparedToRelease, and the frame's references dropped.
    void ReleaseDtm(const std::wstring& systemTag);
    // As ReleaseDtm with IDtm::PrepareToDelete before PrepareToRelease; the
    // DTMs leave the project folder (data sets and index entries).
    void RemoveDtm(const std::wstring& systemTag);
    // Every DTM; the first failure is thrown after all were released.
    void ReleaseAll();

    // Stands in for the DTM's user-interface control: binds to the DTM and
    // registers with it (identity: the name notifications are addressed to;
    // close key: the system tag unless given). One per DTM.
    ControlStandIn& OpenControlStandIn(const std::wstring& systemTag, const std::wstring& identity = L"fdtframe.ControlStandIn",
                                       bool lockDataSet = false, const std::wstring& closeKey = {});
    // Null when none is open for the DTM.
    ControlStandIn* StandIn(const std::wstring& systemTag) const;
    void CloseControlStandIn(const std::wstring& systemTag);

    // Hosts the DTM's own user-interface control in a window of its own
    // (ControlHost): one per DTM. It closes when the DTM asks, when its
    // window is closed, with CloseControl, and before the DTM is released.
    ControlHost& OpenControl(const std::wstring& systemTag);
    // Null when none was opened for the DTM (a closed one stays until
    // CloseControl).
    ControlHost* Control(const std::wstring& systemTag) const;
    void CloseControl(const std::wstring& systemTag);

    // The waits for work on the link of the DTM `linkTag` (a port's
    // communication DTM) and of every DTM below it.
    void UseLink(const std::wstring& linkTag, const LinkBounds& bounds) { m_links.insert_or_assign(linkTag, bounds); }
    // How long the frame waits for a DTM's announcement (prepared to
    // release, prepared to release its communication): the frame's wait
    // bound, and on a link no less than the link may take to end the request
    // the DTM is working on and to let go of its connection.
    DWORD AnnouncementBound(const std::wstring& systemTag) const;

    // Dispatches the thread's messages until done() or the time-out (the
    // frame's wait bound when none is given); false on time-out.
    bool RunUntil(const std::function<bool()>& done, DWORD timeoutMs);
    bool RunUntil(const std::function<bool()>& done) { return RunUntil(done, m_options.waitBoundMs); }
    // Dispatches what is queued now.
    void Pump();

    const Topology& Tree() const { return m_tree; }
    CComPtr<IUnknown> Dtm(const std::wstring& systemTag) const;
    // The DTM's information document.
    std::wstring Information(const std::wstring& systemTag) const;
    EventLog& Events() { return m_events; }
    const ProjectFolder& Project() const { return m_project; }
    // The container the DTMs get (and through it every frame interface).
    IFdtContainer* Container() const { return m_container; }
    const FrameOptions& Options() const { return m_options; }
    // The user messages that asked a question (offered a choice of
    // buttons), in order, each with the button pressed and who chose it (a
    // rule, a person, or nobody: the message's default).
    std::vector<DialogScript::Reply> Questions() const;

private:
    // FrameCallbacks
    std::wstring SchemaPath() override;
    bool LockDataSet(const std::wstring& systemTag) override;
    bool UnlockDataSet(const std::wstring& systemTag) override;
    bool SaveRequest(const std::wstring& systemTag) override;
    bool OpenControlRequest(const std::wstring& systemTag, const std::wstring& functionCall) override;
    bool CloseControlRequest(const std::wstring& invokeId) override;
    HRESULT UserDialog(const std::wstring& systemTag, const std::wstring& request, std::wstring& response) override;
    HRESULT GetParentNodes(const std::wstring& systemTag, std::wstring& parentList) override;
    HRESULT GetDtmForSystemTag(const std::wstring& systemTag, IUnknown** dtm) override;
    bool ReleaseDtmForSystemTag(const std::wstring& systemTag) override;
    HRESULT GetChildNodes(const std::wstring& systemTag, const std::wstring& channelPath, std::wstring& childList) override;
    HRESULT CreateChild(const std::wstring& dtmInit, const std::wstring& channelPath, std::wstring& systemTag) override;
    HRESULT DeleteChild(const std::wstring& systemTag, const std::wstring& channelPath, bool& deleted) override;
    bool Event(EventLog::Entry entry) override;

    Topology::Node& Need(const std::wstring& systemTag) const;
    Topology::Node& AddNode(const std::wstring& systemTag, const std::wstring& progId, CComPtr<IUnknown> dtm,
                            const std::wstring& parentTag = {}, const std::wstring& channelPath = {});
    // Creates, initialises and configures a new DTM of the class; with a
    // parent it is placed on that channel. A failure releases it again.
    void InitialiseNew(const std::wstring& systemTag, const std::wstring& progId, const std::wstring& deviceType,
                       const std::wstring& parentTag, const std::wstring& channelPath);
    // Creates, initialises and places a child on the channel (see
    // CreateChildDtm); `deviceType` is a name or a device type document.
    std::wstring PlaceChild(const std::wstring& progId, const std::wstring& deviceType, const std::wstring& parentTag,
                            const std::wstring& channelPath);
    // The information document of a class, from a short-lived instance.
    std::wstring ProbeInformation(const std::wstring& progId);
    // One DTM (children must be gone): offline, optionally PrepareToDelete,
    // PrepareToRelease and the wait; it leaves the tree in any case.
    void ReleaseNode(const std::wstring& systemTag, bool deleting);
    // Releases what is left of a DTM whose initialisation failed.
    void Discard(const std::wstring& systemTag);
    // IDtm::Environment of a DTM, its schema folder checked first (once):
    // a schema the DTMs could not use fails the command naming it, and a
    // DTM that refuses says why on the same line.
    void Environment(DtmCalls& dtm);
    void WaitFor(const std::wstring& systemTag, bool Topology::Node::*flag, const wchar_t* announcement);
    // The parent channel of a child, or null (with the reason) for a DTM at
    // the top.
    CComPtr<IFdtChannel> ParentChannel(const Topology::Node& child) const;
    // Saves the DTMs' data sets and the index as one (a save that fails
    // leaves the folder as it was); a DTM without a file of its own gets a
    // new name, and none is made where a file stands that the project did
    // not write (FrameError naming them, nothing saved).
    void SaveToProject(const std::vector<Topology::Node*>& nodes);
    // The project's index with the DTMs of the tree put in: entries of DTMs
    // the frame does not hold (released, or never opened) stay.
    std::vector<ProjectFolder::Entry> IndexEntries() const;
    // The DTMs and everything below them leave the index, and their data
    // sets the folder.
    void RemoveFromProject(const std::vector<std::wstring>& systemTags);
    // The system tags of the project's index.
    std::vector<std::wstring> IndexedTags() const;
    void Warn(const std::wstring& text);

    FrameOptions m_options;
    bool m_comInitialised = false;
    bool m_schemasChecked = false;
    EventLog m_events;
    mutable std::mutex m_questionsLock;
    std::vector<DialogScript::Reply> m_questions;
    Topology m_tree;
    ProjectFolder m_project;
    ProjectLock m_projectLock;
    // The folders HoldProject made, from the top down.
    std::vector<std::wstring> m_madeFolders;
    // Whether this frame wrote the project's index.
    bool m_wroteIndex = false;
    DtmCatalog m_catalog;
    std::unique_ptr<DeferredCalls> m_deferred;
    FrameObject* m_object = nullptr;
    CComPtr<IFdtContainer> m_container;
    struct StandInEntry {
        CComPtr<IDtmActiveXControl> control;
        ControlStandIn* object;
    };
    std::map<std::wstring, StandInEntry> m_standIns;
    std::map<std::wstring, std::unique_ptr<ControlHost>> m_controls;
    // DTMs removed while the options keep the folder as it is until the
    // project is saved as a whole (saveOnRequest off).
    std::vector<std::wstring> m_unsavedRemovals;
    // The links' waits, by the system tag of the DTM at their top.
    std::map<std::wstring, LinkBounds> m_links;
};

} // namespace frame

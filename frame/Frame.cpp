#include "frame/Frame.h"

#include "frame/DtmCalls.h"
#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"
#include "frame/FrameObject.h"
#include "frame/MessageLoop.h"

#include "platform/base/files.h"
#include "platform/kernel/apartment.h"
#include "platform/kernel/clock.h"

#include <algorithm>

namespace frame {

namespace {

// How often a frame looks whether the project folder's lock came free.
constexpr DWORD kProjectLockPollMs = 50;

} // namespace

Frame::Frame(FrameOptions options)
    : m_options(std::move(options)),
      m_project(m_options.projectFolder.empty() ? ProjectFolder::DefaultFolder() : m_options.projectFolder),
      m_projectLock(m_project.Folder())
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr))
        throw FrameError(L"the frame's thread cannot enter a single-threaded apartment: " + FrameError::ResultText(hr));
    m_comInitialised = true;
    m_events.SetPrinter(m_options.print, m_options.verbosity);
    m_events.SetDataPrinters(m_options.data, m_options.progress);
    m_deferred = std::make_unique<DeferredCalls>();
    m_container = FrameObject::Create(this, &m_object);
}

Frame::~Frame()
{
    try {
        ReleaseAll();
    } catch (const FrameError& e) {
        Warn(e.Text());
    }
    // Controls of DTMs that left the tree some other way.
    m_controls.clear();
    // DTMs that still hold the container find a frame that has gone.
    m_object->Detach();
    m_container.Release();
    m_deferred.reset();
    if (m_comInitialised)
        CoUninitialize();
}

// Life cycle -------------------------------------------------------------------

Topology::Node& Frame::Need(const std::wstring& systemTag) const
{
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node)
        throw FrameError(L"the project has no DTM " + systemTag);
    return *node;
}

Topology::Node& Frame::AddNode(const std::wstring& systemTag, const std::wstring& progId, CComPtr<IUnknown> dtm,
                               const std::wstring& parentTag, const std::wstring& channelPath)
{
    auto node = std::make_unique<Topology::Node>();
    node->systemTag = systemTag;
    node->progId = progId;
    node->dtm = std::move(dtm);
    node->parentTag = parentTag;
    node->channelPath = channelPath;
    return m_tree.Add(std::move(node));
}

std::wstring Frame::CreateDtm(const std::wstring& progId, const std::wstring& systemTag, const std::wstring& deviceType)
{
    std::vector<std::wstring> indexed = IndexedTags();
    std::wstring tag = systemTag.empty() ? m_tree.NewTag(indexed) : systemTag;
    if (m_tree.Find(tag) || std::find(indexed.begin(), indexed.end(), tag) != indexed.end())
        throw FrameError(L"the project has a DTM " + tag + L" already");
    InitialiseNew(tag, progId, deviceType, {}, {});
    return tag;
}

void Frame::InitialiseNew(const std::wstring& systemTag, const std::wstring& progId, const std::wstring& deviceType,
                          const std::wstring& parentTag, const std::wstring& channelPath)
{
    AddNode(systemTag, progId, DtmCalls::Create(progId), parentTag, channelPath);
    try {
        DtmCalls dtm(Need(systemTag).dtm, systemTag);
        dtm.InitNewStream();
        Environment(dtm);
        Need(systemTag).environment = true;
        std::wstring document = deviceType;
        // A named device type is looked up in the DTM's own information; a
        // device type document (from a DTMInit) is taken as it is.
        if (document.find(L'<') == std::wstring::npos) {
            try {
                document = FrameDocuments::DeviceTypeDocument(dtm.Information(), deviceType);
            } catch (const FrameError& e) {
                throw FrameError(systemTag + L": " + e.Text());
            }
        }
        dtm.InitNew(document);
        dtm.Config(FrameDocuments::UserInformation(m_options.userLevel));
    } catch (const FrameError&) {
        Discard(systemTag);
        throw;
    }
}

void Frame::Environment(DtmCalls& dtm)
{
    if (!m_schemasChecked) {
        m_options.schemas.Check();
        m_schemasChecked = true;
    }
    const std::size_t mark = m_events.Size();
    try {
        dtm.Environment(m_container);
    } catch (const FrameError& refused) {
        // A DTM that does not take part says why (its language list cannot
        // be used): its words go on the refusal's line.
        const std::vector<EventLog::Entry> said = m_events.Entries();
        for (std::size_t i = mark; i < said.size(); ++i)
            if (said[i].method == L"OnErrorMessage")
                throw FrameError(refused.Text() + L": " + said[i].second);
        throw;
    }
}

void Frame::Discard(const std::wstring& systemTag)
{
    try {
        ReleaseNode(systemTag, false);
    } catch (const FrameError&) {
        // The DTM is gone from the tree either way; its own failure is the
        // one reported.
    }
}

std::wstring Frame::ProbeInformation(const std::wstring& progId)
{
    std::wstring tag;
    for (unsigned n = 1; tag.empty() || m_tree.Find(tag); ++n)
        tag = L"CatalogProbe" + std::to_wstring(n);
    AddNode(tag, progId, DtmCalls::Create(progId));
    std::wstring information;
    try {
        DtmCalls dtm(Need(tag).dtm, tag);
        dtm.InitNewStream();
        Environment(dtm);
        Need(tag).environment = true;
        information = dtm.Information();
    } catch (const FrameError&) {
        Discard(tag);
        throw;
    }
    ReleaseNode(tag, false);
    return information;
}

void Frame::OpenProject()
{
    if (m_tree.Size())
        throw FrameError(L"the frame holds DTMs already; a project opens into an empty frame");
    HoldProject();
    std::vector<ProjectFolder::Entry> entries = m_project.ReadIndex();
    try {
        for (const auto& e : entries) {
            try {
                std::string bytes = m_project.ReadDataSet(e.dataSetFile);
                // Said here: the DTM would only find its stream ended.
                if (bytes.empty())
                    throw FrameError(L"its data set " + e.dataSetFile + L" is empty (0 bytes; a DTM never saves an empty one)");
                Topology::Node& node = AddNode(e.systemTag, e.progId, DtmCalls::Create(e.progId), e.parentTag, e.channelPath);
                node.dataSetFile = e.dataSetFile;
                DtmCalls dtm(node.dtm, e.systemTag);
                try {
                    dtm.Load(bytes);
                } catch (const FrameError& refused) {
                    throw FrameError(L"its data set " + e.dataSetFile + L" cannot be loaded: " + refused.Text());
                }
                Environment(dtm);
                node.environment = true;
                dtm.Config(FrameDocuments::UserInformation(m_options.userLevel));
            } catch (const FrameError& error) {
                throw FrameError(L"cannot open the project " + m_project.Folder() + L": " + e.systemTag + L": " + error.Text());
            }
        }
    } catch (const FrameError&) {
        try {
            ReleaseAll();
        } catch (const FrameError& e) {
            Warn(e.Text());
        }
        throw;
    }
}

void Frame::HoldProject()
{
    if (m_projectLock.Held())
        return;
    const ULONGLONG deadline = GetTickCount64() + m_options.projectLockWaitMs;
    for (;;) {
        // Made for each attempt: the holder may have given up a folder it
        // made, and taken it away, meanwhile.
        for (std::wstring& made : m_project.CreateFolder())
            m_madeFolders.push_back(std::move(made));
        if (m_projectLock.TryTake())
            break;
        if (GetTickCount64() >= deadline) {
            const std::wstring holder = m_projectLock.Holder();
            throw FrameError(L"the project " + m_project.Folder() + L" is in use by another frame (" +
                             (holder.empty() ? std::wstring(L"it did not say which") : holder) + L")");
        }
        // The frame's queue is served meanwhile, and a signal ends the wait.
        RunUntil([] { return false; }, kProjectLockPollMs);
    }
}

void Frame::GiveUpUnwrittenProject()
{
    if (!m_projectLock.Held() || m_wroteIndex)
        return;
    m_projectLock.Withdraw();
    // Bottom up; one that holds something else now stays, and so does
    // every folder above it.
    while (!m_madeFolders.empty() && RemoveDirectoryW(m_madeFolders.back().c_str()))
        m_madeFolders.pop_back();
    m_madeFolders.clear();
}

void Frame::SaveToProject(const std::vector<Topology::Node*>& nodes)
{
    HoldProject();
    // Files of DTMs that left the tree may still be in the index.
    std::vector<std::wstring> taken;
    for (Topology::Node* n : m_tree.TopDown())
        taken.push_back(n->dataSetFile);
    for (const auto& e : m_project.ReadIndex())
        taken.push_back(e.dataSetFile);
    std::vector<ProjectFolder::DataSet> dataSets;
    std::vector<std::wstring> fresh;
    for (Topology::Node* n : nodes) {
        std::wstring file = n->dataSetFile;
        if (file.empty()) {
            file = ProjectFolder::DataSetFileFor(n->systemTag, taken);
            taken.push_back(file);
            fresh.push_back(file);
        }
        dataSets.push_back({file, {}});
    }
    m_project.RefuseForeignFiles(fresh);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        dataSets[i].bytes = DtmCalls(nodes[i]->dtm, nodes[i]->systemTag).Save(true);
    // The index names them from here on; a save that fails leaves the DTMs
    // without a file, as the folder is.
    std::vector<std::wstring> earlier;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        earlier.push_back(nodes[i]->dataSetFile);
        nodes[i]->dataSetFile = dataSets[i].file;
    }
    try {
        m_project.WriteProject(dataSets, IndexEntries());
    } catch (const FrameError&) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->dataSetFile = earlier[i];
        throw;
    }
    m_wroteIndex = true;
}

std::string Frame::DataSet(const std::wstring& systemTag) const { return DtmCalls(Need(systemTag).dtm, systemTag).Save(false); }

bool Frame::ProjectHolds(const std::wstring& systemTag) const
{
    std::vector<std::wstring> tags = IndexedTags();
    return std::find(tags.begin(), tags.end(), systemTag) != tags.end();
}

std::vector<std::wstring> Frame::IndexedTags() const
{
    std::vector<std::wstring> tags;
    for (const auto& e : m_project.ReadIndex())
        tags.push_back(e.systemTag);
    return tags;
}

std::vector<ProjectFolder::Entry> Frame::IndexEntries() const
{
    std::vector<ProjectFolder::Entry> merged;
    // Entries come parents first, so a child sees its parent's fate.
    std::vector<std::wstring> removed = m_unsavedRemovals;
    for (auto& e : m_project.ReadIndex()) {
        auto gone = [&](const std::wstring& tag) { return std::find(removed.begin(), removed.end(), tag) != removed.end(); };
        if (gone(e.systemTag) || (!e.parentTag.empty() && gone(e.parentTag)))
            removed.push_back(e.systemTag);
        else
            merged.push_back(std::move(e));
    }
    for (Topology::Node* n : m_tree.TopDown()) {
        if (n->dataSetFile.empty())
            continue;
        ProjectFolder::Entry entry{n->systemTag, n->progId, n->parentTag, n->channelPath, n->dataSetFile};
        auto same = std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.systemTag == n->systemTag; });
        if (same != merged.end())
            *same = entry;
        else
            merged.push_back(entry);
    }
    // Parents before their children, each in its order otherwise.
    std::vector<ProjectFolder::Entry> ordered;
    auto placed = [&](const std::wstring& tag) {
        return std::any_of(ordered.begin(), ordered.end(), [&](const auto& e) { return e.systemTag == tag; });
    };
    for (bool progress = true; progress && ordered.size() < merged.size();) {
        progress = false;
        for (const auto& e : merged)
            if (!placed(e.systemTag) && (e.parentTag.empty() || placed(e.parentTag))) {
                ordered.push_back(e);
                progress = true;
            }
    }
    if (ordered.size() < merged.size())
        throw FrameError(L"the project's DTMs do not form a tree (a parent is missing); the index is left as it was");
    return ordered;
}

void Frame::SaveDtm(const std::wstring& systemTag)
{
    Topology::Node& node = Need(systemTag);
    // A child's entry needs its parent's before it.
    std::vector<Topology::Node*> unsaved;
    for (Topology::Node* up = m_tree.Find(node.parentTag); up; up = m_tree.Find(up->parentTag))
        if (up->dataSetFile.empty())
            unsaved.insert(unsaved.begin(), up);
    unsaved.push_back(&node);
    SaveToProject(unsaved);
}

void Frame::SaveProject()
{
    HoldProject();
    std::vector<ProjectFolder::Entry> before = m_project.ReadIndex();
    SaveToProject(m_tree.TopDown());
    // The data sets of DTMs removed since the last save go once the index
    // no longer names them.
    std::vector<ProjectFolder::Entry> now = m_project.ReadIndex();
    for (const auto& e : before)
        if (std::none_of(now.begin(), now.end(), [&](const auto& kept) { return kept.dataSetFile == e.dataSetFile; }))
            m_project.DeleteDataSet(e.dataSetFile);
    m_unsavedRemovals.clear();
}

CComPtr<IFdtChannel> Frame::ParentChannel(const Topology::Node& child) const
{
    std::wstring parentTag;
    std::wstring channelId;
    if (!m_tree.ResolveChannelPath(child.channelPath, parentTag, channelId) || parentTag != child.parentTag)
        throw FrameError(L"the channel path \"" + child.channelPath + L"\" of " + child.systemTag + L" names no channel of " +
                         child.parentTag);
    const Topology::Node& parent = Need(parentTag);
    return DtmCalls(parent.dtm, parent.systemTag).Channel(channelId, child.channelPath);
}

void Frame::ConnectDtm(const std::wstring& systemTag)
{
    Topology::Node& node = Need(systemTag);
    if (node.online)
        return;
    CComPtr<IFdtCommunication> communication;
    if (!node.parentTag.empty()) {
        if (!Need(node.parentTag).online)
            ConnectDtm(node.parentTag);
        CComPtr<IFdtChannel> channel = ParentChannel(Need(systemTag));
        if (FAILED(channel->QueryInterface(uuidof<IFdtCommunication>(), reinterpret_cast<void**>(&communication.p))))
            throw FrameError(L"the channel " + node.channelPath + L" offers no communication (IFdtCommunication)");
    }
    DtmCalls(node.dtm, systemTag).SetCommunication(communication);
    Need(systemTag).online = true;
}

DWORD Frame::AnnouncementBound(const std::wstring& systemTag) const
{
    // A DTM lets go once the request it is working on has ended and its
    // link's connection is closed: on a Bluetooth link the adapter's
    // disconnect alone may take both its attempts.
    for (const Topology::Node* n = m_tree.Find(systemTag); n; n = m_tree.Find(n->parentTag))
        if (const auto link = m_links.find(n->systemTag); link != m_links.end())
            return std::max(m_options.waitBoundMs, link->second.Request());
    return m_options.waitBoundMs;
}

void Frame::WaitFor(const std::wstring& systemTag, bool Topology::Node::*flag, const wchar_t* announcement)
{
    const DWORD bound = AnnouncementBound(systemTag);
    bool arrived = RunUntil(
        [&] {
            Topology::Node* n = m_tree.Find(systemTag);
            return !n || n->*flag;
        },
        bound);
    if (!arrived) {
        wchar_t seconds[32];
        std::swprintf(seconds, 32, L"%.1f s", bound / 1000.0);
        throw FrameError(systemTag + L" did not announce " + announcement + L" within " + seconds);
    }
}

void Frame::DisconnectDtm(const std::wstring& systemTag)
{
    for (Topology::Node* child : m_tree.Children(systemTag))
        if (child->online)
            DisconnectDtm(child->systemTag);
    Topology::Node& node = Need(systemTag);
    if (!node.online)
        return;
    node.preparedToReleaseCommunication = false;
    DtmCalls(node.dtm, systemTag).PrepareToReleaseCommunication();
    WaitFor(systemTag, &Topology::Node::preparedToReleaseCommunication, L"that it is prepared to release its communication");
    Topology::Node& still = Need(systemTag);
    DtmCalls(still.dtm, systemTag).ReleaseCommunication();
    Need(systemTag).online = false;
}

void Frame::ReleaseNode(const std::wstring& systemTag, bool deleting)
{
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node)
        return;
    if (!node->environment) {
        // It never got the frame's container: there is nobody it could
        // announce its release to, and nothing to release but the object.
        m_tree.Remove(systemTag);
        return;
    }
    std::wstring firstError;
    auto attempt = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const FrameError& e) {
            if (firstError.empty())
                firstError = e.Text();
        }
    };
    if (m_standIns.count(systemTag))
        attempt([&] { CloseControlStandIn(systemTag); });
    CloseControl(systemTag);
    attempt([&] { DisconnectDtm(systemTag); });
    // A save the DTM asked for and the frame has not made yet is made while
    // the DTM still takes it (not for a DTM that leaves the project).
    if (Topology::Node* n = m_tree.Find(systemTag); n && n->savePending) {
        n->savePending = false;
        if (!deleting)
            attempt([&] { SaveDtm(systemTag); });
    }
    if (deleting)
        attempt([&] { DtmCalls(Need(systemTag).dtm, systemTag).PrepareToDelete(); });
    attempt([&] {
        Topology::Node& n = Need(systemTag);
        n.preparedToRelease = false;
        n.insidePrepareToRelease = true;
        try {
            DtmCalls(n.dtm, systemTag).PrepareToRelease();
        } catch (const FrameError&) {
            if (Topology::Node* still = m_tree.Find(systemTag))
                still->insidePrepareToRelease = false;
            throw;
        }
        Need(systemTag).insidePrepareToRelease = false;
        WaitFor(systemTag, &Topology::Node::preparedToRelease, L"that it is prepared to release (OnPreparedToRelease)");
    });
    m_tree.Remove(systemTag);
    if (!firstError.empty())
        throw FrameError(firstError);
}

void Frame::ReleaseDtm(const std::wstring& systemTag)
{
    Need(systemTag);
    std::wstring firstError;
    std::vector<std::wstring> order;
    for (Topology::Node* n : m_tree.SubtreeBottomUp(systemTag))
        order.push_back(n->systemTag);
    for (const auto& tag : order) {
        try {
            ReleaseNode(tag, false);
        } catch (const FrameError& e) {
            if (firstError.empty())
                firstError = e.Text();
        }
    }
    if (!firstError.empty())
        throw FrameError(firstError);
}

void Frame::RemoveDtm(const std::wstring& systemTag)
{
    Topology::Node& top = Need(systemTag);
    const std::wstring parentTag = top.parentTag;
    CComPtr<IFdtChannelSubTopology> parentChannel;
    if (!parentTag.empty()) {
        CComPtr<IFdtChannel> channel = ParentChannel(top);
        channel->QueryInterface(uuidof<IFdtChannelSubTopology>(), reinterpret_cast<void**>(&parentChannel.p));
        if (parentChannel) {
            VARIANT_BOOL allowed = VARIANT_FALSE;
            HRESULT hr = parentChannel->ValidateRemoveChild(_bstr_t(systemTag), &allowed);
            if (FAILED(hr) || allowed != VARIANT_TRUE)
                throw FrameError(L"the channel " + top.channelPath + L" of " + parentTag + L" does not let " + systemTag + L" go");
        }
    }
    std::vector<std::wstring> order;
    for (Topology::Node* n : m_tree.SubtreeBottomUp(systemTag))
        order.push_back(n->systemTag);
    std::wstring firstError;
    for (const auto& tag : order) {
        try {
            ReleaseNode(tag, true);
        } catch (const FrameError& e) {
            if (firstError.empty())
                firstError = e.Text();
        }
    }
    if (parentChannel)
        parentChannel->OnRemoveChild(_bstr_t(systemTag));
    RemoveFromProject(order);
    if (!firstError.empty())
        throw FrameError(firstError);
}

void Frame::RemoveFromProject(const std::vector<std::wstring>& systemTags)
{
    if (!m_options.saveOnRequest) {
        // The folder changes only when the project is saved as a whole.
        m_unsavedRemovals.insert(m_unsavedRemovals.end(), systemTags.begin(), systemTags.end());
        return;
    }
    HoldProject();
    std::vector<std::wstring> removed = systemTags;
    std::vector<ProjectFolder::Entry> kept;
    std::vector<std::wstring> files;
    // Entries come parents first, so a child sees its parent's fate.
    for (const auto& e : m_project.ReadIndex()) {
        bool goes = std::find(removed.begin(), removed.end(), e.systemTag) != removed.end() ||
                    std::find(removed.begin(), removed.end(), e.parentTag) != removed.end();
        if (goes) {
            removed.push_back(e.systemTag);
            files.push_back(e.dataSetFile);
        } else {
            kept.push_back(e);
        }
    }
    if (files.empty())
        return;
    // The index first: a crash in between leaves stray files, never an
    // index entry without its data set.
    m_project.WriteIndex(kept);
    m_wroteIndex = true;
    for (const auto& file : files)
        m_project.DeleteDataSet(file);
}

void Frame::ReleaseAll()
{
    std::wstring firstError;
    std::vector<std::wstring> tops;
    for (Topology::Node* n : m_tree.TopDown())
        if (n->parentTag.empty() || !m_tree.Find(n->parentTag))
            tops.push_back(n->systemTag);
    for (const auto& tag : tops) {
        try {
            if (m_tree.Find(tag))
                ReleaseDtm(tag);
        } catch (const FrameError& e) {
            if (firstError.empty())
                firstError = e.Text();
        }
    }
    if (!firstError.empty())
        throw FrameError(firstError);
}

// Control stand-in -------------------------------------------------------------

ControlStandIn& Frame::OpenControlStandIn(const std::wstring& systemTag, const std::wstring& identity, bool lockDataSet,
                                          const std::wstring& closeKey)
{
    Topology::Node& node = Need(systemTag);
    if (m_standIns.count(systemTag))
        throw FrameError(L"a control stand-in is open for " + systemTag + L" already");
    ControlStandIn* object = nullptr;
    CComPtr<IDtmActiveXControl> control = ControlStandIn::Create(&object);
    bool result = false;
    HRESULT hr = object->Open(node.dtm, systemTag, identity, lockDataSet, result, closeKey.empty() ? systemTag : closeKey);
    if (FAILED(hr))
        throw FrameError(L"the control stand-in cannot register with " + systemTag + L": " + FrameError::ResultText(hr));
    if (lockDataSet && !result) {
        object->Close(false);
        throw FrameError(systemTag + L" did not lock its data set for the control stand-in");
    }
    m_standIns[systemTag] = {control, object};
    return *object;
}

ControlStandIn* Frame::StandIn(const std::wstring& systemTag) const
{
    auto it = m_standIns.find(systemTag);
    return it == m_standIns.end() ? nullptr : it->second.object;
}

void Frame::CloseControlStandIn(const std::wstring& systemTag)
{
    auto it = m_standIns.find(systemTag);
    if (it == m_standIns.end())
        return;
    StandInEntry entry = it->second;
    m_standIns.erase(it);
    HRESULT hr = entry.object->Close(false);
    if (FAILED(hr))
        throw FrameError(L"the control stand-in cannot unregister from " + systemTag + L": " + FrameError::ResultText(hr));
}

ControlHost& Frame::OpenControl(const std::wstring& systemTag)
{
    Topology::Node& node = Need(systemTag);
    if (ControlHost* open = Control(systemTag); open && open->IsOpen())
        throw FrameError(L"the control of " + systemTag + L" is open already");
    const std::wstring name = FrameDocuments::ReadInformation(Information(systemTag)).name;
    auto host = std::make_unique<ControlHost>(node.dtm, systemTag, name.empty() ? systemTag : name + L" (" + systemTag + L")");
    ControlHost& opened = *host;
    m_controls[systemTag] = std::move(host);
    return opened;
}

ControlHost* Frame::Control(const std::wstring& systemTag) const
{
    auto it = m_controls.find(systemTag);
    return it == m_controls.end() ? nullptr : it->second.get();
}

void Frame::CloseControl(const std::wstring& systemTag)
{
    auto it = m_controls.find(systemTag);
    if (it == m_controls.end())
        return;
    std::unique_ptr<ControlHost> host = std::move(it->second);
    m_controls.erase(it);
    host->Close();
}

// Queries and the message loop --------------------------------------------------

bool Frame::RunUntil(const std::function<bool()>& done, DWORD timeoutMs) { return MessageLoop::RunUntil(done, timeoutMs); }

void Frame::Pump() { MessageLoop::Pump(); }

CComPtr<IUnknown> Frame::Dtm(const std::wstring& systemTag) const { return Need(systemTag).dtm; }

std::wstring Frame::Information(const std::wstring& systemTag) const
{
    const Topology::Node& node = Need(systemTag);
    return DtmCalls(node.dtm, systemTag).Information();
}

void Frame::Warn(const std::wstring& text)
{
    EventLog::Entry e;
    e.method = L"Warning";
    e.second = text;
    m_events.Record(e);
    if (m_options.warn)
        m_options.warn(text);
}

// FrameCallbacks ------------------------------------------------------------------

std::wstring Frame::SchemaPath() { return m_options.schemas.Folder(); }

bool Frame::LockDataSet(const std::wstring& systemTag)
{
    m_events.Record({L"LockDataSet", systemTag});
    Topology::Node* node = m_tree.Find(systemTag);
    // One holder at a time: a data set that is locked is refused to
    // whoever asks next, until it is unlocked.
    if (!node || node->dataSetLocked)
        return false;
    node->dataSetLocked = true;
    return true;
}

bool Frame::UnlockDataSet(const std::wstring& systemTag)
{
    m_events.Record({L"UnlockDataSet", systemTag});
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node || !node->dataSetLocked)
        return false;
    node->dataSetLocked = false;
    return true;
}

bool Frame::SaveRequest(const std::wstring& systemTag)
{
    m_events.Record({L"SaveRequest", systemTag});
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node)
        return false;
    if (!m_options.saveOnRequest)
        return true;
    if (node->insidePrepareToRelease) {
        // A configured DTM hands its last change over while it prepares to
        // be released; once the call has returned it saves nothing any
        // more, so this save cannot wait.
        try {
            SaveDtm(systemTag);
            return true;
        } catch (const FrameError& e) {
            Warn(L"cannot save " + systemTag + L": " + e.Text());
            return false;
        }
    }
    if (node->savePending)
        return true;
    // The DTM asks from inside its own work (a parameter change holds its
    // data-set lock); the frame saves once that call has returned.
    node->savePending = true;
    return m_deferred->Post([this, systemTag] {
        Topology::Node* node = m_tree.Find(systemTag);
        if (!node || !node->savePending)
            return; // gone, or saved before its release began
        node->savePending = false;
        try {
            SaveDtm(systemTag);
        } catch (const FrameError& e) {
            Warn(L"cannot save " + systemTag + L": " + e.Text());
        }
    });
}

bool Frame::OpenControlRequest(const std::wstring& systemTag, const std::wstring& functionCall)
{
    m_events.Record({L"OpenActiveXControlRequest", systemTag, functionCall});
    // No control is loaded by request; a stand-in is opened by the frame's
    // user (OpenControlStandIn).
    return false;
}

bool Frame::CloseControlRequest(const std::wstring& invokeId)
{
    m_events.Record({L"CloseActiveXControlRequest", invokeId});
    // A hosted control closes once this call has returned (it unregisters
    // from the DTM that is waiting for this answer).
    if (ControlHost* host = Control(invokeId); host && host->IsOpen())
        return m_deferred->Post([this, invokeId] {
            if (ControlHost* open = Control(invokeId))
                open->Close();
        });
    auto standIn = std::find_if(m_standIns.begin(), m_standIns.end(),
                                [&invokeId](const auto& entry) { return entry.second.object->CloseKey() == invokeId; });
    if (standIn == m_standIns.end())
        return false;
    // The DTM waits for its controls to unregister while it serves its
    // messages; the stand-in does so once this call has returned.
    return m_deferred->Post([this, systemTag = standIn->first] {
        try {
            CloseControlStandIn(systemTag);
        } catch (const FrameError& e) {
            Warn(e.Text());
        }
    });
}

HRESULT Frame::UserDialog(const std::wstring& systemTag, const std::wstring& request, std::wstring& response)
{
    try {
        const DialogScript::Message message = DialogScript::Read(request);
        // A rule answers only the messages it names; the others go to the
        // person, when there is one.
        const std::wstring pressed =
            m_options.askPerson && m_options.dialogs.Rule(message).empty() ? m_options.askPerson(message) : std::wstring();
        DialogScript::Reply reply =
            pressed.empty() ? m_options.dialogs.Answer(message, m_options.ask) : DialogScript::Press(message, pressed, DialogScript::By::Person);
        EventLog::Entry entry{L"UserDialog", systemTag, reply.title + L": " + reply.text + L" -> " + reply.button};
        entry.failure = reply.reportsFailure;
        m_events.Record(std::move(entry));
        std::wstring line = systemTag + L": dialog \"" + reply.title + L"\": " + reply.text + L" -> " + reply.button;
        if (reply.buttons.size() > 1) {
            std::lock_guard<std::mutex> lock(m_questionsLock);
            m_questions.push_back(reply);
        }
        if (reply.by == DialogScript::By::Default && reply.buttons.size() > 1)
            line += L" (its default; --answer BUTTON answers it)";
        m_events.Print(line);
        response = reply.document;
        return S_OK;
    } catch (const FrameError& e) {
        Warn(systemTag + L": " + e.Text());
        return E_INVALIDARG;
    }
}

std::vector<DialogScript::Reply> Frame::Questions() const
{
    std::lock_guard<std::mutex> lock(m_questionsLock);
    return m_questions;
}

HRESULT Frame::GetParentNodes(const std::wstring& systemTag, std::wstring& parentList)
{
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node)
        return E_INVALIDARG;
    parentList = FrameDocuments::ParentList(node->parentTag);
    return S_OK;
}

HRESULT Frame::GetDtmForSystemTag(const std::wstring& systemTag, IUnknown** dtm)
{
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node || !node->dtm)
        return E_INVALIDARG;
    return node->dtm.CopyTo(dtm);
}

bool Frame::ReleaseDtmForSystemTag(const std::wstring& systemTag) { return m_tree.Find(systemTag) != nullptr; }

HRESULT Frame::GetChildNodes(const std::wstring& systemTag, const std::wstring& channelPath, std::wstring& childList)
{
    if (!m_tree.Find(systemTag))
        return E_INVALIDARG;
    // A path of one of the DTM's channels selects that channel's children;
    // any other text (a selection of the caller's own) all of them.
    std::wstring owner;
    std::wstring channelId;
    bool isChannelPath = m_tree.ResolveChannelPath(channelPath, owner, channelId) && owner == systemTag;
    std::vector<std::wstring> tags;
    for (Topology::Node* child : isChannelPath ? m_tree.ChildrenOn(systemTag, channelPath) : m_tree.Children(systemTag))
        tags.push_back(child->systemTag);
    childList = FrameDocuments::SystemTagList(tags);
    return S_OK;
}

HRESULT Frame::CreateChild(const std::wstring& dtmInit, const std::wstring& channelPath, std::wstring& systemTag)
{
    try {
        std::wstring parentTag;
        std::wstring channelId;
        if (!m_tree.ResolveChannelPath(channelPath, parentTag, channelId))
            throw FrameError(L"the channel path \"" + channelPath + L"\" names no DTM of the project");
        std::wstring name = FrameDocuments::DeviceTypeName(dtmInit);
        if (name.empty())
            throw FrameError(L"the DTMInit document names no device type");
        // The vendor narrows the search when the document names one.
        std::wstring vendor = FrameDocuments::DeviceTypeVendor(dtmInit);
        std::wstring progId = m_catalog.FindClass(
            name, vendor, [this](const std::wstring& p) { return ProbeInformation(p); },
            [this](const std::wstring& p, const std::wstring& why) { Warn(L"the DTM class " + p + L" cannot be asked for its device types: " + why); });
        if (progId.empty())
            throw FrameError(L"no registered DTM serves the device type \"" + name + L"\"");
        systemTag = PlaceChild(progId, dtmInit, parentTag, channelPath);
        return S_OK;
    } catch (const FrameError& e) {
        Warn(L"CreateChild: " + e.Text());
        return E_FAIL;
    }
}

std::wstring Frame::CreateChildDtm(const std::wstring& progId, const std::wstring& parentTag, const std::wstring& channelId,
                                   const std::wstring& deviceType)
{
    Need(parentTag);
    return PlaceChild(progId, deviceType, parentTag, parentTag + L"/" + channelId);
}

std::wstring Frame::PlaceChild(const std::wstring& progId, const std::wstring& deviceType, const std::wstring& parentTag,
                               const std::wstring& channelPath)
{
    std::wstring tag = m_tree.NewTag(IndexedTags());
    InitialiseNew(tag, progId, deviceType, parentTag, channelPath);
    // The parent's channel has its say before the child is placed.
    CComPtr<IFdtChannel> channel;
    try {
        channel = ParentChannel(Need(tag));
    } catch (const FrameError&) {
        Discard(tag);
        throw;
    }
    CComQIPtr<IFdtChannelSubTopology> subTopology(channel);
    std::wstring name = FrameDocuments::DeviceTypeName(deviceType);
    if (name.empty())
        name = deviceType;
    if (subTopology) {
        VARIANT_BOOL allowed = VARIANT_FALSE;
        HRESULT hr = subTopology->ValidateAddChild(_bstr_t(tag), &allowed);
        if (FAILED(hr) || allowed != VARIANT_TRUE) {
            Discard(tag);
            throw FrameError(L"the channel " + channelPath + L" does not take a child of the device type \"" + name + L"\"");
        }
    }
    m_events.Print(L"created " + tag + L" (" + progId + L", \"" + name + L"\") below " + channelPath);
    if (subTopology)
        subTopology->OnAddChild(_bstr_t(tag));
    if (Need(parentTag).online)
        ConnectDtm(tag);
    return tag;
}

HRESULT Frame::DeleteChild(const std::wstring& systemTag, const std::wstring& channelPath, bool& deleted)
{
    deleted = false;
    Topology::Node* node = m_tree.Find(systemTag);
    if (!node || (!channelPath.empty() && node->channelPath != channelPath))
        return E_INVALIDARG;
    try {
        RemoveDtm(systemTag);
        deleted = true;
        return S_OK;
    } catch (const FrameError& e) {
        Warn(L"DeleteChild: " + e.Text());
        deleted = !m_tree.Find(systemTag);
        return deleted ? S_OK : E_FAIL;
    }
}

bool Frame::Event(EventLog::Entry entry)
{
    if (Topology::Node* node = m_tree.Find(entry.first)) {
        if (entry.method == L"OnPreparedToRelease")
            node->preparedToRelease = true;
        else if (entry.method == L"OnPreparedToReleaseCommunication")
            node->preparedToReleaseCommunication = true;
    }
    // The DTM's progress shows in its control too, where the control has a
    // progress display.
    if (entry.method == L"OnProgress")
        if (ControlHost* host = Control(entry.first); host && host->IsOpen())
            host->ShowProgress(entry.shown, entry.value);
    m_events.Record(std::move(entry));
    return true;
}

} // namespace frame

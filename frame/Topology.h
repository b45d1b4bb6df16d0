// The frame's project tree: every DTM it holds, by system tag, with its
// place below a parent DTM's channel and what the frame knows of its state.
// Nodes keep their order of insertion, so a parent always comes before its
// children.
#pragma once

#include "platform/com/comptr.h"

#include <memory>
#include <string>
#include <vector>

namespace frame {

class Topology {
public:
    struct Node {
        std::wstring systemTag;
        std::wstring progId;
        std::wstring parentTag;   // empty for a DTM at the top
        std::wstring channelPath; // the parent channel's path, empty at the top
        CComPtr<IUnknown> dtm;
        std::wstring dataSetFile; // in the project folder; empty until saved
        bool environment = false; // the frame handed it its container
        bool online = false;      // the frame handed it its communication
        bool dataSetLocked = false;
        bool savePending = false; // it asked to be saved; the frame has not yet
        bool insidePrepareToRelease = false;
        bool preparedToRelease = false;
        bool preparedToReleaseCommunication = false;
        // A page of it was shown: the device DTM shows the first page since
        // it was made twice over.
        bool pageShown = false;
    };

    // Null when the tag is unknown.
    Node* Find(const std::wstring& systemTag) const;
    // Appends a node; its parent (if any) must be there already.
    Node& Add(std::unique_ptr<Node> node);
    void Remove(const std::wstring& systemTag);
    void Clear() { m_nodes.clear(); }

    // Children of a DTM, in order; on one channel when the path is given.
    std::vector<Node*> Children(const std::wstring& systemTag) const;
    std::vector<Node*> ChildrenOn(const std::wstring& systemTag, const std::wstring& channelPath) const;
    // The DTM and everything below it, children before their parents.
    std::vector<Node*> SubtreeBottomUp(const std::wstring& systemTag) const;
    // Every node, each parent before its children.
    std::vector<Node*> TopDown() const;
    std::size_t Size() const { return m_nodes.size(); }

    // The DTM that a channel path names (its system tag followed by "/" and
    // the channel's id) and the channel's id; false when no DTM matches. The
    // longest matching tag wins.
    bool ResolveChannelPath(const std::wstring& channelPath, std::wstring& systemTag, std::wstring& channelId) const;

    // A system tag that neither a node nor `taken` has: "DTM1", "DTM2", ...
    std::wstring NewTag(const std::vector<std::wstring>& taken = {}) const;

private:
    std::vector<std::unique_ptr<Node>> m_nodes;
};

} // namespace frame

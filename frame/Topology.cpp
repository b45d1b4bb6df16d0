/*
 * Keeps the DTMs in one flat list and finds parents and children by comparing tags, so the tree's
 * shape lives only in each node's parentTag. The list owns the nodes; the pointers handed out
 * survive further calls of Add, but not the removal of their node or Clear.
 */
#include "frame/Topology.h"

#include <algorithm>
#include <functional>

namespace frame {

Topology::Node* Topology::Find(const std::wstring& systemTag) const
{
    for (const auto& n : m_nodes)
        if (n->systemTag == systemTag)
            return n.get();
    return nullptr;
}

Topology::Node& Topology::Add(std::unique_ptr<Node> node)
{
    m_nodes.push_back(std::move(node));
    return *m_nodes.back();
}

// Takes out only the node itself: its children stay, with a parentTag that no longer resolves.
// SubtreeBottomUp gives an order in which children can be removed first.
void Topology::Remove(const std::wstring& systemTag)
{
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(), [&](const auto& n) { return n->systemTag == systemTag; }),
                  m_nodes.end());
}

std::vector<Topology::Node*> Topology::Children(const std::wstring& systemTag) const
{
    std::vector<Node*> children;
    // Without the check for an empty parentTag, an empty systemTag would list the top nodes as
    // children.
    for (const auto& n : m_nodes)
        if (!n->parentTag.empty() && n->parentTag == systemTag)
            children.push_back(n.get());
    return children;
}

std::vector<Topology::Node*> Topology::ChildrenOn(const std::wstring& systemTag, const std::wstring& channelPath) const
{
    std::vector<Node*> children;
    for (Node* n : Children(systemTag))
        if (n->channelPath == channelPath)
            children.push_back(n);
    return children;
}

std::vector<Topology::Node*> Topology::SubtreeBottomUp(const std::wstring& systemTag) const
{
    std::vector<Node*> order;
    // The recursion ends only because parent tags form no circle.
    std::function<void(Node*)> visit = [&](Node* node) {
        for (Node* child : Children(node->systemTag))
            visit(child);
        order.push_back(node);
    };
    if (Node* top = Find(systemTag))
        visit(top);
    return order;
}

std::vector<Topology::Node*> Topology::TopDown() const
{
    std::vector<Node*> order;
    std::function<void(Node*)> visit = [&](Node* node) {
        order.push_back(node);
        for (Node* child : Children(node->systemTag))
            visit(child);
    };
    // A node whose parent is gone starts a tree of its own, so it is still listed.
    for (const auto& n : m_nodes)
        if (n->parentTag.empty() || !Find(n->parentTag))
            visit(n.get());
    return order;
}

bool Topology::ResolveChannelPath(const std::wstring& channelPath, std::wstring& systemTag, std::wstring& channelId) const
{
    const Node* best = nullptr;
    std::wstring bestId;
    for (const auto& n : m_nodes) {
        const std::wstring& tag = n->systemTag;
        if (tag.empty() || channelPath.size() <= tag.size() || channelPath.compare(0, tag.size(), tag) != 0)
            continue;
        std::wstring rest = channelPath.substr(tag.size());
        // The channel's path puts one "/" between a tag and the channel's
        // id, none after a tag that ends with one.
        if (tag.back() != L'/') {
            // Keeps "DTM1" from matching "DTM10/2", where the rest is "0/2".
            if (rest.front() != L'/')
                continue;
            rest.erase(0, 1);
        }
        // A channel id holds no "/": for "DTM1/A/B" the tag "DTM1" is passed over, while a tag
        // "DTM1/A" matches with id "B".
        if (rest.empty() || rest.find(L'/') != std::wstring::npos)
            continue;
        // Tags "X" and "X/" both match "X/1"; the longer one is taken.
        if (!best || tag.size() > best->systemTag.size()) {
            best = n.get();
            bestId = rest;
        }
    }
    if (!best)
        return false;
    systemTag = best->systemTag;
    channelId = bestId;
    return true;
}

std::wstring Topology::NewTag(const std::vector<std::wstring>& taken) const
{
    // Numbers that came free are used again: with DTM1 and DTM3 present the answer is DTM2.
    for (unsigned n = 1;; ++n) {
        std::wstring tag = L"DTM" + std::to_wstring(n);
        if (!Find(tag) && std::find(taken.begin(), taken.end(), tag) == taken.end())
            return tag;
    }
}

} // namespace frame

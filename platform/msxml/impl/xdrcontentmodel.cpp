/*
 * Compiles an XDR particle tree into a nondeterministic automaton and runs lists of child names
 * through it. Build handles the occurrence bounds and calls BuildOnce for each occurrence;
 * BuildOnce handles the name or group and calls Build for its children. Each returns a fragment
 * with one start and one end state, which free edges (label -1) join to the rest. Match follows
 * every possible state at once, so it never backtracks, and it leaves the model unchanged.
 */
#include "platform/msxml/impl/xdrcontentmodel.h"

#include <algorithm>

namespace platform::xml {

namespace {
// Bounds above this are taken as unbounded: the automaton unrolls every
// optional occurrence, and no document of ours comes near it.
constexpr int kMaxUnrolled = 256;
}  // namespace

XdrContentModel::XdrContentModel(const Particle& root)
{
    Fragment f = Build(root, true);
    start_ = f.start;
    accept_ = f.end;
}

int XdrContentModel::NewState()
{
    // States are named by index, not by reference, because growing the vector can move them.
    states_.emplace_back();
    return static_cast<int>(states_.size()) - 1;
}

void XdrContentModel::AddEdge(int from, int label, int to) { states_[from].push_back({label, to}); }

int XdrContentModel::Label(const XdrName& name)
{
    // A name used in several places shares one label, so it is listed once among the expected
    // names.
    for (size_t i = 0; i < labels_.size(); ++i)
        if (labels_[i] == name) return static_cast<int>(i);
    labels_.push_back(name);
    return static_cast<int>(labels_.size()) - 1;
}

bool XdrContentModel::Declares(const XdrName& name) const
{
    return std::find(labels_.begin(), labels_.end(), name) != labels_.end();
}

XdrContentModel::Fragment XdrContentModel::BuildOnce(const Particle& p)
{
    if (!p.isGroup) {
        int s = NewState(), e = NewState();
        AddEdge(s, Label(p.name), e);
        return {s, e};
    }
    switch (p.order) {
    case Order::Seq: {
        int s = NewState();
        // Chains the children end to start. An empty sequence ends where it starts and so takes no
        // child.
        int cur = s;
        for (const auto& c : p.children) {
            Fragment f = Build(c, true);
            AddEdge(cur, -1, f.start);
            cur = f.end;
        }
        return {s, cur};
    }
    case Order::One: {
        int s = NewState(), e = NewState();
        for (const auto& c : p.children) {
            Fragment f = Build(c, true);
            AddEdge(s, -1, f.start);
            AddEdge(f.end, -1, e);
        }
        return {s, e};
    }
    case Order::Many:
    default: {
        // The hub is both start and end: the group can be left at once, and each child leads back
        // to it, so b, a, b fits a group of a and b.
        int hub = NewState();
        for (const auto& c : p.children) {
            Fragment f = Build(c, false);
            AddEdge(hub, -1, f.start);
            AddEdge(f.end, -1, hub);
        }
        return {hub, hub};
    }
    }
}

XdrContentModel::Fragment XdrContentModel::Build(const Particle& p, bool occurrencesCount)
{
    if (!occurrencesCount) return BuildOnce(p);
    // A minimum of 300 becomes 256, and a maximum of 300 becomes unbounded.
    int minOccurs = std::max(0, std::min(p.minOccurs, kMaxUnrolled));
    int maxOccurs = p.maxOccurs;
    if (maxOccurs != kUnbounded && maxOccurs > kMaxUnrolled) maxOccurs = kUnbounded;

    int start = NewState();
    int cur = start;
    for (int i = 0; i < minOccurs; ++i) {
        // Each occurrence needs states of its own; reusing one fragment would form a loop and lose
        // the count.
        Fragment f = BuildOnce(p);
        AddEdge(cur, -1, f.start);
        cur = f.end;
    }
    if (maxOccurs == kUnbounded) {
        // After the required copies, one more copy loops on the hub and can be taken any number of
        // times, including none.
        int hub = NewState();
        AddEdge(cur, -1, hub);
        Fragment f = BuildOnce(p);
        AddEdge(hub, -1, f.start);
        AddEdge(f.end, -1, hub);
        cur = hub;
    } else {
        // Each optional copy can be skipped by a free edge: bounds 1 and 3 give one required copy
        // and two optional ones. A maximum below the minimum adds none, so exactly the minimum is
        // required.
        for (int i = minOccurs; i < maxOccurs; ++i) {
            Fragment f = BuildOnce(p);
            int next = NewState();
            AddEdge(cur, -1, f.start);
            AddEdge(cur, -1, next);
            AddEdge(f.end, -1, next);
            cur = next;
        }
    }
    return {start, cur};
}

void XdrContentModel::Closure(std::vector<char>& set) const
{
    std::vector<int> work;
    for (size_t i = 0; i < set.size(); ++i)
        if (set[i]) work.push_back(static_cast<int>(i));
    while (!work.empty()) {
        int s = work.back();
        work.pop_back();
        for (const auto& e : states_[s]) {
            // A state is marked when it is pushed, so it is handled once and loops of free edges
            // come to an end.
            if (e.label == -1 && !set[e.to]) {
                set[e.to] = 1;
                work.push_back(e.to);
            }
        }
    }
}

bool XdrContentModel::Match(const std::vector<XdrName>& children, size_t& failedAt, std::vector<XdrName>& expected) const
{
    expected.clear();
    if (states_.empty()) {  // no model: no children
        failedAt = 0;
        return children.empty();
    }
    std::vector<char> cur(states_.size(), 0);
    cur[start_] = 1;
    Closure(cur);

    // Collects the names on edges out of the set, without duplicates and in the order the model
    // first mentions them.
    auto expectedFrom = [&](const std::vector<char>& set) {
        std::vector<char> seen(labels_.size(), 0);
        for (size_t s = 0; s < set.size(); ++s) {
            if (!set[s]) continue;
            for (const auto& e : states_[s])
                if (e.label >= 0) seen[e.label] = 1;
        }
        for (size_t i = 0; i < labels_.size(); ++i)
            if (seen[i]) expected.push_back(labels_[i]);
    };

    for (size_t i = 0; i < children.size(); ++i) {
        std::vector<char> next(states_.size(), 0);
        bool any = false;
        for (size_t s = 0; s < states_.size(); ++s) {
            if (!cur[s]) continue;
            for (const auto& e : states_[s]) {
                if (e.label >= 0 && labels_[e.label] == children[i]) {
                    next[e.to] = 1;
                    any = true;
                }
            }
        }
        // cur still holds the states before this child, so expected lists what could have stood
        // here. For the sequence a, b the children a, c fail at 1 with b expected.
        if (!any) {
            failedAt = i;
            expectedFrom(cur);
            return false;
        }
        Closure(next);
        cur.swap(next);
    }
    // All children fitted, but the model must also be able to end here: for the sequence a, b the
    // single child a fails at 1, again with b expected.
    if (cur[accept_]) return true;
    failedAt = children.size();
    expectedFrom(cur);
    return false;
}

}  // namespace platform::xml

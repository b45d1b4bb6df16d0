// Internal: the content model of an XDR element type (its element and group
// declarations with order, minOccurs and maxOccurs), compiled into a small
// automaton over the names of the child elements.
#pragma once

#include <string>
#include <vector>

namespace platform::xml {

// An element name: namespace URI and local name (UTF-8).
struct XdrName {
    std::string ns;
    std::string local;
    bool operator==(const XdrName& o) const { return ns == o.ns && local == o.local; }
    bool operator<(const XdrName& o) const { return ns < o.ns || (ns == o.ns && local < o.local); }
};

class XdrContentModel {
public:
    enum class Order { Seq, One, Many };
    static constexpr int kUnbounded = -1;

    // An element reference or a group, with its occurrence bounds.
    struct Particle {
        bool isGroup = false;
        XdrName name;  // element references
        Order order = Order::Seq;  // groups
        int minOccurs = 1;
        int maxOccurs = 1;
        std::vector<Particle> children;  // groups
    };

    XdrContentModel() = default;
    // Inside a group of order "many" the children may come in any order and
    // any number of times; their own bounds do not count there.
    explicit XdrContentModel(const Particle& root);

    // The element names the model mentions.
    const std::vector<XdrName>& Names() const { return labels_; }
    bool Declares(const XdrName& name) const;

    // Whether the sequence of child names fits. When it does not, failedAt
    // is the index of the first child that cannot follow (the sequence's
    // length when it ends too early) and expected the names that could.
    bool Match(const std::vector<XdrName>& children, size_t& failedAt, std::vector<XdrName>& expected) const;

private:
    struct Edge {
        int label;  // index into labels_, or -1 for a free move
        int to;
    };
    struct Fragment {
        int start;
        int end;
    };

    int NewState();
    void AddEdge(int from, int label, int to);
    int Label(const XdrName& name);
    Fragment Build(const Particle& p, bool occurrencesCount);
    Fragment BuildOnce(const Particle& p);
    void Closure(std::vector<char>& set) const;

    std::vector<std::vector<Edge>> states_;
    std::vector<XdrName> labels_;
    int start_ = 0;
    int accept_ = 0;
};

}  // namespace platform::xml

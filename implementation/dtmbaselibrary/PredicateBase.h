// The test that CWorkerQueue::RemoveIf applies to each queued item.
#pragma once

namespace Threading {

template <class Item>
class CPredicateBase {
public:
    using argument_type = Item*;
    using result_type = bool;

    virtual ~CPredicateBase() = default;
    // True selects the item; the base selects none.
    virtual bool operator()(Item* item) { return false; }
};

} // namespace Threading

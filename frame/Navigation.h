// The pages a DTM's navigation offers now: its navigation layout (the
// document its control builds the navigation tree from) read into entries
// in tree order, each with its page, label and place in the tree.
#pragma once

#include "frame/Frame.h"

#include <string>
#include <vector>

namespace frame {

class Navigation {
public:
    // The page a device DTM's navigation holds alone while it knows no
    // sensor.
    static constexpr long kNoSensorPage = 9000;

    struct Entry {
        long page = 0;
        std::wstring label;
        // The index among its siblings at each level from the top: its
        // depth is the path's length.
        std::vector<int> path;
    };

    // FrameError for a document that is not well-formed XML.
    static std::vector<Entry> Entries(const std::wstring& layout);
    // The DTM's navigation layout as it is now (empty when it has none);
    // FrameError when it has no private interface that gives one.
    static std::wstring Layout(Frame& frame, const std::wstring& systemTag);
    // Why a page cannot be shown that the DTM's navigation does not offer:
    // the operator level that offers it (`level`, where the DTM named one),
    // or none now.
    static std::wstring NotOffered(const std::wstring& systemTag, long page, const std::wstring& level = {});
    // How to reach a level, in parentheses: " (--login S logs in first)",
    // and for H the file that offers it.
    static std::wstring LoginFirst(const std::wstring& level);
};

} // namespace frame

// The pages of a hosted control, worked as a user works them: a page is
// chosen by a click on its entry in the control's navigation tree, and the
// frame waits until the page's actions have ended, seen from the control
// itself (it disables its navigation while a DTM action runs) with the
// frame thread's queue empty. The entry of a page is found by its place in
// the DTM's navigation layout, which the control's tree follows.
#pragma once

#include "frame/ControlHost.h"
#include "frame/Frame.h"

#include <string>
#include <vector>

namespace frame {

class ControlPages {
public:
    ControlPages(Frame& frame, ControlHost& host) : m_frame(frame), m_host(host) {}

    // Waits for what the control started by itself (the first page it
    // shows when it opens): its actions end.
    void Settle();
    // Shows the page; FrameError when the DTM's navigation does not offer
    // it or the page does not end within the frame's wait bound.
    void Select(long page);

    // The page's entry in a navigation layout document (the first in
    // document order): its place, the index among its siblings at each
    // level from the top (empty when the layout has no entry for the
    // page), and its label.
    struct Entry {
        std::vector<int> path;
        std::wstring label;
    };
    static Entry FindEntry(const std::wstring& navigationLayout, long page);

private:
    std::wstring NavigationLayout() const;
    // Waits until an action the control began has ended: false when none
    // began within `startMs`.
    bool WaitForAction(DWORD startMs, const std::wstring& what);

    Frame& m_frame;
    ControlHost& m_host;
};

} // namespace frame

// The pages of a hosted control, worked as a user works them: a page is
// chosen by a click on its entry in the control's navigation tree, and the
// frame waits until the page's actions have ended. It hears of them as the
// control does: a stand-in of the frame listens beside the control,
// registered with the DTM before it, so each notification reaches the
// stand-in just before the control; a page has ended when its last end
// notification came and the control has left its busy state with the frame
// thread's queue empty. The entry of a page is found by its place in the
// DTM's navigation layout, which the control's tree follows. The waits
// follow from the settings of the link the pages go over.
#pragma once

#include "frame/ControlHost.h"
#include "frame/Frame.h"
#include "frame/LinkBounds.h"
#include "frame/PageSession.h"

#include <string>
#include <vector>

namespace frame {

class ControlPages {
public:
    // Starts listening, then opens the DTM's control (Frame::OpenControl);
    // the listener leaves with the object, the control stays. `link`: the
    // settings of the link the DTM's pages go over.
    ControlPages(Frame& frame, const std::wstring& systemTag, const LinkBounds& link);

    ControlHost& Host() const { return *m_host; }
    // Waits for what the control started by itself (the first page it
    // shows when it opens): its actions end.
    void Settle();
    // Shows the page; FrameError when the DTM's navigation does not offer
    // it or the page does not begin or end within the link's bounds.
    void Select(long page);

    // The pages the DTM's navigation offers now, in the tree's order, with
    // the labels of their entries.
    struct Offered {
        long page;
        std::wstring label;
    };
    std::vector<Offered> OfferedPages() const;
    // What the DTM reported as failed since the page on show began (its
    // reads among it), as PageSession::FirstFailureSince.
    PageSession::Failure PageFailure() const { return m_listener.FirstFailureSince(m_shownSince); }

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
    // Waits until the actions of a page shown since `starts` and `ends`
    // (the listener's counts) have ended: false when none began within the
    // link's bound for a page to begin.
    bool WaitForPage(std::size_t starts, std::size_t ends, const std::wstring& what);

    Frame& m_frame;
    LinkBounds m_bounds;
    PageSession m_listener;
    std::size_t m_startsAtOpen = 0;
    std::size_t m_endsAtOpen = 0;
    // Where the page on show began in what the DTMs told.
    PageSession::Mark m_shownSince;
    ControlHost* m_host = nullptr;
};

} // namespace frame

// A live picture of a platform window on the X display: a top-level X
// window of the platform window's size shows its window tree as platform/ui's
// renderer draws it, and the X window's mouse and keys go to platform/ui's
// input, so the controls are clicked and typed into as in a test. Plain
// Xlib; linked only into fdtframe (library zelxpresenter).
//
//     std::string why;
//     auto presenter = frame::XPresenter::Connect(why);
//     if (!presenter) { std::cerr << why << '\n'; return 1; }  // one line
//     presenter->Show(window, L"Sensor - Measurement");
//     presenter->SetCloseHandler([&] { /* close the control */ });
//     presenter->Run([&] { return presenter->Closed(); });
//
// A frame with a loop of its own calls Turn() after each turn of its loop
// instead of Run(), and may wait on Descriptor() beside its queue.
// Everything runs on the thread that owns the platform window.
//
// With ZEL_GUI_DUMP naming a file, the text dump of the window tree
// (platform/ui's DumpWindowTree, UTF-8) is written there whenever the
// picture changed: what a test or a user's report reads of the live window.
// It is replaced whole, never seen half written.
#pragma once

#include "platform/ui/winuser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace frame {

class XPresenter {
public:
    // Connects to the display DISPLAY names; null, with the reason as one
    // line in `reason`, when there is none.
    static std::unique_ptr<XPresenter> Connect(std::string& reason);
    ~XPresenter();
    XPresenter(const XPresenter&) = delete;
    XPresenter& operator=(const XPresenter&) = delete;

    // Opens the X window for the platform window (at most one per
    // presenter) and shows the picture once it is mapped.
    void Show(HWND window, const std::wstring& title);
    // The title of the X window and of the platform window; the dump (when
    // one is written) is written again with it.
    void SetTitle(const std::wstring& title);
    // A dialog the window owns, shown over it (null: none): its repaints
    // count as the window's, the dump lists it (in the window's tree, or
    // after it when it is not one of the tree's windows), and
    // Run passes its messages through IsDialogMessageW (Enter, Escape and
    // Tab work its buttons).
    void SetDialog(HWND dialog) { m_dialog = dialog; }
    // Called once when the user closes the X window (the window manager's
    // close); the presenter keeps showing until it is destroyed.
    void SetCloseHandler(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    bool Closed() const { return m_closed; }
    // Whether Show made the X window (it may be closed since).
    bool Shown() const { return m_shown; }

    // One turn: the X events waiting (input to platform/ui, exposure,
    // close), then a new picture when a window was invalidated or the
    // window trees changed since the last one (platform/ui's
    // InvalidationCount). True when the picture on screen changed.
    bool Turn();
    // Draws the tree now and copies it when it differs from the shown one.
    bool Refresh();
    // Dispatches the thread's messages and the X events until done()
    // answers true (asked after each turn). It sleeps until a message, a
    // timer or an X event comes, or recheckMs passed (for a done() that
    // turns true without any of them).
    void Run(const std::function<bool()>& done, DWORD recheckMs = INFINITE);

    // The X connection, to wait on beside the thread's queue.
    int Descriptor() const;
    // What was last copied to the X window (tests compare it).
    const std::vector<std::uint32_t>& Picture() const { return m_picture; }
    unsigned long XWindowId() const { return m_xwindow; }

private:
    struct Connection;
    explicit XPresenter(std::unique_ptr<Connection> connection);
    // Handles the X events queued; true when the X window needs its
    // picture (mapped or exposed).
    bool HandleEvents();
    void PassKey(void* event, bool down);
    void Copy();
    void WriteDump() const;

    std::unique_ptr<Connection> m_x;
    HWND m_window = nullptr;
    HWND m_dialog = nullptr;
    unsigned long m_xwindow = 0;
    bool m_mapped = false;
    bool m_shown = false;
    // Shared by Turn and Run: handles the X events, then draws again when a
    // window was invalidated (or copies the same picture when exposed).
    bool Step();
    bool m_closed = false;
    std::function<void()> m_onClose;
    std::vector<std::uint32_t> m_picture;
    int m_width = 0;
    int m_height = 0;
    // The invalidation count the picture was drawn at.
    std::uint64_t m_drawnAt = ~std::uint64_t{0};
    std::string m_dumpPath;
};

} // namespace frame

// A DTM's user-interface control hosted by the frame as a frame application
// hosts it: the control the DTM names for its user-interface function
// (the function document's entry, IDtmActiveXInformation::GetActiveXProgId)
// is created through the class registry, gets the frame's client site, is
// activated in place in a top-level window of the control's own extent and
// bound to the DTM with IDtmActiveXControl::Init and the function call.
//
// It closes (PrepareToRelease, IOleObject::Close, the window destroyed)
// when its holder says so, when its window is closed, or when the holder
// passes on the DTM's request (the frame's CloseActiveXControlRequest).
// Made and used on the frame's thread.
#pragma once

#include "frame/ControlSite.h"

#include "platform/com/comptr.h"
#include "platform/ui/commctrl.h"

#include <string>

namespace frame {

class ControlHost {
public:
    // What opens the DTM's user interface: the control's ProgID and the
    // function call it is initialised with. FrameError when the DTM has no
    // user-interface function or names no control for it.
    struct UserInterface {
        std::wstring progId;
        std::wstring functionCall;
    };
    static UserInterface Find(IUnknown* dtm, const std::wstring& systemTag);

    // Creates, places and binds the control; FrameError (and nothing left
    // open) when any step fails. `title` names the DTM in the window's
    // title.
    ControlHost(IUnknown* dtm, const std::wstring& systemTag, const std::wstring& title);
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    // The control released and its window gone; a second call does
    // nothing. Failures of the control are not the holder's to handle.
    void Close();
    bool IsOpen() const { return m_window != nullptr; }

    // The top-level window (the control's extent) and the control's own.
    HWND Window() const { return m_window; }
    HWND ControlWindow() const;
    // The control's navigation tree (null when it shows none).
    HWND NavigationTree() const;
    // A DTM action runs: the control has disabled its navigation while it
    // waits for the action's end.
    bool Busy() const;
    // Whether a window of the control shows the text.
    bool Shows(const std::wstring& text) const;
    // The navigation tree's selected entry, empty when none is.
    std::wstring CurrentPage() const;
    // The label of an entry of a navigation tree.
    static std::wstring EntryText(HWND tree, HTREEITEM item);
    // Sets the window's title from the DTM and the page on show; the title.
    std::wstring RefreshTitle();
    // The DTM's progress (a percentage) in the control's progress bar, when
    // it has one; hidden once the DTM no longer shows it.
    void ShowProgress(bool shown, long percent);
    // A text of the frame's own in the message pane of the control's status
    // bar (its last), when it has one; `tip` is the pane's tooltip.
    void ShowMessage(const std::wstring& text, const std::wstring& tip);

    IUnknown* Control() const { return m_control; }
    const std::wstring& SystemTag() const { return m_tag; }
    const UserInterface& Interface() const { return m_interface; }
    // Whether the control took the DTM (Init's result: registered with it).
    bool Bound() const { return m_bound; }
    ControlSite* Site() const { return m_site; }

    // The window class of the frame's control windows.
    static constexpr const wchar_t* kWindowClass = L"FdtFrameControlHost";

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Fail(const std::wstring& what, HRESULT hr);

    std::wstring m_tag;
    std::wstring m_title;
    UserInterface m_interface;
    HWND m_window = nullptr;
    ControlSite* m_site = nullptr;
    CComPtr<IUnknown> m_control;
    bool m_bound = false;
    bool m_closing = false;
};

} // namespace frame

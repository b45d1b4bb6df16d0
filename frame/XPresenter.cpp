#include "frame/XPresenter.h"

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/kernel/descriptorwatch.h"
#include "platform/kernel/waitable.h"
#include "platform/ui/dialogloop.h"
#include "platform/ui/render.h"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

// Xlib last: its macros (None, Status, Bool, ...) would otherwise reach the
// platform's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace frame {

namespace {

// The keys that do not type text, and the letters and digits when Control
// or Alt is held (shortcuts): the platform makes their characters itself.
BYTE VirtualKeyOf(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<BYTE>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<BYTE>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<BYTE>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<BYTE>(VK_F1 + (sym - XK_F1));
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Tab:
    case XK_ISO_Left_Tab: return VK_TAB;
    case XK_BackSpace: return VK_BACK;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Insert: return VK_INSERT;
    case XK_Home: return VK_HOME;
    case XK_End: return VK_END;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    case XK_Caps_Lock: return VK_CAPITAL;
    default: return 0;
    }
}

bool ShortcutHeld(unsigned int state) { return (state & (ControlMask | Mod1Mask)) != 0; }

bool TypesText(BYTE vk)
{
    return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}

// A request on a window that went away (the X window destroyed from
// outside) is no reason to end the program.
int IgnoreRequestError(::Display*, XErrorEvent*) { return 0; }

} // namespace

struct XPresenter::Connection {
    ::Display* display = nullptr;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    Atom netWmName = 0;
    Atom utf8 = 0;
    GC gc = nullptr;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

std::unique_ptr<XPresenter> XPresenter::Connect(std::string& reason)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        reason = "No X display: DISPLAY is not set.";
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display) {
        reason = std::string("No X display: cannot open display '") + name + "'.";
        return nullptr;
    }
    XSetErrorHandler(&IgnoreRequestError);
    connection->deleteWindow = XInternAtom(connection->display, "WM_DELETE_WINDOW", False);
    connection->protocols = XInternAtom(connection->display, "WM_PROTOCOLS", False);
    connection->netWmName = XInternAtom(connection->display, "_NET_WM_NAME", False);
    connection->utf8 = XInternAtom(connection->display, "UTF8_STRING", False);
    return std::unique_ptr<XPresenter>(new XPresenter(std::move(connection)));
}

XPresenter::XPresenter(std::unique_ptr<Connection> connection) : m_x(std::move(connection))
{
    if (const char* dump = std::getenv("ZEL_GUI_DUMP"))
        m_dumpPath = dump;
}

void XPresenter::WriteDump() const
{
    if (m_dumpPath.empty() || !IsWindow(m_window))
        return;
    std::string dump = platform::ToUtf8(platform::ui::DumpWindowTree(m_window));
    // A dialog made in the window's tree is in its dump already.
    if (m_dialog && IsWindow(m_dialog) && !IsChild(m_window, m_dialog))
        dump += platform::ToUtf8(platform::ui::DumpWindowTree(m_dialog));
    // Replaced whole, so a reader never sees half a dump; one that cannot
    // be written leaves the last (the tests that read it wait for it).
    if (!platform::WriteWholeFile(m_dumpPath, dump.data(), dump.size()))
        return;
}

XPresenter::~XPresenter()
{
    if (m_x->gc)
        XFreeGC(m_x->display, m_x->gc);
    if (m_xwindow)
        XDestroyWindow(m_x->display, m_xwindow);
    XFlush(m_x->display);
}

int XPresenter::Descriptor() const { return ConnectionNumber(m_x->display); }

void XPresenter::Show(HWND window, const std::wstring& title)
{
    if (m_xwindow || !IsWindow(window))
        return;
    m_window = window;
    RECT r{};
    GetWindowRect(window, &r);
    m_width = std::max(1, static_cast<int>(r.right - r.left));
    m_height = std::max(1, static_cast<int>(r.bottom - r.top));
    ::Display* d = m_x->display;
    const int screen = DefaultScreen(d);
    m_xwindow = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 0,
                                    BlackPixel(d, screen), WhitePixel(d, screen));
    XSelectInput(d, m_xwindow,
                 ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | FocusChangeMask);
    XSetWMProtocols(d, m_xwindow, &m_x->deleteWindow, 1);
    // The platform window has a fixed size: so has its picture.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = m_width;
    hints->min_height = hints->max_height = m_height;
    XSetWMNormalHints(d, m_xwindow, hints);
    XFree(hints);
    // Who shows it, for window managers and tools that look for a
    // program's windows (xdotool search --pid, --class).
    const long pid = static_cast<long>(getpid());
    XChangeProperty(d, m_xwindow, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XClassHint* classHint = XAllocClassHint();
    char instanceName[] = "fdtframe", className[] = "Fdtframe";
    classHint->res_name = instanceName;
    classHint->res_class = className;
    XSetClassHint(d, m_xwindow, classHint);
    XFree(classHint);
    m_x->gc = XCreateGC(d, m_xwindow, 0, nullptr);
    SetTitle(title);
    XMapWindow(d, m_xwindow);
    XFlush(d);
    m_shown = true;
    SetActiveWindow(window);
}

void XPresenter::SetTitle(const std::wstring& title)
{
    if (!m_xwindow)
        return;
    // The platform window carries the title as well, and the dump shows it:
    // both change with the X window's title.
    wchar_t shown[512] = {};
    GetWindowTextW(m_window, shown, 512);
    if (title != shown)
        SetWindowTextW(m_window, title.c_str());
    const std::string text = platform::ToUtf8(title);
    XChangeProperty(m_x->display, m_xwindow, m_x->netWmName, m_x->utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.c_str()), static_cast<int>(text.size()));
    // The classic name for window managers and tools that read only that.
    std::string latin;
    for (wchar_t c : title)
        latin += c < 0x100 ? static_cast<char>(c) : '?';
    XStoreName(m_x->display, m_xwindow, latin.c_str());
    XFlush(m_x->display);
    WriteDump();
}

void XPresenter::PassKey(void* event, bool down)
{
    auto* key = static_cast<XKeyEvent*>(event);
    char text[32];
    KeySym sym = NoSymbol;
    const int length = XLookupString(key, text, sizeof text, &sym, nullptr);
    const BYTE vk = VirtualKeyOf(sym);
    // Keys that type text go as text (whatever the keyboard's layout);
    // the others, and shortcuts, as keys.
    if (vk && (!TypesText(vk) || ShortcutHeld(key->state))) {
        platform::ui::KeyInput(vk, down);
        return;
    }
    if (!down || length <= 0)
        return;
    std::wstring typed;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]); // Latin-1
        if (c >= 0x20 && c != 0x7F)
            typed += static_cast<wchar_t>(c);
    }
    if (!typed.empty())
        platform::ui::TextInput(typed);
}

bool XPresenter::HandleEvents()
{
    ::Display* d = m_x->display;
    // Input goes to platform/ui as messages; what they change is invalidated
    // and drawn then. Only the X side asks for the picture itself.
    bool repaint = false;
    RECT origin{};
    if (m_window)
        GetWindowRect(m_window, &origin);
    auto screen = [&](int x, int y) { return POINT{origin.left + x, origin.top + y}; };
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.xany.window != m_xwindow)
            continue;
        switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0)
                repaint = true;
            break;
        case MapNotify:
            m_mapped = true;
            repaint = true;
            break;
        case DestroyNotify:
            // Destroyed from outside: as good as closed.
            m_xwindow = 0;
            if (!m_closed) {
                m_closed = true;
                if (m_onClose)
                    m_onClose();
            }
            return false;
        case ClientMessage:
            if (e.xclient.message_type == m_x->protocols && static_cast<Atom>(e.xclient.data.l[0]) == m_x->deleteWindow && !m_closed) {
                m_closed = true;
                if (m_onClose)
                    m_onClose();
            }
            break;
        case MotionNotify: {
            // Only the last of a run of moves matters.
            while (XCheckTypedWindowEvent(d, m_xwindow, MotionNotify, &e)) {
            }
            platform::ui::MouseInput(WM_MOUSEMOVE, screen(e.xmotion.x, e.xmotion.y));
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            const bool down = e.type == ButtonPress;
            const POINT at = screen(e.xbutton.x, e.xbutton.y);
            switch (e.xbutton.button) {
            case Button1: platform::ui::MouseInput(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, at); break;
            case Button2: platform::ui::MouseInput(down ? WM_MBUTTONDOWN : WM_MBUTTONUP, at); break;
            case Button3: platform::ui::MouseInput(down ? WM_RBUTTONDOWN : WM_RBUTTONUP, at); break;
            case Button4:
            case Button5:
                if (down)
                    platform::ui::MouseInput(WM_MOUSEWHEEL, at, e.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
                break;
            default: break;
            }
            break;
        }
        case KeyPress:
        case KeyRelease:
            PassKey(&e.xkey, e.type == KeyPress);
            break;
        case FocusIn:
            // The keys go to the dialog while one is up.
            if (m_dialog && IsWindow(m_dialog))
                SetActiveWindow(m_dialog);
            else if (m_window)
                SetActiveWindow(m_window);
            break;
        default:
            break;
        }
    }
    return repaint;
}

bool XPresenter::Refresh()
{
    // Taken before the drawing: a change made meanwhile is drawn next time.
    m_drawnAt = platform::ui::InvalidationCount();
    if (!IsWindow(m_window) || !m_xwindow)
        return false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> picture = platform::ui::RenderWindowPixels(m_window, width, height);
    if (picture.empty() || (picture == m_picture && width == m_width && height == m_height))
        return false;
    m_picture = std::move(picture);
    m_width = width;
    m_height = height;
    Copy();
    WriteDump();
    return true;
}

void XPresenter::Copy()
{
    if (!m_xwindow || !m_mapped || m_picture.empty())
        return;
    ::Display* d = m_x->display;
    const int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    const int depth = DefaultDepth(d, screen);
    const bool direct = depth >= 24 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, static_cast<unsigned>(m_width),
                                 static_cast<unsigned>(m_height), 32, 0);
    if (!image)
        return;
    std::vector<char> converted;
    if (direct && image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        image->data = reinterpret_cast<char*>(m_picture.data());
    } else {
        // Another visual: pixel by pixel through the image's own layout.
        converted.resize(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(m_height));
        image->data = converted.data();
        auto scale = [](std::uint32_t value, unsigned long mask) {
            if (!mask)
                return 0UL;
            int shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            const unsigned long top = mask >> shift;
            return ((value * top + 127) / 255) << shift;
        };
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const std::uint32_t p = m_picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
                XPutPixel(image, x, y,
                          scale((p >> 16) & 0xFF, visual->red_mask) | scale((p >> 8) & 0xFF, visual->green_mask) |
                              scale(p & 0xFF, visual->blue_mask));
            }
    }
    XPutImage(d, m_xwindow, m_x->gc, image, 0, 0, 0, 0, static_cast<unsigned>(m_width), static_cast<unsigned>(m_height));
    image->data = nullptr; // the pixels are not Xlib's to free
    XDestroyImage(image);
    XFlush(d);
}

bool XPresenter::Step()
{
    const bool exposed = HandleEvents();
    bool changed = false;
    // Nothing can look different while no window was invalidated and the
    // trees kept their shape.
    if (platform::ui::InvalidationCount() != m_drawnAt)
        changed = Refresh();
    if (exposed && !changed)
        Copy(); // exposed: the same picture again
    return changed;
}

bool XPresenter::Turn() { return Step(); }

void XPresenter::Run(const std::function<bool()>& done, DWORD recheckMs)
{
    platform::DescriptorWatch display(Descriptor());
    const HANDLE input = display.Event();
    while (!done()) {
        // A dialog's keys (Enter, Escape, Tab) work its buttons.
        platform::ui::PumpDialogMessages(m_dialog);
        Step();
        if (done())
            break;
        // Asleep until a message, a timer, an X event or the recheck is due;
        // XPending takes in what the connection holds, so the watch sees
        // only what comes after.
        if (XPending(m_x->display) == 0) {
            display.Arm();
            MsgWaitForMultipleObjectsEx(1, &input, recheckMs, QS_ALLINPUT, 0);
        }
    }
}

} // namespace frame

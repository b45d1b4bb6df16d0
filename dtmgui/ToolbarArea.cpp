/*
 * Wraps the native toolbar: buttons are made from icons, resource bitmaps or bitmap files, and
 * clicks become action events for the controller. A button's picture goes into m_images, then
 * AddButton puts its text in the toolbar's string pool and keeps the pool index in the button's
 * dwData. GetTooltipText follows that index back to the text. Create must run before buttons are
 * added, since it makes the window and the image list.
 */
#include "ToolbarArea.h"

#include "ActionEventImpl.h"
#include "ITextResource.h"
#include "IUIController.h"

#include "platform/base/modules.h"
#include "platform/ui/atlui.h"
#include "platform/ui/commctrl.h"

namespace {

constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;
constexpr std::size_t kMaxText = 255;

struct ButtonKind {
    BYTE style;
    BYTE state;
};

// Types 0 and 1 are check buttons that start pressed or released, 2 is a push button, and other
// values give a push button that starts disabled. OnCommand reports the same 0, 1 and 2 back.
ButtonKind KindOf(LONG type)
{
    switch (type) {
    case 0: return {TBSTYLE_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED};
    case 1: return {TBSTYLE_CHECK, TBSTATE_ENABLED};
    case 2: return {TBSTYLE_BUTTON, TBSTATE_ENABLED};
    default: return {TBSTYLE_BUTTON, 0};
    }
}

} // namespace

CToolbarArea::~CToolbarArea()
{
    // The window goes first because it still uses the image list, which a toolbar does not destroy
    // itself.
    if (IsWindow())
        DestroyWindow();
    for (HBITMAP bitmap : m_bitmaps)
        DeleteObject(bitmap);
    if (m_images)
        ImageList_Destroy(m_images);
}

HWND CToolbarArea::Create(HWND parent, ITextResource* texts)
{
    m_texts = texts;
    HWND hwnd = CWindowImpl::Create(parent, RECT{0, 0, 0, 0}, nullptr,
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | TBSTYLE_TOOLTIPS);
    if (!hwnd)
        return nullptr;
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    RECT r{};
    GetWindowRect(&r);
    // Read once, before a button or the image list is set, so GetHeight does not follow later
    // changes.
    m_height = r.bottom - r.top;
    m_images = ImageList_Create(kImageWidth, kImageHeight, ILC_COLOR32 | ILC_MASK, 4, 4);
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images));
    return hwnd;
}

void CToolbarArea::AddButton(UINT commandId, int image, LONG type, const _bstr_t& text)
{
    // A negative index means that the image list did not take the picture.
    if (image < 0)
        return;
    std::wstring caption = text.length() ? static_cast<const wchar_t*>(text) : L"";
    // A text of 300 characters becomes 255 plus three dots, 258 in all.
    if (caption.size() > kMaxText)
        caption = caption.substr(0, kMaxText) + L"...";
    caption.push_back(L'\0'); // the pool takes a list of texts, each ended by a null
    const LRESULT index = SendMessage(TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(caption.c_str()));
    const ButtonKind kind = KindOf(type);
    TBBUTTON button{};
    button.iBitmap = image;
    button.idCommand = static_cast<int>(commandId);
    button.fsState = kind.state;
    button.fsStyle = kind.style;
    // An iString of -1 keeps the text off the button; the pool index travels in dwData for
    // GetTooltipText.
    button.dwData = static_cast<DWORD_PTR>(index);
    button.iString = -1;
    SendMessage(TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
}

void CToolbarArea::AddIconButton(UINT commandId, HICON icon, LONG type, const _bstr_t& text)
{
    if (!IsWindow() || !icon)
        return;
    AddButton(commandId, ImageList_AddIcon(m_images, icon), type, text);
}

void CToolbarArea::AddBitmapButton(UINT commandId, HBITMAP bitmap, LONG type, const _bstr_t& text)
{
    if (!bitmap)
        return;
    // The image list copies the picture, with black as transparent. The bitmap itself is owned
    // here and deleted in the destructor.
    m_bitmaps.push_back(bitmap);
    AddButton(commandId, ImageList_AddMasked(m_images, bitmap, RGB(0, 0, 0)), type, text);
}

void CToolbarArea::AddResourceButton(UINT commandId, UINT bitmapId, LONG type, const _bstr_t& text)
{
    if (!IsWindow())
        return;
    auto bitmap = static_cast<HBITMAP>(
        LoadImageW(platform::ThisModuleInstance(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, kImageWidth, kImageHeight, 0));
    AddBitmapButton(commandId, bitmap, type, text);
}

void CToolbarArea::AddFileButton(UINT commandId, const _bstr_t& file, LONG type, const _bstr_t& text)
{
    if (!IsWindow() || !file.length())
        return;
    auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, kImageWidth, kImageHeight, LR_LOADFROMFILE));
    AddBitmapButton(commandId, bitmap, type, text);
}

void CToolbarArea::DeleteButton(UINT commandId)
{
    if (!IsWindow())
        return;
    // TB_DELETEBUTTON wants a position, not a command id. The image and the pooled text stay, so
    // the indexes held by the other buttons remain right.
    const LRESULT index = SendMessage(TB_COMMANDTOINDEX, commandId, 0);
    if (index >= 0)
        SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
}

void CToolbarArea::EnableButton(UINT commandId, bool enable)
{
    if (IsWindow())
        SendMessage(TB_ENABLEBUTTON, commandId, MAKELONG(enable ? TRUE : FALSE, 0));
}

void CToolbarArea::AddSeparator()
{
    if (!IsWindow())
        return;
    TBBUTTON separator{};
    separator.fsStyle = TBSTYLE_SEP;
    separator.iString = -1;
    SendMessage(TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&separator));
}

LRESULT CToolbarArea::GetTooltipText(UINT commandId, NMTTDISPINFOW* request)
{
    if (!request || !IsWindow())
        return 0;
    if (!SendMessage(TB_ISBUTTONENABLED, commandId, 0)) {
        m_tooltip = m_texts ? static_cast<const wchar_t*>(m_texts->GetTextById(27)) : L"";
    } else {
        const LRESULT index = SendMessage(TB_COMMANDTOINDEX, commandId, 0);
        TBBUTTON button{};
        if (index < 0 || !SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
            return 0;
        // A first call without a buffer gives the length. For "Save" it is 4, so the buffer holds
        // 5 with the null and is cut back to 4 afterwards.
        const LRESULT length = SendMessage(TB_GETSTRINGW, MAKEWPARAM(0, static_cast<WORD>(button.dwData)), 0);
        if (length < 0)
            return 0;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessage(TB_GETSTRINGW, MAKEWPARAM(static_cast<WORD>(text.size()), static_cast<WORD>(button.dwData)),
                    reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        m_tooltip = text;
    }
    // The tooltip reads the text after this method has returned, so the pointer leads into a
    // member and not a local string.
    request->lpszText = m_tooltip.data();
    request->hinst = nullptr;
    return 1;
}

LRESULT CToolbarArea::OnCommand(UINT, WPARAM wParam, LPARAM, BOOL& handled)
{
    // A click has 0 in the high word; other commands, such as accelerators with 1, are passed on.
    if (HIWORD(wParam) != 0) {
        handled = FALSE;
        return 0;
    }
    const UINT command = LOWORD(wParam);
    const LRESULT index = SendMessage(TB_COMMANDTOINDEX, command, 0);
    TBBUTTON button{};
    if (index < 0 || !SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button))) {
        handled = FALSE;
        return 0;
    }
    CActionEventImpl event(static_cast<LONG>(command));
    // The toolbar has already switched a check button when the command arrives, so the new state
    // is read: 0 for pressed, 1 for released.
    if (button.fsStyle & TBSTYLE_CHECK)
        event.SetValue(SendMessage(TB_ISBUTTONCHECKED, command, 0) ? 0 : 1);
    else
        event.SetValue(2);
    if (m_controller)
        m_controller->HandleEvent(event);
    return 0;
}

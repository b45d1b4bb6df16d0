/*
 * Shows a bitmap in a static window and raises an action event when it is clicked. SetSize and
 * either SetImagePath or SetResourceId only record what to load; Load then reads the picture and
 * builds a second bitmap with the background recoloured, and ShowDisplayBitmap hands that one to
 * the window. Create runs these steps once, and Update repeats them when the data names a picture.
 * The control owns both bitmaps and deletes them when they are replaced or when it is destroyed.
 */
#include "FdtImageControl.h"

#include "ActionEventImpl.h"
#include "UIHelpers.h"

#include "Conversions.h"
#include "FileUtilities.h"

#include "platform/base/modules.h"

#include <cwchar>
#include <vector>

CFdtImageControl::CFdtImageControl(ULONG controlId, IApplicationView* view, IUIController* controller)
    : CFdtControlBase(controlId, view, controller, false, false), m_imagePath(L"")
{
}

CFdtImageControl::~CFdtImageControl()
{
    // The window is destroyed ahead of the bitmaps because it displays one of them.
    DestroyControl();
    if (m_loadedBitmap)
        ::DeleteObject(m_loadedBitmap);
    if (m_displayBitmap)
        ::DeleteObject(m_displayBitmap);
}

void CFdtImageControl::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
    // One missing dimension is enough: 32 by 0 loads the picture at its own size and ignores the
    // 32.
    m_defaultSize = width == 0 || height == 0;
}

void CFdtImageControl::SetImagePath(const _bstr_t& path)
{
    if (path.length() == 0) {
        m_fromFile = false;
        m_imagePath = L"";
        return;
    }
    m_fromFile = true;
    // A colon marks a path with a drive, such as "C:\a.bmp", which is kept as it is. "a.bmp" is
    // looked up in the module's folder.
    if (std::wcschr(static_cast<const wchar_t*>(path), L':'))
        m_imagePath = path;
    else
        m_imagePath = CombinePath(GetModuleFolder(platform::ThisModuleInstance()), path);
}

void CFdtImageControl::SetResourceId(WORD resourceId)
{
    m_resourceId = resourceId;
    m_imagePath = L"";
    m_fromFile = false;
}

bool CFdtImageControl::Load()
{
    // With 0 for both, LoadImage keeps the picture's real dimensions.
    int cx = m_defaultSize ? 0 : m_width, cy = m_defaultSize ? 0 : m_height;
    HBITMAP loaded = m_fromFile ? static_cast<HBITMAP>(::LoadImageW(nullptr, m_imagePath, IMAGE_BITMAP, cx, cy,
                                                                    LR_LOADFROMFILE | LR_CREATEDIBSECTION))
                                : static_cast<HBITMAP>(::LoadImageW(platform::ThisModuleInstance(), MAKEINTRESOURCEW(m_resourceId),
                                                                    IMAGE_BITMAP, cx, cy, LR_CREATEDIBSECTION));
    // Leaves before any member is touched, so the previous picture remains usable.
    if (!loaded)
        return false;
    BITMAP info{};
    ::GetObjectW(loaded, sizeof(info), &info);
    if (m_loadedBitmap)
        ::DeleteObject(m_loadedBitmap);
    m_loadedBitmap = loaded;
    // m_defaultSize stays set, so a later picture is again loaded at its own size and not at this
    // one's.
    if (m_defaultSize) {
        m_width = info.bmWidth;
        m_height = info.bmHeight;
    }
    // The background is the colour of the top-left pixel; it takes the
    // dialog colour in the copy that is shown.
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The previous object is kept to be selected back before the device context is deleted, which
    // releases the bitmap from it.
    HGDIOBJ old = ::SelectObject(dc, loaded);
    m_transparentColor = ::GetPixel(dc, 0, 0);
    COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    std::vector<BYTE> pixels(static_cast<std::size_t>(info.bmWidth) * static_cast<std::size_t>(info.bmHeight) * 4);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x) {
            // Every pixel of the background colour is replaced, also those inside the picture.
            COLORREF c = ::GetPixel(dc, x, y);
            if (c == m_transparentColor)
                c = face;
            // Four bytes a pixel, row by row: in a picture 10 wide, x = 3 and y = 2 start at byte
            // (2 * 10 + 3) * 4 = 92. The order in memory is blue, green, red.
            BYTE* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(info.bmWidth) + static_cast<std::size_t>(x)) * 4];
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c), p[3] = 0xFF;
        }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    HBITMAP display = ::CreateBitmap(info.bmWidth, info.bmHeight, 1, 32, pixels.data());
    // The window may still refer to the old bitmap. Callers therefore follow a successful Load
    // with ShowDisplayBitmap.
    if (m_displayBitmap)
        ::DeleteObject(m_displayBitmap);
    m_displayBitmap = display;
    return true;
}

void CFdtImageControl::ShowDisplayBitmap()
{
    if (IsWindow())
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_displayBitmap));
}

void CFdtImageControl::Create()
{
    if (m_attached)
        return;
    // Not WS_EX_TRANSPARENT: the picture covers the whole window, and a
    // transparent window would let the clicks through to the view.
    RECT r{0, 0, 0, 0};
    // The empty rectangle suffices, as a static window with SS_BITMAP sizes itself to its picture.
    // SS_NOTIFY is needed for clicks: without it the window lets the mouse through and OnLButtonUp
    // is not reached.
    CWindowImpl::Create(ViewWindow(), r, L"", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, 0, m_controlId);
    // A failed load is not reported here; it shows in HasImage, which the factory tests after
    // Create.
    if (Load())
        ShowDisplayBitmap();
}

void CFdtImageControl::DestroyControl()
{
    if (!m_attached && IsWindow())
        DestroyWindow();
}

void CFdtImageControl::SetLabel(const _bstr_t& label) { SetWindowTextOf(m_hWnd, label); }

void CFdtImageControl::UpdateReadOnlyState()
{
    // There is no test for a fixed read-only state here, unlike in the address control. A disabled
    // window gets no mouse input and so raises no action.
    if (IsWindow())
        EnableWindow(IsEditable());
}

void CFdtImageControl::Update(IXMLDOMNode* node)
{
    try {
        ApplyAvailable(node);
        ApplySemanticError(node);
        ApplyRefreshing(node);
        m_enabled = ReadBool(node, L"./@enabled", true);
        UpdateReadOnlyState();
        ApplyModified(node);
        int width = CConversions::to_long(GetXPathText(node, L"./@width", L"0"), 10);
        int height = CConversions::to_long(GetXPathText(node, L"./@height", L"0"), 10);
        // Set before the picture is chosen, since Load uses the size.
        SetSize(width, height);
        if (node->selectSingleNode(L"./@imagePath")) {
            _bstr_t path = GetXPathText(node, L"./@imagePath", L"");
            if (path != m_imagePath) {
                SetImagePath(path);
                if (Load())
                    ShowDisplayBitmap();
            }
        } else if (node->selectSingleNode(L"./@resourceId")) {
            SetResourceId(static_cast<WORD>(CConversions::to_long(GetXPathText(node, L"./@resourceId", L""), 10)));
            if (Load())
                ShowDisplayBitmap();
        }
    } catch (...) {
        // An unreadable size or picture ends this update; the picture stays.
    }
}

LRESULT CFdtImageControl::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled)
{
    // An action id of -1 means no action; the click then goes on to the static window's own
    // handling.
    if (!m_controller || m_actionId == -1) {
        bHandled = FALSE;
        return 0;
    }
    CActionEventImpl event(m_actionId);
    RaiseEvent(event);
    return 0;
}

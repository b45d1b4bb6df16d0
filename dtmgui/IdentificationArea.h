// The band at the top of the control: the device picture on the left, up
// to three lines of text beside it, an optional extra view, and the
// maker's logo on the right. Picture and logo open their web link when
// clicked, if the DTM allows private dialogs.
#pragma once

#include "ControlTemplates.h"
#include "IIdentificationArea.h"
#include "IInternalUpdateUI.h"

#include "platform/ui/atlui.h"

class CIdentificationArea : public CDialogImpl<CIdentificationArea>, public IInternalUpdateUI, public IIdentificationArea {
public:
    enum { IDD = controltemplates::kIdentificationArea };
    static constexpr COLORREF kBackground = 0xFFFFFF;

    CIdentificationArea();
    ~CIdentificationArea() override;

    BEGIN_MSG_MAP(CIdentificationArea)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnControlColor)
        COMMAND_CODE_HANDLER(STN_CLICKED, OnPictureClicked)
        ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_SETCURSOR, OnPictureCursor)
    END_MSG_MAP()

    int GetHeight() const { return m_height; }

    // IIdentificationArea
    void SetLine1Text(const _bstr_t& text) override { SetLine(0, text); }
    void SetLine2Text(const _bstr_t& text) override { SetLine(1, text); }
    void SetLine3Text(const _bstr_t& text) override { SetLine(2, text); }
    void SetPicture(HBITMAP bitmap) override;
    void LoadPicture(UINT resourceId) override;
    void LoadPictureFile(const _bstr_t& file) override;
    void SetLogo(HBITMAP bitmap) override;
    void LoadLogo(UINT resourceId) override;
    void LoadLogoFile(const _bstr_t& file) override;
    void SetLink(const _bstr_t& link) override { SetLogoLink(link); }
    void SetLogoLink(const _bstr_t& link) override { m_logoLink = link; }
    void SetPictureLink(const _bstr_t& link) override { m_pictureLink = link; }
    void SetController(IUIController* controller) override { m_controller = controller; }
    void SetExtraWindow(IApplicationView* view) override;
    void ShowExtraWindow(bool show) override;
    HWND GetWindow() const override { return m_hWnd; }
    void SetBackgroundFile(const _bstr_t& file) override;

    // IInternalUpdateUI: passed on to the extra view.
    void OnUpdateUI(LONG kind, const _bstr_t& text) override;

    void SetSetting(bool value) { m_setting = value; }
    bool GetSetting() const { return m_setting; }

    // For tests and the picture dump.
    std::wstring LineText(int line) const;
    HWND PictureWindow() const { return m_picture.m_hWnd; }
    HWND LogoWindow() const { return m_logo.m_hWnd; }
    _bstr_t PictureLink() const { return m_pictureLink; }
    _bstr_t LogoLink() const { return m_logoLink; }
    SIZE PictureSize() const { return SizeOf(m_pictureBitmap); }
    SIZE LogoSize() const { return SizeOf(m_logoBitmap); }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&)
    {
        Arrange();
        return 0;
    }
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnControlColor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPictureClicked(WORD, WORD, HWND, BOOL&);
    LRESULT OnPictureCursor(UINT, WPARAM, LPARAM, BOOL&);

    void SetLine(int line, const _bstr_t& text);
    // Takes the bitmap (scaled down to the height limit) into the slot.
    void Place(HBITMAP& slot, CContainedWindow* window, HBITMAP bitmap);
    HBITMAP Limit(HBITMAP bitmap) const;
    static SIZE SizeOf(HBITMAP bitmap);
    // A copy of a bitmap the caller keeps.
    static HBITMAP CopyOf(HBITMAP bitmap);
    void Arrange();

    int m_height = 0;
    int m_heightLimit = 0;
    CContainedWindow m_picture;
    CContainedWindow m_logo;
    HBITMAP m_pictureBitmap = nullptr;
    HBITMAP m_logoBitmap = nullptr;
    HBITMAP m_backgroundBitmap = nullptr;
    HBRUSH m_brush = nullptr;
    _bstr_t m_logoLink = L"";
    _bstr_t m_pictureLink = L"";
    int m_textWidths[3] = {0, 0, 0};
    IApplicationView* m_extraView = nullptr;
    bool m_extraShown = false;
    IUIController* m_controller = nullptr;
    bool m_setting = true;
};
